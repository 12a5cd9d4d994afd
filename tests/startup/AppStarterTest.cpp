// The application's start inside a test engine: with the game's own content (splash,
// loading screen, transitioner, menus) and with a bare fixture content (start modules,
// missing screens, a level that cannot finish loading).
#include "PallimorTools/MenuManager/Transitioner.hpp"
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MainMenu.hpp"
#include "_Game/Menus/TestMenu.hpp"
#include "framework/FrameworkSettings.hpp"
#include "framework/StateManager.hpp"
#include "input/TouchInputHandler.hpp"
#include "levels/BasicSceneLevel.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/time/DateTime.hpp"
#include "services/AnalyticsService.hpp"
#include "startup/AppStarter.hpp"
#include "startup/FrameworkHandlers.hpp"
#include "startup/SceneLoadingScreen.hpp"
#include "startup/SplashScreen.hpp"
#include "startup/StartupTestSupport.hpp"

namespace ih::test {
namespace {

using namespace PallimorFramework;
using PallimorTools::Menus::Menu;
using PallimorTools::Menus::Transitions::Transitioner;
using PallimorTools::TouchInput::TouchInputHandler;

// A null menu gives false here and in HiddenOrHiding, so a missing menu fails either check instead
// of crashing. The two are therefore not opposites of each other.
bool ShownOrShowing(Menu* m) {
    return m && m->IsShownOrAlmost();
}
bool HiddenOrHiding(Menu* m) {
    return m && m->IsHiddenOrAlmost();
}

// A failed read fails the test with its reason but still returns, since ASSERT cannot be used in a
// function with a result.
Json ReadSave(const std::string& path) {
    Json j;
    std::string error;
    EXPECT_TRUE(Assets::ReadJsonFile(path, j, error)) << error;
    return j;
}

// --- with the game's content -----------------------------------------------------------

class GameStartupTest : public StartupTest {};

// Walks one whole start, and the order of the blocks matters: each wait brings the engine to a
// stage, and the checks after it hold at that moment and may not hold later. The log is compared
// at the end to confirm the order of the stages as a whole.
TEST_F(GameStartupTest, TheChainRunsToReadyToPlayAndTheFirstTouchStartsPlay) {
    Boot();
    Step();
    EXPECT_EQ(App::TargetFrameRate(), 60);
    EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_NEVER);
    ASSERT_NE(SplashScreen::Registered(), nullptr);
    ASSERT_TRUE(SplashScreen::Registered()->_splash);
    EXPECT_TRUE(SplashScreen::Registered()->_splash->ActiveSelf()) << "the splash shows first";
    EXPECT_EQ(LastStage(), "") << "the chain waits for the splash";

    ASSERT_TRUE(StepUntilStage("Game Load"));
    EXPECT_NEAR(engine->GetTime().time, 1.0, 0.05) << "after the splash's second";
    Step();
    EXPECT_EQ(SplashScreen::Registered(), nullptr) << "the splash is gone for good";
    SceneLoadingScreen* loading = SceneLoadingScreen::Instance();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->Owner().ActiveInHierarchy());
    // Taken before stepping, so the test asks that the bar grows and does not depend on how far it
    // has already come.
    const float bar = loading->_progressBar->fillAmount;
    StepSeconds(0.2);
    EXPECT_GT(loading->_progressBar->fillAmount, bar) << "the bar follows the load";

    ASSERT_TRUE(StepUntilStage("Level Loaded"));
    ASSERT_NE(FindObjectOfType<Game::BasicSceneLevel>(), nullptr);
    EXPECT_EQ(engine->Scenes().ActiveScene()->BuildIndex(), 1);
    Transitioner* cover = Transitioner::Instance();
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(StepUntil([&] { return !loading->Owner().ActiveSelf(); }, 120))
        << "hidden while covered";
    // The loading screen has to vanish while the cover is fully opaque; otherwise the player would
    // see the swap to the level.
    EXPECT_EQ(cover->CanvasGroup()->alpha, 1.0f);
    EXPECT_EQ(LastStage(), "Level Loaded");

    ASSERT_TRUE(StepUntilStage("Ready to play"));
    // The cover has opened again. Besides being transparent it must stop catching touches, or the
    // menu beneath could not be used.
    EXPECT_EQ(cover->CanvasGroup()->alpha, 0.0f);
    EXPECT_FALSE(cover->CanvasGroup()->blocksRaycasts);
    EXPECT_TRUE(ShownOrShowing(Menus::MainMenu::Instance()));
    EXPECT_TRUE(HiddenOrHiding(Menus::TestMenu::Instance()));
    ASSERT_NE(TouchInputHandler::INSTANCE(), nullptr);
    EXPECT_TRUE(TouchInputHandler::INSTANCE()->IsInputActive);
    // Log positions of the expected lines, in order. "Transition open" is searched for from "Level
    // Loaded" onwards, so that an earlier opening cannot be taken for the one that uncovers the
    // level.
    const int order[] = {log.IndexOf("[FRAMEWORK] Initialise Framework..."),
                         log.IndexOf("App start"),
                         log.IndexOf("Game Load"),
                         log.IndexOf("Level Loaded"),
                         log.IndexOf("Transition open", log.IndexOf("Level Loaded")),
                         log.IndexOf("Ready to play")};
    for (size_t i = 0; i < std::size(order); ++i) {
        // Presence is checked separately because a missing line gives -1, which would pass as
        // being before its successor.
        EXPECT_GE(order[i], 0) << "line " << i;
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]) << "line " << i;
        }
    }

    StepSeconds(1.0);
    EXPECT_EQ(LastStage(), "Ready to play") << "waits for a touch";
    // The touch begins and ends in separate steps, so that the engine sees both phases as a real
    // tap would deliver them.
    Input::InjectTouch(0, TouchPhase::Began, {540, 900});
    Step(2);
    Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
    Step(2);
    EXPECT_EQ(LastStage(), "Start playing");
    EXPECT_TRUE(ShownOrShowing(Menus::InGame::Instance()));
    EXPECT_TRUE(HiddenOrHiding(Menus::MainMenu::Instance()));
    ASSERT_NE(StateManager::Registered(), nullptr);
    EXPECT_EQ(StateManager::Registered()->CurrentState, GameState::GAME);
    // The previous state shows that play was entered from the menu, not directly from the start.
    EXPECT_EQ(StateManager::Registered()->m_previousState, GameState::MENU);
    EXPECT_TRUE(AnalyticsService::IsRegisteringFps());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << log.Lines().front().text;
}

TEST_F(GameStartupTest, TouchesBeforeReadyToPlayDoNotStartPlay) {
    Boot();
    // Half a second in, the splash is still up, since it lasts about one second. The tap made here
    // must be lost, not kept and acted on once the chain is ready.
    StepSeconds(0.5);
    Input::InjectTouch(0, TouchPhase::Began, {540, 900});
    Step(2);
    Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    StepSeconds(1.0);
    EXPECT_EQ(LastStage(), "Ready to play");
    EXPECT_EQ(log.IndexOf("Start playing"), -1);
}

TEST_F(GameStartupTest, EachRunCountsOneSessionAndWritesOnlyTheUserSave) {
    const std::string userSave = data->File("UserSave.save");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The second run works on the data folder the first one left, so the count read from the
        // save goes from 1 to 2.
        if (run > 1) Restart();
        Boot();
        // Read before the steps that write the save. The comparison allows 2 seconds in either
        // direction, as stored and fresh times need not match exactly.
        const DateTime before = DateTime::Now();
        ASSERT_TRUE(StepUntilStage("Game Load"));
        const Json save = ReadSave(userSave);
        EXPECT_EQ(save["SessionCount"], run);
        ASSERT_NE(SaveMaster::UserSave(), nullptr);
        const DateTime written = SaveMaster::UserSave()->LastTimePlayed.Get();
        EXPECT_LE(std::abs(written.SecondsSince(before)), 2.0) << save.dump();
        // Reaching "Game Load" must not create a player save as a side effect.
        EXPECT_FALSE(Storage::FileExists(data->File("PlayerSave.save")));
    }
}

TEST_F(GameStartupTest, ASecondAppStarterRunsAChainThatStopsAtTheApplicationStart) {
    Boot();
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    // Cleared so that the counts below concern the second chain alone; the first one has already
    // logged "App start".
    log.Clear();
    SceneObject::Create("Second")->AddComponent<AppStarter>();
    Step();
    EXPECT_EQ(Count(LogLevel::Warning,
                    "[Framework] Interrupt previous sequence because another one has started"),
              1);
    EXPECT_EQ(Count(LogLevel::Info, "App start"), 1);
    EXPECT_EQ(Count(LogLevel::Error, "Do not use twice per session, aborting..."), 1);
    EXPECT_EQ(log.IndexOf("Game Load"), -1);
    // The second chain stops before it can count a session, so the save still shows the one from
    // the first start.
    EXPECT_EQ(ReadSave(data->File("UserSave.save"))["SessionCount"], 1);
    // A stop of the sequence would have set this to null. The refused stage merely does not
    // continue, so its sequence stays the last one.
    EXPECT_NE(FrameworkSequence::LastSequence(), nullptr) << "stopping without handing over";
    EXPECT_TRUE(AppStartHandler::IsDone());
}

// --- with a bare content ---------------------------------------------------------------

class BareStartupTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        // Changed after the base set-up and before a test calls Boot, so that the start reads the
        // small fixture content.
        Content::SetRoot(RepoPath("tests/fixtures/startup"));
    }
    // Counts root objects of that name over all loaded scenes. Objects waiting to be destroyed are
    // still in their scene and are left out, so two matches with one pending give 1.
    size_t Roots(const std::string& name) {
        size_t n = 0;
        for (size_t s = 0; s < engine->Scenes().SceneCount(); ++s) {
            Scene& scene = engine->Scenes().GetScene(s);
            for (size_t i = 0; i < scene.RootCount(); ++i)
                n += scene.GetRoot(i).Name() == name && !scene.GetRoot(i).IsDestroyPending();
        }
        return n;
    }
};

TEST_F(BareStartupTest, WithoutScreensTheChainGoesStraightThroughToReadyToPlay) {
    Boot();
    Step();  // the AppStarter starts before its first frame
    // The game's content gave 60 frames and no sleep in the test further up. The different values
    // here show that both settings follow the content.
    EXPECT_EQ(App::TargetFrameRate(), 30);
    EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_SYSTEM_SETTING);
    EXPECT_EQ(LastStage(), "Game Load") << "no splash: the chain starts at once";
    const double loadStart = engine->GetTime().time;
    ASSERT_TRUE(StepUntilStage("Ready to play", 60));
    EXPECT_LT(engine->GetTime().time - loadStart, 0.3)
        << "without a loading screen the load is not held for a bar";
    // Neighbouring positions, not merely rising ones, show that nothing at all was logged between
    // the two stages.
    EXPECT_EQ(log.IndexOf("Level Loaded") + 1, log.IndexOf("Ready to play"))
        << "no transitioner: nothing between";
    EXPECT_EQ(log.IndexOf("Transition open"), -1);
    StepSeconds(0.5);
    EXPECT_EQ(LastStage(), "Ready to play") << "no touch input: no first touch";
}

TEST_F(BareStartupTest, TheBuildsStartModulesAreMadeOnceAndRemadeOnReload) {
    // Unloading before any load is allowed and reports false, while the call further down, with
    // modules loaded, reports true.
    EXPECT_FALSE(AppStarter::UnloadModules()) << "nothing loaded yet";
    Boot();
    Step();
    ASSERT_NE(AppStarter::Modules(), nullptr);
    EXPECT_EQ(AppStarter::Modules()->LoadedCount(), 2u);
    EXPECT_EQ(Roots("ServiceHost"), 2u) << "SoftLaunch|Launch and All";
    EXPECT_EQ(Roots("DevelopmentHost"), 0u) << "Development only, and excluded";

    // Loading again without unloading first must leave 2 hosts, not 4.
    AppStarter::LoadModules(FrameworkSettings::StarterModuleConfig());
    Step();
    EXPECT_EQ(Roots("ServiceHost"), 2u) << "the previous modules are unloaded first";
    EXPECT_TRUE(AppStarter::UnloadModules());
    Step();
    EXPECT_EQ(Roots("ServiceHost"), 0u);
    ASSERT_NE(AppStarter::Modules(), nullptr) << "the emptied loader stays";
    EXPECT_EQ(AppStarter::Modules()->LoadedCount(), 0u);
    // A null configuration is accepted and loads nothing.
    AppStarter::LoadModules(nullptr);
    EXPECT_EQ(AppStarter::Modules()->LoadedCount(), 0u);
}

TEST_F(BareStartupTest, ALevelWithoutContentKeepsTheChainAtGameLoad) {
    // Written before Boot, so that the start finds it and heads for a level the fixture has no
    // content for.
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("PlayerSave.save"), R"({"LevelToLoad":1})"));
    Boot();
    // Two seconds are far more than the 0.3 s within which the same fixture gets through a load
    // that works, so a chain that was going to move on would have done so.
    StepSeconds(2.0);
    EXPECT_EQ(LastStage(), "Game Load");
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Content does not exist in scene"));
    EXPECT_EQ(log.IndexOf("Level Loaded"), -1);
}

TEST_F(BareStartupTest, ThePlayerContextIsRecordedBeforeTheFirstScene) {
    EXPECT_FALSE(AppStarter::PlayerContext().FromStartScene) << "nothing recorded yet";
    Boot();
    // No step has run since Boot, so these values come from Boot itself and not from a first
    // frame.
    const auto& context = AppStarter::PlayerContext();
    EXPECT_TRUE(context.FromStartScene);
    EXPECT_FALSE(context.IsEditor);
    EXPECT_EQ(context.StartingScene, -1) << "no scene is active before the first one loads";
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[FRAMEWORK] Initialise Framework..."));
}

}  // namespace
}  // namespace ih::test
