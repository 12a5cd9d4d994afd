// The touch manager: the platform's touches of a frame become finger events (down, held,
// up, tap, swipe, quick directional moves, pinch and turn).
//
// One manager exists per run (TouchInputHandler::TOUCH_MANAGER()); the handler calls
// UpdateTouch once per frame while input is active. Positions are screen pixels, origin
// bottom-left, y up. Events named "Next" are one-shot: emptied before their subscribers
// run.
#pragma once

#include "input/TouchManagerSettings.hpp"
#include "platform/core/Math.hpp"
#include "platform/event/Event.hpp"
#include "platform/input/Input.hpp"
#include "platform/reflect/Enum.hpp"

#include <optional>
#include <vector>

namespace PallimorTools::TouchInput {

enum class Direction { UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3 };

// Degrees clockwise from the screen's up direction to (end − start): 0 up, 90 right, 180
// down, 270 left; 0 when the points coincide.
float SwipeAngle(ih::Vec2 start, ih::Vec2 end);
Direction DirectionOfAngle(float angle);

// One finger on the screen, from touch-down to touch-up.
struct FingerTouch {
    int id = 0;  // the platform finger id
    ih::Vec2 current{0.0f}, previous{0.0f}, start{0.0f};
    float holdDuration = 0;  // seconds of moved or stationary frames
    bool isOverUI = false;

    ih::Vec2 delta() const { return current - previous; }
    ih::Vec2 diff() const { return current - start; }
};

// A swipe from its start to its end (also MobileInputs' swipe of the first touch).
struct SwipeRecord {
    ih::Vec2 start{0.0f}, end{0.0f};
    float angle = 0;   // degrees, see SwipeAngle
    float length = 0;  // pixels
    Direction direction = Direction::UP;
    bool started = false, ended = false, cancelled = false;

    void Start(ih::Vec2 position);
    // Measures the swipe: angle, length and direction from start to `position`.
    void End(ih::Vec2 position);
    void Cancel();
};

// The manager's one swipe record, reused for every swipe.
struct SwipeInfo : SwipeRecord {
    int id = 0;  // the finger that started it

    void Start(int fingerId, ih::Vec2 position) {
        id = fingerId;
        SwipeRecord::Start(position);
    }
};

enum class TouchState { NONE = 0, SINGLE = 1, DOUBLE = 2 };
enum class TouchMoveType { None = 0, Up = 1, Down = 2, Right = 3, Left = 4 };

// Two-finger pinch and turn, from the first two platform touches.
struct PinchDetector {
    static constexpr float pinchTurnRatio = ih::math::PI / 2.0f;
    static constexpr float minTurnAngle = 0.1f;
    static constexpr float minPinchDistance = 0.1f;

    // One frame's measure; all 0 without two fingers of which one moved, a field pair 0
    // when its change is below its minimum.
    struct Result {
        float turnAngleDelta = 0, turnAngle = 0, pinchDistanceDelta = 0, pinchDistance = 0;
    };

    static Result CalculatePinch(const std::vector<ih::Touch>& touches);
    // Degrees counter-clockwise from the screen's right direction to (b − a), 0 … 360.
    static float Angle(ih::Vec2 a, ih::Vec2 b);
};

class TouchManager {
public:
    // `settings` is shared: changes through the manager are seen by every user of the asset.
    explicit TouchManager(TouchManagerSettings* settings);

    TouchManagerSettings* settings;
    ih::ScreenRect InputRect;  // pixels
    TouchState CurrentTouchState = TouchState::NONE;
    bool oneMoveTypePerTouch = false;  // a move type may still be reported for this touch
    TouchMoveType LastMoveType = TouchMoveType::None;
    ih::Event<TouchMoveType> OnMove;
    ih::Vec2 MoveTypeTresholds{0.0f};  // pixels per second; (0, 0) until SetSensitivity

    ih::Event<const FingerTouch&> OnTouchDown, OnNextDown, OnTouchHeld, OnTouchUp, OnTouchUpNoDrag,
        OnTouchUpAfterDrag, OnTap, OnNextTap;
    ih::Event<const SwipeInfo&> onSwipe, onNextSwipe;
    ih::Event<float> OnPinchHeld, OnTurnHeld;

    std::vector<ih::Vec2> previousPos, deltaPos,
        startPos;  // per finger slot; only previousPos is used
    SwipeInfo swipe;
    float swipeTimer = 0;
    std::vector<std::optional<FingerTouch>> currentFinger;  // per finger id; empty: not down

    // `area` in fractions of the screen; kept, and applied again when the screen is resized.
    void SetRectZone(const ih::ScreenRect& area);
    bool IsTouchInRectZone(ih::Vec2 position) const;
    void SetSensitivity(float sensitivity);
    void ActivateMoveTypes();
    void DeactivateMoveTypes();
    bool DetectMoveTypes(ih::Vec2 delta, TouchMoveType& moveType) const;
    bool IsDragRestrictionApply(ih::Vec2 delta) const;

    void OnDown(const FingerTouch& finger);
    void OnHeld(const FingerTouch& finger);
    void OnUp(const FingerTouch& finger);
    void OnPinch(float delta) { OnPinchHeld.Invoke(delta); }
    void OnTurn(float delta) { OnTurnHeld.Invoke(delta); }

    void DetectTouchState();
    // The pinch measured at the last two-finger frame (all 0 before the first).
    const PinchDetector::Result& LastPinch() const { return _lastPinch; }
    // One frame of processing over ih::Input::Touches().
    void UpdateTouch();

private:
    ih::ScreenRect _rectArea;
    int _rectScreenWidth = 0, _rectScreenHeight = 0;
    PinchDetector::Result _lastPinch;
};

}  // namespace PallimorTools::TouchInput

IH_ENUM(PallimorTools::TouchInput::Direction, UP, RIGHT, DOWN, LEFT)
IH_ENUM(PallimorTools::TouchInput::TouchState, NONE, SINGLE, DOUBLE)
IH_ENUM(PallimorTools::TouchInput::TouchMoveType, None, Up, Down, Right, Left)
