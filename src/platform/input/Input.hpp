// Touches, steering and the UI's pointer hooks, gathered once per frame.
//
// Sources: SDL finger events, the mouse as a finger (left button), an input script
// (--input FILE, see InputScript.hpp) and code (tests, tools) through InjectTouch. In
// BeginFrame, at SYSTEM_ORDER and before anything reads them, the events queued since the
// previous frame become this frame's touches:
//   - a finger that is down and got no event is Stationary;
//   - a finger that went up is reported Ended (or Cancelled) for that frame only;
//   - a finger keeps one transition per frame: an up queued in the frame it went down (or
//     a down in the frame it went up) waits for the next frame, so no touch is lost.
// Positions are screen pixels, origin bottom-left, y up; App::ScreenWidth/Height/Dpi give
// the screen. On desktops the keyboard (WASD, arrows) and game controllers give a
// steering vector that the virtual joystick reads directly.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/event/Event.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class SceneObject;
class InputScript;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

// "began", "moved", "stationary", "ended", "cancelled".
const char* TouchPhaseName(TouchPhase phase);

struct Touch {
    int fingerId = 0;  // small and reused: the lowest id free when the finger went down
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0.0f};
    Vec2 deltaPosition{0.0f};  // movement since the previous frame; zero on Began
};

// Keys and controller buttons that steer on desktops.
enum class SteerKey { W, A, S, D, Up, Left, Down, Right, PadUp, PadLeft, PadDown, PadRight, COUNT };

// Pointer events for UI buttons, one per touch transition (Stationary frames send none).
enum class UiPointerPhase { Down, Move, Up, Cancel };
struct UiPointerEvent {
    int fingerId = 0;
    UiPointerPhase phase = UiPointerPhase::Down;
    Vec2 position{0.0f};
};

// Typed text for a focused text field (see StartTextEntry).
enum class TextKey { None, Backspace, Return, Escape };
struct TextEntryEvent {
    std::string text;  // empty for a key
    TextKey key = TextKey::None;
};

// The UI's answer for a screen point: the topmost UI element that takes pointer input
// there (blocking UI groups respected), or nullptr. The pointer is valid for the call.
using UiHitTest = std::function<SceneObject*(Vec2 screenPosition)>;

namespace Input {

// BeginFrame order of the gathering; systems that read touches use a later order.
inline constexpr int SYSTEM_ORDER = -1000;
// Radial dead zone of controller sticks, in stick units.
inline constexpr float CONTROLLER_DEAD_ZONE = 0.2f;

// --- touches ---------------------------------------------------------------------------

// This frame's touches, in the order their fingers went down.
const std::vector<Touch>& Touches();
int TouchCount();
// The touch of a finger id this frame, or nullptr.
const Touch* FindTouch(int fingerId);

// Queues a touch event of finger `fingerId` for the next gathering (the id is kept when
// free). Moved, Stationary, Ended and Cancelled for a finger that is not down are dropped;
// Began for a finger that is down moves it.
void InjectTouch(int fingerId, TouchPhase phase, Vec2 position);
// Cancels every touch that is down (focus lost, tests).
void CancelAllTouches();

// Plays an input script from the next frame on; its times count from now.
void PlayScript(const InputScript& script);
bool IsScriptPlaying();

// Radius, in pixels, at which the script's `stick` shorthand holds the joystick for a
// vector of length 1. The virtual joystick sets it when it activates; until then it is
// 1 cm at the screen's density.
void SetStickRadiusPixels(float pixels);
float StickRadiusPixels();

// --- steering (desktops) ---------------------------------------------------------------

void SetSteerKey(SteerKey key, bool down);
void ReleaseAllSteerKeys();
// A controller's stick in [-1, 1] per axis, y up; the radial dead zone is applied here.
void SetControllerStick(Vec2 stick);
// Keys and controller combined; length at most 1, zero when nothing steers.
Vec2 SteeringVector();
// The keys' direction (diagonals have length 1) plus `stick`, limited to length 1.
Vec2 CombineSteering(uint32_t keyMask, Vec2 stick);
// `stick` with the radial dead zone removed and the rest rescaled to 0 … 1.
Vec2 ApplyRadialDeadZone(Vec2 stick, float deadZone);

// --- UI --------------------------------------------------------------------------------

// Registers the UI's hit test; tests are asked in registration order, the first element
// found wins. The UI should register one test that searches its canvases in draw order.
[[nodiscard]] Subscription AddUiHitTest(UiHitTest test);
SceneObject* UiElementAt(Vec2 screenPosition);
bool IsOverUi(Vec2 screenPosition);
// Touch transitions for UI buttons, sent during the gathering, after the touches of the
// frame are known.
Event<const UiPointerEvent&>& UiPointer();

// --- text entry ------------------------------------------------------------------------

// Typed text for a focused text field. While entry is on, the platform sends what is typed
// (UTF-8, as the keyboard or input method composed it) and the editing keys; on phones
// starting it shows the keyboard.
void StartTextEntry();
void StopTextEntry();
bool IsTextEntryActive();
Event<const TextEntryEvent&>& TextEntry();
// What the platform calls (and tests): nothing is sent while entry is off.
void SendText(std::string_view utf8);
void SendTextKey(TextKey key);

// --- cursor ----------------------------------------------------------------------------

// Locks (hides and confines) the desktop cursor; nothing happens without a window.
void SetCursorLocked(bool locked);
bool IsCursorLocked();

}  // namespace Input
}  // namespace ih
