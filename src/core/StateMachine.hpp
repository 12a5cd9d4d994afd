// A component state machine: the machine owns the state components on its own object and
// forwards the frame callbacks to the active one. StateMachineUpdater relays the frame
// callbacks to plain objects.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"

#include <typeinfo>
#include <vector>

namespace PallimorTools::Core::DesignPatterns {

template <class T>
class StateMachineComponent;

// One behaviour of a machine. AddState supplies the context, and SwitchToState then brackets the
// active period with StartState and EndState.
template <class T>
class State : public ih::Component {
public:
    // An override must call this base version: without the context, EnableState and DisableState
    // do nothing.
    virtual void InitializeState(T* stateMachine) { context = stateMachine; }
    // Overrides of StartState and EndState must call the base too, or Activate() stops matching
    // the machine.
    virtual void StartState() { activate = true; }
    virtual void UpdateState() {}
    virtual void FixedUpdateState() {}
    virtual void LateUpdateState() {}
    virtual void EndState() { activate = false; }

    void EnableState() {
        if (context) context->SwitchToState(this);
    }
    void DisableState() {
        if (context) context->SwitchToState(static_cast<State<T>*>(nullptr));
    }
    T* Context() const { return context; }
    bool Activate() const { return activate; }

protected:
    T* context = nullptr;  // the machine on the same object; it outlives its states' calls
    bool activate = false;
};

template <class T>
class StateMachineComponent : public ih::Component {
public:
    // Collects the states already on this object; none becomes active until the first switch. A
    // subclass with its own Awake calls this one to keep that.
    void Awake() override {
        std::vector<State<T>*> found;
        Owner().GetComponents(found);
        for (State<T>* s : found)
            AddState(s);
    }
    void Update() override {
        if (State<T>* s = state.Get()) s->UpdateState();
    }
    void FixedUpdate() override {
        if (State<T>* s = state.Get()) s->FixedUpdateState();
    }
    void LateUpdate() override {
        if (State<T>* s = state.Get()) s->LateUpdateState();
    }

    // There is no duplicate check, so add a state once; a second call lists and initializes it
    // again.
    void AddState(State<T>* s) {
        states.push_back(s);
        s->InitializeState(static_cast<T*>(this));
    }
    // Only the list changes. A removed state that is active keeps receiving frame callbacks until
    // the next switch.
    void RemoveState(State<T>* s) {
        std::erase_if(states, [&](const ih::Ref<State<T>>& r) { return r.Get() == s; });
    }
    // The first state whose exact class is S.
    template <class S>
    S* GetState() const {
        // The exact type match makes the static_cast valid and means an object of a class derived
        // from S is not returned for S.
        for (auto& r : states)
            if (State<T>* s = r.Get(); s && typeid(*s) == typeid(S)) return static_cast<S*>(s);
        return nullptr;
    }
    template <class S>
    void SwitchToState() {
        // When no such state exists the current one stays active, rather than being ended.
        if (S* s = GetState<S>()) SwitchToState(static_cast<State<T>*>(s));
    }
    // Null stops the machine, and switching to the active state does not restart it. From A to B
    // the order is A's EndState, the assignment, B's StartState.
    void SwitchToState(State<T>* next) {
        State<T>* current = state.Get();
        if (current == next && current) return;
        if (!current && !next) return;
        if (current) current->EndState();
        // Assigned before StartState, so a state that switches again while starting is itself
        // ended properly.
        state = next;
        if (next) next->StartState();
    }

    const std::vector<ih::Ref<State<T>>>& States() const { return states; }
    State<T>* GetActiveState() const { return state.Get(); }

protected:
    std::vector<ih::Ref<State<T>>> states;
    ih::Ref<State<T>> state;
};

namespace Helpers {
// Relays Update, FixedUpdate and LateUpdate to plain objects.
class StateMachineUpdater : public SingletonAutoInitializeOf<StateMachineUpdater> {
    IH_CLASS(StateMachineUpdater, SingletonAutoInitializeOf<StateMachineUpdater>)
public:
    // Listeners reach these events through Instance(), which is null until startup has created the
    // component; it is not created on demand.
    ih::Event<> OnUpdate;
    ih::Event<> OnFixedUpdate;
    ih::Event<> OnLateUpdate;

    void Update() override { OnUpdate.Invoke(); }
    void FixedUpdate() override { OnFixedUpdate.Invoke(); }
    void LateUpdate() override { OnLateUpdate.Invoke(); }
};
}  // namespace Helpers

// A light enumeration-valued machine for plain code: the state, the previous one, the
// time spent in the current one, and per-state callbacks.
template <class E>
class StateMachineLite {
public:
    struct Callbacks {
        std::function<void()> start, update, fixedUpdate, lateUpdate, end;
    };
    // Replaces the whole set for that state. Registering the current state's callbacks does not
    // run its start.
    void SetCallbacks(E state, Callbacks c) { _callbacks[int(state)] = std::move(c); }
    // The first call runs no end callback and makes Previous() equal the new state. SwitchTo(A)
    // then SwitchTo(B) gives A/A, then B with previous A; A's end still sees Current() as A.
    void SwitchTo(E next) {
        if (_started && next == _state) return;
        if (_started)
            if (auto& c = Find(_state); c.end) c.end();
        _previous = _started ? _state : next;
        _state = next;
        _started = true;
        _elapsed = 0;
        if (auto& c = Find(_state); c.start) c.start();
    }
    // Time is added before the callback, so the first Update(0.02) after a switch sees
    // TimeInState() as 0.02.
    void Update(float dt) {
        _elapsed += dt;
        if (auto& c = Find(_state); c.update) c.update();
    }
    void FixedUpdate() {
        if (auto& c = Find(_state); c.fixedUpdate) c.fixedUpdate();
    }
    void LateUpdate() {
        if (auto& c = Find(_state); c.lateUpdate) c.lateUpdate();
    }
    E Current() const { return _state; }
    E Previous() const { return _previous; }
    float TimeInState() const { return _elapsed; }

private:
    // A state without callbacks gets an empty entry. Map entries do not move on insertion, so a
    // held reference survives other states being added.
    Callbacks& Find(E s) { return _callbacks[int(s)]; }
    std::map<int, Callbacks> _callbacks;
    E _state{};
    E _previous{};
    float _elapsed = 0;
    bool _started = false;
};

}  // namespace PallimorTools::Core::DesignPatterns
