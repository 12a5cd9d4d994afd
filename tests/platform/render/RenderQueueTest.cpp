/*
 * Checks the rendering side without drawing anything: the built-in mesh data, the batches a scene
 * puts in its queue, the camera's projection and the choice of rendering camera. The fixture makes
 * one main camera on a fixed screen size; tests add renderers, call Build and inspect the batches,
 * each of which points into a shared instance array.
 */
#include "platform/app/Application.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/RenderScene.hpp"
#include "platform/render/Renderers.hpp"
#include "support/EngineFixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace ih::test {
namespace {

TEST(MeshData, EveryShapeIsClosedAndFacesOutwards) {
    for (int s = 0; s < int(MeshShape::COUNT); ++s) {
        const MeshData& m = GetMeshData(MeshShape(s));
        const std::string name(EnumName(MeshShape(s)));
        // Checked separately because an empty index list would pass the divisible-by-three test
        // and the loops below.
        ASSERT_FALSE(m.indices.empty()) << name;
        EXPECT_EQ(m.indices.size() % 3, 0u) << name;
        EXPECT_EQ(m.positions.size(), m.normals.size()) << name;
        // Fatal on failure, since the winding check below uses these indices without a bounds
        // check.
        for (uint32_t i : m.indices)
            ASSERT_LT(i, m.positions.size()) << name;
        // Counter-clockwise seen from outside: each face's winding agrees with its normals.
        size_t inward = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3 &a = m.positions[m.indices[t]], &b = m.positions[m.indices[t + 1]],
                       &c = m.positions[m.indices[t + 2]];
            // The sum is not normalized, as only the sign of the dot product matters.
            const Vec3 n =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            if (glm::dot(glm::cross(b - a, c - a), n) < 0) ++inward;
        }
        EXPECT_EQ(inward, 0u) << name;
    }
    // The documented sizes.
    struct Size {
        MeshShape shape;
        Vec3 extent;
    };
    // Full extents, so a radius of 0.5 shows as 1. Plane, Disc and Quad are flat and have one zero
    // axis. Unlike the loop above, this list does not grow with the enum.
    const Size sizes[] = {{MeshShape::Box, {1, 1, 1}},      {MeshShape::Sphere, {1, 1, 1}},
                          {MeshShape::Cylinder, {1, 2, 1}}, {MeshShape::Capsule, {1, 2, 1}},
                          {MeshShape::Plane, {10, 0, 10}},  {MeshShape::Disc, {1, 0, 1}},
                          {MeshShape::Cone, {1, 1, 1}},     {MeshShape::Quad, {1, 1, 0}}};
    for (const Size& s : sizes) {
        const MeshData& m = GetMeshData(s.shape);
        const Vec3 e = m.boundsMax - m.boundsMin;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(e[k], s.extent[k], 1e-4f) << EnumName(s.shape) << " axis " << k;
    }
}

class RenderQueueTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The screen size is static application state that outlives the engine, so it is saved
        // here and put back in TearDown.
        _saved = {App::ScreenWidth(), App::ScreenHeight(), App::ScreenDpi()};
        App::SetScreen(1080, 1920, 420);
        SceneObject* o = SceneObject::Create("Camera");
        camera = &o->AddComponent<Camera>();
        camera->isMain = true;
        o->GetTransform().SetPosition(Vec3(0, 10, -10));
        o->GetTransform().SetEulerAngles(Vec3(45, 0, 0));
    }
    void TearDown() override {
        EngineTest::TearDown();
        App::SetScreen(int(_saved.x), int(_saved.y), _saved.z);
    }
    // The colour's alpha picks the pass: 1 is opaque, a value between is transparent, and 0 is not
    // drawn at all.
    MeshRenderer& Add(MeshShape shape, Vec3 position, Color color = Color::White()) {
        SceneObject* o = SceneObject::Create("Mesh");
        o->GetTransform().SetPosition(position);
        auto& r = o->AddComponent<MeshRenderer>();
        r.mesh = shape;
        r.color = color;
        return r;
    }
    // Refills the one queue member and returns a reference to it, so a result from an earlier call
    // changes with the next one.
    RenderQueue& Build() {
        RenderScene& scene = engine->GetService<RenderScene>();
        scene.BuildQueue(scene.RenderingCamera(), Camera::ScreenAspect(), queue);
        return queue;
    }
    Camera* camera = nullptr;
    RenderQueue queue;
    Vec3 _saved{0};
};

TEST_F(RenderQueueTest, FiveHundredIdenticalPickUpsAreOneInstancedCall) {
    // A grid of 25 columns and 20 rows; position alone must not split the batch.
    for (int i = 0; i < 500; ++i)
        Add(MeshShape::Sphere, Vec3(float(i % 25), 0.5f, float(i / 25)));
    RenderQueue& q = Build();
    ASSERT_EQ(q.DrawCalls(), 1u);
    EXPECT_EQ(q.batches[0].instanceCount, 500u);
    EXPECT_EQ(q.batches[0].pass, RenderPass::Opaque);
    EXPECT_EQ(q.instances.size(), 500u);
}

TEST_F(RenderQueueTest, OneBatchPerShapeThenShadowsThenTransparentBackToFront) {
    Add(MeshShape::Box, {0, 0, 0});
    Add(MeshShape::Sphere, {1, 0, 0});
    Add(MeshShape::Box, {2, 0, 0});
    Add(MeshShape::Sphere, {0, 0, 20}, Color(1, 1, 1, 0.5f));  // far
    Add(MeshShape::Sphere, {0, 0, 5}, Color(1, 1, 1, 0.5f));
    Add(MeshShape::Box, {0, 0, 0}, Color(1, 1, 1, 0.5f));  // near
    Add(MeshShape::Cone, {0, 0, 0}, Color(1, 1, 1, 0));    // invisible
    SceneObject* walker = SceneObject::Create("Walker");
    walker->GetTransform().SetPosition(Vec3(3, 1, 0));
    walker->AddComponent<BlobShadow>();
    SceneObject* flyer = SceneObject::Create("Flyer");
    flyer->GetTransform().SetPosition(Vec3(3, 100, 0));
    flyer->AddComponent<BlobShadow>();  // too high: no shadow

    RenderQueue& q = Build();
    // Opaque boxes, the opaque sphere, one shadow, the two transparent spheres and the transparent
    // box make five. The cone and the flyer add none.
    ASSERT_EQ(q.DrawCalls(), 5u);
    EXPECT_EQ(q.batches[0].mesh, MeshShape::Box);
    EXPECT_EQ(q.batches[0].instanceCount, 2u);
    EXPECT_EQ(q.batches[1].mesh, MeshShape::Sphere);
    EXPECT_EQ(q.batches[2].pass, RenderPass::Shadow);
    EXPECT_EQ(q.batches[2].instanceCount, 1u);
    // Far spheres share one batch, then the near box.
    EXPECT_EQ(q.batches[3].pass, RenderPass::Transparent);
    EXPECT_EQ(q.batches[3].mesh, MeshShape::Sphere);
    EXPECT_EQ(q.batches[3].instanceCount, 2u);
    // Column 3 of the model matrix holds the translation. The sphere at z 20 has to come before
    // the one at z 5, because blending needs the farther one drawn first, even within a batch.
    EXPECT_GT(q.instances[q.batches[3].firstInstance].model[3].z,
              q.instances[q.batches[3].firstInstance + 1].model[3].z);
    EXPECT_EQ(q.batches[4].mesh, MeshShape::Box);
    // The shadow lies on the ground under the walker.
    const Mat4& shadow = q.instances[q.batches[2].firstInstance].model;
    EXPECT_NEAR(shadow[3].x, 3, 1e-5f);
    // The walker stands at y 1, but its shadow is placed just above y 0.
    EXPECT_NEAR(shadow[3].y, 0.01f, 1e-5f);

    // Disabled and inactive renderers leave the queue.
    for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>())
        r->SetEnabled(false);
    // The flyer stays active, but it is too high to cast a shadow, so the queue can still come out
    // empty. This also shows that building discards the previous batches.
    walker->SetActive(false);
    EXPECT_EQ(Build().DrawCalls(), 0u);
}

TEST_F(RenderQueueTest, CameraProjectsTheWorldOntoTheScreen) {
    // The point the camera looks at lands in the middle of the screen.
    const Vec3 ahead = camera->GetTransform().Position() + camera->GetTransform().Forward() * 8.0f;
    const Vec3 s = camera->WorldToScreenPoint(ahead);
    // Half of 1080 by 1920. The z value is the distance along the view direction in world units,
    // not a normalized depth.
    EXPECT_NEAR(s.x, 540, 1e-2f);
    EXPECT_NEAR(s.y, 960, 1e-2f);
    EXPECT_NEAR(s.z, 8, 1e-4f);
    // Right in the world is right on the screen, up is up.
    EXPECT_GT(camera->WorldToScreenPoint(ahead + Vec3(1, 0, 0)).x, s.x);
    EXPECT_GT(camera->WorldToScreenPoint(ahead + camera->GetTransform().Up()).y, s.y);
    // Screen to world and back.
    for (Vec3 p : {Vec3(100, 200, 5), Vec3(1000, 1800, 30), Vec3(540, 960, 1)}) {
        // The z of each point is its distance from the camera; without it a screen position would
        // name a whole ray and could not be mapped back.
        const Vec3 back = camera->WorldToScreenPoint(camera->ScreenToWorldPoint(p));
        EXPECT_NEAR(back.x, p.x, 1e-2f);
        EXPECT_NEAR(back.y, p.y, 1e-2f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
    // The view matrix puts the camera at the origin looking down −z.
    const Vec4 v = camera->ViewMatrix() * Vec4(ahead, 1);
    // The w of 1 makes the matrix's translation apply to the point.
    EXPECT_NEAR(v.x, 0, 1e-4f);
    EXPECT_NEAR(v.y, 0, 1e-4f);
    EXPECT_NEAR(v.z, -8, 1e-4f);
    // A wider screen keeps the vertical field of view.
    App::SetScreen(1920, 1080, 96);
    // At distance 8, a rise of 8 * tan(30°), about 4.62, lies 30 degrees above the view axis.
    // Landing on the top edge at 1080 means the vertical field of view is 60 degrees.
    const Vec3 top = camera->WorldToScreenPoint(ahead + camera->GetTransform().Up() * 8.0f *
                                                            std::tan(glm::radians(30.0f)));
    EXPECT_NEAR(top.y, 1080, 0.5f);
}

TEST_F(RenderQueueTest, TheMainCameraDrawsAndOverlayCamerasDoNot) {
    RenderScene& scene = engine->GetService<RenderScene>();
    EXPECT_EQ(scene.RenderingCamera(), camera);
    // With no camera marked as main, the scene has to fall back to another one.
    camera->isMain = false;
    SceneObject* ui = SceneObject::Create("UiCamera");
    ui->AddComponent<Camera>();
    // The overlay type sits in a separate component next to the camera, so the scene has to look
    // at both.
    ui->AddComponent<CameraData>().renderType = CameraRenderType::Overlay;
    EXPECT_EQ(scene.RenderingCamera(), camera);  // the first base camera
    camera->SetEnabled(false);
    // Only the overlay camera is still enabled, and it must not step in as the rendering camera.
    EXPECT_EQ(scene.RenderingCamera(), nullptr);
    EXPECT_EQ(Camera::Main(), nullptr);
    // Building with a null camera is allowed and is reported through this flag.
    EXPECT_FALSE(Build().hasCamera);
}

}  // namespace
}  // namespace ih::test
