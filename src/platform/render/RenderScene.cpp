/*
 * Keeps track of the enabled cameras, renderers, shadows and lights, and turns them into a draw
 * list for one frame. Components add themselves to RenderScene in OnEnable and remove themselves
 * in OnDisable. BuildQueue reads those lists, takes the matrices from the given camera and writes
 * a RenderQueue whose batches are ranges of a single instance array: opaque, then shadows, then
 * transparent. The Camera functions here also convert between world and screen points.
 */
#include "platform/render/RenderScene.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/Renderers.hpp"
#include "platform/scene/SceneObject.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

IH_TYPE(ih::Camera) {
    t.Field("fieldOfView", &ih::Camera::fieldOfView);
    t.Field("nearClipPlane", &ih::Camera::nearClipPlane);
    t.Field("farClipPlane", &ih::Camera::farClipPlane);
    t.Field("backgroundColor", &ih::Camera::backgroundColor);
    t.Field("isMain", &ih::Camera::isMain);
}
IH_TYPE(ih::CameraData) {
    t.Field("renderType", &ih::CameraData::renderType);
    t.Field("cameraStack", &ih::CameraData::cameraStack);
}
IH_TYPE(ih::MeshRenderer) {
    t.Field("mesh", &ih::MeshRenderer::mesh);
    t.Field("color", &ih::MeshRenderer::color);
    t.Field("emission", &ih::MeshRenderer::emission);
}
IH_TYPE(ih::BlobShadow) {
    t.Field("radius", &ih::BlobShadow::radius);
    t.Field("opacity", &ih::BlobShadow::opacity);
    t.Field("groundHeight", &ih::BlobShadow::groundHeight);
    t.Field("fadeHeight", &ih::BlobShadow::fadeHeight);
}
IH_TYPE(ih::DirectionalLight) {
    t.Field("color", &ih::DirectionalLight::color);
    t.Field("intensity", &ih::DirectionalLight::intensity);
    t.Field("ambientColor", &ih::DirectionalLight::ambientColor);
}

namespace ih {

// --- registration ----------------------------------------------------------------------

RenderScene* RenderScene::Find() {
    return Engine::FindCurrentService<RenderScene>();
}

// For OnEnable, which needs the scene to exist. OnDisable goes through Find and accepts null, so
// components can still be disabled once the service is gone.
static RenderScene& Scene() {
    return Engine::Current().GetService<RenderScene>();
}

void Camera::OnEnable() {
    Scene().Add(this);
}
void Camera::OnDisable() {
    if (auto* s = RenderScene::Find()) s->Remove(this);
}
void MeshRenderer::OnEnable() {
    Scene().Add(this);
}
void MeshRenderer::OnDisable() {
    if (auto* s = RenderScene::Find()) s->Remove(this);
}
void BlobShadow::OnEnable() {
    Scene().Add(this);
}
void BlobShadow::OnDisable() {
    if (auto* s = RenderScene::Find()) s->Remove(this);
}
void DirectionalLight::OnEnable() {
    Scene().Add(this);
}
void DirectionalLight::OnDisable() {
    if (auto* s = RenderScene::Find()) s->Remove(this);
}

// --- camera ----------------------------------------------------------------------------

Mat4 Camera::ViewMatrix() const {
    return _viewOffset * NormalViewMatrix();
}

// A point 5 units ahead of the camera ends up at z = −5. The transform's scale is left out, so it
// cannot stretch the picture. The flip mirrors the space and so reverses triangle winding, which
// GlRenderer matches with GL_CW.
Mat4 Camera::NormalViewMatrix() const {
    const Transform& t = GetTransform();
    // Rigid part of the camera's world transform; the z flip turns "looks along +z" into
    // OpenGL's "looks along −z".
    const Mat4 rigid = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
    return glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(rigid);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
    // The clamps keep the matrix finite for bad settings: a near plane of 0 becomes 0.0001, and
    // near 0.3 with far 0.1 gives far 0.3003. The field of view is the vertical one, in degrees.
    const float nearZ = std::max(nearClipPlane, 1e-4f);
    const float farZ = std::max(farClipPlane, nearZ * 1.001f);
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)),
                            std::max(aspect, 1e-4f), nearZ, farZ);
}

float Camera::ScreenAspect() {
    const int h = App::ScreenHeight();
    return h > 0 ? float(App::ScreenWidth()) / float(h) : 1.0f;
}

// Returns pixels from the bottom left plus the depth along the view axis, which is negative behind
// the camera. There x and y come out mirrored, so check z before using them.
Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    const Vec4 view = ViewMatrix() * Vec4(world, 1.0f);
    const Vec4 clip = ProjectionMatrix() * view;
    const float depth = -view.z;
    // In a perspective projection w is the depth, so a point level with the camera has no screen
    // position; this avoids dividing by zero.
    if (std::fabs(clip.w) < 1e-7f) return {0, 0, depth};
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * float(App::ScreenWidth()),
            (ndc.y * 0.5f + 0.5f) * float(App::ScreenHeight()), depth};
}

// `screen.z` is the depth along the view axis, not the distance to the point. With a field of view
// of 60 and depth 10, the top edge of the screen lies 10 * tan(30°), about 5.77, above the axis.
Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const float w = float(std::max(App::ScreenWidth(), 1)),
                h = float(std::max(App::ScreenHeight(), 1));
    const float ndcX = screen.x / w * 2.0f - 1.0f, ndcY = screen.y / h * 2.0f - 1.0f;
    // Uses the same clamp as ProjectionMatrix, so both agree on the visible angle.
    const float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)) * 0.5f);
    // Camera space (looking along +z): x right, y up.
    const Vec3 local(ndcX * tanHalf * ScreenAspect() * screen.z, ndcY * tanHalf * screen.z,
                     screen.z);
    const Transform& t = GetTransform();
    return t.Position() + t.Rotation() * local;
}

// Takes the first camera in the list marked isMain; null if there is none or no scene.
Camera* Camera::Main() {
    RenderScene* s = RenderScene::Find();
    if (!s) return nullptr;
    for (Camera* c : s->Cameras())
        if (c->isMain) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::AllCameras() {
    // Static, so the returned reference stays valid when there is no scene.
    static const std::vector<Camera*> none;
    RenderScene* s = RenderScene::Find();
    return s ? s->Cameras() : none;
}

// --- queue -----------------------------------------------------------------------------

void RenderQueue::Clear() {
    hasCamera = false;
    instances.clear();
    batches.clear();
}

// A camera marked isMain wins wherever it stands in the list. Otherwise it is the first one that
// has no CameraData or is of type Base, and null if neither search finds one.
Camera* RenderScene::RenderingCamera() const {
    for (Camera* c : _cameras)
        if (c->isMain) return c;
    for (Camera* c : _cameras) {
        const auto* data = c->GetComponent<CameraData>();
        if (!data || data->renderType == CameraRenderType::Base) return c;
    }
    return nullptr;
}

static void FillInstance(InstanceData& d, const MeshRenderer& r) {
    d.model = r.GetTransform().LocalToWorld();
    d.color = r.color.ToVec4();
    // The mesh vertex shader reads emission from the x component.
    d.params = Vec4(r.emission, 0, 0, 0);
}

// Without a camera the queue is left empty. `q` and the member scratch vectors are reused from
// frame to frame.
void RenderScene::BuildQueue(const Camera* camera, float aspect, RenderQueue& q) {
    q.Clear();
    if (!camera) return;
    q.hasCamera = true;
    q.view = camera->ViewMatrix();
    q.projection = camera->ProjectionMatrix(aspect);
    q.cameraPosition = camera->GetTransform().Position();
    q.clearColor = camera->backgroundColor;
    // One light is supported: the first in the list. Without one, a fixed white light from above
    // is used.
    if (!_lights.empty()) {
        const DirectionalLight& l = *_lights.front();
        q.lightDirection = glm::normalize(l.GetTransform().Forward());
        q.lightColor =
            Color(l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity, 1);
        q.ambientColor = l.ambientColor;
    } else {
        q.lightDirection = glm::normalize(Vec3(0.3f, -1.0f, 0.5f));
        q.lightColor = Color::White();
        q.ambientColor = Color(0.4f, 0.4f, 0.4f, 1);
    }

    // Opaque: a counting sort by mesh, so each shape is one instanced batch.
    constexpr size_t SHAPES = size_t(MeshShape::COUNT);
    _counts.assign(SHAPES, 0);
    _transparent.clear();
    size_t opaque = 0;
    for (uint32_t i = 0; i < _renderers.size(); ++i) {
        const MeshRenderer& r = *_renderers[i];
        // Fully transparent renderers are dropped. The fill loop further down repeats these tests
        // and must stay identical, or its write cursors would run past the counted ranges.
        if (r.color.a <= 0.0f) continue;
        if (r.IsTransparent()) {
            const float d = glm::length(r.GetTransform().Position() - q.cameraPosition);
            _transparent.push_back({d, i});
        } else {
            ++_counts[std::min(size_t(r.mesh), SHAPES - 1)];
            ++opaque;
        }
    }
    _extra.clear();
    if (!_sources.empty()) {
        const Quat cameraRotation = camera->GetTransform().Rotation();
        for (TransparentSource* s : _sources)
            s->CollectTransparent(q.cameraPosition, cameraRotation, _extra);
        // Collected instances are numbered after the renderers so that both kinds sort in one
        // list: with 10 renderers, _extra[2] gets index 12.
        const uint32_t first = uint32_t(_renderers.size());
        for (uint32_t j = 0; j < _extra.size(); ++j) {
            if (_extra[j].color.w <= 0.0f) continue;
            // Column 3 of the model matrix is its translation.
            const float d = glm::length(Vec3(_extra[j].model[3]) - q.cameraPosition);
            _transparent.push_back({d, first + j});
        }
    }
    // An upper bound, since some shadows may be skipped. It is sized before filling because
    // references into the vector are taken below.
    q.instances.resize(opaque + _shadows.size() + _transparent.size());
    std::vector<uint32_t>& offset = _counts;  // reused: counts become write cursors
    uint32_t cursor = 0;
    for (size_t s = 0; s < SHAPES; ++s) {
        // With 3 boxes and 2 spheres, the boxes start at 0 and the spheres at 3; the fill loop
        // then advances each cursor as it writes.
        const uint32_t n = offset[s];
        if (n) q.batches.push_back({RenderPass::Opaque, MeshShape(s), cursor, n});
        offset[s] = cursor;
        cursor += n;
    }
    for (MeshRenderer* r : _renderers) {
        if (r->color.a <= 0.0f || r->IsTransparent()) continue;
        FillInstance(q.instances[offset[std::min(size_t(r->mesh), SHAPES - 1)]++], *r);
    }

    // Blob shadows: one batch of discs on the ground.
    uint32_t shadowCount = 0;
    const uint32_t shadowFirst = cursor;
    for (BlobShadow* s : _shadows) {
        const Vec3 p = s->GetTransform().Position();
        // An object below the ground counts as touching it. With fadeHeight 4, one unit above the
        // ground gives a fade of 0.75; a fadeHeight of 0 or less turns fading off.
        const float above = std::max(0.0f, p.y - s->groundHeight);
        const float fade =
            s->fadeHeight > 0 ? std::clamp(1.0f - above / s->fadeHeight, 0.0f, 1.0f) : 1.0f;
        if (fade <= 0 || s->opacity <= 0 || s->radius <= 0) continue;
        InstanceData& d = q.instances[cursor++];
        const float diameter = s->radius * 2.0f;
        // The disc mesh has diameter 1, so it is scaled by twice the radius. The 0.01 lift keeps
        // it off the ground plane.
        d.model = glm::scale(glm::translate(Mat4(1.0f), Vec3(p.x, s->groundHeight + 0.01f, p.z)),
                             Vec3(diameter, 1, diameter));
        d.color = Vec4(0, 0, 0, s->opacity * fade);
        d.params = Vec4(0);
        ++shadowCount;
    }
    if (shadowCount)
        q.batches.push_back({RenderPass::Shadow, MeshShape::Disc, shadowFirst, shadowCount});

    // Transparent: back to front; neighbours with the same mesh share a batch.
    std::sort(_transparent.begin(), _transparent.end(),
              [](const Sortable& a, const Sortable& b) { return a.key > b.key; });
    // An index below the renderer count means a MeshRenderer, anything else an entry of _extra.
    for (const Sortable& t : _transparent) {
        InstanceData& d = q.instances[cursor];
        MeshShape mesh;
        if (t.index < _renderers.size()) {
            const MeshRenderer& r = *_renderers[t.index];
            FillInstance(d, r);
            mesh = r.mesh;
        } else {
            const TransparentInstance& x = _extra[t.index - _renderers.size()];
            d.model = x.model;
            d.color = x.color;
            d.params = Vec4(x.emission, 0, 0, 0);
            mesh = x.mesh;
        }
        // Just the last batch is extended, which keeps the drawing order: box, box, sphere, box
        // makes three batches. Its range stays contiguous because the cursor moves by one per
        // instance.
        if (!q.batches.empty() && q.batches.back().pass == RenderPass::Transparent &&
            q.batches.back().mesh == mesh)
            ++q.batches.back().instanceCount;
        else
            q.batches.push_back({RenderPass::Transparent, mesh, cursor, 1});
        ++cursor;
    }
    // Cuts off the slots reserved for skipped shadows.
    q.instances.resize(cursor);
}

}  // namespace ih
