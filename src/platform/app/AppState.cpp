/*
 * Turns SDL window, key and app lifecycle events into pause, back and fullscreen changes.
 * HandleAppEvent is the entry point, and InjectWindowEvent feeds it made-up events along the same
 * path. Pause reasons are bits held in a per-engine service; the game clock stops while at least
 * one bit is set. SetPaused, IsPaused and PressBack do nothing or answer false without an engine,
 * whereas the two event accessors need a current one.
 */
#include "platform/app/AppState.hpp"

#include "platform/app/SdlHooks.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

namespace ih::App {
namespace {

// Per engine, so a test's fresh engine starts unpaused.
struct PauseState : EngineService {
    unsigned reasons = 0;
    float timeScaleBefore = 1.0f;
    Event<bool> changed;
    Event<> back;
};

PauseState& State() {
    return Engine::Current().GetService<PauseState>();
}

// Process-wide, unlike the pause state, so it outlives an engine; without a window, SetFullscreen
// changes only this flag.
bool g_fullscreen = false;

}  // namespace

void SetPaused(PauseReason reason, bool paused) {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return;
    PauseState& s = State();
    const unsigned before = s.reasons;
    if (paused)
        s.reasons |= unsigned(reason);
    else
        s.reasons &= ~unsigned(reason);
    // Goes on only when the set of reasons turns from empty to non-empty or back. With two reasons
    // held, clearing one leaves both sides false, so the clock stays stopped and no event is
    // raised. It also keeps a second reason from saving the 0 already in timeScale as the scale to
    // restore.
    if ((before == 0) == (s.reasons == 0)) return;
    TimeState& time = engine->GetTime();
    if (s.reasons != 0) {
        s.timeScaleBefore = time.timeScale;
        time.timeScale = 0.0f;
    } else {
        time.timeScale = s.timeScaleBefore;
    }
    // Raised last, so handlers already see the new reasons and time scale.
    s.changed.Invoke(s.reasons != 0);
}

bool IsPaused() {
    Engine* engine = Engine::TryCurrent();
    return engine && State().reasons != 0;
}

bool IsPausedFor(PauseReason reason) {
    Engine* engine = Engine::TryCurrent();
    return engine && (State().reasons & unsigned(reason)) != 0;
}

Event<bool>& PauseChanged() {
    return State().changed;
}

Event<>& BackPressed() {
    return State().back;
}

void PressBack() {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return;
    PauseState& s = State();
    // A subscriber takes over the back press entirely; the program quits only when there is none.
    if (s.back.HasSubscribers())
        s.back.Invoke();
    else
        engine->RequestQuit();
}

bool IsFullscreen() {
    return g_fullscreen;
}

void SetFullscreen(bool fullscreen) {
    g_fullscreen = fullscreen;
    if (SDL_Window* w = sdl::Window()) {
        if (SDL_SetWindowFullscreen(w, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            Log::Warning(std::string("Fullscreen could not be changed: ") + SDL_GetError());
    }
}

void InjectWindowEvent(WindowEventKind kind) {
    Engine* engine = Engine::TryCurrent();
    if (!engine) return;
    // Zeroed, so key.repeat is 0 and HandleAppEvent does not drop the key press.
    SDL_Event e{};
    switch (kind) {
        case WindowEventKind::FocusLost:
        case WindowEventKind::FocusGained:
        case WindowEventKind::Minimised:
        case WindowEventKind::Restored:
            e.type = SDL_WINDOWEVENT;
            e.window.event = kind == WindowEventKind::FocusLost     ? SDL_WINDOWEVENT_FOCUS_LOST
                             : kind == WindowEventKind::FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                             : kind == WindowEventKind::Minimised   ? SDL_WINDOWEVENT_MINIMIZED
                                                                    : SDL_WINDOWEVENT_RESTORED;
            break;
        case WindowEventKind::Escape:
        case WindowEventKind::F11:
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode =
                kind == WindowEventKind::Escape ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_F11;
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            break;
    }
    // Subscribers get the event before the app reacts to it, so they run before any pause or quit
    // it causes.
    sdl::Events().Invoke(e);
    sdl::HandleAppEvent(e, *engine);
}

}  // namespace ih::App

namespace ih::sdl {

void HandleAppEvent(const SDL_Event& e, Engine& engine) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    engine.NotifyFocus(true);
                    App::SetPaused(App::PauseReason::Focus, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    engine.NotifyFocus(false);
                    App::SetPaused(App::PauseReason::Focus, true);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    engine.NotifyPause(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    engine.NotifyPause(false);
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
            // A held key sends repeats, which would otherwise flip fullscreen back and forth or
            // press back many times.
            if (e.key.repeat) break;
            // Escape is matched by physical key, Android's back button by key code.
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK)
                App::PressBack();
            else if (e.key.keysym.scancode == SDL_SCANCODE_F11)
                App::SetFullscreen(!App::IsFullscreen());
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            engine.NotifyPause(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            engine.NotifyPause(false);
            break;
        default:
            break;
    }
}

}  // namespace ih::sdl
