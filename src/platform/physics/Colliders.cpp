/*
 * Describes the colliders' fields to the type system and turns those fields plus a world scale
 * into a ColliderShape. Signs are dropped throughout, so a mirrored object gets the same size of
 * volume as an unmirrored one.
 */
#include "platform/physics/CharacterBody.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::Collider) {
    t.Field("isTrigger", &ih::Collider::isTrigger);
    t.Field("center", &ih::Collider::center);
}
IH_TYPE(ih::BoxCollider) {
    t.Field("size", &ih::BoxCollider::size);
}
IH_TYPE(ih::SphereCollider) {
    t.Field("radius", &ih::SphereCollider::radius);
}
IH_TYPE(ih::CapsuleCollider) {
    t.Field("radius", &ih::CapsuleCollider::radius);
    t.Field("height", &ih::CapsuleCollider::height);
}

namespace ih {

ColliderShape BoxCollider::ScaledShape(const Vec3& scale) const {
    ColliderShape s;
    s.kind = ColliderShapeKind::Box;
    s.halfExtents = glm::abs(size * scale) * 0.5f;
    return s;
}

ColliderShape SphereCollider::ScaledShape(const Vec3& scale) const {
    ColliderShape s;
    s.kind = ColliderShapeKind::Sphere;
    const Vec3 a = glm::abs(scale);
    // One radius cannot follow three axes: radius 0.5 at scale (1, -3, 2) becomes 1.5.
    s.radius = std::fabs(radius) * std::max({a.x, a.y, a.z});
    return s;
}

namespace {
ColliderShape Capsule(float radius, float height, const Vec3& scale) {
    ColliderShape s;
    s.kind = ColliderShapeKind::Capsule;
    const Vec3 a = glm::abs(scale);
    s.radius = std::fabs(radius) * std::max(a.x, a.z);
    // Radius 0.5 and height 2 at scale (2, 3, 1) become radius 1 and height 6. A height below
    // twice the radius passes through here; MakeShape shortens the cylinder to zero.
    s.height = std::fabs(height) * a.y;
    return s;
}
}  // namespace

ColliderShape CapsuleCollider::ScaledShape(const Vec3& scale) const {
    return Capsule(radius, height, scale);
}

ColliderShape CharacterBody::ScaledShape(const Vec3& scale) const {
    return Capsule(radius, height, scale);
}

}  // namespace ih
