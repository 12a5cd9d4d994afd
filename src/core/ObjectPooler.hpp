// Per-template pools of scene objects: take instances with Instantiate and give them back
// with Destroy instead of creating and destroying them each time.
//
//   Coin* coin = ObjectPooler::Instantiate(*coinTemplate, position, rotation);
//   ...
//   ObjectPooler::Destroy(coin);          // inactive again, waiting under its pool's parent
//   ObjectPooler::Destroy(coin, 0.5f);    // the same, half a game second later
//
// Pools are keyed by the template's scene object. Each pool keeps a first-in first-out
// queue of inactive instances, the list of instances handed out, and a parent object
// (under the host "DiraVarar (Singleton)", which survives scene loads) named
// "[n] <template name>" where n is how many instances the pool has made.
// The state lives per engine; the class-wide calls act on the current engine's.
#pragma once

#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <cstddef>
#include <cstdint>

namespace PallimorTools::Core::DesignPatterns {

class ObjectPooler : public ih::Component {
    IH_CLASS(ObjectPooler, ih::Component)

public:
    static constexpr const char* HOST_NAME = "DiraVarar (Singleton)";

    // The host: an active ObjectPooler of the loaded scenes, or a new one; kept across loads.
    static ObjectPooler* Instance();

    // An empty pool and its parent; nothing when the template has a pool already.
    static void CreatePool(ih::SceneObject& prefab);
    // A new template's pool filled with `size` inactive instances; nothing for a template
    // that has a pool already.
    static void SetPoolSize(ih::SceneObject& prefab, int size);
    static void SetPoolSize(ih::Component& prefab, int size);

    // The oldest waiting instance (a new one when none waits), placed at the world position
    // and rotation, parented under `parent` keeping that placement (none: a root), active.
    // Without a placement the template's own position and rotation serve. The component
    // versions return the instance's counterpart of `original`.
    template <class T>
    static T* Instantiate(const T& original);
    template <class T>
    static T* Instantiate(const T& original, ih::Transform* parent);
    template <class T>
    static T* Instantiate(const T& original, const ih::Vec3& position, const ih::Quat& rotation);
    template <class T>
    static T* Instantiate(const T& original, const ih::Vec3& position, const ih::Quat& rotation,
                          ih::Transform* parent);
    static ih::SceneObject* InstantiateObject(const ih::SceneObject& prefab,
                                              const ih::Vec3& position, const ih::Quat& rotation,
                                              ih::Transform* parent);

    // Gives an instance back to its pool (inactive, under the pool's parent) and cancels its
    // pending delayed return. None: an error. An object no pool handed out: an error, and
    // the object is destroyed for good.
    static void Destroy(ih::SceneObject* object);
    static void Destroy(ih::Component* component);
    // The same after `t` game seconds (a routine on the host). A second request for the same
    // object replaces the first.
    static void Destroy(ih::SceneObject* object, float t);
    static void Destroy(ih::Component* component, float t);

    // Gives back every instance of that template in use, the last handed out first.
    static void ReleasePoolObjects(ih::SceneObject& prefab);
    static void ReleasePoolObjects(ih::Component& prefab);
    static void ReleaseAllPoolsObjects();

    // Inspection (tests, tools, benchmarks).
    static bool HasPool(const ih::SceneObject& prefab);
    static size_t WaitingCount(const ih::SceneObject& prefab);
    static size_t InUseCount(const ih::SceneObject& prefab);
    // The waiting instance at `index` of the queue (0: the next one taken), or none.
    static ih::SceneObject* Waiting(const ih::SceneObject& prefab, size_t index);
    static ih::SceneObject* PoolParent(const ih::SceneObject& prefab);
    // Instances made by every pool of the current engine.
    static uint64_t CreatedCount();
    static bool HasPendingReturn(const ih::SceneObject& object);

private:
    template <class T>
    static T* Counterpart(const T& original, ih::SceneObject* instance);
};

template <class T>
T* ObjectPooler::Counterpart(const T& original, ih::SceneObject* instance) {
    if (!instance) return nullptr;
    if constexpr (std::is_same_v<T, ih::SceneObject>) {
        return instance;
    } else {
        // The copy's components are in the template's order.
        const auto& mine = original.Owner().Components();
        const auto& theirs = instance->Components();
        for (size_t i = 0; i < mine.size() && i < theirs.size(); ++i)
            if (mine[i].get() == &original) return dynamic_cast<T*>(theirs[i].get());
        return instance->GetComponent<T>();
    }
}

template <class T>
T* ObjectPooler::Instantiate(const T& original) {
    const ih::Transform& t = original.GetTransform();
    return Instantiate(original, t.Position(), t.Rotation(), nullptr);
}

template <class T>
T* ObjectPooler::Instantiate(const T& original, ih::Transform* parent) {
    const ih::Transform& t = original.GetTransform();
    return Instantiate(original, t.Position(), t.Rotation(), parent);
}

template <class T>
T* ObjectPooler::Instantiate(const T& original, const ih::Vec3& position,
                             const ih::Quat& rotation) {
    return Instantiate(original, position, rotation, nullptr);
}

template <class T>
T* ObjectPooler::Instantiate(const T& original, const ih::Vec3& position, const ih::Quat& rotation,
                             ih::Transform* parent) {
    const ih::SceneObject* prefab;
    if constexpr (std::is_same_v<T, ih::SceneObject>)
        prefab = &original;
    else
        prefab = &original.Owner();
    return Counterpart(original, InstantiateObject(*prefab, position, rotation, parent));
}

}  // namespace PallimorTools::Core::DesignPatterns
