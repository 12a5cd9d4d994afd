// The virtual joystick: one finger on the screen becomes a steering vector of length at
// most 1, the stick's offset from the centre in units of the joystick's radius.
//
// The radius is authored in centimetres and turned into pixels with the screen's density,
// so the joystick has the same physical size on every device. It listens to the touch
// manager's finger events while activated and computes its input in Update (execution
// order 0, before the character controllers at 100 that read Input()). On desktops, while
// no finger drives it, the keyboard and controllers steer it (ih::Input::SteeringVector).
// A Skin component on the object or its children draws it.
#pragma once

#include "input/TouchManager.hpp"
#include "platform/scene/Component.hpp"

namespace PallimorTools::VirtualJoysticks {

enum class JoystickTypes {
    Default = 0,  // the centre jumps to where the finger goes down
    Follow = 1,   // as Default; the centre is dragged after a finger that leaves the radius
    Fixed = 2,    // the centre stays at its authored place; a touch counts only near it
    Reset = 3,    // as Default; on release the centre returns to its authored place
};
enum class DeadZoneTypes { None = 0, First = 1, Every = 2 };

struct JoystickInput {
    ih::Vec2 Value{0.0f};
    ih::Vec2 Normalized{0.0f};
    float Magnitude = 0;
};
struct JoystickTap {
    ih::Vec2 Position{0.0f};  // screen pixels
};

class Skin;

class VirtualJoystick : public ih::Component {
    IH_CLASS(VirtualJoystick, ih::Component)

public:
    static constexpr float fallbackDpi = 160.0f;
    static constexpr float inchToCm = 2.54f;
    // Class-wide density and pixels per centimetre: 160 dpi until an activation reads the screen.
    static float Dpi();
    static float PxPerCm();

    ih::Ref<Skin> virtualJoystickSkin;  // found on the object or its children when not authored
    bool activeAtStart = true;
    float movementRadius = 1.0f;  // centimetres
    JoystickTypes joystickType = JoystickTypes::Default;
    float followSmoothTime = 0.1f;  // seconds, Follow only
    float fixedExtraRadius = 0.0f;  // centimetres around the radius that a Fixed joystick accepts
    DeadZoneTypes deadZoneType = DeadZoneTypes::None;
    float deadZoneRadius = 0.1f;  // radius units, 0 … 1

    // Every frame while the input counts (past the dead zone).
    ih::Event<const JoystickInput&> OnInput;
    ih::Event<const JoystickTap&> OnTap;

    bool IsActivated() const { return isActivated; }
    float MovementRadius() const { return movementRadius; }
    JoystickTypes JoystickType() const { return joystickType; }
    ih::Vec2 StartPosition() const { return startPosition; }      // centre, pixels
    ih::Vec2 CurrentPosition() const { return currentPosition; }  // stick, pixels
    ih::Vec2 DeltaFingerPosition() const { return deltaFingerPosition; }
    bool IsFingerOnScreen() const { return isFingerOnScreen; }
    // The output, length ≤ 1; available inside the dead zone too (only OnInput respects it).
    ih::Vec2 Input() const { return input; }
    ih::Vec2 InputDelta() const { return inputDelta; }
    ih::Vec2 InputNormalized() const { return inputNormalized; }
    ih::Vec2 InputRaw() const { return inputRaw; }  // before limiting the length
    float InputMagnitude() const { return inputMagnitude; }
    bool InputIsMinValid() const { return inputIsMinValid; }
    // The radius in pixels.
    float RadiusPixels() const { return PxPerCm() * movementRadius; }

    void SetJoystickType(JoystickTypes type) { joystickType = type; }
    void SetDeadZoneType(DeadZoneTypes type) { deadZoneType = type; }

    // Reads the screen's density and subscribes to the touch manager; does nothing when
    // already activated unless forced.
    void Activate(bool force);
    void Deactivate(bool force);

    void OnTouchDown(const TouchInput::FingerTouch& finger);
    void OnTouchHeld(const TouchInput::FingerTouch& finger);
    void OnTouchUp(const TouchInput::FingerTouch& finger);
    void TouchManagerOnTap(const TouchInput::FingerTouch& finger);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // The authored centre in pixels: the skin's InitialPosition(), or the joystick's own position.
    ih::Vec2 AuthoredCentre() const;
    void UpdateDeadZone();

    bool isActivated = false;
    ih::Vec2 followVelocity{0.0f};
    ih::Vec2 startPosition{0.0f};
    ih::Vec2 currentPosition{0.0f};
    ih::Vec2 deltaFingerPosition{0.0f};
    bool isFingerOnScreen = false;
    ih::Vec2 input{0.0f};
    ih::Vec2 inputDelta{0.0f};
    ih::Vec2 inputNormalized{0.0f};
    ih::Vec2 inputRaw{0.0f};
    float inputMagnitude = 0;
    bool inputIsMinValid = false;
    bool isInitiated = false;
    ih::Ref<ih::SceneObject> initialPositionTransform;

    bool _steeredByKeys = false;  // the last frame's input came from the keyboard or a controller
    ih::Subscription _tapSubscription, _downSubscription, _heldSubscription, _upSubscription;
};

}  // namespace PallimorTools::VirtualJoysticks

IH_ENUM(PallimorTools::VirtualJoysticks::JoystickTypes, Default, Follow, Fixed, Reset)
IH_ENUM(PallimorTools::VirtualJoysticks::DeadZoneTypes, None, First, Every)
