/*
 * Moves characters over the ground, either steered by a stick or sent to a point. The stick path
 * runs every frame, zero input included: the controller stores the input in the current state,
 * whose next step turns it into a direction for the mover, and the mover reads the speeds back
 * from the controller. The target path sends only changes, and its result comes back through an
 * event raised by a routine that watches the navigation agent. References that were not authored
 * are looked up in Awake, and later calls check them for null.
 */
#include "player/CharacterMovement.hpp"

#include "camera/CameraManager.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <cmath>

namespace CCR = PallimorTools::CharacterController::Scripts::Runtime;

IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::SimpleMover) {
    t.Field("_characterController", &CCR::SimpleMover::_characterController);
    t.Field("_characterBody", &CCR::SimpleMover::_characterBody);
}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::AIMover) {
    t.Field("_navMeshAgent", &CCR::AIMover::_navMeshAgent);
}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::States::MotionlessState) {}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::States::SimpleMovementState) {
    t.Field("_mover", &CCR::States::SimpleMovementState::_mover);
}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::States::SimpleAiMovementState) {
    t.Field("_aiMover", &CCR::States::SimpleAiMovementState::_aiMover);
}
IH_TYPE(
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController) {
    using C = CCR::Controllers::SimpleCharacterController;
    t.Field("_joystick", &C::_joystick);
    t.Field("_useJoystickSensibility", &C::_useJoystickSensibility);
    t.Field("_speed", &C::_speed);
    t.Field("_turnSpeed", &C::_turnSpeed);
}
// The class name stays on one line: its description's name is made from it.
// clang-format off
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleAiCharacterController) {
    // clang-format on
    using C = CCR::Controllers::SimpleAiCharacterController;
    t.Field("_aiMover", &C::_aiMover);
    t.Field("_lastTarget", &C::_lastTarget);
    t.Field("_currentTarget", &C::_currentTarget);
    t.ContentField("_onTargetReached", &C::_onTargetReached);
}

namespace PallimorTools::CharacterController::Scripts::Runtime {

// Angle and length change separately. From (0, 0, 1) toward (1, 0, 0) with 0.2 radians allowed,
// the angle is 1.571 and the axis is up, so the result is about (0.199, 0, 0.980), still of length
// 1. The eighth such call lands on the target.
ih::Vec3 RotateTowards(const ih::Vec3& current, const ih::Vec3& target, float maxRadians,
                       float maxMagnitude) {
    const float lc = glm::length(current), lt = glm::length(target);
    // A vector this short has no usable direction, and dividing by its length could give NaN, so
    // the values are moved in a straight line instead.
    if (lc < 1e-6f || lt < 1e-6f) return ih::math::MoveTowards(current, target, maxMagnitude);
    const ih::Vec3 a = current / lc, b = target / lt;
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    const float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
    const float length = ih::math::MoveTowards(lc, lt, maxMagnitude);
    // Returning the target direction itself avoids overshooting and ends the turn exactly.
    if (angle <= maxRadians || angle < 1e-6f) return b * length;
    ih::Vec3 axis = glm::cross(a, b);
    if (glm::dot(axis, axis) < 1e-12f) {
        // Opposite: turn about the world's up (or any axis normal to a vertical direction).
        axis = glm::cross(a, ih::math::Up());
        // The cross product above only tests whether the direction is vertical. Turning a vertical
        // direction about up would leave it unchanged, so right is used for it.
        axis = glm::dot(axis, axis) < 1e-12f ? ih::math::Right() : ih::math::Up();
    }
    const ih::Quat turn = glm::angleAxis(std::max(maxRadians, 0.0f), glm::normalize(axis));
    return glm::normalize(turn * a) * length;
}

// --- movers ----------------------------------------------------------------------------

void SimpleMover::Awake() {
    if (!_characterController)
        _characterController = GetComponentInParent<Controllers::SimpleCharacterController>();
    if (!_characterBody) _characterBody = GetComponent<ih::CharacterBody>();
    // Starts from the way the character already faces, so the first turn begins there.
    _currentDirection = GetTransform().Forward();
}

// The body walks along its new facing and not along the direction passed in, so a sharp change of
// direction becomes a curve. Without a controller both speeds are 0, and it neither turns nor
// walks.
void SimpleMover::Move(ih::Vec3 direction) {
    _targetDirection = direction;
    const Controllers::SimpleCharacterController* c = _characterController.Get();
    const float speed = c ? c->Speed() : 0.0f;
    const float turnSpeed = c ? c->TurnSpeed() : 0.0f;
    const bool zero = glm::dot(direction, direction) == 0.0f;
    // With speed 5 and a direction of length 0.5, the character walks at 2.5 when sensibility is
    // used and at the full 5 when it is not.
    const float factor = (c && c->UseJoystickSensibility()) ? glm::length(direction)
                         : zero                             ? 0.0f
                                                            : 1.0f;
    // A zero direction leaves the facing alone; at a turn speed of 12 and a frame of 1/60 second,
    // others turn it by at most 0.2 radians.
    if (!zero)
        _currentDirection =
            RotateTowards(_currentDirection, direction, turnSpeed * ih::Time::DeltaTime(), 1.0f);
    ih::Transform& t = GetTransform();
    if (glm::dot(_currentDirection, _currentDirection) > 1e-12f)
        t.SetRotation(ih::math::LookRotation(glm::normalize(_currentDirection), ih::math::Up()));
    if (ih::CharacterBody* body = _characterBody.Get())
        body->SimpleMove(t.Forward() * factor * speed);
}

void SimpleMover::Enable() {
    if (ih::CharacterBody* body = _characterBody.Get()) body->SetEnabled(true);
}

void SimpleMover::Disable() {
    if (ih::CharacterBody* body = _characterBody.Get()) body->SetEnabled(false);
}

void AIMover::Awake() {
    if (!_navMeshAgent) _navMeshAgent = GetComponent<ih::NavAgent>();
}

void AIMover::Move(ih::Vec3 target) {
    if (ih::NavAgent* agent = _navMeshAgent.Get()) agent->SetDestination(target);
    // The old watch must end first, or both would report the arrival at the new target.
    StopRoutine(_currentCoroutine);
    _currentCoroutine = StartRoutine(ArrivalWatch(ih::Ref<AIMover>(this)));
}

// Takes a reference instead of using this, and fetches mover and agent again after each wait,
// because either may be gone by then. A missing agent or an invalid path counts as reached, so a
// listener is not left waiting.
ih::Routine AIMover::ArrivalWatch(ih::Ref<AIMover> self) {
    while (true) {
        AIMover* mover = self.Get();
        if (!mover) co_return;
        const ih::NavAgent* agent = mover->_navMeshAgent.Get();
        if (agent && agent->PathStatus() != ih::NavMeshPathStatus::PathInvalid &&
            agent->RemainingDistance() > 0.1f) {
            co_await ih::EndOfFrame{};
            continue;
        }
        mover->TargetReachedEvent.Invoke();
        co_return;
    }
}

bool AIMover::IsMoving() const {
    const ih::NavAgent* agent = _navMeshAgent.Get();
    if (!agent) return false;
    const ih::Vec3 v = agent->Velocity();
    // Compares squares to spare a root: 0.01 corresponds to a speed of 0.1 units per second.
    return glm::dot(v, v) >= 0.01f;
}

void AIMover::Enable() {
    if (ih::NavAgent* agent = _navMeshAgent.Get()) agent->SetEnabled(true);
}

void AIMover::Disable() {
    if (ih::NavAgent* agent = _navMeshAgent.Get()) agent->SetEnabled(false);
}

// --- states ----------------------------------------------------------------------------

namespace States {

const int SimpleMovementState::Run = ih::AnimationController::StringToHash("Run");
const int SimpleAiMovementState::Run = ih::AnimationController::StringToHash("Run");

void SimpleMovementState::Awake() {
    if (!_mover) _mover = GetComponentInParent<SimpleMover>();
    if (!_mover) _mover = GetComponentInChildren<SimpleMover>(true);
    if (auto* manager = PallimorTools::CameraManager::CameraManager::Instance())
        _mainCameraTransform = &manager->GetTransform();
}

// Flattens the camera's axes onto the plane of the parent's up, then restores the stick's length,
// which the camera's tilt would otherwise shorten. With the camera pitched down 45 degrees, input
// (0, 0.5) gives (0, -0.354, 0.354), flattened to (0, 0, 0.354) and scaled back to (0, 0, 0.5).
ih::Vec3 SimpleMovementState::DirectionFor(ih::Vec2 input) const {
    const ih::Transform* camera = _mainCameraTransform.Get();
    const ih::Vec3 right = camera ? camera->Right() : ih::math::Right();
    const ih::Vec3 forward = camera ? camera->Forward() : ih::math::Forward();
    ih::Vec3 d = right * input.x + forward * input.y;
    const ih::Transform* parent = GetTransform().Parent();
    const ih::Vec3 up = parent ? parent->Up() : ih::math::Up();
    d -= up * glm::dot(d, up);
    const float len = glm::length(d);
    // Nothing is left after flattening when the input is zero or points straight along up;
    // dividing by that length would give NaN.
    if (len < 1e-6f) return ih::Vec3(0.0f);
    return d / len * glm::length(input);
}

void SimpleMovementState::UpdateState(float /*dt*/) {
    SimpleMover* mover = _mover.Get();
    if (_input == ih::Vec2(0.0f)) {
        AnimationSetBool(Run, false);
        if (mover) mover->Move(ih::Vec3(0.0f));
        return;
    }
    AnimationSetBool(Run, true);
    if (mover) mover->Move(DirectionFor(_input));
}

// The stored input is kept, so the next UpdateState turns Run on again if the stick is still
// pushed.
void SimpleMovementState::ForceStopAnimation() {
    if (SimpleMover* mover = _mover.Get()) mover->Move(ih::Vec3(0.0f));
    AnimationSetBool(Run, false);
}

void SimpleAiMovementState::Awake() {
    if (!_aiMover) _aiMover = GetComponentInParent<AIMover>();
    if (!_aiMover) _aiMover = GetComponentInChildren<AIMover>(true);
}

void SimpleAiMovementState::UpdateTarget(ih::Vec3 target) {
    if (AIMover* mover = _aiMover.Get()) mover->Move(target);
}

// The animation follows the agent's real velocity, not the presence of a target, so it stops
// whenever the agent stands still.
void SimpleAiMovementState::UpdateState(float /*dt*/) {
    const AIMover* mover = _aiMover.Get();
    AnimationSetBool(Run, mover && mover->IsMoving());
}

}  // namespace States

// --- controllers -----------------------------------------------------------------------

namespace Controllers {

void SimpleCharacterController::Update() {
    CharacterStateManager* m = StateManager();
    if (!m) return;
    const auto* joystick = _joystick.Get();
    // Without a joystick a zero input is still sent each frame and replaces whatever input the
    // current state held.
    m->UpdateInput(joystick ? joystick->Input() : ih::Vec2(0.0f));
}

void SimpleAiCharacterController::Awake() {
    // This override hides the base lookup of the state manager, so it has to be called explicitly.
    CharacterControllerBase::Awake();
    if (!_aiMover) _aiMover = GetComponentInChildren<AIMover>(true);
}

void SimpleAiCharacterController::Start() {
    AIMover* mover = _aiMover.Get();
    if (!mover) return;
    // The event is looked up when the arrival happens, so a callback set after Start is still
    // called.
    _reached = mover->TargetReachedEvent.Subscribe([this] { _onTargetReached.Invoke(); });
}

// Copies the position once; to follow a moving object, call this again.
void SimpleAiCharacterController::UpdateTarget(const ih::SceneObject& target) {
    _currentTarget = target.GetTransform().Position();
}

void SimpleAiCharacterController::Update() {
    // Each Move starts a new arrival watch, so resending an unchanged target every frame would
    // report arrival over and over once the agent is there.
    if (_currentTarget == _lastTarget) return;
    _lastTarget = _currentTarget;
    if (CharacterStateManager* m = StateManager()) m->UpdateTarget(_currentTarget);
}

}  // namespace Controllers
}  // namespace PallimorTools::CharacterController::Scripts::Runtime
