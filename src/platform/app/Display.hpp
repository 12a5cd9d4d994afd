// Display settings the game asks for: the target frame rate and whether the screen may
// dim. A window applies them (a frame cap on top of vsync, the screensaver inhibited or
// allowed); headless runs only record them.
#pragma once

#include <chrono>

namespace ih::App {

// The platform's own pace: vsync, no extra cap.
inline constexpr int FRAME_RATE_PLATFORM_DEFAULT = -1;
// The settings belong to the running engine (a new one starts from the defaults); without
// an engine the setters do nothing.
// Frames per second to aim for; 0 or less: the platform default.
void SetTargetFrameRate(int framesPerSecond);
int TargetFrameRate();

// Screen sleep timeout values, as phones define them.
inline constexpr int SLEEP_NEVER = -1;
inline constexpr int SLEEP_SYSTEM_SETTING = -2;
// SLEEP_NEVER keeps the screen awake; any other value leaves it to the device.
void SetScreenSleepTimeout(int value);
int ScreenSleepTimeout();

// The main display's native resolution in pixels (headless: the screen size).
int NativeDisplayWidth();
int NativeDisplayHeight();
// The fixed-DPI factor of resolution scaling; this platform does not scale (1).
float ResolutionScalingFixedDpiFactor();

namespace detail {

inline constexpr int DEFAULT_WINDOW_WIDTH = 540, DEFAULT_WINDOW_HEIGHT = 960;
// The phone-shaped default window, shrunk with its shape kept to fit a display's usable
// area (a 1366 × 768 screen cannot show 960 pixels of height and the window's frame).
// A usable area of 0 × 0 (unknown) keeps the default.
void FitDefaultWindow(int usableWidth, int usableHeight, int& width, int& height);

// Frame cap on a grid of 1/fps steps: when the frame that just ended may be followed by
// the next one. Falling more than a step behind starts a new grid instead of catching up.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    Clock::time_point WakeTime(Clock::time_point now, int framesPerSecond);

private:
    Clock::time_point _next{};
    int _fps = 0;
};

// The window's side of the settings: its frame grid and the sleep policy it was last told
// (0: nothing yet). Owned by the window backend.
struct WindowPace {
    FramePacer pacer;
    int appliedSleepTimeout = 0;
};

// Called by the window backend after each presented frame: applies changed settings to
// the window and, when `wait`, waits out the frame cap.
void PaceWindowFrame(WindowPace& pace, bool wait = true);

}  // namespace detail
}  // namespace ih::App
