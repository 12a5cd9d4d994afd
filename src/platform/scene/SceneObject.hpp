// Scene objects: a name, an active flag, a layer, a transform and components.
//
// Objects are owned by their scene (roots) or their parent. Creation functions return a
// pointer that is valid for the current call; keep a Ref<SceneObject> beyond it.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/scene/Transform.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ih {

class Scene;

class SceneObject final : public EngineObject {
    IH_CLASS(SceneObject, EngineObject)

public:
    // A new root object in `scene` (the active scene when null).
    static SceneObject* Create(std::string name, Scene* scene = nullptr);
    // A new child of `parent`, at the parent's origin.
    static SceneObject* Create(std::string name, Transform& parent);

    ~SceneObject() override;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const { return _activeInHierarchy; }
    // Activation runs Awake / OnEnable / OnDisable over the subtree at once; deactivation
    // stops the subtree's routines.
    void SetActive(bool active);

    int Layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer & 31; }

    Transform& GetTransform() { return _transform; }
    const Transform& GetTransform() const { return _transform; }
    Scene* GetScene() const { return _scene; }
    // Part of a loaded template: never awoken, only copied by Instantiate.
    bool IsPrototype() const;
    bool IsDestroyPending() const { return _destroyPending; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
        T& ref = *c;
        Attach(std::move(c), T::StaticType());
        return ref;
    }
    // By description (content loading); nullptr when the type cannot be created.
    Component* AddComponent(const TypeInfo& type);

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        GetComponents(out);
        return out;
    }
    // Depth first, this object included.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (size_t i = 0; i < _transform.ChildCount(); ++i)
            if (T* t = _transform.GetChild(i).Owner().GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !_activeInHierarchy) return;
        GetComponents(out);
        for (size_t i = 0; i < _transform.ChildCount(); ++i)
            _transform.GetChild(i).Owner().GetComponentsInChildren(out, includeInactive);
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        GetComponentsInChildren(out, includeInactive);
        return out;
    }
    // This object, then its ancestors.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &_transform; t; t = t->Parent())
            if (T* c = t->Owner().GetComponent<T>()) return c;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

private:
    friend class Transform;
    friend struct detail::SceneAccess;
    friend class Scene;
    friend class Engine;
    friend class Component;
    explicit SceneObject(std::string name);
    void Attach(std::unique_ptr<Component> c, const TypeInfo& type);
    void RefreshActive(bool parentActive);

    std::string _name;
    Transform _transform;
    std::vector<std::unique_ptr<Component>> _components;
    Scene* _scene = nullptr;
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;  // true once placed in an active hierarchy of a scene
    bool _destroyPending = false;
};

template <class T>
T* Component::GetComponent() const {
    return _owner->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return _owner->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return _owner->GetComponentInParent<T>();
}

// Deferred: the object (with its children) or component is removed after the frame, with
// OnDisable and OnDestroy. Safe to call more than once.
void Destroy(SceneObject* object);
void Destroy(Component* component);
// At once; not during a component's own callbacks on the same object.
void DestroyImmediate(SceneObject* object);

}  // namespace ih
