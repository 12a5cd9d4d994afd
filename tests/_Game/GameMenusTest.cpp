// The game's screens from their templates: the Instance accessors, the one-button screens
// pressed by scripted touches through the UI, and the test menu's reload chain.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MainMenu.hpp"
#include "_Game/Menus/OneButtonMenus.hpp"
#include "_Game/Menus/TestMenu.hpp"
#include "camera/CameraManager.hpp"
#include "levels/LoaderManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/render/Camera.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "startup/FrameworkSequence.hpp"
#include "startup/StartupTestSupport.hpp"

namespace ih::test {
namespace {

using PallimorTools::Menus::Menu;
using PallimorTools::Menus::MenuManager;
using States = Menu::States;

// A touch down and up over the middle of a rectangle, a frame apart.
void Tap(EngineTest& t, const RectTransform& rt, const std::function<void(int)>& step) {
    // The tap is a touch at a screen point, not a call to onClick, so it reaches the button only
    // if the UI lets it through.
    const Vec2 at = rt.WorldRect().Center();
    Input::InjectTouch(0, TouchPhase::Began, at);
    step(1);
    Input::InjectTouch(0, TouchPhase::Ended, at);
    step(1);
    (void)t;
}

class GameMenusTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        UiSystem::Get();  // touches reach UI buttons through it
    }
    MenuManager& MakeManager() {
        SceneObject* o = SceneObject::Create("MenuManager");
        // The object stays inactive until the prefabs and default transitions are set, so the
        // manager first becomes active fully configured.
        o->SetActive(false);
        MenuManager& m = o->AddComponent<MenuManager>();
        for (const char* name :
             {"MainMenu", "InGame", "TestMenu", "MenuStart", "MenuVictory", "MenuDefeat"})
            m._menusPrefabs.push_back(Assets::Template(name));
        // Shows with this transition last several frames, which leaves a menu in the Show state
        // for a while; that is why ShowFully waits.
        m._defaultTransitionIn =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeIn");
        m._defaultTransitionOut =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeOut");
        o->SetActive(true);
        return m;
    }
    template <class T>
    void ExpectOneInstance(MenuManager& manager, const std::string& id) {
        SCOPED_TRACE(id);
        T* first = T::Instance();
        // ASSERT_NE returns only from this helper, not from the test, so a missing screen skips
        // its own checks and the next screens are still tried.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->ID(), id);
        EXPECT_EQ(first->Owner().Name(), id);
        EXPECT_EQ(first->State(), States::Hidden);
        EXPECT_EQ(T::Instance(), first);
        EXPECT_EQ(manager.Menus().count(id), 1u);
    }
    void Press(ih::Button& button) {
        Tap(*this, *button.GetComponent<RectTransform>(), [this](int n) { Step(n); });
    }
    // Shows the menu and waits until its transition has ended.
    void ShowFully(Menu& menu) {
        menu.Show();
        // Gives up after 120 frames. A failure leaves only this helper, and the caller goes on
        // with a menu that is not fully shown.
        ASSERT_TRUE(StepUntil([&] { return menu.State() == States::Shown; }, 120));
        Step();
    }
};

TEST_F(GameMenusTest, EachScreenIsMadeOnceFromItsTemplate) {
    EXPECT_EQ(Menus::MainMenu::Instance(), nullptr) << "no manager: nothing is made";
    MenuManager& manager = MakeManager();
    ExpectOneInstance<Menus::MainMenu>(manager, "MainMenu");
    ExpectOneInstance<Menus::InGame>(manager, "InGame");
    ExpectOneInstance<Menus::TestMenu>(manager, "TestMenu");
    ExpectOneInstance<Menus::MenuStart>(manager, "MenuStart");
    ExpectOneInstance<Menus::MenuVictory>(manager, "MenuVictory");
    ExpectOneInstance<Menus::MenuDefeat>(manager, "MenuDefeat");
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Info, "Did not create"));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // A destroyed screen is made again on the next access.
    Ref<Menus::MainMenu> old(Menus::MainMenu::Instance());
    // The Ref turns false once its menu is destroyed, which a raw pointer could not show. The
    // frame stepped next lets the unload finish before that is checked.
    manager.UnloadMenu(old.Get());
    Step();
    EXPECT_FALSE(old);
    Menus::MainMenu* again = Menus::MainMenu::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(manager.Menus().count("MainMenu"), 1u);
}

TEST_F(GameMenusTest, AOneButtonScreenClosesOnceAndRearmsWhenShownAgain) {
    MakeManager();
    Menus::MenuVictory& victory = *Menus::MenuVictory::Instance();
    int hides = 0;
    // Counting the starts of the hide, not its ends, shows a second accepted press even while the
    // first hide is still running.
    victory.events.OnHideStart.Add([&] { ++hides; });
    ShowFully(victory);
    ih::Button& button = *victory._button;
    Press(button);
    Press(button);  // quickly again: the listener is gone
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(victory.IsHiddenOrAlmost());
    EXPECT_FALSE(button.onClick.HasSubscribers());
    // The menu must be fully hidden before it is shown again, so that the second round goes
    // through a whole show and re-arms the button.
    ASSERT_TRUE(StepUntil([&] { return victory.State() == States::Hidden; }, 120));

    ShowFully(victory);
    EXPECT_TRUE(button.onClick.HasSubscribers()) << "re-armed at the end of the show";
    Press(button);
    EXPECT_EQ(hides, 2);
}

TEST_F(GameMenusTest, TheButtonListensOnlyFromTheEndOfTheShow) {
    MakeManager();
    Menus::MenuStart& start = *Menus::MenuStart::Instance();
    start.Show();
    Step();
    // Without this check, the press below might fall outside the show and would prove nothing.
    ASSERT_EQ(start.State(), States::Show);
    Press(*start._button);
    EXPECT_TRUE(start.IsShownOrAlmost()) << "pressed during the show: nothing";
    ASSERT_TRUE(StepUntil([&] { return start.State() == States::Shown; }, 120));
    Step();
    Press(*start._button);
    EXPECT_TRUE(start.IsHiddenOrAlmost());
}

TEST_F(GameMenusTest, StartAndVictoryMakeTheirButtonInteractableDefeatLeavesIt) {
    MakeManager();
    // The Menu pointer serves for the shared steps; End is called on the concrete screen, so each
    // case brings its own call.
    struct Case {
        Menu* menu;
        ih::Button* button;
        std::function<void()> end;
        bool interactableAfter;
    } cases[] = {{Menus::MenuStart::Instance(), Menus::MenuStart::Instance()->_button.Get(),
                  [] { Menus::MenuStart::Instance()->End(); }, true},
                 {Menus::MenuVictory::Instance(), Menus::MenuVictory::Instance()->_button.Get(),
                  [] { Menus::MenuVictory::Instance()->End(); }, true},
                 {Menus::MenuDefeat::Instance(), Menus::MenuDefeat::Instance()->_button.Get(),
                  [] { Menus::MenuDefeat::Instance()->End(); }, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu->ID());
        ASSERT_NE(c.button, nullptr);
        // Forced off first, so a true afterwards can only come from the show. For MenuDefeat the
        // false set here has to survive.
        c.button->interactable = false;
        c.menu->ShowImmediately();
        EXPECT_EQ(c.button->interactable, c.interactableAfter);
        c.end();
        EXPECT_FALSE(c.button->onClick.HasSubscribers());
    }
}

TEST_F(GameMenusTest, TheTestMenuOnlyAsksForTheReload) {
    MakeManager();
    Menus::TestMenu& test = *Menus::TestMenu::Instance();
    ShowFully(test);
    test.OnReload();  // nobody listens: a warning, and the menu still goes
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "[TestMenu] Reload asked for, but no start-up listens"));
    EXPECT_TRUE(test.IsHiddenOrAlmost());
    EXPECT_EQ(PallimorFramework::FrameworkSequence::LastSequence(), nullptr) << "no chain built";

    int asked = 0;
    Subscription listener = Menus::TestMenu::ReloadRequested().Subscribe([&] { ++asked; });
    // The first OnReload hid the menu, so it is shown again before its button can be pressed.
    ShowFully(test);
    // Drops the warning from the unheard request; otherwise the check below would find it again.
    log.Clear();
    Press(*test._reloadButton->GetComponent<ih::Button>());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(log.ContainsSubstring(LogLevel::Warning, "Reload asked for"));
    // Still null: even a request that is heard builds no chain by itself; that is left to the
    // listener.
    EXPECT_EQ(PallimorFramework::FrameworkSequence::LastSequence(), nullptr);
}

// --- the test menu's reload, on the game's start-up -------------------------------------

class TestMenuReloadTest : public StartupTest {
protected:
    // A touch is what moves the game on from "Ready to play"; its two halves get a frame each, and
    // the next stage must be reached by then.
    void ReachPlay() {
        Boot();
        ASSERT_TRUE(StepUntilStage("Ready to play"));
        Input::InjectTouch(0, TouchPhase::Began, {100, 100});
        Step();
        Input::InjectTouch(0, TouchPhase::Ended, {100, 100});
        Step();
        ASSERT_EQ(PallimorFramework::LastStage(), "Start playing");
    }
    // Shows the test menu, waits for the end of its show, and taps its reload button.
    void PressReload() {
        Menus::TestMenu* test = Menus::TestMenu::Instance();
        ASSERT_NE(test, nullptr);
        test->Show();
        ASSERT_TRUE(StepUntil(
            [&] {
                // Being Shown is not enough: while the manager still reports itself blocked the
                // wait goes on, so the tap comes only once both hold.
                return test->State() == States::Shown && !MenuManager::Registered()->IsBlocked();
            },
            120));
        Step();
        Tap(*this, *test->_reloadButton->GetComponent<RectTransform>(), [this](int n) { Step(n); });
    }
    const std::string interrupt =
        "[Framework] Interrupt previous sequence because another one has started";
};

TEST_F(TestMenuReloadTest, ReloadRunsTheChainAgainWithoutTheApplicationStart) {
    ReachPlay();
    // Kept from before the reload, since LastSequence changes when the new chain starts.
    const auto playing = PallimorFramework::FrameworkSequence::LastSequence();
    // Cleared after the boot, so the counts and the search for "App start" below look at the
    // reload alone.
    log.Clear();
    PressReload();
    EXPECT_EQ(Count(LogLevel::Warning, interrupt), 1);
    EXPECT_EQ(Count(LogLevel::Info, "Game Load"), 1);
    EXPECT_NE(PallimorFramework::FrameworkSequence::LastSequence(), playing);
    EXPECT_TRUE(Menus::TestMenu::Instance()->IsHiddenOrAlmost());

    ASSERT_TRUE(StepUntilStage("Ready to play"));
    EXPECT_EQ(log.IndexOf("App start"), -1);
    // The search starts at the "Level Loaded" line, so only an uncovering after it counts; -1
    // would mean the screen opened too early or not at all.
    EXPECT_GE(log.IndexOf("Transition open", log.IndexOf("Level Loaded")), 0);
    EXPECT_TRUE(Menus::MainMenu::Instance()->IsShownOrAlmost());
    auto* loader = PallimorTools::LoaderManager::LoaderManager::Instance();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->GetAllLoadedLevelData().size(), 1u) << "the level replaced, not doubled";
    EXPECT_EQ(engine->Scenes().SceneCount(), 2u);

    // The real camera is kept across the reload; the new level's gameplay camera joins it.
    int mainCameras = 0;
    for (Camera* c : FindObjectsOfType<Camera>(false))
        mainCameras += c->isMain ? 1 : 0;
    EXPECT_EQ(mainCameras, 1);
    auto* cameras = PallimorTools::CameraManager::CameraManager::Instance();
    ASSERT_NE(cameras, nullptr);
    int gameplayCameras = 0;
    // An entry is tested for null before its name is read. If the old level's camera were still
    // managed, the count would be 2.
    for (const auto& m : cameras->ManagedCameras())
        if (m && m->Owner().Name() == "VCam_main") ++gameplayCameras;
    EXPECT_EQ(gameplayCameras, 1);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(TestMenuReloadTest, AReloadDuringAReloadReplacesIt) {
    ReachPlay();
    log.Clear();
    PressReload();
    // Two frames are too few for the first reload to finish, so the next call meets it midway.
    Step(2);
    // The first reload is still loading, under the loading screen: press again.
    Menus::TestMenu::Instance()->OnReload();
    // One warning for the sequence that was playing, one for the first reload: each new chain
    // interrupts the one before it.
    EXPECT_EQ(Count(LogLevel::Warning, interrupt), 2);
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    // Another second gives the replaced chain time to arrive late; if it were still running, the
    // count below would reach 2.
    StepSeconds(1.0);
    EXPECT_EQ(Count(LogLevel::Info, "Ready to play"), 1) << "the replaced chain never gets there";
    EXPECT_EQ(engine->Scenes().SceneCount(), 2u);
}

}  // namespace
}  // namespace ih::test
