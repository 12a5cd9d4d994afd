// Components: behaviour attached to scene objects.
//
// Hooks, as in most engines: Awake once when the object is first active; OnEnable and
// OnDisable around every enabled stretch; Start once before the first Update; Update,
// FixedUpdate, LateUpdate every frame / fixed step while enabled; OnDestroy once at
// destruction (only after Awake). Within a phase components run by their class's
// execution order (a class's EXECUTION_ORDER constant; the nearest declaration up the
// class chain wins), then creation order.
#pragma once

#include "platform/reflect/Reflect.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Object.hpp"

#include <string>
#include <vector>

namespace ih {

class SceneObject;
class Transform;
class Collider;
class Engine;

class Component : public EngineObject {
    IH_ABSTRACT_CLASS(Component, EngineObject)

public:
    static constexpr int EXECUTION_ORDER = 0;

    SceneObject& Owner() const { return *_owner; }
    Transform& GetTransform() const;
    const std::string& Name() const;

    bool IsEnabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    int ExecutionOrder() const { return _order; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    // Routines on this component (see Routine.hpp). Starting on an inactive object logs an
    // error and returns an empty handle.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Lifecycle.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Trigger volumes (sent to the components of both objects).
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // Application notifications.
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

    bool HasAwoken() const { return _awoken; }
    bool HasStarted() const { return _started; }
    bool IsDestroyPending() const { return _destroyPending; }
    uint64_t CreationIndex() const { return _seq; }

protected:
    Component() = default;

private:
    friend class SceneObject;
    friend struct detail::SceneAccess;
    friend class Engine;
    SceneObject* _owner = nullptr;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enableCalled = false;  // between OnEnable and OnDisable
    bool _destroyPending = false;
    bool _inStartQueue = false;
    int _order = 0;
    uint64_t _seq = 0;
};

}  // namespace ih
