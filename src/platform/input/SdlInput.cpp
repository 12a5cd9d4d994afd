// SDL2 as a touch and steering source: finger events, the mouse as a finger, WASD and
// arrows, game controllers (left stick and d-pad), and the cursor lock.
#include "platform/app/Application.hpp"
#include "platform/app/SdlHooks.hpp"
#include "platform/input/InputSystem.hpp"

#include <SDL.h>

#include <algorithm>
#include <unordered_map>

namespace ih {

// Turns SDL events into calls on the InputSystem. Touches from fingers and the mouse are queued
// there as raw events, while steer keys and the controller stick are set at once. Kept between
// events are the open controllers with their last stick positions and whether the left mouse
// button is held.
class SdlInputSource {
public:
    // The handler captures `this`, so the object must stay at one address for as long as the
    // subscription lives.
    explicit SdlInputSource(InputSystem& system) : _system(system) {
        _events = sdl::Events().Subscribe([this](const SDL_Event& e) { Handle(e); });
    }

    ~SdlInputSource() {
        for (auto& [id, pad] : _controllers)
            SDL_GameControllerClose(pad.controller);
    }

private:
    // An open controller, closed on removal or in the destructor; `stick` is its last reading
    // before the dead zone, y up.
    struct Pad {
        SDL_GameController* controller;
        Vec2 stick{0.0f};
    };

    // Never below 1 by 1: a size of 0 would give std::clamp in FromNormalised an upper bound of
    // -0.5, below its lower one, which is undefined.
    static Vec2 Drawable() {
        int w = 0, h = 0;
        sdl::DrawableSize(w, h);
        return {float(std::max(w, 1)), float(std::max(h, 1))};
    }

    // Window points (top-left origin) to drawable pixels (bottom-left origin), at the pixel's
    // centre.
    static Vec2 FromWindow(int x, int y) {
        int ww = 0, wh = 0;
        if (SDL_Window* w = sdl::Window()) SDL_GetWindowSize(w, &ww, &wh);
        const Vec2 d = Drawable();
        // Window points and drawable pixels differ on high-density screens. With a 400 by 600
        // window on an 800 by 1200 drawable both scales are 2, so a click at (10, 0) becomes (21,
        // 1199). Without a window size the scale stays 1.
        const float sx = ww > 0 ? d.x / float(ww) : 1.0f, sy = wh > 0 ? d.y / float(wh) : 1.0f;
        return {std::clamp((float(x) + 0.5f) * sx, 0.0f, d.x),
                std::clamp(d.y - (float(y) + 0.5f) * sy, 0.0f, d.y)};
    }

    // Normalised finger coordinates (0 … 1, top-left origin) to pixels inside the screen.
    static Vec2 FromNormalised(float x, float y) {
        const Vec2 d = Drawable();
        // The upper bound stays half a pixel inside, since ScreenRect::Contains leaves out the
        // right and top edges: on a screen 1920 pixels high, y = 0 gives 1919.5, not 1920.
        return {std::clamp(x * d.x, 0.0f, d.x - 0.5f),
                std::clamp((1.0f - y) * d.y, 0.0f, d.y - 0.5f)};
    }

    void Touch(TouchKey key, int preferred, TouchPhase phase, Vec2 p) {
        RawTouchEvent e;
        e.key = key;
        e.preferredId = preferred;
        e.phase = phase;
        e.position = p;
        _system.Queue(e);
    }

    static TextKey TextKeyOf(SDL_Keycode code) {
        switch (code) {
            case SDLK_BACKSPACE:
                return TextKey::Backspace;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                return TextKey::Return;
            case SDLK_ESCAPE:
                return TextKey::Escape;
            default:
                return TextKey::None;
        }
    }

    // Scancodes name positions on the keyboard, so the WASD block stays in place on other layouts.
    // `key` is written only when this returns true.
    static bool SteerKeyOf(SDL_Scancode code, SteerKey& key) {
        switch (code) {
            case SDL_SCANCODE_W:
                key = SteerKey::W;
                return true;
            case SDL_SCANCODE_A:
                key = SteerKey::A;
                return true;
            case SDL_SCANCODE_S:
                key = SteerKey::S;
                return true;
            case SDL_SCANCODE_D:
                key = SteerKey::D;
                return true;
            case SDL_SCANCODE_UP:
                key = SteerKey::Up;
                return true;
            case SDL_SCANCODE_LEFT:
                key = SteerKey::Left;
                return true;
            case SDL_SCANCODE_DOWN:
                key = SteerKey::Down;
                return true;
            case SDL_SCANCODE_RIGHT:
                key = SteerKey::Right;
                return true;
            default:
                return false;
        }
    }

    static bool SteerKeyOf(uint8_t button, SteerKey& key) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_DPAD_UP:
                key = SteerKey::PadUp;
                return true;
            case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                key = SteerKey::PadLeft;
                return true;
            case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                key = SteerKey::PadDown;
                return true;
            case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                key = SteerKey::PadRight;
                return true;
            default:
                return false;
        }
    }

    // Adds up the sticks of all pads and applies the dead zone to the sum, so two sticks pushed in
    // opposite directions cancel out. Starting from zero each time also drops the share of a pad
    // that was just removed.
    void UpdateStick() {
        Vec2 sum{0.0f};
        for (auto& [id, pad] : _controllers)
            sum += pad.stick;
        _system.SetControllerStick(Input::ApplyRadialDeadZone(sum, Input::CONTROLLER_DEAD_ZONE));
    }

    void Handle(const SDL_Event& e) {
        const TouchKey mouse{TouchKey::Source::Mouse, 0, 0};
        switch (e.type) {
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                                  : TouchPhase::Moved;
                // Both ids go into the key so that fingers on two touch devices cannot be mistaken
                // for one another.
                Touch({TouchKey::Source::Finger, int64_t(e.tfinger.touchId),
                       int64_t(e.tfinger.fingerId)},
                      0, phase, FromNormalised(e.tfinger.x, e.tfinger.y));
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                // SDL can also report touches as mouse events marked SDL_TOUCH_MOUSEID; they are
                // dropped here because the finger events already cover them.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                _mouseDown = true;
                Touch(mouse, 0, TouchPhase::Began, FromWindow(e.button.x, e.button.y));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID || !_mouseDown) break;
                Touch(mouse, 0, TouchPhase::Moved, FromWindow(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONUP:
                // A release counts only after a press seen here; one that follows a focus loss
                // finds `_mouseDown` cleared and is ignored.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                    !_mouseDown)
                    break;
                _mouseDown = false;
                Touch(mouse, 0, TouchPhase::Ended, FromWindow(e.button.x, e.button.y));
                break;
            case SDL_TEXTINPUT:
                Input::SendText(e.text.text);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // During text entry key releases are swallowed too, which is why StartTextEntry
                // lets go of all steer keys first. Repeats do get through, so a held Backspace
                // keeps being sent.
                if (_system.textEntry) {
                    // Typing into a field does not walk the devil.
                    if (e.type == SDL_KEYDOWN) Input::SendTextKey(TextKeyOf(e.key.keysym.sym));
                    break;
                }
                SteerKey key;
                // Auto-repeat is skipped, so a key still held after ReleaseAllSteerKeys does not
                // steer again until it is pressed anew.
                if (!e.key.repeat && SteerKeyOf(e.key.keysym.scancode, key))
                    _system.SetSteerKey(key, e.type == SDL_KEYDOWN);
                break;
            }
            case SDL_CONTROLLERDEVICEADDED:
                // For this event `which` is a device index; removal, axis and button events carry
                // the instance id instead, so the map is keyed by that.
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                    const SDL_JoystickID id =
                        SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                    if (_controllers.count(id))
                        SDL_GameControllerClose(c);  // already open: drop the extra reference
                    else
                        _controllers[id] = Pad{c};
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = _controllers.find(e.cdevice.which); it != _controllers.end()) {
                    SDL_GameControllerClose(it->second.controller);
                    _controllers.erase(it);
                    UpdateStick();
                }
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (auto it = _controllers.find(e.caxis.which); it != _controllers.end()) {
                    // The axis runs from -32768 to 32767, so full deflection to the negative side
                    // comes out slightly below -1 and is clamped.
                    const float v = std::max(-1.0f, float(e.caxis.value) / 32767.0f);
                    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) it->second.stick.x = v;
                    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                        it->second.stick.y = -v;  // SDL: down is positive
                    UpdateStick();
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                SteerKey key;
                if (SteerKeyOf(e.cbutton.button, key))
                    _system.SetSteerKey(key, e.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Releases may never arrive: nothing stays pressed behind the player's back.
                    _mouseDown = false;
                    _system.CancelAll(true);
                    _system.ReleaseAllSteerKeys();
                }
                break;
            default:
                break;
        }
    }

    InputSystem& _system;
    Subscription _events;
    std::unordered_map<SDL_JoystickID, Pad> _controllers;
    bool _mouseDown = false;
};

// Defined here, where SdlInputSource is complete; the header only declares it, so code that
// includes the header needs no SDL.
void SdlInputSourceDeleter::operator()(SdlInputSource* source) const {
    delete source;
}

std::unique_ptr<SdlInputSource, SdlInputSourceDeleter> MakeSdlInputSource(InputSystem& system) {
    return std::unique_ptr<SdlInputSource, SdlInputSourceDeleter>(new SdlInputSource(system));
}

namespace Input {
// Keys held now are released here because Handle drops their key-up events while `textEntry` is
// set. The flag changes even without a window, and a second call does nothing.
void StartTextEntry() {
    InputSystem& system = InputSystem::Get();
    if (system.textEntry) return;
    system.textEntry = true;
    system.ReleaseAllSteerKeys();
    if (sdl::Window()) SDL_StartTextInput();
}

void StopTextEntry() {
    InputSystem& system = InputSystem::Get();
    if (!system.textEntry) return;
    system.textEntry = false;
    if (sdl::Window()) SDL_StopTextInput();
}

void SetCursorLocked(bool locked) {
    InputSystem::Get().cursorLocked = locked;
    if (sdl::Window()) SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}
}  // namespace Input

}  // namespace ih
