// What a desktop expects of the running application: pausing while it is not looked at,
// Escape as "back", F11 for fullscreen. The window backend feeds it from SDL; tests
// inject the same events without a window.
#pragma once

#include "platform/event/Event.hpp"

namespace ih::App {

// Why the game stands still. While any reason holds, the engine's time scale is 0; the
// time scale it had comes back when the last one ends.
enum class PauseReason : unsigned { Focus = 1, Menu = 2, Debug = 4 };  // Debug: the debug panel
void SetPaused(PauseReason reason, bool paused);
bool IsPaused();
bool IsPausedFor(PauseReason reason);
// Raised when the application as a whole pauses (true) or resumes (false): sound and
// anything else that must stop with the game listens here.
Event<bool>& PauseChanged();

// Escape (or a phone's back button). With no subscriber it asks the engine to quit.
Event<>& BackPressed();
void PressBack();

// Fullscreen on the desktop (F11, --fullscreen); without a window only remembered.
bool IsFullscreen();
void SetFullscreen(bool fullscreen);

// Window events as the window backend receives them, for tests without a window: each
// goes through the same handling as the real SDL event.
enum class WindowEventKind { FocusLost, FocusGained, Minimised, Restored, Escape, F11 };
void InjectWindowEvent(WindowEventKind kind);

}  // namespace ih::App
