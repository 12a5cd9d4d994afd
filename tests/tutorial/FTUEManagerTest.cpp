// The tutorial on a small level (tests/fixtures/tutorial): the devil, four human clouds,
// the first shaft, stand-ins for the shop, anvil, cauldron and second shaft, the arrow and
// hands from their templates, the three tour cameras, and the HUD from its shipped
// template under a menu manager.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "_Game/Menus/InGame.hpp"
#include "camera/CameraManager.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/scene/Time.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "player/Player.hpp"
#include "tutorial/FTUEManager.hpp"
#include "zones/CampFire.hpp"
#include "zones/RessourceZone.hpp"

#include <glm/geometric.hpp>

namespace ih::test {
namespace {

using PallimorTools::CameraManager::CameraManager;
using PallimorTools::Menus::MenuManager;

// Loads the saves, the HUD and the small level into each test's engine and keeps pointers to the
// three objects the tests look at: the tutorial, the player's save and the HUD. Tests enter a step
// either through `InitAndWait`, as the start-up does, or through `CompleteInto`, as play does.
class TutorialTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Load();
    }

    // The saves, the HUD and the level, as a run of the game has them.
    void Load() {
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        SceneObject* o = SceneObject::Create("MenuManager");
        // Kept inactive until the template and both transitions are set, so that activation finds
        // them.
        o->SetActive(false);
        MenuManager& m = o->AddComponent<MenuManager>();
        m._menusPrefabs.push_back(Assets::Template("InGame"));
        m._defaultTransitionIn =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeIn");
        m._defaultTransitionOut =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeOut");
        o->SetActive(true);
        hud = Menus::InGame::Instance();
        ASSERT_NE(hud, nullptr);
        hud->ShowImmediately();
        // Made active because `Obj` looks names up among the roots of the active scene.
        Scene& scene = engine->Scenes().CreateScene("Tutorial", 1);
        engine->Scenes().SetActiveScene(scene);
        std::string error;
        ASSERT_TRUE(Assets::LoadObjectsInto(
            RepoPath("tests/fixtures/tutorial/scenes/Tutorial.json"), scene, error))
            << error;
        ASSERT_FALSE(Content::HasFatalError()) << Content::FatalError();
        // Two frames give the level's objects the chance to start before the tutorial is looked
        // up.
        Step(2);
        tuto = FTUEManager::Registered();
        ASSERT_NE(tuto, nullptr);
        save = SaveMaster::PlayerSave();
        ASSERT_NE(save, nullptr);
    }
    // The next run of the program over the same data folder.
    void Restart() {
        // From here until `Load` has run, `tuto`, `save` and `hud` point into an engine that no
        // longer exists. References a test took earlier, such as a cloud or a hand, are not
        // renewed at all.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        Load();
    }
    // Changes only the file; the save in memory follows at the next `Restart`.
    void WritePlayerSave(const std::string& json) {
        ASSERT_TRUE(Storage::WriteFileAtomic(data->File("PlayerSave.save"), json));
    }
    // Reads the file and not `save`, so it proves that a change was really written.
    Json SavedFile() {
        Json j;
        std::string error;
        EXPECT_TRUE(Assets::ReadJsonFile(data->File("PlayerSave.save"), j, error)) << error;
        return j;
    }

    SceneObject& Obj(const std::string& name) {
        SceneObject* o = engine->Scenes().ActiveScene()->FindRoot(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    RessourceZone& Cloud(const std::string& name) {
        return *Obj(name).GetComponent<RessourceZone>();
    }
    // Emptied clouds cannot be harvested until they refill.
    void SetHarvestable(const std::string& name, bool can) { Cloud(name)._enableToCollect = can; }
    Player& Devil() { return *tuto->_player.Get(); }
    SceneObject& Arrow() { return tuto->_arrow->Owner(); }
    SceneObject& ArrowVisual() { return *tuto->_arrowVisual.Get(); }
    // An empty name means that the tutorial points at nothing.
    std::string Target() {
        const Transform* t = tuto->CurrentLookAt();
        return t ? t->Owner().Name() : "";
    }
    bool BannerShown() { return hud->_tutoInstruction->ActiveSelf(); }
    std::string BannerText() { return hud->_tutoText->text; }
    std::string LiveCamera() {
        auto* cam = CameraManager::Registered()->CurrentManagedCamera();
        return cam ? cam->Owner().Name() : "";
    }
    // Enters the saved step as the start-up does, then waits out the delay.
    void InitAndWait() {
        // 0.15 s is enough for the delay of a tenth of a second before the first banner.
        tuto->Init();
        StepSeconds(0.15);
    }
    // Enters `step` the way the game does: the zone completing the step before it.
    void CompleteInto(int step) {
        // `StepCompleted` moves on by one, so the number is first set one lower: for step 4 it
        // becomes 3 and completing it gives 4. The tutorial then reacts as it does in play, with
        // no call to `Init`.
        save->Ftue.TutoStep = step - 1;
        save->Ftue.StepCompleted();
        ASSERT_EQ(save->Ftue.TutoStep, step);
    }

    FTUEManager* tuto = nullptr;
    PlayerSave* save = nullptr;
    Menus::InGame* hud = nullptr;
};

TEST_F(TutorialTest, AFreshSaveShowsTheFirstStepAfterATenthOfASecondPointingAtTheNearestCloud) {
    SetHarvestable("Cloud_Twin", false);  // as near as Cloud_Near but emptied
    EXPECT_FALSE(BannerShown()) << "hidden until the tutorial speaks";
    tuto->Init();
    // The two waits lie on either side of the delay: nothing may show at 0.05 s, everything must
    // at 0.12 s.
    StepSeconds(0.05);
    EXPECT_FALSE(BannerShown());
    EXPECT_FALSE(Arrow().ActiveSelf());
    StepSeconds(0.07);
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "COLLECT 6 ANGELS");
    EXPECT_EQ(Target(), "Cloud_Near");
    EXPECT_TRUE(Arrow().ActiveSelf());
    EXPECT_TRUE(ArrowVisual().ActiveSelf());
    Step(2);
    // The forward vector is compared with the direction to the cloud. A dot product above 0.999
    // allows an error of about 2.5 degrees.
    const Vec3 toCloud = glm::normalize(Obj("Cloud_Near").GetTransform().Position() -
                                        Arrow().GetTransform().Position());
    EXPECT_GT(glm::dot(Arrow().GetTransform().Forward(), toCloud), 0.999f) << "turned to it";
    EXPECT_GT(Arrow().GetTransform().Position().y, 2.5f) << "floating over the devil";
}

TEST_F(TutorialTest, AHudMadeAfterTheStepWasEnteredShowsItsBanner) {
    // Play starts (and makes the HUD) after the first step is entered.
    DestroyImmediate(&hud->Owner());
    // `Created` only reports an existing HUD, while `Instance` below makes a new one.
    ASSERT_EQ(Menus::InGame::Created(), nullptr);
    InitAndWait();
    ASSERT_EQ(tuto->Banner(), std::optional<std::string>("COLLECT 6 ANGELS"));
    hud = Menus::InGame::Instance();
    ASSERT_NE(hud, nullptr);
    EXPECT_NE(BannerText(), "COLLECT 6 ANGELS") << "the template's own text at first";
    // The text gets to a new HUD with the next frame, not when it is made. The tutorial must
    // therefore go on handing its banner over after the step was entered.
    Step();
    EXPECT_TRUE(BannerShown());
    EXPECT_EQ(BannerText(), "COLLECT 6 ANGELS");
}

TEST_F(TutorialTest, TheDelayIsRealTimeSoAPausedGameStillShowsTheFirstStep) {
    // With the scale at 0 a delay counted in game time would never end, so the banner can only
    // appear if real time is counted.
    Time::SetTimeScale(0);
    tuto->Init();
    Step(9);  // 0.15 s of real time; no game time passes
    EXPECT_EQ(BannerText(), "COLLECT 6 ANGELS");
    Time::SetTimeScale(1);
}

TEST_F(TutorialTest, EmptyingTheCloudAtStepZeroEntersStepOneWithTheNextNearestCloud) {
    SetHarvestable("Cloud_Twin", false);
    InitAndWait();
    ASSERT_EQ(Target(), "Cloud_Near");
    RessourceZone& near = Cloud("Cloud_Near");
    // The number of strikes is read once at the start, because it falls with each strike.
    for (int strike = near.StepsLeft(); strike > 0; --strike)
        near.ChangeRessourceStep();  // the last strike empties it and completes the step
    EXPECT_EQ(save->Ftue.TutoStep, 1);
    EXPECT_EQ(BannerText(), "COLLECT 6 ANGELS");
    // Cloud_Near is now empty and Cloud_Twin was emptied above, which leaves Cloud_Mid as the
    // nearest.
    EXPECT_EQ(Target(), "Cloud_Mid");
    EXPECT_EQ(SavedFile()["Ftue"]["TutoStep"], 1) << "the step is written at once";
}

TEST_F(TutorialTest, TheClosestCloudIsTheNearestHarvestableOneATieKeepsTheEarlier) {
    struct Case {
        std::vector<std::string> emptied;
        Vec3 devil;
        std::string expected;
    };
    // List order: Cloud_Far, Cloud_Twin, Cloud_Near, Cloud_Mid.
    const Case cases[] = {
        {{}, {0, 0, 0}, "Cloud_Twin"},  // Twin and Near both 6 away: the earlier
        {{"Cloud_Twin"}, {0, 0, 0}, "Cloud_Near"},
        {{}, {7, 0, 5}, "Cloud_Mid"},
        {{"Cloud_Twin", "Cloud_Near", "Cloud_Mid"}, {0, 0, 0}, "Cloud_Far"},
        // Nothing to harvest: the previous choice (Cloud_Far) stays.
        {{"Cloud_Far", "Cloud_Twin", "Cloud_Near", "Cloud_Mid"}, {0, 0, 0}, "Cloud_Far"},
    };
    for (const Case& c : cases) {
        // All four are made harvestable first, so a case does not inherit the clouds emptied by
        // the one before.
        for (const char* name : {"Cloud_Far", "Cloud_Twin", "Cloud_Near", "Cloud_Mid"})
            SetHarvestable(name, true);
        for (const std::string& name : c.emptied)
            SetHarvestable(name, false);
        Devil().GetTransform().SetPosition(c.devil);
        const Transform* picked = tuto->SelecteClosestCloud();
        ASSERT_NE(picked, nullptr) << c.expected;
        EXPECT_EQ(picked->Owner().Name(), c.expected);
        EXPECT_EQ(tuto->CurrentCloud(), picked);
    }
}

// No cloud has been picked before this search, so there is no earlier choice to keep and the
// result is null.
TEST_F(TutorialTest, CloudsFartherThanTheSearchRangeAreNeverPicked) {
    Devil().GetTransform().SetPosition({0, 0, 2000});
    EXPECT_EQ(tuto->SelecteClosestCloud(), nullptr);
}

// Calls `NextStep` directly, with no frame between the steps, so the tours that begin at 3 and 7
// get no time to move on. That is why the arrow is still hidden there although a target is already
// set.
TEST_F(TutorialTest, EveryStepShowsItsTextAndPointsAtItsTarget) {
    struct Case {
        int step;
        const char* banner;  // null: hidden
        bool arrow;
        const char* target;
    };
    const Case cases[] = {
        {0, "COLLECT 6 ANGELS", true, "Cloud_Twin"},
        {1, "COLLECT 6 ANGELS", true, "Cloud_Twin"},
        {2, "UPGRADE SHAFT", true, "Shaft_1"},
        {3, "CAPTURE ANGELS & SELL THEM", false, "Cloud_Twin"},
        {4, "TRADE ANGELS FOR MONEY", true, "Shop"},
        {5, "UPGRADE STAMINA", true, "Anvil"},
        {6, "UPGRADE SHAFT", true, "Shaft_1"},
        {7, "COLLECT ANGELS AND BOIL THEM", false, "Cloud_Twin"},
        {8, "COLLECT ANGELS AND BOIL THEM", true, "Cauldron"},
        {9, "ACTIVATE SECOND SHAFT", true, "Shaft_2"},
    };
    for (const Case& c : cases) {
        // Clearing the target first shows that each step sets its own and does not just keep the
        // last one.
        tuto->SetLookAt(nullptr);
        tuto->NextStep(c.step);
        EXPECT_TRUE(BannerShown()) << c.step;
        EXPECT_EQ(BannerText(), c.banner) << c.step;
        EXPECT_EQ(Arrow().ActiveSelf(), c.arrow) << c.step;
        EXPECT_EQ(Target(), c.target) << c.step;
    }
    EXPECT_FALSE(save->Ftue.TutoFinished) << "entering steps never finishes the tutorial";
    // 10 is the end and not a step with a banner: entering it hides everything, marks the tutorial
    // finished and writes that to the file.
    tuto->NextStep(10);
    EXPECT_FALSE(BannerShown());
    EXPECT_FALSE(Arrow().ActiveSelf());
    EXPECT_TRUE(save->Ftue.TutoFinished);
    EXPECT_EQ(SavedFile()["Ftue"]["TutoFinished"], true);
}

// Tries the values next to the valid range, -1 and 11, and one far outside. The state of step 4
// must survive each of them untouched.
TEST_F(TutorialTest, NumbersOutsideTheStepsDoNothing) {
    tuto->NextStep(4);
    for (int step : {-1, 11, 1000}) {
        tuto->NextStep(step);
        EXPECT_EQ(BannerText(), "TRADE ANGELS FOR MONEY") << step;
        EXPECT_EQ(Target(), "Shop") << step;
        EXPECT_TRUE(Arrow().ActiveSelf()) << step;
    }
}

TEST_F(TutorialTest, TheShopAndAnvilTourFreezesTheDevilShowsBothPlacesThenGivesBackControl) {
    auto* shaft = tuto->_campFire.Get();
    // Step 2 comes first so that the marker is on; its being off at step 3 is then a real change.
    CompleteInto(2);
    EXPECT_TRUE(shaft->IsVisible()) << "the camp-fire marker is on";
    CompleteInto(3);
    EXPECT_FALSE(shaft->IsVisible());
    EXPECT_EQ(BannerText(), "CAPTURE ANGELS & SELL THEM");
    EXPECT_FALSE(Arrow().ActiveSelf());
    EXPECT_FALSE(Devil().CanMove());
    EXPECT_TRUE(tuto->InTour());
    // `seen` and `at` grow together: each new live camera is noted with the game time since the
    // tour began, and the camera at the start has time 0.
    std::vector<std::string> seen{LiveCamera()};
    std::vector<double> at{0};
    const double start = Time::GetTimeDouble();
    // Six seconds of frames, one more than the tour needs.
    for (int i = 0; i < 60 * 6; ++i) {
        Step();
        if (LiveCamera() != seen.back()) {
            seen.push_back(LiveCamera());
            at.push_back(Time::GetTimeDouble() - start);
        }
        if (tuto->InTour()) {
            EXPECT_FALSE(Devil().CanMove()) << "frame " << i;
        }
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"VCam_main", "VCam_shop", "VCam_anvil", "VCam_main"}));
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(at.size(), 4u);
    // The devil's view is held for 1 s, then the shop and the anvil for 2 s each, so the cameras
    // change at 1, 3 and 5 s. The margin of 0.05 s is three frames.
    EXPECT_NEAR(at[1], 1.0, 0.05);
    EXPECT_NEAR(at[2], 3.0, 0.05);
    EXPECT_NEAR(at[3], 5.0, 0.05);
    EXPECT_FALSE(tuto->InTour());
    EXPECT_TRUE(Devil().CanMove());
    EXPECT_TRUE(Arrow().ActiveSelf());
    EXPECT_EQ(Target(), "Cloud_Twin");
}

TEST_F(TutorialTest, TheTourWaitsInGameTime) {
    CompleteInto(3);
    Time::SetTimeScale(0);
    Step(180);  // 3 s of real time
    EXPECT_EQ(LiveCamera(), "VCam_main") << "a paused game holds the tour";
    Time::SetTimeScale(1);
    // The full second still has to pass after the pause, which shows that none of the 180 frozen
    // frames counted towards it.
    StepSeconds(1.05);
    EXPECT_EQ(LiveCamera(), "VCam_shop");
}

TEST_F(TutorialTest, TheConverterTourShowsTheCauldronThenPointsAtTheNearestCloud) {
    CompleteInto(7);
    EXPECT_EQ(BannerText(), "COLLECT ANGELS AND BOIL THEM");
    EXPECT_FALSE(Arrow().ActiveSelf());
    EXPECT_FALSE(Devil().CanMove());
    // 0.95 s and then 0.1 s bracket the change of camera at 1 s.
    StepSeconds(0.95);
    EXPECT_EQ(LiveCamera(), "VCam_main");
    StepSeconds(0.1);
    EXPECT_EQ(LiveCamera(), "VCam_cauldron");
    EXPECT_FALSE(Devil().CanMove());
    // The devil's cloud was emptied meanwhile: the tour's end picks again.
    SetHarvestable("Cloud_Twin", false);
    // This reaches 3.05 s, just after the end of the tour: one second of waiting and two at the
    // cauldron.
    StepSeconds(2);
    EXPECT_EQ(LiveCamera(), "VCam_main");
    EXPECT_TRUE(Devil().CanMove());
    EXPECT_TRUE(Arrow().ActiveSelf());
    EXPECT_EQ(Target(), "Cloud_Near");
}

TEST_F(TutorialTest, AMissingTourCameraIsOneErrorAndTheTourStillEndsAndFreesTheDevil) {
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        const char* error;
    };
    // The functions capture the fixture and read `tuto` only when called, so they act on the
    // tutorial that `Restart` has just loaded.
    const Case cases[] = {
        {"a name no camera has", [&] { tuto->_anvilCam = SceneObject::Create("VCam_gone"); },
         "Unable to find camera VCam_gone!"},
        {"an unset reference", [&] { tuto->_shopCamera.Reset(); },
         "[FTUE] _shopCamera is not set: the tour skips that camera"},
    };
    for (const Case& c : cases) {
        // The broken reference would stay broken, so each case gets a newly loaded level.
        Restart();
        c.breakIt();
        // Cleared after the break, so the count below covers the tour alone and not the loading.
        log.Clear();
        CompleteInto(3);
        // The whole tour takes 5 s, so by now it must have ended even with one camera missing.
        StepSeconds(5.2);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << c.what;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << c.what;
        EXPECT_FALSE(tuto->InTour()) << c.what;
        EXPECT_TRUE(Devil().CanMove()) << c.what;
        EXPECT_TRUE(Arrow().ActiveSelf()) << c.what;
        EXPECT_EQ(LiveCamera(), "VCam_main") << c.what;
    }
}

TEST_F(TutorialTest, SellingAndUpgradingMoveTheHandsFromTheShopToTheAnvilThenAway) {
    SceneObject& shopHand = *tuto->_shopHand.Get();
    SceneObject& anvilHand = *tuto->_anvilHand.Get();
    CompleteInto(4);
    EXPECT_TRUE(shopHand.ActiveSelf());
    EXPECT_FALSE(anvilHand.ActiveSelf());
    EXPECT_EQ(Target(), "Shop");
    // Read before a frame has passed, while the hand is still at its resting height. The end of
    // the test compares with it again.
    const float rest = shopHand.GetTransform().LocalPosition().y;
    StepSeconds(0.3);
    EXPECT_GT(shopHand.GetTransform().LocalPosition().y, rest + 0.1f) << "it bobs";
    // The sell-all of two active panels at step 4: the first completes 4, the second 5.
    save->Ftue.StepCompleted();
    EXPECT_EQ(BannerText(), "UPGRADE STAMINA");
    EXPECT_FALSE(shopHand.ActiveSelf());
    EXPECT_TRUE(anvilHand.ActiveSelf());
    EXPECT_EQ(Target(), "Anvil");
    save->Ftue.StepCompleted();
    EXPECT_EQ(save->Ftue.TutoStep, 6);
    EXPECT_EQ(BannerText(), "UPGRADE SHAFT");
    EXPECT_FALSE(anvilHand.ActiveSelf());
    EXPECT_EQ(Target(), "Shaft_1");
    EXPECT_TRUE(tuto->_campFire->IsVisible());
    EXPECT_NEAR(shopHand.GetTransform().LocalPosition().y, rest, 1e-4f) << "put back at rest";
}

TEST_F(TutorialTest, TheArrowHidesWithinFourUnitsOfTheTargetAndShowsAgainFartherAway) {
    CompleteInto(4);  // the shop, at (6, 0, -9)
    struct Case {
        Vec3 devil;
        bool visible;
    };
    // Distances are taken from the shop at z = -9: 9 - 4.9 = 4.1 shows the arrow, 9 - 5.2 = 3.8
    // hides it. The limit itself counts as far enough, so exactly 4 shows it.
    const Case cases[] = {
        {{6, 0, -4.9f}, true},   // 4.1 away
        {{6, 0, -5.2f}, false},  // 3.8 away
        {{6, 0, -9}, false},     // on it
        {{2, 0, -9}, true},      // 4 exactly is not closer than 4
        {{-4, 0, -9}, true},
    };
    for (const Case& c : cases) {
        Devil().GetTransform().SetPosition(c.devil);
        // The arrow's visual follows the distance frame by frame, so the new position needs time
        // to take effect.
        Step(2);
        EXPECT_EQ(ArrowVisual().ActiveSelf(), c.visible) << c.devil.x << "," << c.devil.z;
        EXPECT_TRUE(Arrow().ActiveSelf()) << "the arrow object stays";
    }
}

TEST_F(TutorialTest, AfterTheLastStepArrowAndBannerStayHiddenOnLaterRuns) {
    CompleteInto(10);
    EXPECT_TRUE(save->Ftue.TutoFinished);
    Restart();
    // `save` was loaded anew by `Restart`, so this value comes from the file.
    EXPECT_TRUE(save->Ftue.TutoFinished);
    InitAndWait();
    // A second longer than the usual delay, to catch a banner or an arrow that would appear late.
    StepSeconds(1);
    EXPECT_FALSE(BannerShown());
    EXPECT_FALSE(Arrow().ActiveSelf());
    const Json report = App::BuildStateReport()["tutorial"];
    EXPECT_EQ(report["step"], 10);
    EXPECT_EQ(report["finished"], true);
    EXPECT_TRUE(report["target"].is_null());
    EXPECT_TRUE(report["banner"].is_null());
}

TEST_F(TutorialTest, ARestartResumesAtTheSavedStep) {
    CompleteInto(5);
    Restart();
    EXPECT_EQ(save->Ftue.TutoStep, 5);
    // The loaded step alone shows nothing; the banner waits for `Init`.
    EXPECT_FALSE(BannerShown());
    InitAndWait();
    EXPECT_EQ(BannerText(), "UPGRADE STAMINA");
    EXPECT_EQ(Target(), "Anvil");
    EXPECT_TRUE(tuto->_anvilHand->ActiveSelf());
}

TEST_F(TutorialTest, ASavedStepOutsideTheTableIsRepairedWithOneWarning) {
    struct Case {
        int saved;
        int step;
        bool finished;
        const char* warning;
        const char* banner;  // null: hidden
    };
    // The steps run from 0 to 10. 14 is brought back to 10 and counts as finished, though the file
    // says false; -3 goes back to 0 and the tutorial runs from its beginning.
    const Case cases[] = {
        {14, 10, true,
         "[Save] PlayerSave Ftue.TutoStep 14 is beyond the last step: the tutorial "
         "is finished",
         nullptr},
        {-3, 0, false, "[Save] PlayerSave Ftue.TutoStep -3 is below 0: the tutorial starts again",
         "COLLECT 6 ANGELS"},
    };
    for (const Case& c : cases) {
        // The number completes the JSON text: 14 gives
        // {"Ftue":{"TutoFinished":false,"TutoStep":14}}. The previous engine is still alive at
        // this point, so the case also relies on its shutdown not writing the save over this file.
        WritePlayerSave(R"({"Ftue":{"TutoFinished":false,"TutoStep":)" + std::to_string(c.saved) +
                        "}}");
        // Cleared before the restart, because the repair and its warning happen while the save is
        // loaded.
        log.Clear();
        Restart();
        EXPECT_EQ(log.Count(LogLevel::Warning), 1u) << c.saved;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.saved;
        EXPECT_EQ(save->Ftue.TutoStep, c.step) << c.saved;
        EXPECT_EQ(save->Ftue.TutoFinished, c.finished) << c.saved;
        InitAndWait();
        EXPECT_EQ(BannerShown(), c.banner != nullptr) << c.saved;
        if (c.banner) {
            EXPECT_EQ(BannerText(), c.banner) << c.saved;
        }
        EXPECT_EQ(Arrow().ActiveSelf(), c.banner != nullptr) << c.saved;
    }
}

TEST_F(TutorialTest, TheStateReportNamesTheStepTargetAndBanner) {
    Json report = App::BuildStateReport()["tutorial"];
    // The step comes from the save and so is known before `Init`, while target and banner stay
    // null until a step is entered.
    EXPECT_EQ(report["step"], 0);
    EXPECT_EQ(report["finished"], false);
    EXPECT_TRUE(report["target"].is_null()) << "nothing entered yet";
    EXPECT_TRUE(report["targetPosition"].is_null());
    EXPECT_TRUE(report["banner"].is_null());
    CompleteInto(4);
    report = App::BuildStateReport()["tutorial"];
    EXPECT_EQ(report["step"], 4);
    EXPECT_EQ(report["target"], "Shop");
    // The position is written as a plain array of x, y and z, here the place of the shop.
    EXPECT_EQ(report["targetPosition"], Json::array({6.0, 0.0, -9.0}));
    EXPECT_EQ(report["banner"], "TRADE ANGELS FOR MONEY");
}

}  // namespace
}  // namespace ih::test
