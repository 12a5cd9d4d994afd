// Escape, the pause menu and pausing while the window is not focused, on the shipped
// start-up: window events are injected as the window backend receives them.
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MainMenu.hpp"
#include "_Game/Menus/PauseMenu.hpp"
#include "platform/app/AppState.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/UiSystem.hpp"
#include "startup/StartupTestSupport.hpp"

namespace ih::test {
namespace {

using App::WindowEventKind;
using PallimorTools::Menus::Menu;

class PauseMenuTest : public StartupTest {
protected:
    void StartPlay() {
        Boot();
        ASSERT_TRUE(StepUntilStage("Ready to play"));
        Input::InjectTouch(0, TouchPhase::Began, {540, 900});
        Step(2);
        Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
        ASSERT_TRUE(StepUntilStage("Start playing"));
        StepSeconds(1.0);  // the HUD's show has ended
        ASSERT_EQ(Menus::InGame::Instance()->State(), Menu::States::Shown);
    }
    Menu::States PauseState() {
        auto* manager = PallimorTools::Menus::MenuManager::Registered();
        auto it = manager->Menus().find("PauseMenu");
        return it == manager->Menus().end() || !it->second ? Menu::States::NotInit
                                                           : it->second->State();
    }
};

// The devil's account floats in the level on a world canvas: hidden while the main menu's
// title is on screen, back once play starts.
TEST_F(PauseMenuTest, WorldLabelsAreHiddenBehindTheMainMenuOnly) {
    Boot();
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    Step(10);
    ASSERT_NE(UiSystem::Find(), nullptr);
    EXPECT_EQ(UiSystem::Find()->WorldCanvasAlpha(), 0.0f);
    Input::InjectTouch(0, TouchPhase::Began, {540, 900});
    Step(2);
    Input::InjectTouch(0, TouchPhase::Ended, {540, 900});
    ASSERT_TRUE(StepUntilStage("Start playing"));
    Step(10);
    EXPECT_EQ(UiSystem::Find()->WorldCanvasAlpha(), 1.0f);
}

TEST_F(PauseMenuTest, EscapeOnTheMainMenuQuits) {
    Boot();
    ASSERT_TRUE(StepUntilStage("Ready to play"));
    EXPECT_FALSE(engine->QuitRequested());
    App::InjectWindowEvent(WindowEventKind::Escape);
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_EQ(PauseState(), Menu::States::NotInit) << "no pause menu on the main menu";
}

TEST_F(PauseMenuTest, EscapeInPlayPausesAndEscapeAgainResumes) {
    StartPlay();
    const double before = engine->GetTime().time;
    App::InjectWindowEvent(WindowEventKind::Escape);
    EXPECT_FALSE(engine->QuitRequested());
    Step(60);  // frames, not game seconds: game time stands still
    EXPECT_EQ(PauseState(), Menu::States::Shown);
    EXPECT_TRUE(App::IsPausedFor(App::PauseReason::Menu));
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    EXPECT_NEAR(engine->GetTime().time, before, 1e-6) << "game time stands still";
    // Options waits for the options screen: shown, not pressable.
    auto* pause = Menus::PauseMenu::Instance();
    ASSERT_NE(pause->_optionsButton.Get(), nullptr);
    EXPECT_FALSE(pause->_optionsButton->interactable);

    App::InjectWindowEvent(WindowEventKind::Escape);
    Step(60);
    EXPECT_EQ(PauseState(), Menu::States::Hidden);
    EXPECT_FALSE(App::IsPaused());
    EXPECT_EQ(Time::TimeScale(), 1.0f);
    EXPECT_GT(engine->GetTime().time, before + 0.5);
    EXPECT_FALSE(engine->QuitRequested());
}

TEST_F(PauseMenuTest, TheButtonsResumeAndQuit) {
    StartPlay();
    App::InjectWindowEvent(WindowEventKind::Escape);
    Step(60);
    auto* pause = Menus::PauseMenu::Instance();
    ASSERT_NE(pause->_resumeButton.Get(), nullptr);
    pause->_resumeButton->Click();
    Step(60);
    EXPECT_EQ(PauseState(), Menu::States::Hidden);
    EXPECT_FALSE(App::IsPaused());

    App::InjectWindowEvent(WindowEventKind::Escape);
    Step(60);
    EXPECT_FALSE(engine->QuitRequested());
    pause->_quitButton->Click();
    EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(PauseMenuTest, TheHudButtonOpensThePauseMenu) {
    StartPlay();
    auto* inGame = Menus::InGame::Instance();
    auto* hud = inGame->Owner().GetComponentInChildren<Menus::PauseButton>();
    ASSERT_NE(hud, nullptr) << "the InGame template has a pause button";
    auto* button = hud->Owner().GetComponent<Button>();
    ASSERT_NE(button, nullptr);
    // Pressed as a finger would: down and up just inside its top-right corner (its pivot;
    // screen pixels, origin bottom-left), through the UI's hit test.
    const Vec3 corner = hud->GetTransform().Position();
    const Vec2 at(corner.x - 10, corner.y - 10);
    EXPECT_EQ(Ui::HitTest(at), button->TargetGraphic()) << "touches reach it";
    Ui::PointerDown(0, at);
    Ui::PointerUp(0, at);
    Step(60);
    EXPECT_EQ(PauseState(), Menu::States::Shown);
    EXPECT_TRUE(App::IsPausedFor(App::PauseReason::Menu));
}

TEST_F(PauseMenuTest, LosingFocusPausesUntilFocusComesBack) {
    StartPlay();
    std::vector<bool> changes;
    Subscription sub = App::PauseChanged().Subscribe([&](bool p) { changes.push_back(p); });
    const double before = engine->GetTime().time;
    App::InjectWindowEvent(WindowEventKind::FocusLost);
    Step(30);
    EXPECT_TRUE(App::IsPausedFor(App::PauseReason::Focus));
    EXPECT_NEAR(engine->GetTime().time, before, 1e-6);
    EXPECT_EQ(PauseState(), Menu::States::NotInit) << "focus alone opens no menu";

    // A pause menu opened meanwhile keeps the game paused after focus returns.
    App::InjectWindowEvent(WindowEventKind::Escape);
    App::InjectWindowEvent(WindowEventKind::FocusGained);
    Step(30);
    EXPECT_TRUE(App::IsPaused());
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    App::InjectWindowEvent(WindowEventKind::Escape);
    Step(60);
    EXPECT_FALSE(App::IsPaused());
    EXPECT_GT(engine->GetTime().time, before + 0.5);
    EXPECT_EQ(changes, (std::vector<bool>{true, false})) << "one pause, one resume";
}

}  // namespace
}  // namespace ih::test
