// The UI's small interface for the touch layer: what is under a screen point, and
// pointer presses that click buttons. Points are screen pixels, origin bottom-left, y up.
#pragma once

#include "platform/core/Math.hpp"

namespace ih {

class Graphic;
class SceneObject;

namespace Ui {
// The topmost UI element under the point (screen-space canvases; UI groups that do not
// block touches are passed through); none when there is no UI there.
Graphic* HitTest(const Vec2& screenPoint);
SceneObject* ObjectUnder(const Vec2& screenPoint);
bool IsPointerOverUi(const Vec2& screenPoint);

// A finger (or the mouse as finger 0) went down, came up, or was cancelled.
void PointerDown(int pointerId, const Vec2& screenPoint);
void PointerMove(int pointerId, const Vec2& screenPoint);
void PointerUp(int pointerId, const Vec2& screenPoint);
void PointerCancel(int pointerId);
}  // namespace Ui

}  // namespace ih
