// Copies of object trees: templates (prototypes loaded from content) or live objects.
// Field values are copied through each class's description; references to objects
// inside the copied tree are redirected to their copies, others are kept.
#pragma once

#include "platform/scene/SceneObject.hpp"

#include <memory>
#include <unordered_map>

namespace ih {

// A copy under `parent` (a root of the active scene when null), keeping the source's
// local position, rotation and scale. Awake / OnEnable run before it returns.
SceneObject* Instantiate(const SceneObject& source, Transform* parent = nullptr);
SceneObject* Instantiate(const SceneObject& source, const Vec3& position, const Quat& rotation,
                         Transform* parent = nullptr);

// The copy's counterpart of `component` (a component of the copied tree's root or below).
template <class T>
T* Instantiate(const T& component, Transform* parent = nullptr);
template <class T>
T* Instantiate(const T& component, const Vec3& position, const Quat& rotation,
               Transform* parent = nullptr);

namespace detail {
using HandleMap = std::unordered_map<uint64_t, Handle>;
// The copy, detached and not activated; `map` receives source → copy handles.
std::unique_ptr<SceneObject> CloneDetached(const SceneObject& source, HandleMap& map);
// Places a detached copy and activates it.
SceneObject* PlaceCopy(std::unique_ptr<SceneObject> root, Transform* parent, const Vec3* position,
                       const Quat* rotation);
Component* InstantiateComponent(const Component& component, Transform* parent, const Vec3* position,
                                const Quat* rotation);
}  // namespace detail

template <class T>
T* Instantiate(const T& component, Transform* parent) {
    return dynamic_cast<T*>(detail::InstantiateComponent(component, parent, nullptr, nullptr));
}
template <class T>
T* Instantiate(const T& component, const Vec3& position, const Quat& rotation, Transform* parent) {
    return dynamic_cast<T*>(detail::InstantiateComponent(component, parent, &position, &rotation));
}

}  // namespace ih
