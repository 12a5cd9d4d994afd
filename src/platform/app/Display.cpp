#include "platform/app/Display.hpp"

#include "platform/app/Application.hpp"
#include "platform/app/SdlHooks.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace ih::App {
namespace {
int g_targetFrameRate = FRAME_RATE_PLATFORM_DEFAULT;
int g_sleepTimeout = SLEEP_SYSTEM_SETTING;
int g_appliedSleepTimeout = 0;  // what the window was last told; 0: nothing yet
detail::FramePacer g_pacer;
}  // namespace

void SetTargetFrameRate(int framesPerSecond) {
    g_targetFrameRate = framesPerSecond > 0 ? framesPerSecond : FRAME_RATE_PLATFORM_DEFAULT;
}
int TargetFrameRate() {
    return g_targetFrameRate;
}

void SetScreenSleepTimeout(int value) {
    g_sleepTimeout = value;
}
int ScreenSleepTimeout() {
    return g_sleepTimeout;
}

namespace {
// The desktop mode of the window's display; false without a window.
bool DesktopMode(SDL_DisplayMode& mode) {
    SDL_Window* w = sdl::Window();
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
        height = roomHeight;
        width = int(int64_t(roomHeight) * DEFAULT_WINDOW_WIDTH / DEFAULT_WINDOW_HEIGHT);
    }
}

void PaceWindowFrame(bool wait) {
    if (!sdl::Window()) return;
    const int sleep = g_sleepTimeout == SLEEP_NEVER ? SLEEP_NEVER : SLEEP_SYSTEM_SETTING;
    if (sleep != g_appliedSleepTimeout) {
        if (sleep == SLEEP_NEVER)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
        g_appliedSleepTimeout = sleep;
    }
    if (!wait) return;
    const auto now = FramePacer::Clock::now();
    const auto wake = g_pacer.WakeTime(now, g_targetFrameRate);
    if (wake > now) std::this_thread::sleep_until(wake);
}

}  // namespace detail
}  // namespace ih::App
