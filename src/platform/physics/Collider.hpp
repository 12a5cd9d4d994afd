// Collision volumes: box, sphere and capsule colliders on scene objects.
//
// A collider takes part in physics while it is enabled on an active object. It is solid
// (an obstacle for character bodies) or a trigger (isTrigger: a volume that reports
// overlaps). Every fixed step the physics world compares overlaps involving a trigger and
// sends OnTriggerEnter (first step of an overlap), OnTriggerStay (each later step while it
// lasts) and OnTriggerExit (the step it ends) to the active, enabled components of both
// objects. Disabling the collider, deactivating or destroying its object sends the exits
// at once. Field changes (size, isTrigger, center) and transform changes (scale included)
// reach the physics world at the next step.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/scene/Component.hpp"

namespace ih {

enum class ColliderShapeKind { Box, Sphere, Capsule };

// A collider's volume in world units, after the object's scale.
struct ColliderShape {
    ColliderShapeKind kind = ColliderShapeKind::Box;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box
    float radius = 0.5f;                 // sphere, capsule
    float height = 2.0f;                 // capsule: end to end, along the local Y axis
    bool operator==(const ColliderShape&) const = default;
};

class Collider : public Component {
    IH_ABSTRACT_CLASS(Collider, Component)

public:
    bool isTrigger = false;
    Vec3 center{0, 0, 0};  // local offset of the volume from the object's origin

    bool IsTrigger() const { return isTrigger; }
    void SetTrigger(bool trigger) { isTrigger = trigger; }

    // The volume for a world scale of `scale`.
    virtual ColliderShape ScaledShape(const Vec3& scale) const = 0;
    // Whether the volume turns with the object (character bodies stay upright).
    virtual bool FollowsRotation() const { return true; }
    // The volume's centre in world space.
    Vec3 WorldCenter() const;
    // True while the physics world holds this collider (enabled on an active object).
    bool IsInWorld() const { return _body >= 0; }

    void OnEnable() override;
    void OnDisable() override;
    ~Collider() override;

protected:
    Collider() = default;

private:
    friend class PhysicsWorld;
    int _body = -1;  // slot in the physics world
};

class BoxCollider final : public Collider {
    IH_CLASS(BoxCollider, Collider)
public:
    Vec3 size{1, 1, 1};
    ColliderShape ScaledShape(const Vec3& scale) const override;
};

class SphereCollider final : public Collider {
    IH_CLASS(SphereCollider, Collider)
public:
    float radius = 0.5f;
    // The largest scale axis scales the radius.
    ColliderShape ScaledShape(const Vec3& scale) const override;
};

// Upright along the object's Y axis; `height` includes both end caps.
class CapsuleCollider final : public Collider {
    IH_CLASS(CapsuleCollider, Collider)
public:
    float radius = 0.5f;
    float height = 2.0f;
    // Y scales the height, the larger of X and Z the radius.
    ColliderShape ScaledShape(const Vec3& scale) const override;
};

}  // namespace ih
