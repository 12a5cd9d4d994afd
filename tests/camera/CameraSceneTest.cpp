// The motion test scene: the gameplay camera follows the walker, named cameras take over and
// give back, and the shipped camera assets read.
#include "camera/CameraManager.hpp"
#include "platform/app/Application.hpp"
#include "platform/render/Camera.hpp"
#include "player/PlayerAgent.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

using namespace PallimorTools::CameraManager;

class CameraSceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        App::SetScreen(1080, 1920, 420.0f);
        Scene& scene = engine->Scenes().CreateScene("Motion", 0);
        engine->Scenes().SetActiveScene(scene);
        std::string error;
        ASSERT_TRUE(Assets::LoadObjectsInto(RepoPath("tests/fixtures/motion/scenes/0_Motion.json"),
                                            scene, error))
            << error;
        manager = CameraManager::Registered();
        ASSERT_NE(manager, nullptr);
        walker = scene.FindRoot("Walker");
        ASSERT_NE(walker, nullptr);
        Step(2);
    }
    Camera& RealCamera() { return *manager->Camera(); }

    CameraManager* manager = nullptr;
    SceneObject* walker = nullptr;
};

TEST_F(CameraSceneTest, TheGameplayCameraLooksDownAtTheWalkerFromBehind) {
    ManagedCamera* main = manager->GetManagedCamera("VCam_main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(manager->CurrentManagedCamera(), main);  // current from its creation
    EXPECT_EQ(manager->ManagedCameras().size(), 3u);
    const Transform& cam = RealCamera().GetTransform();
    const Vec3 f = cam.Forward();
    EXPECT_NEAR(std::asin(-f.y) * math::RAD2DEG, 55.0f, 0.5f);  // about 55° down
    EXPECT_GT(f.z, 0.5f);                                       // behind it, looking at +z
    EXPECT_LT(cam.Position().z, walker->GetTransform().Position().z);
    const Vec3 s =
        RealCamera().WorldToScreenPoint(walker->GetTransform().Position() + Vec3(0, 1, 0));
    EXPECT_NEAR(s.x, 540.0f, 5.0f);
    EXPECT_NEAR(s.y, 960.0f, 40.0f);  // the walker's middle near the screen's centre
    // It follows: walk the walker away and let the damping catch up.
    walker->GetTransform().SetPosition({4, 0, 6});
    StepSeconds(1.5);
    const Vec3 t = RealCamera().WorldToScreenPoint(Vec3(4, 1, 6));
    EXPECT_NEAR(t.x, 540.0f, 5.0f);
    EXPECT_NEAR(t.y, 960.0f, 40.0f);
}

TEST_F(CameraSceneTest, NamedCamerasTakeOverAndGiveBackWithTheirCallbacks) {
    ManagedCamera* main = manager->GetManagedCamera("VCam_main");
    ManagedCamera* shop = manager->GetManagedCamera("VCam_shop");
    ASSERT_NE(shop, nullptr);
    bool arrived = false, back = false;
    shop->Transition([&] { arrived = true; });  // with the manager's default: 1 s ease in-out
    StepSeconds(0.5);
    EXPECT_FALSE(arrived);
    StepSeconds(0.55);
    EXPECT_TRUE(arrived);
    Step(2);
    EXPECT_LT(glm::length(RealCamera().GetTransform().Position() - Vec3(12, 6, -4)), 1e-3f);
    EXPECT_NEAR(RealCamera().fieldOfView, 45.0f, 1e-3f);
    manager->Transition(main, 0.5f, [&] { back = true; });
    StepSeconds(0.55);
    EXPECT_TRUE(back);
    EXPECT_EQ(manager->CurrentManagedCamera(), main);
    EXPECT_FALSE(shop->Owner().ActiveSelf());
}

TEST_F(CameraSceneTest, TheAgentPatrolsBetweenItsTwoPointsOnTheNavigationMesh) {
    auto* patrol = FindObjectOfType<AgentPatrol>();
    ASSERT_NE(patrol, nullptr);
    ASSERT_EQ(patrol->points.size(), 2u);
    float nearest[2] = {100, 100};
    for (int i = 0; i < 60 * 12; ++i) {
        Step(1);
        for (int k = 0; k < 2; ++k) {
            Vec3 d = patrol->GetTransform().Position() - patrol->points[size_t(k)];
            d.y = 0;  // the mesh lies within a cell's height above the ground
            nearest[k] = std::min(nearest[k], glm::length(d));
        }
    }
    EXPECT_LT(nearest[0], 0.1f);
    EXPECT_LT(nearest[1], 0.1f);
    EXPECT_GE(patrol->Arrivals(), 3);
}

TEST_F(CameraSceneTest, TheShippedCameraAssetsRead) {
    struct Case {
        const char* name;
        float duration;
        BlendStyle style;
    };
    for (Case c : {Case{"CameraTransitionDefault", 1.0f, BlendStyle::EaseInOut},
                   Case{"CameraTransitionTour", 1.5f, BlendStyle::EaseInOut},
                   Case{"CameraTransitionCut", 0.0f, BlendStyle::Cut}}) {
        SCOPED_TRACE(c.name);
        auto* t = Assets::Settings<Transition>(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_FLOAT_EQ(t->Duration(), c.duration);
        EXPECT_EQ(t->Style(), c.style);
    }
    auto* shake = Assets::Settings<Shake>("CameraShakeLevelUp");
    ASSERT_NE(shake, nullptr);
    EXPECT_FALSE(shake->loop);
    EXPECT_LE(shake->duration, Shake::TRANSITION_DURATION);  // runs out by itself
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
    // The menus have a Transition too: the short name is ambiguous, the full names are not.
    EXPECT_EQ(TypeRegistry::Find("Transition"), nullptr);
    EXPECT_EQ(TypeRegistry::Find("PallimorTools.CameraManager.Transition"),
              &Transition::StaticType());
    EXPECT_EQ(TypeRegistry::Find("Shake"), &Shake::StaticType());
}

}  // namespace
}  // namespace ih::test
