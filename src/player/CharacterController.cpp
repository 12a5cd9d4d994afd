/*
 * Runs a character through states of which one is current at a time; calls meant for an animator,
 * manager or state are skipped when that reference is unset. The state manager collects the states
 * once in Awake, keyed by a hash of their class name, and queues the first one found. Requests
 * only gather in the queue until the manager's Update settles them, runs exit and enter on the two
 * states and then steps the current one. The queue is shared with the callbacks run along the way,
 * so the moment it is cleared decides which requests survive.
 */
#include "player/CharacterController.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

namespace CCR = PallimorTools::CharacterController::Scripts::Runtime;

IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::MoverBase) {}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::CharacterAnimator) {
    t.Field("_animator", &CCR::CharacterAnimator::_animator);
}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::States::CharacterStateBase) {
    using S = CCR::States::CharacterStateBase;
    t.Field("overrideAnimator", &S::overrideAnimator);
    t.Field("runtimeAnimatorController", &S::runtimeAnimatorController);
}
IH_TYPE(PallimorTools::CharacterController::Scripts::Runtime::CharacterStateManager) {}
IH_TYPE(
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::CharacterControllerBase) {
    t.Field("_characterStateManager",
            &CCR::Controllers::CharacterControllerBase::_characterStateManager);
}

namespace PallimorTools::CharacterController::Scripts::Runtime {

// --- animator --------------------------------------------------------------------------

void CharacterAnimator::Awake() {
    if (!_animator) _animator = GetComponentInChildren<ih::AnimationController>(true);
}

bool CharacterAnimator::IsAnimatable() const {
    const ih::AnimationController* a = _animator.Get();
    return a && a->HasStateMachine();
}

void CharacterAnimator::OverrideAnimatorController(ih::AnimationStateMachine* machine) {
    if (ih::AnimationController* a = _animator.Get()) a->SetStateMachine(machine);
}

void CharacterAnimator::SetBool(int id, bool value) {
    ih::AnimationController* a = _animator.Get();
    // A missing parameter reads false, and warns once when set.
    if (!a || a->GetBool(id) == value) return;
    a->SetBool(id, value);
}

void CharacterAnimator::SetFloat(int id, float value) {
    if (ih::AnimationController* a = _animator.Get()) a->SetFloat(id, value);
}

void CharacterAnimator::SetTrigger(int id) {
    if (ih::AnimationController* a = _animator.Get()) a->SetTrigger(id);
}

// --- states ----------------------------------------------------------------------------

namespace States {

int CharacterStateBase::StateNameHash() const {
    // GetType gives the object's own class, so a state is found under exactly that class; asking
    // the manager for one of its base classes does not find it.
    return ih::AnimationController::StringToHash(GetType().name);
}

void CharacterStateBase::AnimationSetBool(int id, bool value) {
    if (CharacterAnimator* a = _characterAnimator.Get()) a->SetBool(id, value);
}

void CharacterStateBase::AnimationSetFloat(int id, float value) {
    if (CharacterAnimator* a = _characterAnimator.Get()) a->SetFloat(id, value);
}

void CharacterStateBase::AnimationSetTrigger(int id) {
    if (CharacterAnimator* a = _characterAnimator.Get()) a->SetTrigger(id);
}

}  // namespace States

// --- state manager ---------------------------------------------------------------------

void CharacterStateManager::Awake() {
    _transitionsQueue.clear();
    _transitionsQueue.reserve(4);
    _characterAnimator = GetComponentInParent<CharacterAnimator>();
    if (!_characterAnimator) _characterAnimator = GetComponentInChildren<CharacterAnimator>(true);
    std::vector<CharacterStateBase*> found;
    Owner().GetComponentsInChildren(found, false);
    // The map is filled only here, so a later request for a state that is disabled now ends in the
    // error of EnqueueTransition.
    std::erase_if(found, [](CharacterStateBase* s) { return !s->IsEnabled(); });
    if (found.empty()) return;
    for (CharacterStateBase* s : found) {
        s->SetCharacterAnimator(_characterAnimator.Get());
        // There is one entry per class: when two states share a class, the later one found
        // replaces the earlier, also as the starting state.
        _states[s->StateNameHash()] = s;
    }
    EnqueueTransition(found.front()->GetType());
}

void CharacterStateManager::Start() {
    if (CharacterStateBase* current = _currentState.Get()) current->EnterState(0, current);
}

bool CharacterStateManager::CanCurrentStateOverrideAnimator() const {
    const CharacterStateBase* current = _currentState.Get();
    const CharacterAnimator* animator = _characterAnimator.Get();
    return current && current->overrideAnimator && animator && animator->IsAnimatable();
}

void CharacterStateManager::EnqueueTransition(const ih::TypeInfo& type) {
    auto it = _states.find(ih::AnimationController::StringToHash(type.name));
    if (it == _states.end()) {
        ih::Log::Error("The state manager on " + Owner().Name() + " has no state " + type.name);
        return;
    }
    _transitionsQueue.push_back(it->second);
}

CharacterStateManager::CharacterStateBase* CharacterStateManager::GetState(
    const ih::TypeInfo& type) const {
    auto it = _states.find(ih::AnimationController::StringToHash(type.name));
    return it == _states.end() ? nullptr : it->second.Get();
}

// The exit check goes first because a transition it queues can then be taken in the same call.
// Only the first usable request is asked: if two are queued and the first refuses, the result is
// false and the second is not tried. A request for the current state is not filtered out, so that
// state exits and enters again.
bool CharacterStateManager::CheckTransitions() {
    CharacterStateBase* current = _currentState.Get();
    if (current) current->CheckExitTransition();
    CharacterStateBase* next = nullptr;
    for (const auto& queued : _transitionsQueue) {
        CharacterStateBase* s = queued.Get();
        if (s && s->IsActiveAndEnabled()) {
            next = s;
            break;
        }
    }
    if (!next || !next->CheckEnterTransition(current)) return false;
    // Raised before the references change, so a listener that calls CurrentState still gets the
    // old state.
    _onStateChange.Invoke(current, next);
    _previousState = current;
    _currentState = next;
    return true;
}

void CharacterStateManager::Update() {
    const float dt = ih::Time::DeltaTime();
    // Returning before the queue is cleared keeps the requests until the current state is active
    // and enabled again. With no current state, as at the start, the update goes on so that the
    // queued one can begin.
    if (CharacterStateBase* current = _currentState.Get();
        current && !current->IsActiveAndEnabled())
        return;
    const bool changed = CheckTransitions();
    // Cleared before the exit and enter calls, so requests made by those wait for the next Update.
    // Requests passed over above, or queued by an enter check or a change listener, are dropped.
    _transitionsQueue.clear();
    CharacterStateBase* current = _currentState.Get();
    if (changed) {
        if (CharacterStateBase* previous = _previousState.Get()) previous->ExitState(dt, current);
        // The swap sits between exit and enter so that parameters set in EnterState go to the new
        // state machine and not to the one being replaced.
        if (CanCurrentStateOverrideAnimator())
            _characterAnimator->OverrideAnimatorController(current->runtimeAnimatorController);
        if (current) current->EnterState(dt, _previousState.Get());
    }
    // The reference is read again here, so a state that was just entered also gets its first step
    // in this frame.
    if (auto* updatable = dynamic_cast<IUpdatable*>(_currentState.Get()))
        updatable->UpdateState(dt);
}

// The input interfaces are not bases of CharacterStateBase, hence the run-time cast. It gives null
// for a state without the interface and also when there is no current state.
void CharacterStateManager::UpdateInput(ih::Vec2 input) {
    if (auto* s = dynamic_cast<IPlayerMovement*>(_currentState.Get())) s->UpdateInput(input);
}

void CharacterStateManager::UpdateTarget(ih::Vec3 target) {
    if (auto* s = dynamic_cast<IAiMovement*>(_currentState.Get())) s->UpdateTarget(target);
}

// --- controllers -----------------------------------------------------------------------

namespace Controllers {

// A subclass that overrides Awake has to call this one, or a manager that was not authored stays
// unset and SetState does nothing.
void CharacterControllerBase::Awake() {
    if (!_characterStateManager)
        _characterStateManager = GetComponentInChildren<CharacterStateManager>(true);
}

// Only queues the request, so GetCurrentState called right afterwards still returns the old state.
void CharacterControllerBase::SetState(const ih::TypeInfo& type) {
    if (CharacterStateManager* m = StateManager()) m->EnqueueTransition(type);
}

CharacterControllerBase::CharacterStateBase* CharacterControllerBase::GetCurrentState() const {
    CharacterStateManager* m = StateManager();
    return m ? m->CurrentState() : nullptr;
}

}  // namespace Controllers
}  // namespace PallimorTools::CharacterController::Scripts::Runtime
