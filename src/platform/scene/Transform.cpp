/*
 * Keeps local position, rotation and scale as the source of truth and derives world values from
 * the parent chain. A setter stores local values and marks the subtree dirty, and LocalToWorld
 * rebuilds the cached matrix on the next read. World setters convert into the parent's space and
 * then do the same. Reordering and reparenting move the owning pointers within or between child
 * lists and scene roots, and reparenting ends with an activation pass.
 */
#include "platform/scene/Transform.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneInternal.hpp"
#include "platform/scene/SceneObject.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>

IH_TYPE(ih::Transform) {}

namespace ih {

Transform::~Transform() = default;

// Goes down even when this transform is already dirty, because hasChanged may have been cleared
// since and must be raised again on the children too.
void Transform::MarkDirty() {
    _dirty = true;
    hasChanged = true;
    for (auto& c : _children)
        c->_transform.MarkDirty();
}

void Transform::SetLocalPosition(const Vec3& p) {
    _localPosition = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
    _localRotation = glm::normalize(q);
    MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
    _localScale = s;
    MarkDirty();
}
void Transform::SetLocalPositionAndRotation(const Vec3& p, const Quat& q) {
    _localPosition = p;
    _localRotation = glm::normalize(q);
    MarkDirty();
}

const Mat4& Transform::LocalToWorld() const {
    if (_dirty) {
        // Scale applies first, then rotation, then translation. With scale 2, no rotation and
        // position (1, 0, 0), the local point (3, 0, 0) becomes (7, 0, 0) in the parent.
        Mat4 local = glm::translate(Mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
                     glm::scale(Mat4(1.0f), _localScale);
        _world = _parent ? _parent->LocalToWorld() * local : local;
        _dirty = false;
    }
    return _world;
}

Mat4 Transform::WorldToLocal() const {
    return glm::inverse(LocalToWorld());
}

Vec3 Transform::Position() const {
    return Vec3(LocalToWorld()[3]);
}

// Multiplied from quaternions up the chain rather than taken from the matrix, so scale cannot leak
// into the result.
Quat Transform::Rotation() const {
    return _parent ? glm::normalize(_parent->Rotation() * _localRotation) : _localRotation;
}

// A plain product per axis that ignores rotation, so it is only approximate when a rotated child
// sits under unevenly scaled parents.
Vec3 Transform::LossyScale() const {
    return _parent ? _parent->LossyScale() * _localScale : _localScale;
}

void Transform::SetPosition(const Vec3& p) {
    SetLocalPosition(_parent ? Vec3(_parent->WorldToLocal() * Vec4(p, 1.0f)) : p);
}

void Transform::SetRotation(const Quat& q) {
    SetLocalRotation(_parent ? glm::inverse(_parent->Rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    if (_parent) {
        _localPosition = Vec3(_parent->WorldToLocal() * Vec4(p, 1.0f));
        _localRotation = glm::normalize(glm::inverse(_parent->Rotation()) * q);
    } else {
        _localPosition = p;
        _localRotation = glm::normalize(q);
    }
    MarkDirty();
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    const Vec3 d = target - Position();
    if (glm::length(d) < 1e-6f) return;
    SetRotation(math::LookRotation(d, up));
}

void Transform::Rotate(const Vec3& eulerDegrees) {
    SetLocalRotation(_localRotation * math::EulerDegrees(eulerDegrees));
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
    return Vec3(LocalToWorld() * Vec4(p, 1.0f));
}
Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    return Vec3(WorldToLocal() * Vec4(p, 1.0f));
}
Vec3 Transform::TransformDirection(const Vec3& d) const {
    return Rotation() * d;
}
Vec3 Transform::InverseTransformDirection(const Vec3& d) const {
    return glm::inverse(Rotation()) * d;
}
Vec3 Transform::TransformVector(const Vec3& v) const {
    return Vec3(LocalToWorld() * Vec4(v, 0.0f));
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->_parent)
        t = t->_parent;
    return *t;
}

Transform& Transform::GetChild(size_t index) const {
    return _children.at(index)->_transform;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const Transform* next = nullptr;
        // The first child with a matching name is final: with two children named A, the path A/B
        // is searched only in the first.
        for (auto& c : t->_children)
            if (c->Name() == name) {
                next = &c->_transform;
                break;
            }
        if (!next) return nullptr;
        t = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    // An empty path never leaves this transform and gives nullptr.
    return t == this ? nullptr : const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &other) return true;
    return false;
}

size_t Transform::SiblingCount() const {
    if (_parent) return _parent->_children.size();
    return _owner->_scene ? _owner->_scene->_roots.size() : 1;
}

int Transform::GetSiblingIndex() const {
    const auto& list = _parent ? _parent->_children : _owner->_scene->_roots;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == _owner) return int(i);
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    auto& list = _parent ? _parent->_children : _owner->_scene->_roots;
    const int from = GetSiblingIndex();
    index = std::clamp(index, 0, int(list.size()) - 1);
    if (from == index) return;
    // The index is the place after removal: in [A, B, C, D], moving A to 2 leaves [B, C, D] and
    // then gives [B, C, A, D].
    auto moving = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(moving));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // World values are read while the old parent is still linked; Detach clears that link.
    const Vec3 worldPos = Position();
    const Quat worldRot = Rotation();
    const Vec3 worldScale = LossyScale();

    Scene* scene = _owner->_scene;
    // self owns the object between the two lists, and with it the transform this method runs on.
    std::unique_ptr<SceneObject> self = detail::DetachObject(*_owner);
    if (parent)
        detail::PlaceChild(*parent, std::move(self));
    else
        detail::PlaceRoot(*scene, std::move(self));
    if (worldPositionStays) {
        SetPositionAndRotation(worldPos, worldRot);
        // Divides by the size of the parent scale and puts its sign back: world 2 under parent -4
        // gives 2 / 4 * -1 = -0.5. The lower bound avoids a division by zero.
        const Vec3 parentScale = _parent ? _parent->LossyScale() : Vec3(1.0f);
        SetLocalScale(worldScale / glm::max(glm::abs(parentScale), Vec3(1e-6f)) *
                      glm::sign(parentScale));
    }
    // Last, so that callbacks find the final parent and pose.
    detail::UpdateActivation(*_owner);
}

}  // namespace ih
