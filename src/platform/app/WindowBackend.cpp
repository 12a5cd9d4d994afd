/*
 * Runs the game in an SDL window with an OpenGL context, and holds the window pointer and event
 * hook that other platform code reaches through ih::sdl. Open builds everything in order and the
 * destructor takes it down in reverse, including after an Open that stopped halfway. In each frame
 * PumpEvents hands out input and size changes, and Present swaps the buffers and then applies the
 * frame cap.
 */
#include "platform/app/AppState.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Backend.hpp"
#include "platform/app/Display.hpp"
#include "platform/app/SdlHooks.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>

namespace ih {
namespace sdl {
namespace {
// Not an owner: WindowBackend creates and destroys the window, and clears this pointer first.
SDL_Window* g_window = nullptr;
}
Event<const SDL_Event&>& Events() {
    static Event<const SDL_Event&> events;
    return events;
}
SDL_Window* Window() {
    return g_window;
}
void SetWindow(SDL_Window* w) {
    g_window = w;
}
void DrawableSize(int& width, int& height) {
    if (!g_window) {
        width = App::ScreenWidth();
        height = App::ScreenHeight();
        return;
    }
    SDL_GL_GetDrawableSize(g_window, &width, &height);
}
}  // namespace sdl

namespace {

// An SDL2 window with an OpenGL 3.3 core context.
class WindowBackend final : public Backend {
public:
    bool Open(const WindowOptions& options, std::string& error) {
        _fixedStep = options.fixedStep;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
            // Copied into a string now, because the destructor makes further SDL calls before the
            // caller reads the message.
            error = SDL_GetError();
            return false;
        }
        _sdlStarted = true;
        // Context attributes must be set before the window is created, since SDL picks the
        // window's pixel format from them.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        // With both hints off, SDL does not invent touches from the mouse or mouse events from
        // touches, so one press is not reported twice.
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        int width = options.width, height = options.height;
        // If just one side is given, the other follows the 540:960 shape: a width of 720 gives 720
        // * 960 / 540 = 1280. If neither is given, both come from the display.
        if (width <= 0 && height <= 0) FitDefaultSize(width, height);
        if (width <= 0)
            width = height * App::detail::DEFAULT_WINDOW_WIDTH / App::detail::DEFAULT_WINDOW_HEIGHT;
        if (height <= 0)
            height = width * App::detail::DEFAULT_WINDOW_HEIGHT / App::detail::DEFAULT_WINDOW_WIDTH;
        _window = SDL_CreateWindow(
            "Infernal Harvest", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!_window) {
            error = SDL_GetError();
            return false;
        }
        _gl = SDL_GL_CreateContext(_window);
        if (!_gl) {
            error = SDL_GetError();
            return false;
        }
        // A fixed step never waits for the display: every frame is 1/60 s whatever the load.
        SDL_GL_SetSwapInterval(_fixedStep ? 0 : 1);
        sdl::SetWindow(_window);
        if (options.fullscreen) App::SetFullscreen(true);
        // Runs after the fullscreen switch, so the first recorded screen size reflects the window
        // as it stands then.
        UpdateScreen();
        // Taken last, so the time spent opening the window is not counted in the first frame.
        _last = std::chrono::steady_clock::now();
        return true;
    }

    ~WindowBackend() override {
        // Hooks must stop seeing the window before it is destroyed. The context goes before its
        // window, and SDL itself goes last.
        sdl::SetWindow(nullptr);
        if (_gl) SDL_GL_DeleteContext(_gl);
        if (_window) SDL_DestroyWindow(_window);
        if (_sdlStarted) SDL_Quit();
    }

    bool Headless() const override { return false; }

    void PumpEvents(Engine& engine) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            sdl::Events().Invoke(e);
            if (e.type == SDL_QUIT) _quit = true;
            // The size is refreshed before HandleAppEvent, so that handler works with the new one.
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                UpdateScreen();
            sdl::HandleAppEvent(e, engine);
        }
    }

    void Present() override {
        SDL_GL_SwapWindow(_window);
        App::detail::PaceWindowFrame(_pace, !_fixedStep);
    }

    // Each call moves _last, so a second call within a frame would return nearly zero and shorten
    // the next measurement.
    double FrameSeconds() override {
        if (_fixedStep) return 1.0 / 60.0;
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - _last).count();
        _last = now;
        return dt;
    }

    bool QuitRequested() const override { return _quit; }

    // Reads the back buffer, so it must run after drawing and before Present: a swap leaves that
    // buffer's contents undefined.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) override {
        sdl::DrawableSize(width, height);
        if (width <= 0 || height <= 0) return false;
        rgba.resize(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return glGetError() == GL_NO_ERROR;
    }

private:
    static void FitDefaultSize(int& width, int& height) {
        SDL_Rect usable{};
        // An empty rectangle stands for an unknown area, which makes FitDefaultWindow keep its
        // default size.
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
        App::detail::FitDefaultWindow(usable.w, usable.h, width, height);
    }

    void UpdateScreen() {
        int w = 0, h = 0;
        // The drawable size is in pixels and can exceed the window size on high-DPI displays.
        SDL_GL_GetDrawableSize(_window, &w, &h);
        float ddpi = 0;
        const int display = SDL_GetWindowDisplayIndex(_window);
        // A missing or zero reading falls back to 160 dpi, so the screen density is never zero.
        if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0)
            ddpi = 160.0f;
        App::SetScreen(w, h, ddpi);
    }

    SDL_Window* _window = nullptr;
    SDL_GLContext _gl = nullptr;
    bool _sdlStarted = false;
    bool _quit = false;
    bool _fixedStep = false;
    std::chrono::steady_clock::time_point _last;
    App::detail::WindowPace _pace;
};

}  // namespace

std::unique_ptr<Backend> MakeWindowBackend(const WindowOptions& options, std::string& error) {
    auto b = std::make_unique<WindowBackend>();
    // On failure the half-opened backend is destroyed here, and its destructor releases whatever
    // Open had created.
    if (!b->Open(options, error)) return nullptr;
    return b;
}

}  // namespace ih
