// The kinematic character body: an upright capsule that moves by sweeps against solid
// colliders, slides along what it hits and falls under gravity.
//
// It is a solid collider itself, so trigger volumes report it like any other collider.
// Obstacles are seen as of the last physics step (or the last PhysicsWorld::SyncTransforms).
// Moving writes the object's world position at once. Surfaces steeper than `slopeLimit`
// are walls: horizontal moves slide along them but never climb them.
#pragma once

#include "platform/physics/Collider.hpp"

#include <cstdint>

namespace ih {

enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
inline CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return CollisionFlags(uint8_t(a) | uint8_t(b));
}
inline bool HasFlag(CollisionFlags flags, CollisionFlags f) {
    return (uint8_t(flags) & uint8_t(f)) != 0;
}

class CharacterBody final : public Collider {
    IH_CLASS(CharacterBody, Collider)

public:
    float radius = 0.5f;
    float height = 2.0f;       // end to end
    float slopeLimit = 45.0f;  // degrees; steeper surfaces are walls
    float skinWidth = 0.02f;   // gap kept to obstacles

    // Moves by `motion` (world units), sliding along obstacles; no gravity. Nothing happens
    // while the body is disabled or its object inactive. Returns what was touched.
    CollisionFlags Move(const Vec3& motion);
    // One frame of walking: the horizontal part of `velocity` (units per second) for this
    // frame's delta time, plus gravity. True when the body stands on the ground afterwards.
    bool SimpleMove(const Vec3& velocity);

    bool IsGrounded() const { return _grounded; }
    CollisionFlags LastCollisionFlags() const { return _flags; }
    // The last move's displacement over its delta time (SimpleMove only).
    const Vec3& Velocity() const { return _velocity; }
    float VerticalSpeed() const { return _verticalSpeed; }
    // Stops a fall (teleports, respawns).
    void ResetVerticalSpeed() { _verticalSpeed = 0; }

    ColliderShape ScaledShape(const Vec3& scale) const override;
    bool FollowsRotation() const override { return false; }
    void OnDisable() override;

private:
    CollisionFlags MoveInternal(const Vec3& motion, bool walking, float stepDown);

    float _verticalSpeed = 0;
    bool _grounded = false;
    CollisionFlags _flags = CollisionFlags::None;
    Vec3 _velocity{0, 0, 0};
};

}  // namespace ih
