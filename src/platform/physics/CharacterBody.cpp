#include "platform/physics/CharacterBody.hpp"

#include "platform/physics/PhysicsInternal.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::CharacterBody) {
    t.Field("radius", &ih::CharacterBody::radius);
    t.Field("height", &ih::CharacterBody::height);
    t.Field("slopeLimit", &ih::CharacterBody::slopeLimit);
    t.Field("skinWidth", &ih::CharacterBody::skinWidth);
}

namespace ih {
namespace {

constexpr int MAX_SLIDES = 4;
constexpr int MAX_RECOVERY = 4;
constexpr float MIN_MOVE = 1e-6f;
// Below this share of the motion toward a surface, the skin is kept along the normal only.
constexpr float MIN_APPROACH = 0.1f;

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The walkable slope in radians, below 90°: walls never count as ground.
float SlopeRadians(float slopeLimit) {
    return std::clamp(slopeLimit, 0.0f, 89.0f) * math::DEG2RAD;
}

// Closest solid hit of a sweep, ignoring the body itself, triggers, its own object and
// surfaces the motion does not move into (a body resting against a wall slides along it).
struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
    SweepCallback(const PhysicsBody& self, uint32_t mask, const btVector3& from,
                  const btVector3& to)
        : ClosestConvexResultCallback(from, to), _self(self), _dir((to - from).normalized()) {
        m_collisionFilterGroup = LayerGroup(self.layer);
        m_collisionFilterMask = int(mask);
    }
    // Before the narrow phase: the body's own object always overlaps the start of the sweep.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == _self.object.get() || !o->hasContactResponse()) return false;
        auto* b = static_cast<const PhysicsBody*>(o->getUserPointer());
        return b && b->owner != _self.owner;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                             bool normalInWorldSpace) override {
        // Bullet's hit normal points from the surface toward the swept shape.
        const btVector3 n =
            normalInWorldSpace
                ? r.m_hitNormalLocal
                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(_dir) > -1e-3f * n.length()) return 1;
        return ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    }
    const PhysicsBody& _self;
    btVector3 _dir;
};

// The deepest penetration of the body into a solid, as the push that resolves it.
struct PenetrationCallback final : btCollisionWorld::ContactResultCallback {
    PenetrationCallback(const PhysicsBody& self, uint32_t mask) : _self(self) {
        m_collisionFilterGroup = LayerGroup(self.layer);
        m_collisionFilterMask = int(mask);
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!o->hasContactResponse()) return false;
        auto* b = static_cast<const PhysicsBody*>(o->getUserPointer());
        return b && b->owner != _self.owner;
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        const bool selfFirst = w0->getCollisionObject() == _self.object.get();
        const btCollisionObject* other =
            selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        if (!other->hasContactResponse()) return 0;
        auto* b = static_cast<const PhysicsBody*>(other->getUserPointer());
        if (!b || b->owner == _self.owner) return 0;
        const float d = cp.getDistance();
        if (d >= -1e-4f || d >= deepest) return 0;
        // The normal points from the second object to the first.
        const Vec3 n = FromBt(cp.m_normalWorldOnB) * (selfFirst ? 1.0f : -1.0f);
        deepest = d;
        push = n * -d;
        return 0;
    }
    const PhysicsBody& _self;
    float deepest = 0;
    Vec3 push{0, 0, 0};
};

// One move of one body: sweeps from a working position, applied at the end.
class Sweeper {
public:
    Sweeper(PhysicsWorld::Impl& world, PhysicsBody& body, uint32_t mask, float skin, float cosSlope)
        : _w(world), _body(body), _mask(mask), _skin(skin), _cosSlope(cosSlope) {
        pos = FromBt(body.object->getWorldTransform().getOrigin());
    }

    Vec3 pos;
    CollisionFlags flags = CollisionFlags::None;

    // Pushes the body out of solids that moved into it.
    void Recover() {
        for (int i = 0; i < MAX_RECOVERY; ++i) {
            Place(pos);
            PenetrationCallback cb(_body, _mask);
            _w.world.contactTest(_body.object.get(), cb);
            if (cb.deepest >= 0) break;
            pos += cb.push + glm::normalize(cb.push) * (_skin * 0.5f);
        }
    }

    // Moves by `motion`, sliding along what it hits. `walking`: surfaces too steep to stand
    // on stop the motion as vertical walls do, so they are never climbed.
    void Slide(Vec3 motion, bool walking) {
        const Vec3 intent = motion;
        for (int i = 0; i < MAX_SLIDES; ++i) {
            const float len = glm::length(motion);
            if (len < MIN_MOVE) break;
            const Vec3 dir = motion / len;
            Vec3 n;
            float dist;
            if (!Sweep(pos, dir, len, dist, n)) {
                pos += motion;
                break;
            }
            const float approach = std::max(-glm::dot(dir, n), MIN_APPROACH);
            const float travel = std::clamp(dist - _skin / approach, 0.0f, len);
            pos += dir * travel;
            if (travel >= len) break;  // the surface stays beyond the skin
            Classify(n);
            if (walking && n.y < _cosSlope) {
                n.y = 0;
                const float h = glm::length(n);
                if (h < 1e-4f) break;
                n /= h;
            }
            motion = dir * (len - travel);
            motion -= n * glm::dot(motion, n);
            // Never slide back against the intended direction (corners would jitter).
            if (glm::dot(motion, intent) <= 0) break;
        }
    }

    // Falls (or rises) by `dy`, looking `snap` further down for ground to stand on.
    // True when standing on walkable ground afterwards.
    bool Fall(float dy, float snap) {
        if (dy > 0) {
            Slide({0, dy, 0}, false);
            return false;
        }
        const float reach = -dy + snap;
        Vec3 n;
        float dist;
        if (!Sweep(pos, {0, -1, 0}, reach, dist, n) || dist - _skin > reach) {
            pos.y += dy;
            return false;
        }
        if (n.y >= _cosSlope) {
            pos.y -= std::max(0.0f, dist - _skin);
            flags = flags | CollisionFlags::Below;
            return true;
        }
        // Too steep to stand on: down to the surface, then slide along it.
        const float travel = std::clamp(dist - _skin / std::max(n.y, MIN_APPROACH), 0.0f, -dy);
        pos.y -= travel;
        Classify(n);
        Vec3 rest{0, dy + travel, 0};
        rest -= n * glm::dot(rest, n);
        Slide(rest, false);
        return false;
    }

    void Place(const Vec3& p) {
        btTransform t = _body.object->getWorldTransform();
        t.setOrigin(ToBt(p));
        _body.object->setWorldTransform(t);
    }

    void Finish() {
        Place(pos);
        if (_body.inWorld) _w.world.updateSingleAabb(_body.object.get());
    }

private:
    // Sweeps `length` along `dir` plus the skin; the distance to the first surface met.
    bool Sweep(const Vec3& from, const Vec3& dir, float length, float& distance, Vec3& normal) {
        if (length < MIN_MOVE) return false;
        const float reach = length + _skin;
        const btVector3 a = ToBt(from), b = ToBt(from + dir * reach);
        SweepCallback cb(_body, _mask, a, b);
        const btTransform ta(btQuaternion::getIdentity(), a), tb(btQuaternion::getIdentity(), b);
        _w.world.convexSweepTest(_body.shape.get(), ta, tb, cb, 0);
        if (!cb.hasHit()) return false;
        distance = float(cb.m_closestHitFraction) * reach;
        normal = FromBt(cb.m_hitNormalWorld);
        const float l = glm::length(normal);
        normal = l > 1e-6f ? normal / l : -dir;
        return true;
    }

    void Classify(const Vec3& n) {
        if (n.y >= _cosSlope)
            flags = flags | CollisionFlags::Below;
        else if (n.y <= -0.7f)
            flags = flags | CollisionFlags::Above;
        else
            flags = flags | CollisionFlags::Sides;
    }

    PhysicsWorld::Impl& _w;
    PhysicsBody& _body;
    uint32_t _mask;
    float _skin;
    float _cosSlope;
};

}  // namespace

CollisionFlags CharacterBody::Move(const Vec3& motion) {
    return MoveInternal(motion, false, 0);
}

bool CharacterBody::SimpleMove(const Vec3& velocity) {
    const float dt = Time::DeltaTime();
    if (dt <= 0) return _grounded;
    Vec3 walk{velocity.x * dt, 0, velocity.z * dt};
    if (!Finite(walk)) walk = Vec3(0.0f);
    const bool wasGrounded = _grounded;
    if (_grounded) _verticalSpeed = 0;
    PhysicsWorld* world = PhysicsWorld::Find();
    const Vec3 before = GetTransform().Position();
    const float gravity = world ? world->Gravity() : 9.81f;
    _verticalSpeed -= gravity * dt;
    const float stepDown =
        wasGrounded ? glm::length(walk) * std::tan(SlopeRadians(slopeLimit)) : 0.0f;
    _flags = MoveInternal(walk, true, stepDown);
    if (_grounded || HasFlag(_flags, CollisionFlags::Above))
        _verticalSpeed = std::min(_verticalSpeed, 0.0f);
    if (_grounded) _verticalSpeed = 0;
    _velocity = (GetTransform().Position() - before) / dt;
    return _grounded;
}

CollisionFlags CharacterBody::MoveInternal(const Vec3& motion, bool walking, float stepDown) {
    if (!IsActiveAndEnabled() || !Finite(motion)) return CollisionFlags::None;
    PhysicsWorld& world = PhysicsWorld::Get();
    world.EnsureRegistered(*this);
    PhysicsWorld::Impl& w = world.Internal();
    PhysicsBody* body = w.BodyOf(*this);
    if (!body) return CollisionFlags::None;
    w.SyncFresh();
    w.Sync(*body);  // the object may have been moved or rescaled since the last step
    body->object->setWorldTransform(VolumeTransform(GetTransform(), center, false));

    const float skin = std::max(skinWidth, 1e-3f);
    const float cosSlope = std::cos(SlopeRadians(slopeLimit));
    Sweeper s(w, *body, world.CollisionMask(body->layer), skin, cosSlope);
    s.Recover();
    if (walking) {
        s.Slide(motion, true);
        _grounded = s.Fall(_verticalSpeed * Time::DeltaTime(), 2 * skin + stepDown);
    } else {
        s.Slide(motion, false);
        _grounded = HasFlag(s.flags, CollisionFlags::Below);
    }
    s.Finish();

    Transform& t = GetTransform();
    const Vec3 offset = center * t.LossyScale();
    t.SetPosition(s.pos - offset);
    _flags = s.flags;
    return s.flags;
}

void CharacterBody::OnDisable() {
    Collider::OnDisable();
    _grounded = false;
    _verticalSpeed = 0;
}

}  // namespace ih
