/*
 * Copies an object tree in two passes, then places it. CloneNode builds the objects and components
 * detached and records source → copy handles. CloneDetached then passes each component's fields
 * through JSON; by that time the map is complete, so even a reference to an object later in the
 * tree can be redirected. PlaceCopy attaches the tree and activates it last, so Awake runs after
 * the field copying.
 */
#include "platform/scene/Instantiate.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneInternal.hpp"

namespace ih::detail {
namespace {

struct Pending {
    const Component* source;
    Component* copy;
};

std::unique_ptr<SceneObject> CloneNode(const SceneObject& src, HandleMap& map,
                                       std::vector<Pending>& pending) {
    auto copy = NewDetachedObject(src.Name());
    copy->SetLayer(src.Layer());
    if (!src.ActiveSelf()) copy->SetActive(false);
    Transform& t = copy->GetTransform();
    const Transform& st = src.GetTransform();
    t.SetLocalPositionAndRotation(st.LocalPosition(), st.LocalRotation());
    t.SetLocalScale(st.LocalScale());
    map[src.GetHandle().Packed()] = copy->GetHandle();
    map[st.GetHandle().Packed()] = t.GetHandle();
    for (auto& c : src.Components()) {
        // Stays out of the map too, so a reference to such a component keeps naming the original.
        if (c->IsDestroyPending()) continue;
        Component* cc = AddComponentDetached(*copy, c->GetType());
        if (!cc) {
            Log::Error("Instantiate: cannot create a " + c->GetType().name + " on " + src.Name());
            continue;
        }
        if (!c->IsEnabled()) cc->SetEnabled(false);
        map[c->GetHandle().Packed()] = cc->GetHandle();
        pending.push_back({c.get(), cc});
    }
    for (size_t i = 0; i < st.ChildCount(); ++i) {
        const SceneObject& child = st.GetChild(i).Owner();
        if (child.IsDestroyPending()) continue;
        PlaceChild(t, CloneNode(child, map, pending));
    }
    return copy;
}

}  // namespace

std::unique_ptr<SceneObject> CloneDetached(const SceneObject& source, HandleMap& map) {
    std::vector<Pending> pending;
    auto root = CloneNode(source, map, pending);
    JsonWriter w;
    w.handles = true;
    w.includeContentFields = true;
    JsonReader r("Instantiate " + source.Name());
    // Keyed by slot and generation together: a stale handle whose slot a source object now
    // occupies does not match and passes through unchanged.
    r.remapHandle = [&map](Handle h) {
        auto it = map.find(h.Packed());
        return it == map.end() ? h : it->second;
    };
    for (const Pending& p : pending) {
        const TypeInfo& type = p.source->GetType();
        Json fields = Json::object();
        WriteFields(type, MostDerived(p.source), fields, w);
        // The first failed read ends the pass: later components keep the field values they were
        // built with, and the tree is still returned.
        if (!ReadFields(type, MostDerived(p.copy), fields, r)) {
            Log::Error(r.Error());
            break;
        }
    }
    return root;
}

SceneObject* PlaceCopy(std::unique_ptr<SceneObject> root, Transform* parent, const Vec3* position,
                       const Quat* rotation) {
    // Taken now because the move below empties `root`.
    SceneObject* placed = root.get();
    if (parent)
        PlaceChild(*parent, std::move(root));
    else
        PlaceRoot(*Engine::Current().Scenes().ActiveScene(), std::move(root));
    // Comes after attaching and before activation, so Awake and OnEnable already see the requested
    // pose.
    if (position && rotation) placed->GetTransform().SetPositionAndRotation(*position, *rotation);
    UpdateActivation(*placed);
    return placed;
}

Component* InstantiateComponent(const Component& component, Transform* parent, const Vec3* position,
                                const Quat* rotation) {
    HandleMap map;
    PlaceCopy(CloneDetached(component.Owner(), map), parent, position, rotation);
    // Resolved from the handle because activation callbacks may already have destroyed the copy;
    // that gives null, as does a component CloneNode skipped.
    auto it = map.find(component.GetHandle().Packed());
    return it == map.end() ? nullptr : static_cast<Component*>(EngineObject::Resolve(it->second));
}

}  // namespace ih::detail

namespace ih {

SceneObject* Instantiate(const SceneObject& source, Transform* parent) {
    detail::HandleMap map;
    return detail::PlaceCopy(detail::CloneDetached(source, map), parent, nullptr, nullptr);
}

SceneObject* Instantiate(const SceneObject& source, const Vec3& position, const Quat& rotation,
                         Transform* parent) {
    detail::HandleMap map;
    return detail::PlaceCopy(detail::CloneDetached(source, map), parent, &position, &rotation);
}

}  // namespace ih
