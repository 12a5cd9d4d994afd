/*
 * Builds, moves, activates and destroys the scene tree. SceneAccess does the work on the private
 * fields, and the detail functions and many SceneObject and Component methods are thin layers over
 * it. An object is placed first and activated second: UpdateActivation compares the new
 * active-in-hierarchy value of each object with the stored one and turns the flips into callbacks.
 * Newly active components go to the engine as one batch, while disabling is done here. The
 * _enableCalled and _awoken flags decide which closing callbacks a component is still owed.
 */
#include "platform/scene/SceneObject.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneInternal.hpp"

#include <algorithm>

IH_TYPE(ih::Component) {}
IH_TYPE(ih::SceneObject) {
    t.Callable("SetActive", &ih::SceneObject::SetActive);
}

namespace ih {
namespace detail {

struct SceneAccess {
    static std::unique_ptr<SceneObject> New(std::string name) {
        return std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
    }

    // Each object stores its own scene pointer instead of asking its root, so placing an object
    // must rewrite the whole subtree.
    static void SetSceneRecursive(SceneObject& o, Scene* scene) {
        o._scene = scene;
        for (auto& c : o._transform._children)
            SetSceneRecursive(*c, scene);
    }

    static std::unique_ptr<SceneObject> Detach(SceneObject& o) {
        auto& list = o._transform._parent ? o._transform._parent->_children : o._scene->_roots;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &o; });
        // The pointer leaves the slot before the erase; erasing a slot that still owned the object
        // would destroy it with its subtree.
        std::unique_ptr<SceneObject> owned = std::move(*it);
        list.erase(it);
        o._transform._parent = nullptr;
        o._transform.MarkDirty();
        return owned;
    }

    static void PlaceRoot(Scene& scene, std::unique_ptr<SceneObject> o) {
        SceneObject& ref = *o;
        ref._transform._parent = nullptr;
        SetSceneRecursive(ref, &scene);
        scene._roots.push_back(std::move(o));
        ref._transform.MarkDirty();
    }

    static void PlaceChild(Transform& parent, std::unique_ptr<SceneObject> o) {
        SceneObject& ref = *o;
        ref._transform._parent = &parent;
        // The parent's scene may be null, which lets a tree be built before it is placed anywhere.
        SetSceneRecursive(ref, parent._owner->_scene);
        parent._children.push_back(std::move(o));
        ref._transform.MarkDirty();
    }

    // A root has no parent to ask, so its scene decides: it must be loaded and must not hold
    // prototypes. This is what keeps templates from waking up.
    static bool ParentActive(const SceneObject& o) {
        if (o._transform._parent) return o._transform._parent->_owner->_activeInHierarchy;
        return o._scene && o._scene->_loaded && !o._scene->_prototypes;
    }

    // Collects objects whose active-in-hierarchy flips, in pre-order.
    static void Recompute(SceneObject& o, bool parentActive, std::vector<SceneObject*>& turnedOn,
                          std::vector<SceneObject*>& turnedOff) {
        // Example: A is active, its child B has _activeSelf false and B has a child C. Switching A
        // off lists only A, because B and C were inactive already.
        const bool now = parentActive && o._activeSelf;
        if (now != o._activeInHierarchy) {
            o._activeInHierarchy = now;
            (now ? turnedOn : turnedOff).push_back(&o);
        }
        for (auto& c : o._transform._children)
            Recompute(*c, now, turnedOn, turnedOff);
    }

    static void UpdateActivation(SceneObject& root) {
        std::vector<SceneObject*> roots{&root};
        UpdateActivationMany(roots);
    }

    static void UpdateActivationMany(const std::vector<SceneObject*>& roots) {
        // The flags of the given subtrees are settled before the first callback runs, so a
        // callback that reads ActiveInHierarchy on another of these objects sees the new state.
        std::vector<SceneObject*> on, off;
        for (SceneObject* root : roots)
            Recompute(*root, ParentActive(*root), on, off);
        Engine* engine = Engine::TryCurrent();
        for (SceneObject* o : off) {
            for (auto& c : o->_components) {
                // _enableCalled pairs OnDisable with an earlier enable, so a component that was
                // not enabled gets none. It is cleared before the callback, so that a
                // SetEnabled(false) made inside OnDisable does not call it again.
                if (c->_enableCalled) {
                    c->_enableCalled = false;
                    if (engine) engine->OnComponentDisabled(*c);
                    c->OnDisable();
                }
            }
            // Covers the components that were not enabled too, since StartRoutine asks only
            // whether the object is active.
            if (engine)
                for (auto& c : o->_components)
                    engine->Routines().StopAll(c->GetHandle());
        }
        if (!on.empty() && engine) {
            // Newly active objects are activated together, parents before children in the list,
            // after the disabling above is done.
            std::vector<Component*> batch;
            for (SceneObject* o : on)
                for (auto& c : o->_components)
                    batch.push_back(c.get());
            engine->ActivateBatch(batch);
        }
    }

    static void SetEnabled(Component& c, bool enabled) {
        if (c._enabled == enabled) return;
        c._enabled = enabled;
        if (!c._owner->_activeInHierarchy || c._destroyPending) return;
        Engine* engine = Engine::TryCurrent();
        if (enabled && !c._enableCalled) {
            std::vector<Component*> batch{&c};
            if (engine) engine->ActivateBatch(batch);
        } else if (!enabled && c._enableCalled) {
            c._enableCalled = false;
            if (engine) engine->OnComponentDisabled(c);
            c.OnDisable();
        }
    }

    static void CollectPreOrder(SceneObject& o, std::vector<SceneObject*>& out) {
        out.push_back(&o);
        for (auto& c : o._transform._children)
            CollectPreOrder(*c, out);
    }

    static void DestroyNow(SceneObject& root) {
        // The subtree is listed and marked before any callback, so a callback cannot switch one of
        // these objects on again through SetActive.
        std::vector<SceneObject*> nodes;
        CollectPreOrder(root, nodes);
        for (SceneObject* o : nodes)
            o->_destroyPending = true;
        // OnDisable over the subtree, then OnDestroy.
        root._activeSelf = false;
        UpdateActivation(root);
        Engine* engine = Engine::TryCurrent();
        for (SceneObject* o : nodes) {
            for (auto& c : o->_components) {
                c->_destroyPending = true;
                if (engine) engine->Routines().StopAll(c->GetHandle());
                // A component that was never awoken is freed without OnDestroy.
                if (c->_awoken) c->OnDestroy();
            }
        }
        // Memory is released only after the callbacks of the whole subtree have run, so they can
        // still reach each other. An object without parent or scene is left to whoever holds its
        // pointer.
        if (root._transform._parent || root._scene) {
            std::unique_ptr<SceneObject> owned = Detach(root);
            owned.reset();
        }
    }

    static void DestroyComponentNow(Component& c) {
        // The owner is taken first because the erase at the end frees the component; the reference
        // c must not be used after it.
        SceneObject& o = *c._owner;
        Engine* engine = Engine::TryCurrent();
        c._destroyPending = true;
        if (c._enableCalled) {
            c._enableCalled = false;
            if (engine) engine->OnComponentDisabled(c);
            c.OnDisable();
        }
        if (engine) engine->Routines().StopAll(c.GetHandle());
        if (c._awoken) c.OnDestroy();
        // Searched only after the callbacks, which may have added or removed components and so
        // moved the entries.
        auto it = std::find_if(o._components.begin(), o._components.end(),
                               [&](auto& p) { return p.get() == &c; });
        if (it != o._components.end()) o._components.erase(it);
    }

    static Component* Attach(SceneObject& o, std::unique_ptr<Component> c, const TypeInfo& type) {
        Component& ref = *c;
        ref._owner = &o;
        ref._order = type.executionOrder;
        Engine* engine = Engine::TryCurrent();
        ref._seq = engine ? engine->NextCreationIndex() : 0;
        o._components.push_back(std::move(c));
        return &ref;
    }
};

std::unique_ptr<SceneObject> NewDetachedObject(std::string name) {
    return SceneAccess::New(std::move(name));
}
std::unique_ptr<SceneObject> DetachObject(SceneObject& o) {
    return SceneAccess::Detach(o);
}
void PlaceRoot(Scene& scene, std::unique_ptr<SceneObject> o) {
    SceneAccess::PlaceRoot(scene, std::move(o));
}
void PlaceChild(Transform& parent, std::unique_ptr<SceneObject> o) {
    SceneAccess::PlaceChild(parent, std::move(o));
}
void UpdateActivation(SceneObject& o) {
    SceneAccess::UpdateActivation(o);
}
void UpdateActivationMany(const std::vector<SceneObject*>& roots) {
    SceneAccess::UpdateActivationMany(roots);
}
Component* AddComponentDetached(SceneObject& o, const TypeInfo& type) {
    // A type that is no component or has no creator gives nullptr, which AddComponent passes on.
    if (!type.isComponent || !type.create) return nullptr;
    std::unique_ptr<Reflectable> r = type.create();
    auto* c = dynamic_cast<Component*>(r.get());
    if (!c) return nullptr;
    // Ownership is released only once the cast has succeeded; until then r frees an object of the
    // wrong type.
    r.release();
    return SceneAccess::Attach(o, std::unique_ptr<Component>(c), type);
}
void DestroyObjectNow(SceneObject& o) {
    SceneAccess::DestroyNow(o);
}
void DestroyComponentNow(Component& c) {
    SceneAccess::DestroyComponentNow(c);
}

}  // namespace detail

// --- SceneObject -----------------------------------------------------------------------

SceneObject::SceneObject(std::string name) : _name(std::move(name)), _transform(*this) {}

SceneObject::~SceneObject() {
    // Children first, then components, so that nothing below refers to a dead parent.
    _transform._children.clear();
    _components.clear();
}

SceneObject* SceneObject::Create(std::string name, Scene* scene) {
    if (!scene) scene = Engine::Current().Scenes().ActiveScene();
    auto owned = detail::NewDetachedObject(std::move(name));
    SceneObject* o = owned.get();
    detail::PlaceRoot(*scene, std::move(owned));
    // Activation comes after placement because it depends on the parent or scene the object has by
    // then.
    detail::UpdateActivation(*o);
    return o;
}

SceneObject* SceneObject::Create(std::string name, Transform& parent) {
    auto owned = detail::NewDetachedObject(std::move(name));
    SceneObject* o = owned.get();
    detail::PlaceChild(parent, std::move(owned));
    detail::UpdateActivation(*o);
    return o;
}

void SceneObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    // An object waiting for destruction can still be switched off but not on.
    if (_destroyPending && active) return;
    _activeSelf = active;
    detail::UpdateActivation(*this);
}

bool SceneObject::IsPrototype() const {
    return _scene && _scene->_prototypes;
}

void SceneObject::Attach(std::unique_ptr<Component> c, const TypeInfo& type) {
    Component* added = detail::SceneAccess::Attach(*this, std::move(c), type);
    // On an active object the component goes to ActivateBatch before AddComponent returns, so
    // values the caller sets through the returned reference come later.
    if (_activeInHierarchy) {
        std::vector<Component*> batch{added};
        Engine::Current().ActivateBatch(batch);
    }
}

Component* SceneObject::AddComponent(const TypeInfo& type) {
    Component* c = detail::AddComponentDetached(*this, type);
    if (c && _activeInHierarchy) {
        std::vector<Component*> batch{c};
        Engine::Current().ActivateBatch(batch);
    }
    return c;
}

// --- Component -------------------------------------------------------------------------

Transform& Component::GetTransform() const {
    return _owner->GetTransform();
}
const std::string& Component::Name() const {
    return _owner->Name();
}

void Component::SetEnabled(bool enabled) {
    detail::SceneAccess::SetEnabled(*this, enabled);
}

bool Component::IsActiveAndEnabled() const {
    return _enabled && !_destroyPending && _owner->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // The component's own _enabled flag is not asked: a disabled component on an active object may
    // start routines.
    if (!_owner->ActiveInHierarchy() || _destroyPending) {
        Log::Error("Routine couldn't be started because the object '" + _owner->Name() +
                   "' is inactive");
        return {};
    }
    return Engine::Current().Routines().Start(GetHandle(), std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
    if (handle) Engine::Current().Routines().Stop(handle.Id());
}

void Component::StopAllRoutines() {
    Engine::Current().Routines().StopAll(GetHandle());
}

// --- destruction -----------------------------------------------------------------------

void Destroy(SceneObject* object) {
    if (!object || object->IsDestroyPending()) return;
    Engine::Current().QueueDestroy(*object);
}

void Destroy(Component* component) {
    if (!component || component->IsDestroyPending()) return;
    Engine::Current().QueueDestroy(*component);
}

void DestroyImmediate(SceneObject* object) {
    if (!object) return;
    detail::DestroyObjectNow(*object);
}

}  // namespace ih
