// The movers, movement states and controllers of the character controller module.
//
// A joystick-driven character: SimpleCharacterController (hands the joystick's input to its
// state manager) → SimpleMovementState (turns the stick into a world direction relative to
// the camera manager's transform) → SimpleMover (turns the character toward that direction
// at its turn speed and walks its kinematic capsule forward at its speed).
//
// A target-driven character: SimpleAiCharacterController → SimpleAiMovementState → AIMover
// (walks a navigation agent to the target and reports arrival).
#pragma once

#include "input/VirtualJoystick.hpp"
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/CharacterBody.hpp"
#include "platform/reflect/AuthoredEvent.hpp"
#include "player/CharacterController.hpp"

#include <functional>

namespace PallimorTools::CharacterController::Scripts::Runtime {

namespace Controllers {
class SimpleCharacterController;
}

// Rotates `current` toward `target` by at most `maxRadians`, its length changing by at most
// `maxMagnitude` (turning about the world's up when the two are opposite).
ih::Vec3 RotateTowards(const ih::Vec3& current, const ih::Vec3& target, float maxRadians,
                       float maxMagnitude);

class SimpleMover : public MoverBase {
    IH_CLASS(SimpleMover, MoverBase)

    ih::Ref<Controllers::SimpleCharacterController> _characterController;  // speed, turn speed
    ih::Ref<ih::CharacterBody> _characterBody;  // both found on the object when not authored

public:
    // Turns toward `direction` (never on its own) and walks forward at the speed, scaled by
    // the direction's length when the joystick's sensibility is used.
    void Move(ih::Vec3 direction) override;
    void Enable();   // switches the character body on
    void Disable();  // and off
    const ih::Vec3& TargetDirection() const { return _targetDirection; }
    const ih::Vec3& CurrentDirection() const { return _currentDirection; }

    void Awake() override;

private:
    ih::Vec3 _targetDirection{0.0f};
    ih::Vec3 _currentDirection{0, 0, 1};
};

// Walks a navigation agent to targets and reports each arrival once.
class AIMover : public MoverBase {
    IH_CLASS(AIMover, MoverBase)

    ih::Ref<ih::NavAgent> _navMeshAgent;  // found on the object when not authored
public:
    // Once per Move, when the agent arrives or its path is invalid.
    ih::Event<> TargetReachedEvent;

    // Sets the destination and replaces the running arrival watch.
    void Move(ih::Vec3 target) override;
    // The agent's velocity has a squared length of at least 0.01.
    bool IsMoving() const;
    void Enable();
    void Disable();
    bool IsWatching() const { return _currentCoroutine.IsRunning(); }

    void Awake() override;

private:
    static ih::Routine ArrivalWatch(ih::Ref<AIMover> self);
    ih::RoutineHandle _currentCoroutine;
};

namespace States {

// A state with no behaviour of its own.
class MotionlessState : public CharacterStateBase {
    IH_CLASS(MotionlessState, CharacterStateBase)
};

class SimpleMovementState : public CharacterStateBase, public IUpdatable, public IPlayerMovement {
    IH_CLASS(SimpleMovementState, CharacterStateBase)

public:
    static const int Run;  // the name hash of "Run"

private:
    ih::Ref<SimpleMover> _mover;  // found on the character when not authored

public:
    void UpdateInput(ih::Vec2 input) override { _input = input; }
    // Run on or off, and the stick as a direction on the ground relative to the camera.
    void UpdateState(float dt) override;
    bool IsMoving() const { return glm::dot(_input, _input) > 0.01f; }
    void ForceStopAnimation();
    ih::Vec2 Input() const { return _input; }
    // The world direction for a stick input, relative to the camera manager's transform.
    ih::Vec3 DirectionFor(ih::Vec2 input) const;

    void Awake() override;

private:
    ih::Ref<ih::Transform> _mainCameraTransform;
    ih::Vec2 _input{0.0f};
};

class SimpleAiMovementState : public CharacterStateBase, public IUpdatable, public IAiMovement {
    IH_CLASS(SimpleAiMovementState, CharacterStateBase)

public:
    static const int Run;

private:
    ih::Ref<AIMover> _aiMover;  // found on the character when not authored

public:
    void UpdateTarget(ih::Vec3 target) override;
    void UpdateState(float dt) override;

    void Awake() override;
};

}  // namespace States

namespace Controllers {

class SimpleCharacterController : public CharacterControllerBase {
    IH_CLASS(SimpleCharacterController, CharacterControllerBase)

    ih::Ref<PallimorTools::VirtualJoysticks::VirtualJoystick> _joystick;
    bool _useJoystickSensibility = false;  // speed follows how far the stick is pushed
    float _speed = 5;                      // units per second
    float _turnSpeed = 12;                 // radians per second

public:
    // The joystick that steers it (none: the character is steered otherwise).
    PallimorTools::VirtualJoysticks::VirtualJoystick* Joystick() const { return _joystick.Get(); }
    bool UseJoystickSensibility() const { return _useJoystickSensibility; }
    void SetUseJoystickSensibility(bool use) { _useJoystickSensibility = use; }
    float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed; }
    float TurnSpeed() const { return _turnSpeed; }

    void Update() override;
};

class SimpleAiCharacterController : public CharacterControllerBase {
    IH_CLASS(SimpleAiCharacterController, CharacterControllerBase)

    ih::Ref<AIMover> _aiMover;  // found on the character when not authored
    ih::Vec3 _lastTarget{0.0f};
    ih::Vec3 _currentTarget{0.0f};

public:
    // Raised at every arrival: its authored calls, then the code callback.
    ih::AuthoredEvent<>& OnTargetReached() { return _onTargetReached; }
    // Replaces the code callback (the authored calls stay).
    void SetOnTargetReached(std::function<void()> f) {
        _onTargetReached.Clear();
        _onTargetReached.Add(std::move(f));
    }
    // The object's current position becomes the target.
    void UpdateTarget(const ih::SceneObject& target);
    void UpdateTarget(const ih::Vec3& target) { _currentTarget = target; }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    ih::AuthoredEvent<> _onTargetReached;
    ih::Subscription _reached;
};

}  // namespace Controllers
}  // namespace PallimorTools::CharacterController::Scripts::Runtime
