/*
 * Checks that a billboard label points along the main camera's forward direction after a frame,
 * even when its parent is turned.
 */
#include "platform/render/Billboard.hpp"
#include "platform/render/Camera.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

class BillboardTest : public EngineTest {};

TEST_F(BillboardTest, FacesTheWayTheMainCameraLooksWhateverItsParentDoes) {
    SceneObject* cam = SceneObject::Create("Camera");
    cam->GetTransform().SetEulerAngles({55, 0, 0});
    cam->AddComponent<Camera>().isMain = true;
    SceneObject* walker = SceneObject::Create("Walker");
    SceneObject* label = SceneObject::Create("Label", walker->GetTransform());
    label->AddComponent<Billboard>();
    // Turned after the label was attached, so the label has to cancel this yaw during the step.
    walker->GetTransform().SetEulerAngles({0, 130, 0});
    Step();
    const Vec3 f = label->GetTransform().Forward();
    const Vec3 expected = cam->GetTransform().Forward();
    EXPECT_NEAR(glm::dot(f, expected), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace ih::test
