// Platform-internal: the Bullet side of the physics world. Never include outside
// src/platform/physics.
#pragma once

#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace ih {

inline btVector3 ToBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}

// One registered collider and its Bullet object.
struct PhysicsBody {
    Ref<Collider> collider;
    Handle owner;                               // the collider's scene object
    uint64_t order = 0;                         // the collider's creation index
    std::unique_ptr<btCollisionObject> object;  // btGhostObject for triggers
    std::unique_ptr<btConvexShape> shape;
    ColliderShape built;     // the volume the shape was made for
    ColliderShape unscaled;  // the collider's fields at the last sync
    Vec3 center{0, 0, 0};
    Mat4 matrix{0.0f};  // the owner's world matrix at the last sync
    int layer = 0;
    bool trigger = false;
    bool followsRotation = true;
    bool inWorld = false;
    bool warnedInvalid = false;
    int pairCount = 0;  // pairs in the table that involve this body
};

struct PairKey {
    uint64_t a = 0;  // packed handle of the older collider
    uint64_t b = 0;
    bool operator==(const PairKey&) const = default;
};

struct PairKeyHash {
    size_t operator()(const PairKey& k) const noexcept {
        uint64_t h = k.a * 0x9E3779B97F4A7C15ull;
        h ^= k.b + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
        return size_t(h);
    }
};

struct PairState {
    int bodyA = -1;  // slots, for the per-body pair counts
    int bodyB = -1;
    uint64_t orderA = 0;
    uint64_t orderB = 0;
    uint64_t stamp = 0;     // the step that last saw the pair touching
    bool enteredA = false;  // enter sent to the older collider's object
    bool enteredB = false;  // ... and to the younger's
};

enum class TriggerPhase { Enter, Stay, Exit };

// Only pairs with a trigger, on layers that interact, of different objects, are kept by the
// broad phase; solid-solid contact is the character body's business (sweeps).
struct LayerOverlapFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    LayerOverlapFilter filter;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};

    std::vector<std::unique_ptr<PhysicsBody>> bodies;  // by slot; null: free
    std::vector<int> freeSlots;
    std::unordered_map<PairKey, PairState, PairKeyHash> pairs;
    uint64_t stamp = 0;

    // Scratch, reused every step.
    struct PendingEvent {
        PairKey key;
        uint64_t orderA, orderB;
        // Notification order: by the older collider's creation, then the younger's.
        bool operator<(const PendingEvent& o) const {
            return orderA != o.orderA ? orderA < o.orderA : orderB < o.orderB;
        }
    };
    std::vector<PendingEvent> enters, stays, exits;
    std::vector<Handle> receivers;    // a stack: nested notifications push above their caller's
    const uint32_t* masks = nullptr;  // the world's layer matrix, by layer
    // Registered since the last sync: code often sets a collider's fields right after
    // adding it, so queries bring these up to date first.
    std::vector<int> fresh;

    Impl();
    ~Impl();
    // The body of a registered collider, or nullptr.
    PhysicsBody* BodyOf(const Collider& c) const;
    PhysicsBody* BodyOf(const btCollisionObject* o) const {
        return static_cast<PhysicsBody*>(o->getUserPointer());
    }
    // Builds or rebuilds the Bullet object of `body` (not added to the world).
    void BuildObject(PhysicsBody& body, int slot);
    void AddToWorld(PhysicsBody& body);
    void RemoveFromWorld(PhysicsBody& body);
    // Brings one body up to date with its collider and transform.
    void Sync(PhysicsBody& body);
    void SyncFresh();
    void Detect();
    void Dispatch(TriggerPhase phase, const PairKey& key);
    void SendTo(SceneObject& receiver, TriggerPhase phase, Handle other);
    void ErasePair(std::unordered_map<PairKey, PairState, PairKeyHash>::iterator it);
};

inline int LayerGroup(int layer) {
    return int(uint32_t(1) << (layer & 31));
}

// Shape for a volume, margins sized for small volumes.
std::unique_ptr<btConvexShape> MakeShape(const ColliderShape& s);
// World transform of a body's volume from its owner's transform.
btTransform VolumeTransform(const Transform& t, const Vec3& center, bool followsRotation);

}  // namespace ih
