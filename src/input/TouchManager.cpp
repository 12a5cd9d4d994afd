/*
 * Follows each finger from press to release and raises the matching events. UpdateTouch reads the
 * frame's touches, keeps one FingerTouch per finger id in currentFinger and hands it to OnDown,
 * OnHeld and OnUp. Those share a single swipe record and timer, so one swipe is followed at a
 * time. CurrentTouchState chooses between this per-finger path and the pinch path, unless
 * overrideDoubleTouchMode forces the first. The angle functions and PinchDetector are pure
 * geometry and keep no state between frames.
 */
#include "input/TouchManager.hpp"

#include "platform/app/Application.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

namespace PallimorTools::TouchInput {
namespace {

// Unsigned angle in degrees between two vectors; 0 when either is (nearly) zero.
float UnsignedAngle(ih::Vec2 a, ih::Vec2 b) {
    const float denominator = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denominator < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
    const float c = std::clamp(glm::dot(a, b) / denominator, -1.0f, 1.0f);
    return std::acos(c) * ih::math::RAD2DEG;
}

}  // namespace

// The unsigned angle only covers 0 to 180, so the sign of x picks the half turn: from (0, 0) to
// (-10, 0) it is 90, and the result is 270.
float SwipeAngle(ih::Vec2 start, ih::Vec2 end) {
    const float a = UnsignedAngle({0.0f, 1.0f}, end - start);
    return end.x >= start.x ? a : 360.0f - a;
}

// Four quarter turns centred on the axes, lower bound included: 45 is RIGHT, 315 is UP. UP wraps
// through 0 and is tested first, so the later tests need only an upper bound.
Direction DirectionOfAngle(float angle) {
    if (angle >= 315.0f || angle < 45.0f) return Direction::UP;
    if (angle < 135.0f) return Direction::RIGHT;
    if (angle < 225.0f) return Direction::DOWN;
    return Direction::LEFT;
}

void SwipeRecord::Start(ih::Vec2 position) {
    start = position;
    started = true;
    ended = false;
    cancelled = false;
}

// Leaves `cancelled` as it was. After Cancel the start is (0, 0), so the measures taken here mean
// nothing and OnUp relies on that flag to drop them.
void SwipeRecord::End(ih::Vec2 position) {
    started = false;
    ended = true;
    end = position;
    angle = SwipeAngle(start, end);
    length = glm::distance(start, end);
    direction = DirectionOfAngle(angle);
}

// Length and direction keep their last values; only the flags tell that the record no longer
// counts.
void SwipeRecord::Cancel() {
    started = false;
    ended = false;
    cancelled = true;
    start = end = ih::Vec2(0.0f);
    angle = 0;
}

// --- the manager -----------------------------------------------------------------------

TouchManager::TouchManager(TouchManagerSettings* s) : settings(s) {
    SetRectZone(settings->touchRectArea);
    // The slot count is fixed here. Lowering MaxSimultaneousTouch later takes effect in
    // UpdateTouch, but raising it adds no slots. A negative setting gives none.
    const size_t slots = size_t(std::max(0, settings->MaxSimultaneousTouch));
    previousPos.assign(slots, ih::Vec2(0.0f));
    deltaPos.assign(slots, ih::Vec2(0.0f));
    startPos.assign(slots, ih::Vec2(0.0f));
    currentFinger.assign(slots, std::nullopt);
}

void TouchManager::SetRectZone(const ih::ScreenRect& area) {
    // The fractions and the screen size they were applied to are kept so that UpdateTouch can
    // notice a resize. On a 1920 x 1080 screen a width of 0.5 becomes 960 pixels.
    _rectArea = area;
    _rectScreenWidth = ih::App::ScreenWidth();
    _rectScreenHeight = ih::App::ScreenHeight();
    const float w = float(_rectScreenWidth), h = float(_rectScreenHeight);
    InputRect = {area.x * w, area.y * h, area.width * w, area.height * h};
}

bool TouchManager::IsTouchInRectZone(ih::Vec2 position) const {
    if (!settings->useRectZone) return true;
    const bool inside = InputRect.Contains(position);
    return settings->touchZoneInverse ? !inside : inside;
}

// Higher sensitivity means a lower speed threshold: 0.75 on a screen 1920 wide gives 480 pixels
// per second, and 1 gives 0, which any movement exceeds.
void TouchManager::SetSensitivity(float sensitivity) {
    const float s = std::clamp(sensitivity, 0.0f, 1.0f);
    MoveTypeTresholds = {(1.0f - s) * float(ih::App::ScreenWidth()),
                         (1.0f - s) * float(ih::App::ScreenHeight())};
}

void TouchManager::ActivateMoveTypes() {
    settings->useMoveType = true;
    SetSensitivity(settings->moveTypeSensitivity);
}

void TouchManager::DeactivateMoveTypes() {
    settings->useMoveType = false;
}

// Compares speed, not distance: 20 pixels in 0.02 s is 1000 pixels per second. The horizontal test
// comes first, so a diagonal flick past both thresholds is Left or Right. `moveType` is untouched
// when the result is false.
bool TouchManager::DetectMoveTypes(ih::Vec2 delta, TouchMoveType& moveType) const {
    const ih::Vec2 v = delta / ih::Time::DeltaTime();
    if (std::fabs(v.x) > MoveTypeTresholds.x) {
        moveType = v.x < 0 ? TouchMoveType::Left : TouchMoveType::Right;
        return true;
    }
    if (std::fabs(v.y) > MoveTypeTresholds.y) {
        moveType = v.y < 0 ? TouchMoveType::Down : TouchMoveType::Up;
        return true;
    }
    return false;
}

// One axis past its limit is enough. OnUp passes the offset from the start, so a finger that
// wandered off and came back counts as no drag.
bool TouchManager::IsDragRestrictionApply(ih::Vec2 delta) const {
    if (std::fabs(delta.x) > settings->dragTreshold * float(ih::App::ScreenWidth())) return true;
    return std::fabs(delta.y) > settings->dragTreshold * float(ih::App::ScreenHeight());
}

// Subscribers run before the swipe record restarts, so they still see the previous swipe. A second
// finger's press takes the record over from the first.
void TouchManager::OnDown(const FingerTouch& finger) {
    OnTouchDown.Invoke(finger);
    OnNextDown.InvokeOnce(finger);
    oneMoveTypePerTouch = true;
    swipe.Start(finger.id, finger.current);
    swipeTimer = settings->swipeMaxDuration;
}

void TouchManager::OnHeld(const FingerTouch& finger) {
    OnTouchHeld.Invoke(finger);
    TouchMoveType type;
    if (settings->useMoveType && oneMoveTypePerTouch && DetectMoveTypes(finger.delta(), type)) {
        // Subscribers run before LastMoveType changes, so during the event it still holds the
        // earlier move.
        OnMove.Invoke(type);
        LastMoveType = type;
        oneMoveTypePerTouch = false;
    }
}

void TouchManager::OnUp(const FingerTouch& finger) {
    if (settings->useDragRestriction && IsDragRestrictionApply(finger.diff()))
        OnTouchUpAfterDrag.Invoke(finger);
    else
        OnTouchUpNoDrag.Invoke(finger);
    // The hold only grows on moved or stationary frames, so a release right after the press has 0
    // and counts as a tap.
    if (finger.holdDuration <= settings->TapTreshold) OnTap.Invoke(finger);
    OnTouchUp.Invoke(finger);
    OnNextTap.InvokeOnce(finger);
    // The swipe record is shared: only the finger that started it may end it, or a second
    // finger's release would report a swipe from the first finger's start.
    if (swipe.id != finger.id) return;
    swipe.End(finger.current);
    if (!swipe.cancelled && swipe.length >= settings->swipeMinLength) {
        onSwipe.Invoke(swipe);
        onNextSwipe.InvokeOnce(swipe);
    }
}

void TouchManager::DetectTouchState() {
    const int n = ih::Input::TouchCount();
    CurrentTouchState = n >= 2   ? TouchState::DOUBLE
                        : n == 1 ? TouchState::SINGLE
                                 : TouchState::NONE;
}

void TouchManager::UpdateTouch() {
    // A resized window keeps the zone where it was authored, in fractions of the screen.
    if (ih::App::ScreenWidth() != _rectScreenWidth || ih::App::ScreenHeight() != _rectScreenHeight)
        SetRectZone(_rectArea);

    // DOUBLE is sticky: it is not recounted here, but lasts until a branch below sets NONE. The
    // finger left over from a pinch is therefore picked up one frame later.
    if (CurrentTouchState != TouchState::DOUBLE) DetectTouchState();
    const float dt = ih::Time::DeltaTime();
    // Runs before the touches, so a swipe started this frame keeps its full time. With 1 s and
    // frames of 0.25 s, four frames use up the timer and the fifth cancels.
    if (swipe.started) {
        if (swipeTimer > 0)
            swipeTimer -= dt;
        else
            swipe.Cancel();
    }

    const std::vector<ih::Touch>& touches = ih::Input::Touches();
    if (CurrentTouchState == TouchState::SINGLE || settings->overrideDoubleTouchMode) {
        if (touches.empty()) return;
        const int slots = int(currentFinger.size());
        const int n = std::min({slots, settings->MaxSimultaneousTouch, int(touches.size())});
        for (int i = 0; i < n; ++i) {
            const ih::Touch& touch = touches[size_t(i)];
            const int f = touch.fingerId;
            const ih::Vec2 p = touch.position;
            // `i` is a place in the touch list while `f` is the platform's finger id, which can
            // lie beyond the slots even when `i` does not.
            if (f < 0 || f >= slots) continue;
            switch (touch.phase) {
                case ih::TouchPhase::Began:
                    if (!IsTouchInRectZone(p)) return;
                    currentFinger[size_t(f)] =
                        FingerTouch{f, p, p, p, 0.0f, ih::Input::IsOverUi(p)};
                    OnDown(*currentFinger[size_t(f)]);
                    break;
                case ih::TouchPhase::Moved:
                case ih::TouchPhase::Stationary: {
                    // A finger that leaves the zone gets no held events but keeps its slot, so
                    // coming back continues the same touch without another OnDown.
                    if (!IsTouchInRectZone(p)) return;
                    auto& slot = currentFinger[size_t(f)];
                    const bool isNew = !slot.has_value();
                    // A finger can arrive here without a Began, for example when it was pressed
                    // outside the zone and slid in. It gets its OnDown now, followed by OnHeld in
                    // the same frame.
                    if (isNew) {
                        slot = FingerTouch{};
                        slot->id = f;
                        slot->start = p;
                    }
                    slot->current = p;
                    slot->previous = previousPos[size_t(f)];
                    slot->isOverUI = ih::Input::IsOverUi(p);
                    slot->holdDuration += dt;
                    if (isNew) OnDown(*slot);
                    OnHeld(*slot);
                    break;
                }
                case ih::TouchPhase::Ended:
                case ih::TouchPhase::Cancelled: {
                    auto& slot = currentFinger[size_t(f)];
                    if (slot && touch.phase == ih::TouchPhase::Ended) {
                        // The slot still holds the position of the last moved or stationary frame,
                        // and that is what the release events and the swipe measure.
                        OnUp(*slot);
                    } else if (slot) {
                        // The platform took the finger away (focus lost, too many fingers):
                        // no tap and no swipe, but whoever holds it (the joystick) lets go.
                        if (swipe.id == f) swipe.Cancel();
                        OnTouchUp.Invoke(*slot);
                    }
                    CurrentTouchState = TouchState::NONE;
                    // Emptied only after the events, because subscribers receive a reference into
                    // this slot.
                    slot.reset();
                    break;
                }
            }
            previousPos[size_t(f)] = p;
        }
    } else if (CurrentTouchState == TouchState::DOUBLE) {
        if (settings->useTwoFingerTouch) {
            _lastPinch = PinchDetector::CalculatePinch(touches);
            if (_lastPinch.pinchDistanceDelta != 0) OnPinch(_lastPinch.pinchDistanceDelta);
            if (_lastPinch.turnAngleDelta != 0) OnTurn(_lastPinch.turnAngleDelta);
        }
        if (touches.size() <= 1) CurrentTouchState = TouchState::NONE;
    }
}

// --- pinch and turn --------------------------------------------------------------------

float PinchDetector::Angle(ih::Vec2 a, ih::Vec2 b) {
    // The unsigned angle is mirrored when b lies below a: an offset of (0, -10) measures 90 and
    // becomes 270.
    const float angle = UnsignedAngle({1.0f, 0.0f}, b - a);
    return b.y < a.y ? 360.0f - angle : angle;
}

PinchDetector::Result PinchDetector::CalculatePinch(const std::vector<ih::Touch>& touches) {
    Result r;
    if (touches.size() != 2) return r;
    const ih::Touch& t0 = touches[0];
    const ih::Touch& t1 = touches[1];
    if (t0.phase != ih::TouchPhase::Moved && t1.phase != ih::TouchPhase::Moved) return r;
    const ih::Vec2 p0 = t0.position, p1 = t1.position;
    // Last frame's positions are rebuilt from the deltas, so nothing is stored. Fingers now 200
    // pixels apart that each moved 10 outwards were 180 apart, a delta of 20.
    const ih::Vec2 q0 = p0 - t0.deltaPosition, q1 = p1 - t1.deltaPosition;

    r.pinchDistance = glm::distance(p0, p1);
    r.pinchDistanceDelta = r.pinchDistance - glm::distance(q0, q1);
    if (std::fabs(r.pinchDistanceDelta) <= minPinchDistance)
        r.pinchDistance = r.pinchDistanceDelta = 0;

    r.turnAngle = Angle(p0, p1);
    // A plain subtraction would jump where the angle wraps: from 359 to 1 it would give -358.
    r.turnAngleDelta = ih::math::DeltaAngle(Angle(q0, q1), r.turnAngle);
    // The minimum applies to the real turn, before scaling: 0.2 degrees passes and is reported as
    // about 0.31.
    if (std::fabs(r.turnAngleDelta) > minTurnAngle)
        r.turnAngleDelta *= pinchTurnRatio;
    else
        r.turnAngle = r.turnAngleDelta = 0;
    return r;
}

}  // namespace PallimorTools::TouchInput
