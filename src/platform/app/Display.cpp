/*
 * Stores the frame rate and sleep timeout chosen by the game in a service of the current engine,
 * and applies them to the window. Setters change that service, while getters read it or fall back
 * to the defaults. PaceWindowFrame reads both values after a presented frame, switches the
 * screensaver if needed and sleeps until the time FramePacer returns.
 */
#include "platform/app/Display.hpp"

#include "platform/app/Application.hpp"
#include "platform/app/SdlHooks.hpp"
#include "platform/scene/Engine.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace ih::App {
namespace {
// What the game asked of the display, per engine.
struct DisplayState final : EngineService {
    int targetFrameRate = FRAME_RATE_PLATFORM_DEFAULT;
    int sleepTimeout = SLEEP_SYSTEM_SETTING;
};
const DisplayState DEFAULT_DISPLAY;

const DisplayState& Settings() {
    const DisplayState* s = Engine::FindCurrentService<DisplayState>();
    return s ? *s : DEFAULT_DISPLAY;
}
DisplayState* MutableSettings() {
    Engine* e = Engine::TryCurrent();
    return e ? &e->GetService<DisplayState>() : nullptr;
}
}  // namespace

void SetTargetFrameRate(int framesPerSecond) {
    if (DisplayState* s = MutableSettings())
        s->targetFrameRate = framesPerSecond > 0 ? framesPerSecond : FRAME_RATE_PLATFORM_DEFAULT;
}
int TargetFrameRate() {
    return Settings().targetFrameRate;
}

void SetScreenSleepTimeout(int value) {
    if (DisplayState* s = MutableSettings()) s->sleepTimeout = value;
}
int ScreenSleepTimeout() {
    return Settings().sleepTimeout;
}

namespace {
// The desktop mode of the window's display; false without a window.
bool DesktopMode(SDL_DisplayMode& mode) {
    SDL_Window* w = sdl::Window();
    // SDL reports a failed lookup as a negative index; max turns that into display 0, so a mode
    // can still be queried.
    return w && SDL_GetDesktopDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(w)), &mode) == 0;
}
}  // namespace

int NativeDisplayWidth() {
    SDL_DisplayMode mode;
    return DesktopMode(mode) && mode.w > 0 ? mode.w : ScreenWidth();
}

int NativeDisplayHeight() {
    SDL_DisplayMode mode;
    return DesktopMode(mode) && mode.h > 0 ? mode.h : ScreenHeight();
}

float ResolutionScalingFixedDpiFactor() {
    return 1.0f;
}

namespace detail {

// At 50 fps the step is 20 ms. A first call at 0 returns 0 and plans 20; a call at 25 returns 25
// and plans 40; a call at 30 returns 40 and plans 60. A call at 81 is past 60 + 20, so it returns
// at once and plans 101.
FramePacer::Clock::time_point FramePacer::WakeTime(Clock::time_point now, int framesPerSecond) {
    if (framesPerSecond <= 0) {
        _fps = 0;
        return now;
    }
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / double(framesPerSecond)));
    if (framesPerSecond != _fps || now > _next + period) {
        _fps = framesPerSecond;
        _next = now + period;
        return now;
    }
    const Clock::time_point wake = std::max(now, _next);
    // Stepping from the planned time instead of `now` keeps small delays from adding up.
    _next += period;
    return wake;
}

void FitDefaultWindow(int usableWidth, int usableHeight, int& width, int& height) {
    width = DEFAULT_WINDOW_WIDTH;
    height = DEFAULT_WINDOW_HEIGHT;
    // Room left for the title bar and borders the window manager adds.
    constexpr int FRAME = 64;
    if (usableWidth <= 0 || usableHeight <= FRAME) return;
    const int roomHeight = usableHeight - FRAME;
    if (usableWidth >= DEFAULT_WINDOW_WIDTH && roomHeight >= DEFAULT_WINDOW_HEIGHT) return;
    // Integer arithmetic: the same size on every machine.
    if (int64_t(usableWidth) * DEFAULT_WINDOW_HEIGHT < int64_t(roomHeight) * DEFAULT_WINDOW_WIDTH) {
        width = usableWidth;
        height = int(int64_t(usableWidth) * DEFAULT_WINDOW_HEIGHT / DEFAULT_WINDOW_WIDTH);
    } else {
        // Height is the tighter side here: 1366 × 768 leaves 704 rows, which gives a window 704
        // high and 704 * 540 / 960 = 396 wide.
        height = roomHeight;
        width = int(int64_t(roomHeight) * DEFAULT_WINDOW_WIDTH / DEFAULT_WINDOW_HEIGHT);
    }
}

void PaceWindowFrame(WindowPace& pace, bool wait) {
    if (!sdl::Window()) return;
    // Every value other than SLEEP_NEVER counts as the system setting. Neither result equals the
    // initial 0, so the first call informs SDL and later ones do so only on a change.
    const int sleep = ScreenSleepTimeout() == SLEEP_NEVER ? SLEEP_NEVER : SLEEP_SYSTEM_SETTING;
    if (sleep != pace.appliedSleepTimeout) {
        if (sleep == SLEEP_NEVER)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        pace.appliedSleepTimeout = sleep;
    }
    // The sleep policy comes before this return, so fixed-step runs follow it as well.
    if (!wait) return;
    const auto now = FramePacer::Clock::now();
    const auto wake = pace.pacer.WakeTime(now, TargetFrameRate());
    if (wake > now) std::this_thread::sleep_until(wake);
}

}  // namespace detail
}  // namespace ih::App
