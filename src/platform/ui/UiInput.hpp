// The touch layer's UI hooks wired to this engine's UI: the input's UI hit test asks the
// UI hit test, and touch transitions press, release and cancel UI buttons. The program
// connects them before the first scene; tests that need them call ConnectTouchInput.
#pragma once

namespace ih::Ui {

// Once per engine; later calls do nothing.
void ConnectTouchInput();
bool IsTouchInputConnected();

}  // namespace ih::Ui
