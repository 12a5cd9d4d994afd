// The renderable world of one engine, and the frame's draw list built from it.
//
// Components register while enabled; BuildRenderQueue turns them into instanced batches
// (one draw call per mesh shape for the opaque pass and for blob shadows, consecutive
// equal meshes merged in the back-to-front transparent pass). The GL renderer only
// executes the queue, so batching is the same (and testable) without a window.
#pragma once

#include "platform/render/Mesh.hpp"
#include "platform/scene/Engine.hpp"

#include <vector>

namespace ih {

class Camera;
class MeshRenderer;
class BlobShadow;
class DirectionalLight;

enum class RenderPass : uint8_t { Opaque, Shadow, Transparent };

// Per-instance data, laid out as the shaders read it.
struct InstanceData {
    Mat4 model;
    Vec4 color;
    Vec4 params;  // x: emission
};

struct DrawBatch {
    RenderPass pass;
    MeshShape mesh;
    uint32_t firstInstance;
    uint32_t instanceCount;
};

// A transparent instance that is not a MeshRenderer (particles): drawn in the transparent
// pass, sorted back to front together with the transparent meshes.
struct TransparentInstance {
    MeshShape mesh = MeshShape::Quad;
    Mat4 model{1.0f};
    Vec4 color{1, 1, 1, 1};
    float emission = 0;
};

// Something that adds transparent instances to every frame's queue (the particle
// effects). Registered while enabled, like the renderers.
class TransparentSource {
public:
    virtual ~TransparentSource() = default;
    // Appends this frame's instances; the camera's world position and rotation let quads
    // face it.
    virtual void CollectTransparent(const Vec3& cameraPosition, const Quat& cameraRotation,
                                    std::vector<TransparentInstance>& out) = 0;
};

struct RenderQueue {
    bool hasCamera = false;
    Mat4 view{1.0f}, projection{1.0f};
    Vec3 cameraPosition{0};
    Color clearColor = Color::Black();
    Vec3 lightDirection{0, -1, 0};  // direction the light travels, unit length
    Color lightColor = Color::White();
    Color ambientColor = Color(0.4f, 0.4f, 0.4f, 1);

    std::vector<InstanceData> instances;
    std::vector<DrawBatch> batches;  // in draw order

    void Clear();
    size_t DrawCalls() const { return batches.size(); }
};

class RenderScene final : public EngineService {
public:
    void Add(Camera* c) { _cameras.push_back(c); }
    void Remove(Camera* c) { std::erase(_cameras, c); }
    void Add(MeshRenderer* r) { _renderers.push_back(r); }
    void Remove(MeshRenderer* r) { std::erase(_renderers, r); }
    void Add(BlobShadow* s) { _shadows.push_back(s); }
    void Remove(BlobShadow* s) { std::erase(_shadows, s); }
    void Add(DirectionalLight* l) { _lights.push_back(l); }
    void Remove(DirectionalLight* l) { std::erase(_lights, l); }
    void Add(TransparentSource* s) { _sources.push_back(s); }
    void Remove(TransparentSource* s) { std::erase(_sources, s); }

    const std::vector<Camera*>& Cameras() const { return _cameras; }
    size_t RendererCount() const { return _renderers.size(); }

    // The camera the world is drawn through: the main camera, else the first enabled base
    // camera; none when there is no camera.
    Camera* RenderingCamera() const;

    // Fills `queue` for `camera` (none: clear colour only) with a `aspect` screen.
    void BuildQueue(const Camera* camera, float aspect, RenderQueue& queue);

    // The service of the current engine when one was created (registration stays safe
    // while the engine shuts down).
    static RenderScene* Find();

private:
    std::vector<Camera*> _cameras;  // enabled; registration is OnEnable/OnDisable
    std::vector<MeshRenderer*> _renderers;
    std::vector<BlobShadow*> _shadows;
    std::vector<DirectionalLight*> _lights;
    std::vector<TransparentSource*> _sources;
    std::vector<TransparentInstance> _extra;  // this frame's instances from the sources

    struct Sortable {
        float key;
        uint32_t index;
    };
    std::vector<uint32_t> _counts;
    std::vector<Sortable> _transparent;
};

}  // namespace ih
