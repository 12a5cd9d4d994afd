// Position, rotation and scale of a scene object, relative to its parent, with the world
// matrix cached until something above changes. The hierarchy is also ownership: a
// transform owns its children's objects.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/scene/Object.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace ih {

class SceneObject;

class Transform final : public EngineObject {
    IH_CLASS(Transform, EngineObject)

public:
    explicit Transform(SceneObject& owner) : _owner(&owner) {}
    Transform() = delete;
    ~Transform() override;

    SceneObject& Owner() const { return *_owner; }

    // Local space.
    const Vec3& LocalPosition() const { return _localPosition; }
    const Quat& LocalRotation() const { return _localRotation; }
    const Vec3& LocalScale() const { return _localScale; }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    Vec3 LocalEulerAngles() const { return math::ToEulerDegrees(_localRotation); }
    void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(math::EulerDegrees(degrees)); }
    void SetLocalPositionAndRotation(const Vec3& p, const Quat& q);

    // World space.
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 LossyScale() const;
    Vec3 EulerAngles() const { return math::ToEulerDegrees(Rotation()); }
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetEulerAngles(const Vec3& degrees) { SetRotation(math::EulerDegrees(degrees)); }
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 Forward() const { return Rotation() * math::Forward(); }
    Vec3 Right() const { return Rotation() * math::Right(); }
    Vec3 Up() const { return Rotation() * math::Up(); }
    void LookAt(const Vec3& worldTarget, const Vec3& up = math::Up());
    void Translate(const Vec3& worldDelta) { SetPosition(Position() + worldDelta); }
    void Rotate(const Vec3& eulerDegrees);  // in local space

    const Mat4& LocalToWorld() const;
    Mat4 WorldToLocal() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;
    Vec3 InverseTransformDirection(const Vec3& d) const;
    Vec3 TransformVector(const Vec3& v) const;

    // Hierarchy.
    Transform* Parent() const { return _parent; }
    Transform& Root();
    size_t ChildCount() const { return _children.size(); }
    Transform& GetChild(size_t index) const;
    // Direct child by name, or a path "A/B/C"; nullptr when absent.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;  // true for itself too
    // Moves the object under `parent` (nullptr: a root of its current scene).
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(int(SiblingCount()) - 1); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }

    // Changes since the flag was last cleared (physics and renderers read it).
    bool hasChanged = true;

private:
    friend class SceneObject;
    friend struct detail::SceneAccess;
    friend class Scene;
    size_t SiblingCount() const;
    void MarkDirty();

    SceneObject* _owner;
    Transform* _parent = nullptr;
    std::vector<std::unique_ptr<SceneObject>> _children;
    Vec3 _localPosition{0, 0, 0};
    Quat _localRotation{1, 0, 0, 0};
    Vec3 _localScale{1, 1, 1};
    mutable Mat4 _world{1.0f};
    mutable bool _dirty = true;
};

}  // namespace ih
