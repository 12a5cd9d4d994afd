// The character controller module: a controller feeds input to a state manager, which
// keeps one current state, switches states through a queue of requested transitions and
// updates the current state every frame; movement states hand a world direction (or a
// target) to a mover.
//
// Update order within a frame: states (1), state managers (10), controllers (100). A
// controller's input therefore reaches the state in the following frame.
#pragma once

#include "platform/anim/AnimationController.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

#include <unordered_map>
#include <vector>

namespace PallimorTools::CharacterController::Scripts::Runtime {

namespace States {
class CharacterStateBase;
}

// States that need a per-frame step.
class IUpdatable {
public:
    virtual ~IUpdatable() = default;
    virtual void UpdateState(float dt) = 0;
};

// States driven by a joystick.
class IPlayerMovement {
public:
    virtual ~IPlayerMovement() = default;
    virtual void UpdateInput(ih::Vec2 input) = 0;
};

// States driven by a target point.
class IAiMovement {
public:
    virtual ~IAiMovement() = default;
    virtual void UpdateTarget(ih::Vec3 target) = 0;
};

class IMovable {
public:
    virtual ~IMovable() = default;
    virtual void Move(ih::Vec2 input) = 0;
};

// Turns the character and moves it over the ground.
class MoverBase : public ih::Component {
    IH_ABSTRACT_CLASS(MoverBase, ih::Component)
public:
    virtual void Move(ih::Vec3 direction) = 0;

protected:
    MoverBase() = default;
};

// The character's animation: the animation controller on its object or children.
class CharacterAnimator : public ih::Component {
    IH_CLASS(CharacterAnimator, ih::Component)

    ih::Ref<ih::AnimationController> _animator;  // found when created

public:
    bool IsAnimatable() const;
    void OverrideAnimatorController(ih::AnimationStateMachine* machine);
    // Writes the parameter only when its value changes.
    void SetBool(int id, bool value);
    void SetFloat(int id, float value);
    void SetTrigger(int id);

    void Awake() override;
};

namespace States {

class CharacterStateBase : public ih::Component {
    IH_ABSTRACT_CLASS(CharacterStateBase, ih::Component)

public:
    static constexpr int EXECUTION_ORDER = 1;

    // When set, entering the state swaps the character's animation state machine.
    bool overrideAnimator = false;
    ih::AnimationStateMachine* runtimeAnimatorController = nullptr;

    // The name hash of the state's own class name: its key in the state manager.
    int StateNameHash() const;
    CharacterAnimator* GetCharacterAnimator() const { return _characterAnimator.Get(); }
    void SetCharacterAnimator(CharacterAnimator* animator) { _characterAnimator = animator; }

    virtual void EnterState(float /*dt*/, CharacterStateBase* /*fromState*/) {}
    virtual void ExitState(float /*dt*/, CharacterStateBase* /*toState*/) {}
    // May enqueue transitions.
    virtual void CheckExitTransition() {}
    virtual bool CheckEnterTransition(CharacterStateBase* /*fromState*/) { return true; }

    // Forward to the character animator when there is one.
    void AnimationSetBool(int id, bool value);
    void AnimationSetFloat(int id, float value);
    void AnimationSetTrigger(int id);

protected:
    CharacterStateBase() = default;

private:
    ih::Ref<CharacterAnimator> _characterAnimator;
};

}  // namespace States

class CharacterStateManager : public ih::Component {
    IH_CLASS(CharacterStateManager, ih::Component)

public:
    using CharacterStateBase = States::CharacterStateBase;
    static constexpr int EXECUTION_ORDER = 10;

    CharacterStateBase* CurrentState() const { return _currentState.Get(); }
    CharacterStateBase* PreviousState() const { return _previousState.Get(); }
    // (old state, new state) at every transition.
    ih::Event<CharacterStateBase*, CharacterStateBase*>& OnStateChange() { return _onStateChange; }
    bool CanCurrentStateOverrideAnimator() const;

    // Requests a transition to the state of that class; an error when the character has none.
    void EnqueueTransition(const ih::TypeInfo& type);
    template <class T>
    void EnqueueTransition() {
        EnqueueTransition(T::StaticType());
    }
    // Takes the first enabled requested state if it accepts the current one; true when the
    // state changed.
    bool CheckTransitions();
    // Forwarded to the current state when it takes them, else dropped.
    void UpdateInput(ih::Vec2 input);
    void UpdateTarget(ih::Vec3 target);

    CharacterStateBase* GetState(const ih::TypeInfo& type) const;
    template <class T>
    T* GetState() const {
        return dynamic_cast<T*>(GetState(T::StaticType()));
    }
    size_t StateCount() const { return _states.size(); }
    size_t QueuedTransitions() const { return _transitionsQueue.size(); }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    ih::Ref<CharacterAnimator> _characterAnimator;
    ih::Ref<CharacterStateBase> _currentState;
    ih::Event<CharacterStateBase*, CharacterStateBase*> _onStateChange;
    std::vector<ih::Ref<CharacterStateBase>> _transitionsQueue;  // first in, first out
    std::unordered_map<int, ih::Ref<CharacterStateBase>> _states;
    ih::Ref<CharacterStateBase> _previousState;
};

namespace Controllers {

class CharacterControllerBase : public ih::Component {
    IH_ABSTRACT_CLASS(CharacterControllerBase, ih::Component)

public:
    using CharacterStateBase = States::CharacterStateBase;
    static constexpr int EXECUTION_ORDER = 100;

private:
    ih::Ref<CharacterStateManager> _characterStateManager;  // found among the children

public:
    CharacterStateManager* StateManager() const { return _characterStateManager.Get(); }
    void SetState(const ih::TypeInfo& type);
    template <class T>
    void SetState() {
        SetState(T::StaticType());
    }
    template <class T>
    T* GetState() const {
        CharacterStateManager* m = StateManager();
        return m ? m->GetState<T>() : nullptr;
    }
    CharacterStateBase* GetCurrentState() const;

    void Awake() override;

protected:
    CharacterControllerBase() = default;
};

}  // namespace Controllers
}  // namespace PallimorTools::CharacterController::Scripts::Runtime
