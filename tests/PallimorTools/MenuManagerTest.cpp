/*
 * Checks MenuManager from the creation of menus to their unloading, along with the tag masks and
 * the stored tag list. A test first adjusts templates through Proto or WriteTemplate, then calls
 * MakeManager with the template names and, where needed, a function that sets the manager's
 * fields. That order matters because menus are copied from their templates. Menus are then fetched
 * with Get or GetMenu, driven through show, hide and sequence calls, and judged by their state,
 * the manager's list, the log and the objects left in the scenes.
 */
#include "PallimorTools/MenuTestSupport.hpp"
#include "platform/app/Application.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/storage/Storage.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Menus;

// Adds an object count to the shared fixture, so that a test can tell a menu that is merely off
// the manager's list from one whose object is really gone.
class MenuManagerTest : public MenuTest {
protected:
    // Compares whole names and adds each result as 0 or 1. The final true takes inactive objects
    // in as well; without it a hidden menu, whose object is inactive, would not be counted.
    size_t CountObjects(const std::string& name) {
        size_t n = 0;
        engine->Scenes().ForEachObject([&](SceneObject& o) { n += o.Name() == name; }, true);
        return n;
    }
};

TEST_F(MenuManagerTest, GetMenuCreatesOnceFromTheTemplate) {
    MakeManager({"ProbeMenuA", "ProbeMenuB"});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "MenuManager uses menus : ProbeMenuA, ProbeMenuB"));
    Menu* a = manager->GetMenu("ProbeMenuA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager->GetMenu("ProbeMenuA"), a);
    // Asked by name, LoadMenu hands back the live menu. The typed LoadMenu refuses in the same
    // situation and returns null, so the two forms cannot be swapped freely.
    EXPECT_EQ(manager->LoadMenu("ProbeMenuA"), a);
    EXPECT_EQ(manager->GetMenu<ProbeMenuA>(), a);
    EXPECT_EQ(CountObjects("ProbeMenuA"), 1u);
    EXPECT_EQ(a->Owner().GetTransform().Parent(), &manager->GetTransform());
    EXPECT_EQ(a->ID(), "ProbeMenuA");
    EXPECT_EQ(a->State(), Menu::States::Hidden);
    // A fresh menu is not just in the Hidden state: its object is switched off until it is shown.
    EXPECT_FALSE(a->Owner().ActiveSelf());
    EXPECT_EQ(manager->MenusAsList(), std::vector<Menu*>{a});
    EXPECT_EQ(manager->Menus().count("ProbeMenuA"), 1u);
}

TEST_F(MenuManagerTest, CreateManagedMenuReturnsTheLiveMenuAndSaysSoUnlessPersistent) {
    // The mode is set on the template before the menu is made, so the copy starts out managed.
    // ProbeMenuB is left as it is and serves as the persistent case.
    Proto("ProbeMenuA")->basics.InstanceMode = Mode::Managed;
    MakeManager({"ProbeMenuA", "ProbeMenuB"});
    auto* a = manager->CreateManagedMenu<ProbeMenuA>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(manager->CreateManagedMenu<ProbeMenuA>(), a);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "Did not create ProbeMenuA as it was already instantiated!"));

    // Emptied so that the search below sees only what the calls for ProbeMenuB write.
    log.Clear();
    auto* b = manager->CreateManagedMenu<ProbeMenuB>();  // persistent: silent
    EXPECT_EQ(manager->CreateManagedMenu<ProbeMenuB>(), b);
    EXPECT_EQ(log.IndexOf("Did not create ProbeMenuB as it was already instantiated!"), -1);
}

TEST_F(MenuManagerTest, MissingTemplatesLogAndCreateNothing) {
    MakeManager({"ProbeMenuA"});
    EXPECT_EQ(manager->GetMenu("Nope"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find prefab to instantiate Nope!"));
    // Every way of asking for an unknown menu returns null, but the wording differs:
    // CreateManagedMenu says "for menu", while GetMenu by name and LoadMenu say "to instantiate".
    EXPECT_EQ(manager->CreateManagedMenu<ProbeMenuD>(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find prefab for menu ProbeMenuD!"));
    EXPECT_EQ(manager->LoadMenu<ProbeMenuD>(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find prefab to instantiate ProbeMenuD!"));
    EXPECT_EQ(manager->GetMenu<ProbeMenuD>(), nullptr);
    EXPECT_TRUE(manager->MenusAsList().empty());
}

TEST_F(MenuManagerTest, LoadMenuForARegisteredIdIsRefusedWithoutLeavingACopy) {
    MakeManager({"ProbeMenuA"});
    auto* first = manager->LoadMenu<ProbeMenuA>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager->LoadMenu<ProbeMenuA>(), nullptr);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "ProbeMenuA is already registered"));
    // The refused copy may still be in the scene until the frame ends, so the count is taken one
    // step later.
    Step();
    EXPECT_EQ(CountObjects("ProbeMenuA"), 1u);
    EXPECT_EQ(manager->GetMenu<ProbeMenuA>(), first);
}

TEST_F(MenuManagerTest, MenusPlacedUnderTheManagerRegisterWhenPersistent) {
    Proto("ProbeMenuB")->basics.InstanceMode = Mode::Managed;
    Proto("ProbeMenuA")->basics.ShowAtStart = true;
    SceneObject* o = SceneObject::Create("MenuManager");
    // Kept inactive until the two menus and the manager are all in place. Activating it then wakes
    // them together, and the manager finds its children already there.
    o->SetActive(false);
    Instantiate(*Assets::Template("ProbeMenuA"), &o->GetTransform());
    Instantiate(*Assets::Template("ProbeMenuB"), &o->GetTransform());
    manager = &o->AddComponent<MenuManager>();
    o->SetActive(true);
    ASSERT_EQ(manager->MenusAsList().size(), 1u);
    auto* a = dynamic_cast<ProbeMenuA*>(manager->MenusAsList()[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->State(), Menu::States::Shown);
    // Shown by the manager's creation handler, before the menu's own Awake subscribed its events.
    EXPECT_EQ(a->calls, (std::vector<std::string>{"ShowStart", "ShowEnd"}));
    // ProbeMenuB was left off the list for being managed, and its object is removed too, which is
    // visible after a frame.
    Step();
    EXPECT_EQ(CountObjects("ProbeMenuB"), 0u);
}

TEST_F(MenuManagerTest, BlockerFollowsTheBlockCount) {
    MakeManager({});
    SceneObject* blocker = manager->Blocker();
    ASSERT_NE(blocker, nullptr);
    EXPECT_EQ(blocker->Name(), "Blocker");
    EXPECT_EQ(blocker->GetComponent<Canvas>()->sortingOrder, 999999);
    EXPECT_FALSE(blocker->ActiveSelf());
    // Blocks are counted, not switched: two blocks and one release leave a count of 1, so the
    // blocker stays up until the second release.
    manager->Block();
    manager->Block();
    manager->Unblock();
    EXPECT_TRUE(manager->IsBlocked());
    EXPECT_TRUE(blocker->ActiveSelf());
    // The blocker takes every touch on the UI.
    EXPECT_NE(UiSystem::Get().HitTest({10, 10}), nullptr);
    manager->Unblock();
    EXPECT_FALSE(manager->IsBlocked());
    EXPECT_FALSE(blocker->ActiveSelf());
    EXPECT_EQ(UiSystem::Get().HitTest({10, 10}), nullptr);
    for (int i = 0; i < 3; ++i)
        manager->Block();
    // Passing true drops the whole count at once, here from 3 to 0, whoever holds the blocks.
    manager->Unblock(true);
    EXPECT_EQ(manager->BlockCount(), 0);
    EXPECT_FALSE(blocker->ActiveSelf());
    manager->Unblock();  // a surplus release stays at zero
    EXPECT_EQ(manager->BlockCount(), 0);
    // Shows why the count must not fall below zero: from -1 this block would only reach 0 and the
    // blocker would stay hidden.
    manager->Block();
    EXPECT_TRUE(blocker->ActiveSelf());
}

// ProbeMenuA and ProbeMenuB fade for 0.25 s and ProbeMenuC for 0.5 s. At 0.3 s the first two are
// done but the callback must still wait; at 0.6 s it has run. Input is blocked for the whole
// stretch, so no menu can be touched halfway through.
TEST_F(MenuManagerTest, HideAllMenusCallsBackOnceAfterTheLastHides) {
    MakeManager({"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"},
                [&](MenuManager& m) { m._defaultTransitionOut = &MakeFade("Out", 1, 0, 0.25f); });
    Get<ProbeMenuA>().ShowImmediately();
    Get<ProbeMenuB>().ShowImmediately();
    Get<ProbeMenuC>().ShowImmediately();
    // C takes longer to hide.
    Get<ProbeMenuC>().basics.TransitionOut = &MakeFade("SlowOut", 1, 0, 0.5f);
    int calls = 0;
    manager->HideAllMenus([&] { ++calls; });
    EXPECT_TRUE(manager->IsBlocked());
    StepSeconds(0.3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Get<ProbeMenuA>().State(), Menu::States::Hidden);
    StepSeconds(0.3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(manager->IsBlocked());
    // Waits on for a second call, which would come if each menu's end were reported separately.
    StepSeconds(0.5);
    EXPECT_EQ(calls, 1);
    // Nothing shown: the callback runs at once.
    manager->HideAllMenus([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST_F(MenuManagerTest, InvisibleModeAppliesOnChangeOnly) {
    MakeManager({"ProbeMenuA", "ProbeMenuB"});
    Menu& a = Get<ProbeMenuA>();
    // This component's flag is what puts a menu on the invisible list; ProbeMenuB has no such
    // component and must keep its alpha.
    a.Owner().AddComponent<MenuVisibility>().InInvisibleList = true;
    a.basics.OverrideCanvasGroup = &Group(a);
    Menu& b = Get<ProbeMenuB>();
    b.basics.OverrideCanvasGroup = &Group(b);
    EXPECT_EQ(manager->InInvisibleModeMenus(), std::vector<Menu*>{&a});
    manager->SetInvisibleMode(true);
    EXPECT_EQ(Group(a).alpha, 0);
    EXPECT_EQ(Group(b).alpha, 1);  // not in the list
    EXPECT_TRUE(a.InvisibleMode());
    // A marker value that the manager would not write itself: if the repeated call applied the
    // mode again, the alpha would return to 0.
    Group(a).alpha = 0.7f;
    manager->SetInvisibleMode(true);  // no change: nothing applied
    EXPECT_FLOAT_EQ(Group(a).alpha, 0.7f);
    manager->SetInvisibleMode(false);
    EXPECT_EQ(Group(a).alpha, 1);
    EXPECT_EQ(a.State(), Menu::States::Hidden);  // the state is untouched
}

// Bit n of a menu's mask stands for the tag at index n. The value 5 is 1 + 4, bits 0 and 2, and so
// selects "Hud" and "Shop"; -1 has every bit set and 0 has none. Reordering the tag list would
// therefore change what existing masks mean.
TEST_F(MenuManagerTest, TagMasksSelectMenus) {
    MakeManager({"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"}, [](MenuManager& m) {
        m._menusTags = {"Hud", "Popup", "Shop"};
    });
    Menu& all = Get<ProbeMenuA>();
    all.Tags = -1;
    Menu& none = Get<ProbeMenuB>();
    none.Tags = 0;
    Menu& firstAndThird = Get<ProbeMenuC>();
    firstAndThird.Tags = 5;
    using List = std::vector<Menu*>;
    EXPECT_EQ(manager->MenusWithTag("Hud"), (List{&all, &firstAndThird}));
    EXPECT_EQ(manager->MenusWithTag("Popup"), (List{&all}));
    EXPECT_EQ(manager->MenusWithTag("Shop"), (List{&all, &firstAndThird}));
    // One matching tag is enough, and a menu that matches both, like the one with mask -1, is
    // still listed once.
    EXPECT_EQ(manager->MenusWithTag(std::vector<std::string>{"Popup", "Shop"}),
              (List{&all, &firstAndThird}));
    EXPECT_TRUE(manager->MenusWithTag("Nope").empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find Nope tag!"));
    EXPECT_TRUE(manager->MenusWithTag(std::vector<std::string>{"X", "Y"}).empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find X, Y tags!"));
    EXPECT_EQ(manager->MenusTags(), (std::vector<std::string>{"Hud", "Popup", "Shop"}));
}

TEST(MasksUtility, BitPositionsAndPowers) {
    using PallimorTools::Menus::MasksUtility::GreaterPowerOfTwoAndIndex;
    using PallimorTools::Menus::MasksUtility::MaskIndexes;
    // Positions count from 1 and come highest first: 5 is binary 101, which gives 3 and then 1. A
    // negative mask works too, as -1 yields all 32 positions.
    EXPECT_EQ(MaskIndexes(5), (std::vector<int>{3, 1}));
    EXPECT_EQ(MaskIndexes(0), std::vector<int>{});
    EXPECT_EQ(MaskIndexes(8), std::vector<int>{4});
    EXPECT_EQ(MaskIndexes(-1).size(), 32u);
    // Each row holds the input, in the first number of its first pair, and the expected result.
    // The result is the largest power of two not above the input with its position counted from 1:
    // for 100 that is 64, the seventh bit. Zero has no such power and gives 0 and 0.
    const std::pair<int, int> cases[][2] = {{{0, 0}, {0, 0}}, {{1, 0}, {1, 1}},
                                            {{2, 0}, {2, 2}}, {{3, 0}, {2, 2}},
                                            {{4, 0}, {4, 3}}, {{100, 0}, {64, 7}}};
    for (const auto& c : cases)
        EXPECT_EQ(GreaterPowerOfTwoAndIndex(c[0].first), c[1]) << c[0].first;
}

TEST_F(MenuManagerTest, RunTimeTemplatesAndTheirLog) {
    MakeManager({"ProbeMenuA"});
    manager->LogMenuPrefabs(true);
    // ProbeMenuA is known to the manager from the start, yet the answer is "None": this list holds
    // only templates registered at run time.
    EXPECT_EQ(log.Lines().back().text, "Registered Menu prefabs : None");
    SceneObject* c = Assets::Template("ProbeMenuC");
    manager->RegisterNewMenuPrefab(c);
    EXPECT_TRUE(
        log.Contains(LogLevel::Info, "New menu prefab ProbeMenuC registered successfully!"));
    manager->RegisterNewMenuPrefab(c);
    // A name from the manager's own list counts as taken as well, so neither repeated call adds an
    // entry and the size stays at 1.
    manager->RegisterNewMenuPrefab(Assets::Template("ProbeMenuA"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning,
                                      "New menu prefab ProbeMenuC is already registered!"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning,
                                      "New menu prefab ProbeMenuA is already registered!"));
    EXPECT_EQ(manager->RegisteredMenusPrefabs().size(), 1u);
    manager->LogMenuPrefabs(true);
    EXPECT_EQ(log.Lines().back().text, "Registered Menu prefabs : ProbeMenuC");
    // A template added at run time can be used to create a menu just like one given at the start.
    EXPECT_NE(manager->GetMenu<ProbeMenuC>(), nullptr);
}

TEST_F(MenuManagerTest, UnloadingFollowsTheInstanceMode) {
    Proto("ProbeMenuA")->basics.InstanceMode = Mode::Managed;
    Proto("ProbeMenuC")->basics.InstanceMode = Mode::Transient;
    MakeManager({"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"},
                [&](MenuManager& m) { m._defaultTransitionOut = &MakeFade("Out", 1, 0); });
    Get<ProbeMenuA>().ShowImmediately();
    Get<ProbeMenuB>().ShowImmediately();
    Get<ProbeMenuC>().ShowImmediately();

    manager->HideThenUnload<ProbeMenuA>();  // managed: unloaded once hidden
    manager->HideThenUnload<ProbeMenuB>();  // persistent: only hidden
    manager->HideThenUnload<ProbeMenuC>();  // transient: unloads itself
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Unable to unload ProbeMenuB as it is in persistent mode!"));
    manager->HideThenUnload<ProbeMenuD>();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Unable to find menu with type ProbeMenuD!"));
    // The hide transitions have only begun, so all three menus are still listed; unloading has to
    // wait until each is hidden.
    EXPECT_EQ(manager->MenusAsList().size(), 3u);
    StepSeconds(0.4);
    ASSERT_EQ(manager->MenusAsList().size(), 1u);
    EXPECT_EQ(manager->MenusAsList()[0]->ID(), "ProbeMenuB");
    EXPECT_EQ(manager->MenusAsList()[0]->State(), Menu::States::Hidden);
    EXPECT_EQ(CountObjects("ProbeMenuA") + CountObjects("ProbeMenuC"), 0u);

    // Managed menus stay loaded after hiding until unloaded in bulk.
    Menu& again = Get<ProbeMenuA>();
    // Hiding alone does not unload a managed menu, so the list holds it next to ProbeMenuB until
    // the bulk call, which spares the persistent one.
    again.HideImmediately();
    EXPECT_EQ(manager->MenusAsList().size(), 2u);
    manager->UnloadAllManagedMenus();
    EXPECT_EQ(manager->MenusAsList().size(), 1u);
    // Null and a type with no live menu are both accepted and leave the list as it was.
    manager->UnloadMenu(nullptr);
    manager->UnloadMenu<ProbeMenuD>();
    EXPECT_EQ(manager->MenusAsList().size(), 1u);
}

TEST_F(MenuManagerTest, SequenceShowsTheNextMenuWhenTheCurrentOneStartsHiding) {
    MakeManager({"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"});
    Menu& a = Get<ProbeMenuA>();
    Menu& b = Get<ProbeMenuB>();
    Menu& c = Get<ProbeMenuC>();
    manager->PlayMenusSequence();  // no queue: nothing
    manager->AddInSequence(&a);
    manager->AddInSequence<ProbeMenuB>();
    manager->AddInSequence(&c);
    // No ProbeMenuD exists, so this logs a warning and adds nothing; the queue keeps its three
    // menus.
    manager->AddInSequence<ProbeMenuD>();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Unable to find menu named ProbeMenuD!"));
    manager->PlayMenusSequence();
    EXPECT_EQ(a.State(), Menu::States::Shown);
    EXPECT_EQ(b.State(), Menu::States::Hidden);
    // No frame passes between this call and the check on b, so the next menu is shown from within
    // Hide.
    a.Hide();
    EXPECT_EQ(b.State(), Menu::States::Shown);
    b.Hide();
    EXPECT_EQ(c.State(), Menu::States::Shown);
    c.HideImmediately();
    // Hides a menu that is hidden already and whose turn is over. It must not start the queue
    // again, which would bring a back.
    b.Hide();
    EXPECT_EQ(a.State(), Menu::States::Hidden);  // the queue is spent
    manager->AddInSequence(&a);
    manager->ClearMenusSequence();
    manager->PlayMenusSequence();
    EXPECT_EQ(a.State(), Menu::States::Hidden);
}

TEST_F(MenuManagerTest, TheUiCameraRunsOnlyWhileACameraMenuIsEnabled) {
    // Both templates have to be written before MakeManager, which sets up the camera and the menus
    // from them. The stored name ends in "(Clone)", and the camera's object is expected under the
    // plain name "UiCamera".
    WriteTemplate("UiCamera", R"json({ "objects": [ { "name": "UiCamera(Clone)", "components": [
        { "type": "Camera" }, { "type": "CameraData" }, { "type": "ScreenSpaceCamera" } ] } ] })json");
    WriteTemplate("ProbeMenuB",
                  MenuTemplate("ProbeMenuB", "", R"(, "renderMode": "ScreenSpaceCamera")"));
    SceneObject* mainObject = SceneObject::Create("Main Camera");
    Camera& mainCamera = mainObject->AddComponent<Camera>();
    // The main camera must exist and be marked before the manager is made, so that there is
    // something to stack the UI camera on.
    mainCamera.isMain = true;
    auto& mainData = mainObject->AddComponent<CameraData>();
    MakeManager({"ProbeMenuA", "ProbeMenuB"}, [](MenuManager& m) {
        m.UseScreenSpaceCamera = true;
        m._screenSpaceCameraPrefab = Assets::Template("UiCamera");
    });
    Menu& overlay = Get<ProbeMenuA>();
    Menu& viaCamera = Get<ProbeMenuB>();
    ScreenSpaceCamera* ui = manager->GetScreenSpaceCamera();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Owner().Name(), "UiCamera");
    EXPECT_TRUE(ScreenSpaceCamera::Exists());
    EXPECT_EQ(viaCamera.canvas()->worldCamera.Get(), ui->GetCamera());
    // Stacked on the main camera as an overlay.
    EXPECT_EQ(manager->ScreenSpaceCameraStackedIn(), &mainCamera);
    ASSERT_EQ(mainData.cameraStack.size(), 1u);
    EXPECT_EQ(mainData.cameraStack[0].Get(), ui->GetCamera());
    EXPECT_EQ(ui->GetCameraData()->renderType, CameraRenderType::Overlay);

    EXPECT_FALSE(ui->GetCamera()->IsEnabled());
    overlay.ShowImmediately();
    // A shown menu that does not draw through the camera is no reason to run it; only viaCamera
    // switches it on.
    EXPECT_FALSE(ui->GetCamera()->IsEnabled());
    viaCamera.ShowImmediately();
    EXPECT_TRUE(ui->GetCamera()->IsEnabled());
    EXPECT_TRUE(manager->ScreenSpaceIsActive());
    viaCamera.HideImmediately();
    EXPECT_FALSE(ui->GetCamera()->IsEnabled());
    EXPECT_FALSE(manager->ScreenSpaceIsActive());
    EXPECT_EQ(manager->GetScreenSpaceCamera(), ui);  // found again, not made twice
    // Looking the camera up again must not push it onto the main camera's stack a second time.
    EXPECT_EQ(mainData.cameraStack.size(), 1u);
}

TEST_F(MenuManagerTest, ShownMenusAppearInTheStateReport) {
    MakeManager({"ProbeMenuA", "ProbeMenuB"});
    Get<ProbeMenuA>().ShowImmediately();
    // Called just to create the menu, so that the report has a hidden entry beside the shown one.
    Get<ProbeMenuB>();
    const Json report = App::BuildStateReport();
    ASSERT_TRUE(report.contains("menus"));
    EXPECT_EQ(report["menus"], Json::parse(R"({"ProbeMenuA": "Shown", "ProbeMenuB": "Hidden"})"));
}

TEST_F(MenuManagerTest, ANewManagerReplacesTheRegisteredOne) {
    MenuManager& first = MakeManager({"ProbeMenuA"});
    SceneObject* firstObject = &first.Owner();
    // The reference turns false once its object is destroyed, which the plain pointer could not
    // tell. It is taken before the second manager exists, while the first is certainly alive.
    Ref<SceneObject> firstRef(firstObject);
    MenuManager& second = MakeManager({"ProbeMenuA"});
    EXPECT_EQ(MenuManager::Registered(), &second);
    // The old manager's object is gone after a frame; from then on the name first must not be
    // used.
    Step();
    EXPECT_FALSE(firstRef);
}

TEST_F(MenuManagerTest, ANonPersistentManagerLivesInTheActiveScene) {
    MakeManager({}, [](MenuManager& m) { m._persistent = false; });
    EXPECT_EQ(manager->Owner().GetScene(), engine->Scenes().ActiveScene());
    MakeManager({});
    EXPECT_EQ(manager->Owner().GetScene(), &engine->Scenes().Persistent());
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

using PallimorTools::Menus::MenuTags;

class MenuTagsTest : public MenuTest {};

// Walks through the sources of the tag list from weakest to strongest: the defaults apply when the
// manager's own list is empty, that list goes before the defaults, and a tag store goes before
// both.
TEST_F(MenuTagsTest, TagStoreFileRoundTripsAndTakesPrecedence) {
    MakeManager({}, [](MenuManager& m) { m._menusTags = {"Authored"}; });
    EXPECT_EQ(manager->MenusTags(), std::vector<std::string>{"Authored"});
    manager->_menusTags.clear();
    EXPECT_EQ(manager->MenusTags(), MenuManager::DefaultMenusTags);
    // Asking for the tags, even when it falls back to the defaults, does not create a store.
    EXPECT_FALSE(MenuTags::Exists());
    MenuTags::Create({"Hud", "Shop"});
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(MenuTags::SaveMenuTagsPath(), text));
    // One tag per line, with a line break after the last one too.
    EXPECT_EQ(text, "Hud\nShop\n");
    EXPECT_NE(MenuTags::SaveMenuTagsPath().find("/PallimorTools/MenuManager/Tags.txt"),
              std::string::npos);
    EXPECT_EQ(manager->MenusTags(), (std::vector<std::string>{"Hud", "Shop"}));
    // A later run reads the file back; without one the defaults are written.
    MenuTags* loaded = MenuTags::CreateFromLoad({"Ignored"});
    EXPECT_EQ(loaded->Tags, (std::vector<std::string>{"Hud", "Shop"}));
    Storage::RemoveFile(MenuTags::SaveMenuTagsPath());
    EXPECT_EQ(MenuTags::CreateFromLoad({"Fresh"})->Tags, std::vector<std::string>{"Fresh"});
    EXPECT_TRUE(Storage::FileExists(MenuTags::SaveMenuTagsPath()));
}

}  // namespace
}  // namespace ih::test
