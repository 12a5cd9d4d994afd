/*
 * Recycles scene objects, so repeated spawning reuses deactivated instances before creating new
 * ones. Each prefab has one pool; an instance leaves its waiting queue for its in-use list when
 * InstantiateObject hands it out, and goes back when Destroy takes it. A delayed Destroy runs as a
 * routine on the host object and stays in the pending list until it fires or is cancelled. All of
 * this is held by one service of the current engine, reached through State(), and the pools and
 * the host are made when first needed.
 */
#include "core/ObjectPooler.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

IH_TYPE(PallimorTools::Core::DesignPatterns::ObjectPooler) {}

namespace PallimorTools::Core::DesignPatterns {
namespace {

using ih::Ref;
using ih::SceneObject;

// A first-in first-out queue on a ring buffer: it only grows, so a steady stream of takes
// and returns allocates nothing.
class RingQueue {
public:
    bool Empty() const { return _count == 0; }
    size_t Size() const { return _count; }
    void Push(Ref<SceneObject> item) {
        // Growing comes before the modulo, which would divide by zero while the buffer has no
        // slots.
        if (_count == _items.size()) Grow();
        _items[(_head + _count) % _items.size()] = item;
        ++_count;
    }
    // The queue must not be empty. Clearing the slot leaves no old reference behind in the ring.
    Ref<SceneObject> Pop() {
        Ref<SceneObject> item = _items[_head];
        _items[_head].Reset();
        _head = (_head + 1) % _items.size();
        --_count;
        return item;
    }
    // i counts from the oldest entry and must be below Size(). With the head at 6 in a ring of 8,
    // At(3) is slot 1.
    const Ref<SceneObject>& At(size_t i) const { return _items[(_head + i) % _items.size()]; }
    // Drops entries whose object is gone, keeping the order.
    void RemoveDead() {
        std::vector<Ref<SceneObject>> live(_items.size());
        size_t kept = 0;
        for (size_t i = 0; i < _count; ++i)
            if (At(i)) live[kept++] = At(i);
        _items = std::move(live);
        _head = 0;
        _count = kept;
    }

private:
    void Grow() {
        // Capacity goes 8, 16, 32 and so on. Copying in queue order unwraps the ring, so the head
        // can restart at 0.
        std::vector<Ref<SceneObject>> bigger(std::max<size_t>(8, _items.size() * 2));
        for (size_t i = 0; i < _count; ++i)
            bigger[i] = At(i);
        _items = std::move(bigger);
        _head = 0;
    }
    std::vector<Ref<SceneObject>> _items;
    size_t _head = 0;
    size_t _count = 0;
};

struct Pool {
    Ref<SceneObject> prefab;
    RingQueue waiting;
    std::vector<Ref<SceneObject>> inUse;  // in hand-out order
    Ref<SceneObject> parent;
};

struct PendingReturn {
    ih::Handle object;
    ih::RoutineHandle routine;
};

class PoolState final : public ih::EngineService {
public:
    // Pools are held by pointer so that their addresses, kept in byPrefab and in local references,
    // survive growth of this vector.
    std::vector<std::unique_ptr<Pool>> pools;  // in creation order
    std::unordered_map<uint64_t, Pool*> byPrefab;
    // At most one entry per object: a new delayed return forgets the earlier one first.
    std::vector<PendingReturn> pending;
    Ref<ObjectPooler> host;
    uint64_t created = 0;

    Pool* Find(const SceneObject& prefab) {
        auto it = byPrefab.find(prefab.GetHandle().Packed());
        return it == byPrefab.end() ? nullptr : it->second;
    }
    // Forgets the pending return of `object`; its routine when asked.
    void ForgetPending(ih::Handle object, bool stop) {
        for (size_t i = 0; i < pending.size(); ++i) {
            if (pending[i].object != object) continue;
            // Copied out first, because the last entry is about to overwrite this slot. The order
            // of pending returns does not matter.
            const ih::RoutineHandle routine = pending[i].routine;
            pending[i] = pending.back();
            pending.pop_back();
            if (stop)
                if (ObjectPooler* h = host.Get()) h->StopRoutine(routine);
            return;
        }
    }
};

PoolState& State() {
    return ih::Engine::Current().GetService<PoolState>();
}

ih::Transform& ParentOf(Pool& pool) {
    if (!pool.parent) {  // the host went away: give the pool a new parent
        SceneObject* p =
            SceneObject::Create(pool.prefab ? pool.prefab->Name() : std::string("Pool"),
                                ObjectPooler::Instance()->GetTransform());
        pool.parent = p;
    }
    return pool.parent->GetTransform();
}

Pool& MakePool(SceneObject& prefab) {
    PoolState& s = State();
    if (Pool* existing = s.Find(prefab)) return *existing;
    auto pool = std::make_unique<Pool>();
    pool->prefab = &prefab;
    pool->parent = SceneObject::Create(prefab.Name(), ObjectPooler::Instance()->GetTransform());
    Pool& ref = *pool;
    // The raw pointer is stored before the move below empties the owning pointer.
    s.byPrefab.emplace(prefab.GetHandle().Packed(), pool.get());
    s.pools.push_back(std::move(pool));
    return ref;
}

// A new inactive instance under the pool's parent; not yet queued or in use.
SceneObject* NewInstance(Pool& pool) {
    SceneObject* prefab = pool.prefab.Get();
    if (!prefab) return nullptr;
    ih::Transform& parent = ParentOf(pool);
    SceneObject* made = ih::Instantiate(*prefab, &parent);
    if (!made) return nullptr;
    ++State().created;
    // Dead entries leave both lists first, so the number in the parent's name counts live
    // instances. The 1 stands for the new one, which is in neither list yet: 2 waiting and 3 in
    // use give "[6]".
    pool.waiting.RemoveDead();
    std::erase_if(pool.inUse, [](const Ref<SceneObject>& r) { return !r; });
    const size_t owned = pool.waiting.Size() + pool.inUse.size() + 1;
    parent.Owner().SetName("[" + std::to_string(owned) + "] " + prefab->Name());
    made->SetActive(false);
    return made;
}

// The parameters are copies because the routine outlives the call that starts it. The handle still
// finds the pending entry if the object itself is gone by then.
ih::Routine ReturnLater(Ref<SceneObject> object, ih::Handle handle, float t) {
    co_await ih::WaitSeconds(t);
    // The entry is removed without stopping its routine, which is this one; the Destroy below then
    // finds nothing to cancel.
    State().ForgetPending(handle, false);
    ObjectPooler::Destroy(object.Get());
}

}  // namespace

ObjectPooler* ObjectPooler::Instance() {
    // A host that is about to be destroyed, or whose owner is, does not count, so pools are never
    // parented under it from here.
    PoolState& s = State();
    if (ObjectPooler* h = s.host.Get();
        h && !h->IsDestroyPending() && !h->Owner().IsDestroyPending())
        return h;
    ObjectPooler* found = ih::FindObjectOfType<ObjectPooler>(false);
    if (!found) found = &SceneObject::Create(HOST_NAME)->AddComponent<ObjectPooler>();
    // The host has to outlast scene changes, since the pool parents are created beneath it.
    ih::Engine::Current().Scenes().DontDestroyOnLoad(found->Owner());
    s.host = found;
    return found;
}

void ObjectPooler::CreatePool(ih::SceneObject& prefab) {
    MakePool(prefab);
}

void ObjectPooler::SetPoolSize(ih::SceneObject& prefab, int size) {
    // The size matters only when this call creates the pool. An existing pool, even one made by an
    // earlier InstantiateObject, stays as it is.
    if (State().Find(prefab)) return;
    Pool& pool = MakePool(prefab);
    for (int i = 0; i < size; ++i)
        if (SceneObject* made = NewInstance(pool)) pool.waiting.Push(made);
}

void ObjectPooler::SetPoolSize(ih::Component& prefab, int size) {
    SetPoolSize(prefab.Owner(), size);
}

ih::SceneObject* ObjectPooler::InstantiateObject(const ih::SceneObject& prefab,
                                                 const ih::Vec3& position, const ih::Quat& rotation,
                                                 ih::Transform* parent) {
    // The pool keeps a non-const reference to its prefab, hence the cast.
    Pool& pool = MakePool(const_cast<SceneObject&>(prefab));
    SceneObject* instance = nullptr;
    while (!instance && !pool.waiting.Empty()) {
        SceneObject* next = pool.waiting.Pop().Get();  // entries destroyed for good are dropped
        if (next && !next->IsDestroyPending()) instance = next;
    }
    if (!instance) instance = NewInstance(pool);
    if (!instance) return nullptr;
    // Listed as in use before activation, so a Destroy call made while the object activates can
    // already find it. Position and parent are also set while it is still inactive.
    pool.inUse.push_back(instance);
    ih::Transform& t = instance->GetTransform();
    t.SetPositionAndRotation(position, rotation);
    t.SetParent(parent, true);
    instance->SetActive(true);
    return instance;
}

void ObjectPooler::Destroy(ih::SceneObject* object) {
    if (!object) {
        ih::Log::Error("The object you want to destroy is null");
        return;
    }
    PoolState& s = State();
    // Cancels a scheduled return. Otherwise an object given back early and handed out again would
    // be taken from its new user when the old delay ran out.
    s.ForgetPending(object->GetHandle(), true);
    for (auto& pool : s.pools) {
        auto& list = pool->inUse;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].GetHandle() != object->GetHandle()) continue;
            list.erase(list.begin() + ptrdiff_t(i));
            pool->waiting.Push(object);
            object->SetActive(false);
            object->GetTransform().SetParent(&ParentOf(*pool), true);
            return;
        }
    }
    // Reached for an object that no pool lists as in use, which includes one already waiting; it
    // is destroyed for good.
    ih::Log::Error(object->Name() + " prefab not found, destroying");
    ih::Destroy(object);
}

void ObjectPooler::Destroy(ih::Component* component) {
    Destroy(component ? &component->Owner() : nullptr);
}

void ObjectPooler::Destroy(ih::SceneObject* object, float t) {
    if (!object) {
        ih::Log::Error("The object you want to destroy is null");
        return;
    }
    PoolState& s = State();
    const ih::Handle handle = object->GetHandle();
    // The latest delay wins: a call with 5 seconds followed at once by one with 2 returns the
    // object after 2.
    s.ForgetPending(handle, true);
    ObjectPooler* host = Instance();
    const ih::RoutineHandle routine = host->StartRoutine(ReturnLater(object, handle, t));
    // A routine that has already ended is not recorded, because nothing would remove its entry.
    if (routine.IsRunning()) s.pending.push_back({handle, routine});
}

void ObjectPooler::Destroy(ih::Component* component, float t) {
    Destroy(component ? &component->Owner() : nullptr, t);
}

void ObjectPooler::ReleasePoolObjects(ih::SceneObject& prefab) {
    Pool* pool = State().Find(prefab);
    if (!pool) return;
    // Going backwards suits Destroy, which erases the entry at i. The check inside covers
    // deactivation code that gives back further objects and shortens the list by more than one.
    for (size_t i = pool->inUse.size(); i-- > 0;) {
        if (i >= pool->inUse.size()) continue;
        SceneObject* o = pool->inUse[i].Get();
        if (!o) {  // destroyed for good while in use: nothing to give back
            pool->inUse.erase(pool->inUse.begin() + ptrdiff_t(i));
            continue;
        }
        Destroy(o);
    }
}

void ObjectPooler::ReleasePoolObjects(ih::Component& prefab) {
    ReleasePoolObjects(prefab.Owner());
}

void ObjectPooler::ReleaseAllPoolsObjects() {
    PoolState& s = State();
    // Indexing and rereading the size stay valid if a release leads to a new pool. Pools whose
    // prefab is gone are skipped, since the release looks them up by prefab.
    for (size_t i = 0; i < s.pools.size(); ++i) {
        SceneObject* prefab = s.pools[i]->prefab.Get();
        if (prefab) ReleasePoolObjects(*prefab);
    }
}

bool ObjectPooler::HasPool(const ih::SceneObject& prefab) {
    return State().Find(prefab) != nullptr;
}

size_t ObjectPooler::WaitingCount(const ih::SceneObject& prefab) {
    Pool* pool = State().Find(prefab);
    // Destroyed objects may still be counted until the next new instance purges the queue.
    return pool ? pool->waiting.Size() : 0;
}

size_t ObjectPooler::InUseCount(const ih::SceneObject& prefab) {
    Pool* pool = State().Find(prefab);
    return pool ? pool->inUse.size() : 0;
}

ih::SceneObject* ObjectPooler::Waiting(const ih::SceneObject& prefab, size_t index) {
    Pool* pool = State().Find(prefab);
    // Index 0 is the next candidate to be handed out; the result is also null when that entry's
    // object is gone.
    if (!pool || index >= pool->waiting.Size()) return nullptr;
    return pool->waiting.At(index).Get();
}

ih::SceneObject* ObjectPooler::PoolParent(const ih::SceneObject& prefab) {
    Pool* pool = State().Find(prefab);
    return pool ? pool->parent.Get() : nullptr;
}

uint64_t ObjectPooler::CreatedCount() {
    // Reuse does not raise this number, and destroying an instance does not lower it.
    return State().created;
}

bool ObjectPooler::HasPendingReturn(const ih::SceneObject& object) {
    for (const PendingReturn& p : State().pending)
        if (p.object == object.GetHandle()) return true;
    return false;
}

}  // namespace PallimorTools::Core::DesignPatterns
