// The application's desktop state without a window: pause reasons and the time scale,
// Escape with no listener, F11, and the default window's fit to the display.
#include "platform/app/AppState.hpp"
#include "platform/app/Display.hpp"
#include "platform/scene/Time.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

class AppStateTest : public EngineTest {};

TEST_F(AppStateTest, EveryPauseReasonHoldsTheGameAndTheOldTimeScaleComesBack) {
    // A scale other than 1 tells restoring the old value apart from merely resetting it to normal
    // speed.
    Time::SetTimeScale(0.5f);
    std::vector<bool> changes;
    Subscription sub = App::PauseChanged().Subscribe([&](bool p) { changes.push_back(p); });
    App::SetPaused(App::PauseReason::Focus, true);
    // The game is already stopped here. If a second reason saved the current scale again it would
    // save 0, and the last release would leave the game frozen.
    App::SetPaused(App::PauseReason::Menu, true);
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    App::SetPaused(App::PauseReason::Focus, false);
    EXPECT_TRUE(App::IsPaused()) << "the menu still holds it";
    EXPECT_EQ(Time::TimeScale(), 0.0f);
    App::SetPaused(App::PauseReason::Menu, false);
    App::SetPaused(App::PauseReason::Menu, false);  // twice: nothing more
    EXPECT_FALSE(App::IsPaused());
    EXPECT_EQ(Time::TimeScale(), 0.5f);
    // Five calls give two events: one when the first reason appears and one when the last goes.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(AppStateTest, InjectedFocusEventsPauseAndResume) {
    App::InjectWindowEvent(App::WindowEventKind::FocusLost);
    EXPECT_TRUE(App::IsPausedFor(App::PauseReason::Focus));
    const double before = engine->GetTime().time;
    // Frames still run while paused, but the game clock must not move.
    Step(10);
    EXPECT_EQ(engine->GetTime().time, before);
    App::InjectWindowEvent(App::WindowEventKind::FocusGained);
    EXPECT_FALSE(App::IsPaused());
    Step(10);
    EXPECT_GT(engine->GetTime().time, before);
}

TEST_F(AppStateTest, EscapeWithNobodyListeningQuitsAndF11TogglesFullscreen) {
    App::InjectWindowEvent(App::WindowEventKind::Escape);
    EXPECT_TRUE(engine->QuitRequested());
    // Compared with the state found at the start, so the test doesn't depend on which mode that
    // is.
    const bool was = App::IsFullscreen();
    App::InjectWindowEvent(App::WindowEventKind::F11);
    EXPECT_EQ(App::IsFullscreen(), !was);
    App::InjectWindowEvent(App::WindowEventKind::F11);
    EXPECT_EQ(App::IsFullscreen(), was);
}

TEST_F(AppStateTest, EscapeGoesToTheBackListenerInsteadOfQuitting) {
    int backs = 0;
    Subscription sub = App::BackPressed().Subscribe([&] { ++backs; });
    App::InjectWindowEvent(App::WindowEventKind::Escape);
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(engine->QuitRequested());
}

TEST(DefaultWindow, ShrinksToFitTheDisplayKeepingItsShape) {
    // The shape is 540 to 960 and 64 of the usable height goes to the frame. At 1366 x 768 the
    // height is 704 and the width 704 × 540 / 960 = 396. At 400 wide the width sets the limit, and
    // the height is 400 × 960 / 540 = 711 after rounding.
    const struct {
        int usableW, usableH, w, h;
    } cases[] = {
        {1920, 1080, 540, 960},  // fits: the default
        {1280, 1024, 540, 960},  // just fits with the window's frame
        {1366, 768, 396, 704},   // 768 − 64 of frame = 704 high
        {400, 2000, 400, 711},   // narrow
        {0, 0, 540, 960},        // unknown display
    };
    for (const auto& c : cases) {
        // Both are outputs. Starting at zero shows that the default is written even for a display
        // of unknown size.
        int w = 0, h = 0;
        App::detail::FitDefaultWindow(c.usableW, c.usableH, w, h);
        EXPECT_EQ(w, c.w) << c.usableW << " x " << c.usableH;
        EXPECT_EQ(h, c.h) << c.usableW << " x " << c.usableH;
    }
}

}  // namespace
}  // namespace ih::test
