/*
 * Mirrors scene colliders into a Bullet collision world and turns overlaps with triggers into
 * enter, stay and exit calls. Colliders register on enable and get a slot, which they hold until
 * they unregister. Each fixed step first syncs changed transforms and fields into Bullet, then
 * finds touching pairs, then notifies both objects. The pair table carries state from one step to
 * the next: a stamp tells which pairs still touch, and two flags tell which side has heard the
 * enter. Handlers may destroy or disable colliders at any point, so notification code looks up
 * pairs and handles again after each call.
 */
#include "platform/physics/PhysicsWorld.hpp"

#include "platform/log/Log.hpp"
#include "platform/physics/PhysicsInternal.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

IH_TYPE(ih::LayerPair) {
    t.Field("a", &ih::LayerPair::a);
    t.Field("b", &ih::LayerPair::b);
}

// The world reads these values once, in its constructor.
IH_TYPE(ih::PhysicsSettings) {
    t.Field("gravity", &ih::PhysicsSettings::gravity);
    t.Field("layerNames", &ih::PhysicsSettings::layerNames);
    t.Field("ignoredLayerPairs", &ih::PhysicsSettings::ignoredLayerPairs);
}

namespace ih {

namespace {

// Floor for radii and half extents, so that a zero size or scale still gives Bullet a volume.
constexpr float MIN_EXTENT = 1e-4f;
constexpr float DEFAULT_MARGIN = 0.04f;

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const ColliderShape& s) {
    return Finite(s.halfExtents) && std::isfinite(s.radius) && std::isfinite(s.height);
}

bool Finite(const Mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Compares bytes, so 0 and -0 count as different; that costs one needless sync and nothing else.
bool SameMatrix(const Mat4& a, const Mat4& b) {
    return std::memcmp(&a, &b, sizeof(Mat4)) == 0;
}

// Puts the older collider first, so two bodies give the same key whichever way round the broad
// phase reports them.
PairKey KeyOf(const PhysicsBody& x, const PhysicsBody& y) {
    const bool xFirst = x.order < y.order;
    const PhysicsBody& first = xFirst ? x : y;
    const PhysicsBody& second = xFirst ? y : x;
    return {first.collider.GetHandle().Packed(), second.collider.GetHandle().Packed()};
}

}  // namespace

// --- shapes ----------------------------------------------------------------------------

std::unique_ptr<btConvexShape> MakeShape(const ColliderShape& s) {
    switch (s.kind) {
        case ColliderShapeKind::Box: {
            const Vec3 h = glm::max(glm::abs(s.halfExtents), Vec3(MIN_EXTENT));
            // A half extent of 0.1 gives a margin of 0.025 instead of 0.04; from 0.16 upwards the
            // full 0.04 applies.
            auto box = std::make_unique<btBoxShape>(ToBt(h));
            // Bullet rounds box edges by the margin; keep it well inside small boxes.
            box->setMargin(std::min(DEFAULT_MARGIN, 0.25f * std::min({h.x, h.y, h.z})));
            return box;
        }
        case ColliderShapeKind::Sphere:
            return std::make_unique<btSphereShape>(std::max(std::fabs(s.radius), MIN_EXTENT));
        case ColliderShapeKind::Capsule: {
            const float r = std::max(std::fabs(s.radius), MIN_EXTENT);
            // Bullet measures a capsule between its cap centres, while our height runs end to end:
            // radius 0.5 and height 2 leave a cylinder of 1. A height of 2r or less leaves a
            // sphere.
            const float cylinder = std::max(0.0f, std::fabs(s.height) - 2.0f * r);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
    }
    return nullptr;
}

// The offset is scaled before it is rotated. An upright volume keeps its offset along the world
// axes. Collider::WorldCenter does the same sum and must stay in step with this.
btTransform VolumeTransform(const Transform& t, const Vec3& center, bool followsRotation) {
    const Vec3 scale = t.LossyScale();
    const Vec3 origin = t.Position();
    if (!followsRotation)
        return btTransform(btQuaternion::getIdentity(), ToBt(origin + center * scale));
    const Quat rotation = t.Rotation();
    return btTransform(ToBt(rotation), ToBt(origin + rotation * (center * scale)));
}

// --- filter ----------------------------------------------------------------------------

bool LayerOverlapFilter::needBroadphaseCollision(btBroadphaseProxy* p0,
                                                 btBroadphaseProxy* p1) const {
    // Both sides must accept: each group bit has to be present in the other's mask.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask)) return false;
    if (!(p1->m_collisionFilterGroup & p0->m_collisionFilterMask)) return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    // Triggers carry CF_NO_CONTACT_RESPONSE, so two responding objects are two solids.
    if (o0->hasContactResponse() && o1->hasContactResponse()) return false;
    auto* b0 = static_cast<const PhysicsBody*>(o0->getUserPointer());
    auto* b1 = static_cast<const PhysicsBody*>(o1->getUserPointer());
    // Colliders on one object never report each other.
    return b0 && b1 && b0->owner != b1->owner;
}

// --- Impl ------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl() {
    // Without this callback Bullet would filter by group and mask alone and keep solid-solid pairs
    // too.
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    pairs.reserve(256);
    enters.reserve(64);
    stays.reserve(256);
    exits.reserve(64);
    receivers.reserve(64);
}

// The bodies are destroyed before the Bullet world, being declared after it, and the world's
// destructor visits the objects it still holds. They have to leave it first.
PhysicsWorld::Impl::~Impl() {
    for (auto& b : bodies)
        if (b) RemoveFromWorld(*b);
}

PhysicsBody* PhysicsWorld::Impl::BodyOf(const Collider& c) const {
    const int slot = c._body;
    if (slot < 0 || size_t(slot) >= bodies.size()) return nullptr;
    return bodies[size_t(slot)].get();
}

// Leaves the new object outside the world and with a default transform; the caller sets the
// transform and adds it.
void PhysicsWorld::Impl::BuildObject(PhysicsBody& body, int slot) {
    const bool wasInWorld = body.inWorld;
    // Bullet keeps raw pointers, so the old object must leave before the assignment below frees
    // it.
    if (wasInWorld) RemoveFromWorld(body);
    if (body.trigger)
        body.object = std::make_unique<btGhostObject>();
    else
        body.object = std::make_unique<btCollisionObject>();
    int flags = body.object->getCollisionFlags();
    if (body.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Bullet objects start out static; a volume that stays upright is marked kinematic instead.
    if (!body.followsRotation)
        flags =
            (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    body.object->setCollisionFlags(flags);
    body.object->setActivationState(DISABLE_DEACTIVATION);
    // The filter and Detect get from a Bullet object to its body through this pointer. Bodies are
    // held by unique_ptr, so their addresses survive growth of the slot vector.
    body.object->setUserPointer(&body);
    body.object->setUserIndex(slot);
    body.object->setCollisionShape(body.shape.get());
}

void PhysicsWorld::Impl::AddToWorld(PhysicsBody& body) {
    if (body.inWorld) return;
    // Group and mask are copied into the broad phase here, so a later change of layer or matrix
    // takes effect only by removing and adding again. Layer 3 has group 8.
    world.addCollisionObject(body.object.get(), LayerGroup(body.layer),
                             int(masks[body.layer & 31]));
    body.inWorld = true;
}

void PhysicsWorld::Impl::RemoveFromWorld(PhysicsBody& body) {
    if (!body.inWorld) return;
    // This also drops Bullet's cached pairs for the object; our own pair table is left alone.
    world.removeCollisionObject(body.object.get());
    body.inWorld = false;
}

// Compares the collider with what the last sync stored and does the costly work only for what
// changed. It does not add a body that is outside the world unless its type or layer changed.
void PhysicsWorld::Impl::Sync(PhysicsBody& body) {
    Collider* c = body.collider.Get();
    if (!c) return;
    SceneObject& owner = c->Owner();
    const Transform& t = owner.GetTransform();
    const Mat4& m = t.LocalToWorld();
    const bool moved = !SameMatrix(m, body.matrix);
    // A scale of one exposes the size fields without knowing the collider's type.
    const ColliderShape unscaled = c->ScaledShape(Vec3(1.0f));
    const bool reshaped = !(unscaled == body.unscaled) || c->center != body.center;
    // A volume that does not follow rotation stays solid whatever isTrigger says; Register applies
    // the same rule.
    const bool retyped = c->isTrigger != body.trigger && c->FollowsRotation();
    const bool relayered = owner.Layer() != body.layer;
    if (!moved && !reshaped && !retyped && !relayered) return;

    // Nothing is stored on this path, so the next sync compares again and recovers once the values
    // are finite. Trigger and layer changes wait as well. The flag limits the warning to one per
    // bad spell.
    if (!Finite(m) || !Finite(unscaled) || !Finite(c->center)) {
        if (!body.warnedInvalid)
            Log::Warning("Collider on '" + owner.Name() +
                         "' has a position, scale or size that is not a finite number; it keeps "
                         "its last volume");
        body.warnedInvalid = true;
        return;
    }
    body.warnedInvalid = false;
    body.matrix = m;
    body.unscaled = unscaled;
    body.center = c->center;

    // Read before BuildObject, which replaces the object that carries the index.
    const int slot = body.object->getUserIndex();
    bool refilter = relayered;
    if (retyped) {
        body.trigger = c->isTrigger;
        BuildObject(body, slot);
        refilter = true;
    }
    const ColliderShape scaled = c->ScaledShape(t.LossyScale());
    // Plain movement leaves the scaled volume equal, so the shape is rebuilt only when its size
    // really changes.
    if (!(scaled == body.built)) {
        body.built = scaled;
        body.shape = MakeShape(scaled);
        // The assignment above freed the old shape, so the object must be repointed before Bullet
        // uses it again.
        body.object->setCollisionShape(body.shape.get());
        // Cached pair algorithms and contacts belong to the old shape.
        if (body.inWorld)
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(
                body.object->getBroadphaseHandle(), &dispatcher);
    }
    // Has to precede the steps below: both adding and updateSingleAabb compute the bounds from
    // this transform.
    body.object->setWorldTransform(VolumeTransform(t, body.center, body.followsRotation));
    if (refilter) {
        body.layer = owner.Layer();
        // After a retype the body is already out and this does nothing; after a mere layer change
        // it makes AddToWorld copy the new group and mask.
        RemoveFromWorld(body);
        AddToWorld(body);
    } else if (body.inWorld) {
        world.updateSingleAabb(body.object.get());
    }
}

// A listed slot may have been freed or reused since; an empty one is skipped, and syncing a new
// occupant does no harm.
void PhysicsWorld::Impl::SyncFresh() {
    for (int slot : fresh)
        if (slot >= 0 && size_t(slot) < bodies.size() && bodies[size_t(slot)])
            Sync(*bodies[size_t(slot)]);
    fresh.clear();
}

// The only way to drop a pair, since Unregister relies on pairCount to decide whether to search
// the table.
void PhysicsWorld::Impl::ErasePair(
    std::unordered_map<PairKey, PairState, PairKeyHash>::iterator it) {
    for (int slot : {it->second.bodyA, it->second.bodyB})
        if (slot >= 0 && size_t(slot) < bodies.size() && bodies[size_t(slot)])
            --bodies[size_t(slot)]->pairCount;
    pairs.erase(it);
}

namespace {
// Exact overlap of two volumes: GJK on the shapes' cores, then their margins (a sphere's
// core is its centre, a capsule's its segment). No penetration depth is needed.
bool Overlap(const PhysicsBody& x, const PhysicsBody& y) {
    btGjkEpaSolver2::sResults r;
    const btTransform& tx = x.object->getWorldTransform();
    const btTransform& ty = y.object->getWorldTransform();
    // Two spheres of radius 0.5 with centres 0.9 apart have a core distance of 0.9 and margins of
    // 1.0, so they overlap; at 1.1 they do not. Exact touching counts as overlap.
    if (btGjkEpaSolver2::Distance(x.shape.get(), tx, y.shape.get(), ty,
                                  ty.getOrigin() - tx.getOrigin(), r))
        return r.distance <= x.shape->getMargin() + y.shape->getMargin();
    return true;  // the cores intersect (or touch so closely that GJK gives up)
}
}  // namespace

// Refreshes the pair table and sorts its entries into the three event lists. It sends nothing
// itself.
void PhysicsWorld::Impl::Detect() {
    world.computeOverlappingPairs();
    // Raised once per pass: a pair that is not stamped again below has ended.
    ++stamp;
    // The broad phase only keeps pairs the filter accepts: a trigger, layers that
    // interact, two objects.
    btBroadphasePairArray& candidates =
        broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < candidates.size(); ++i) {
        const btBroadphasePair& bp = candidates[i];
        PhysicsBody* b0 =
            BodyOf(static_cast<const btCollisionObject*>(bp.m_pProxy0->m_clientObject));
        PhysicsBody* b1 =
            BodyOf(static_cast<const btCollisionObject*>(bp.m_pProxy1->m_clientObject));
        // The broad phase compares bounding boxes only, so many candidates can still be apart.
        if (!b0 || !b1 || !Overlap(*b0, *b1)) continue;
        const PairKey key = KeyOf(*b0, *b1);
        // An existing entry keeps its entered flags, which is what turns an enter into a stay on
        // the next step.
        auto [it, inserted] = pairs.try_emplace(key);
        PairState& p = it->second;
        if (inserted) {
            const bool first0 = b0->order < b1->order;
            // Slots and orders follow the key: A is the older collider, B the younger.
            p.bodyA = (first0 ? b0 : b1)->object->getUserIndex();
            p.bodyB = (first0 ? b1 : b0)->object->getUserIndex();
            p.orderA = std::min(b0->order, b1->order);
            p.orderB = std::max(b0->order, b1->order);
            ++b0->pairCount;
            ++b1->pairCount;
        }
        p.stamp = stamp;
    }

    enters.clear();
    stays.clear();
    exits.clear();
    // A pair first touching at stamp 5 is an enter, still touching at 6 a stay, and not seen at 7
    // an exit.
    for (auto& [key, p] : pairs) {
        const PendingEvent e{key, p.orderA, p.orderB};
        if (p.stamp != stamp)
            exits.push_back(e);
        else if (p.enteredA)
            stays.push_back(e);
        else
            enters.push_back(e);
    }
    // The hash table's order is arbitrary; sorting makes the notification order repeatable.
    std::sort(enters.begin(), enters.end());
    std::sort(stays.begin(), stays.end());
    std::sort(exits.begin(), exits.end());
}

// Tells both objects about one pair, the older collider's side first. It is also called from
// Unregister, so it can run nested inside a handler of another dispatch.
void PhysicsWorld::Impl::Dispatch(TriggerPhase phase, const PairKey& key) {
    auto it = pairs.find(key);
    if (it == pairs.end()) return;  // ended by a notification sent earlier in this step
    const Handle ha = Handle::Unpack(key.a), hb = Handle::Unpack(key.b);
    auto objectOf = [](Handle h) -> SceneObject* {
        Collider* c = Ref<Collider>::FromHandle(h).Get();
        return c ? &c->Owner() : nullptr;
    };
    // Each side hears an exit exactly when it heard the enter; the first side's handlers may
    // end the pair (or destroy either collider) before the second side hears anything.
    if (phase == TriggerPhase::Exit) {
        // The flags are copied because erasing ends the entry. Erasing before any handler runs
        // means a handler that unregisters a collider cannot cause the same exit twice.
        const bool toA = it->second.enteredA, toB = it->second.enteredB;
        ErasePair(it);
        if (toA)
            if (SceneObject* a = objectOf(ha)) SendTo(*a, phase, hb);
        if (toB)
            if (SceneObject* b = objectOf(hb)) SendTo(*b, phase, ha);
        return;
    }
    PairState& p = it->second;
    if (p.stamp != stamp) return;
    if (phase == TriggerPhase::Enter) {
        if (p.enteredA) return;
        // Set before the handlers run. If one of them ends the pair, the exit then goes to this
        // side and not to the other, which has heard nothing.
        p.enteredA = true;
    } else if (!p.enteredA || !p.enteredB) {
        return;
    }
    if (SceneObject* a = objectOf(ha)) SendTo(*a, phase, hb);
    // The handlers may have erased the pair, so neither p nor the old iterator can be used from
    // here on.
    it = pairs.find(key);
    if (it == pairs.end()) return;
    if (phase == TriggerPhase::Enter) it->second.enteredB = true;
    if (SceneObject* b = objectOf(hb)) SendTo(*b, phase, ha);
}

void PhysicsWorld::Impl::SendTo(SceneObject& receiver, TriggerPhase phase, Handle other) {
    // An object that is already inactive hears nothing, exits included.
    if (!receiver.ActiveInHierarchy()) return;
    // Handlers may add or remove components, so the handles are copied first; a component added
    // meanwhile misses this event. A nested call pushes above `end` and cuts back to its own base,
    // leaving this range intact.
    const size_t base = receivers.size();
    for (auto& c : receiver.Components())
        receivers.push_back(c->GetHandle());
    const size_t end = receivers.size();
    for (size_t i = base; i < end; ++i) {
        // Indexed and resolved on every turn: nested pushes can reallocate the vector, and an
        // earlier handler may have destroyed or disabled this component.
        auto* c = static_cast<Component*>(EngineObject::Resolve(receivers[i]));
        if (!c || !c->IsActiveAndEnabled()) continue;
        Collider* o = Ref<Collider>::FromHandle(other).Get();
        // The other collider is gone for the remaining components too.
        if (!o) break;
        switch (phase) {
            case TriggerPhase::Enter:
                c->OnTriggerEnter(*o);
                break;
            case TriggerPhase::Stay:
                c->OnTriggerStay(*o);
                break;
            case TriggerPhase::Exit:
                c->OnTriggerExit(*o);
                break;
        }
    }
    receivers.resize(base);
}

// --- PhysicsWorld ----------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
    // All layers interact until a pair is ignored.
    std::fill(std::begin(_masks), std::end(_masks), ~uint32_t(0));
    // A pointer and not a copy, so AddToWorld reads the current matrix.
    _impl->masks = _masks;
    Engine& engine = Engine::Current();
    SettingsAsset* asset = Assets::SettingsUntyped("PhysicsSettings", false);
    // A missing asset keeps the defaults silently, while one of another type also logs a warning.
    auto* s = dynamic_cast<PhysicsSettings*>(asset);
    if (asset && !s)
        Log::Warning("Settings asset PhysicsSettings is not a PhysicsSettings; using the defaults");
    if (s) {
        if (std::isfinite(s->gravity))
            _gravity = s->gravity;
        else
            Log::Warning("PhysicsSettings: gravity is not a finite number; using 9.81");
        _layerNames = s->layerNames;
        if (_layerNames.size() > size_t(LAYER_COUNT)) _layerNames.resize(LAYER_COUNT);
        for (const LayerPair& p : s->ignoredLayerPairs) {
            if (p.a < 0 || p.a >= LAYER_COUNT || p.b < 0 || p.b >= LAYER_COUNT) {
                Log::Warning("PhysicsSettings: ignored layer pair (" + std::to_string(p.a) + ", " +
                             std::to_string(p.b) + ") names a layer outside 0-31");
                continue;
            }
            // Both rows are cleared to keep the matrix symmetric: the pair (2, 5) clears bit 5 of
            // row 2 and bit 2 of row 5.
            _masks[p.a] &= ~(uint32_t(1) << p.b);
            _masks[p.b] &= ~(uint32_t(1) << p.a);
        }
    }
    _system = engine.AddSystem(FramePhase::FixedStep, SYSTEM_ORDER, [this](float) { Step(); });
}

PhysicsWorld::~PhysicsWorld() {
    // Colliders outlive the services; they must find no world from here on.
    for (auto& b : _impl->bodies)
        if (b)
            if (Collider* c = b->collider.Get()) c->_body = -1;
}

PhysicsWorld& PhysicsWorld::Get() {
    return Engine::Current().GetService<PhysicsWorld>();
}

// For callers that can run after the world is gone, such as a collider's OnDisable or destructor;
// the result may be null.
PhysicsWorld* PhysicsWorld::Find() {
    return Engine::FindCurrentService<PhysicsWorld>();
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
    if (layerA < 0 || layerA >= LAYER_COUNT || layerB < 0 || layerB >= LAYER_COUNT) return false;
    // One row is enough because the matrix is symmetric. Layers out of range count as not ignored.
    return !(_masks[layerA] & (uint32_t(1) << layerB));
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    if (layerA < 0 || layerA >= LAYER_COUNT || layerB < 0 || layerB >= LAYER_COUNT) {
        Log::Error("IgnoreLayerCollision: layers must be between 0 and 31");
        return;
    }
    if (GetIgnoreLayerCollision(layerA, layerB) == ignore) return;
    if (ignore) {
        _masks[layerA] &= ~(uint32_t(1) << layerB);
        _masks[layerB] &= ~(uint32_t(1) << layerA);
    } else {
        _masks[layerA] |= uint32_t(1) << layerB;
        _masks[layerB] |= uint32_t(1) << layerA;
    }
    // A running overlap between newly ignored layers is no longer stamped, so its exits go out in
    // the next step.
    RebuildFilters();
}

// A value that is not finite is dropped and the old gravity stays.
void PhysicsWorld::SetGravity(float gravity) {
    if (std::isfinite(gravity)) _gravity = gravity;
}

uint32_t PhysicsWorld::CollisionMask(int layer) const {
    return _masks[layer & 31];
}

// The lowest layer wins when a name occurs twice; an unknown name gives -1.
int PhysicsWorld::NameToLayer(std::string_view name) const {
    if (name.empty()) return -1;
    for (size_t i = 0; i < _layerNames.size(); ++i)
        if (_layerNames[i] == name) return int(i);
    return -1;
}

std::string PhysicsWorld::LayerToName(int layer) const {
    if (layer < 0 || size_t(layer) >= _layerNames.size()) return {};
    return _layerNames[size_t(layer)];
}

// Our pair table survives this, so an overlap that is still allowed goes on as a stay instead of
// an exit and a new enter.
void PhysicsWorld::RebuildFilters() {
    for (auto& b : _impl->bodies) {
        if (!b || !b->inWorld) continue;
        _impl->RemoveFromWorld(*b);
        _impl->AddToWorld(*b);
    }
}

void PhysicsWorld::SyncTransforms() {
    for (auto& b : _impl->bodies)
        if (b) _impl->Sync(*b);
    // Every body was just visited, so the fresh ones need no second sync.
    _impl->fresh.clear();
}

void PhysicsWorld::Step() {
    Engine* engine = Engine::TryCurrent();
    if (engine && engine->IsQuitting()) return;
    ++_steps;
    // Detection reads the transforms stored in Bullet, so the sync must come first.
    SyncTransforms();
    Impl& m = *_impl;
    m.Detect();
    // Dispatch reads the lists by index: handlers may register or remove colliders, which
    // never touches these lists (the next step rebuilds them).
    for (size_t i = 0; i < m.enters.size(); ++i)
        m.Dispatch(TriggerPhase::Enter, m.enters[i].key);
    // A pair that entered in this step is not in this list; its first stay comes with the next
    // step.
    for (size_t i = 0; i < m.stays.size(); ++i)
        m.Dispatch(TriggerPhase::Stay, m.stays[i].key);
    for (size_t i = 0; i < m.exits.size(); ++i)
        m.Dispatch(TriggerPhase::Exit, m.exits[i].key);
}

size_t PhysicsWorld::ColliderCount() const {
    // Every slot is either in use or on the free list.
    return _impl->bodies.size() - _impl->freeSlots.size();
}

size_t PhysicsWorld::PairCount() const {
    // Pairs found touching but not yet announced are left out.
    return size_t(std::count_if(_impl->pairs.begin(), _impl->pairs.end(),
                                [](auto& p) { return p.second.enteredA; }));
}

// Calling this for a registered collider does nothing. Freed slots are reused before the vector
// grows.
void PhysicsWorld::Register(Collider& collider) {
    if (collider._body >= 0) return;
    Impl& m = *_impl;
    int slot;
    if (!m.freeSlots.empty()) {
        slot = m.freeSlots.back();
        m.freeSlots.pop_back();
    } else {
        slot = int(m.bodies.size());
        m.bodies.emplace_back();
    }
    auto body = std::make_unique<PhysicsBody>();
    SceneObject& owner = collider.Owner();
    body->collider = Ref<Collider>(collider);
    body->owner = owner.GetHandle();
    body->order = collider.CreationIndex();
    body->trigger = collider.isTrigger && collider.FollowsRotation();
    body->followsRotation = collider.FollowsRotation();
    body->layer = owner.Layer();
    // A default volume first: the sync sees the object as moved and builds the collider's
    // own volume and transform (or warns and keeps this one while they are not finite).
    body->shape = MakeShape(body->built);
    m.BuildObject(*body, slot);
    // The stored matrix is all zeros, which no ordinary world matrix equals, so this first sync
    // does the full work. It also places the volume before AddToWorld computes its bounds.
    m.Sync(*body);
    m.AddToWorld(*body);
    m.bodies[size_t(slot)] = std::move(body);
    m.fresh.push_back(slot);
    collider._body = slot;
}

// Does nothing for a collider that is disabled, on an inactive object or already registered.
void PhysicsWorld::EnsureRegistered(Collider& collider) {
    if (collider._body < 0 && collider.IsActiveAndEnabled()) Register(collider);
}

void PhysicsWorld::Unregister(Collider& collider, bool notify) {
    if (collider._body < 0) return;
    Impl& m = *_impl;
    const int slot = collider._body;
    // Cleared first, so an exit handler that disables this collider again returns at once. The
    // slot itself is freed at the very end, so handlers that register colliders cannot be given
    // it.
    collider._body = -1;
    PhysicsBody* body = m.bodies[size_t(slot)].get();
    if (!body) return;
    // Out of Bullet first: handlers of the exits below must not find it.
    m.RemoveFromWorld(*body);
    if (body->pairCount > 0) {
        const uint64_t self = collider.GetHandle().Packed();
        // A local list, because this can run inside Step's loops over the shared lists or inside
        // another Unregister. The keys are gathered first since dispatching erases from the table.
        std::vector<Impl::PendingEvent> ending;
        for (auto& [key, p] : m.pairs)
            if (key.a == self || key.b == self) ending.push_back({key, p.orderA, p.orderB});
        std::sort(ending.begin(), ending.end());
        for (const auto& e : ending) {
            if (notify) {
                m.Dispatch(TriggerPhase::Exit, e.key);
            } else if (auto it = m.pairs.find(e.key); it != m.pairs.end()) {
                m.ErasePair(it);
            }
        }
    }
    // Comes after the pairs are erased, as ErasePair still lowers this body's count.
    m.bodies[size_t(slot)].reset();
    m.freeSlots.push_back(slot);
}

// --- Collider --------------------------------------------------------------------------

void Collider::OnEnable() {
    PhysicsWorld::Get().Register(*this);
}

void Collider::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Find()) {
        Engine* e = Engine::TryCurrent();
        // While the engine quits the pairs are dropped without exits.
        w->Unregister(*this, !(e && e->IsQuitting()));
    }
}

// Sends no exits: the derived part is already destroyed, so handlers must not be handed this
// collider.
Collider::~Collider() {
    if (_body >= 0)
        if (PhysicsWorld* w = PhysicsWorld::Find()) w->Unregister(*this, false);
}

// Uses the live transform, so it can be ahead of the volume Bullet holds until the next sync. A
// centre of (0, 1, 0) at scale 2, turned 90 degrees about Z, lies at (-2, 0, 0) from the origin.
Vec3 Collider::WorldCenter() const {
    const Transform& t = GetTransform();
    const Vec3 scaled = center * t.LossyScale();
    return t.Position() + (FollowsRotation() ? t.Rotation() * scaled : scaled);
}

}  // namespace ih
