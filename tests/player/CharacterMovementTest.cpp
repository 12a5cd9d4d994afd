#include "camera/CameraManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Collider.hpp"
#include "player/CharacterMovement.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

using namespace PallimorTools::CharacterController::Scripts::Runtime;
using Controllers::SimpleCharacterController;
using PallimorTools::VirtualJoysticks::VirtualJoystick;
using States::SimpleMovementState;

constexpr float PI = math::PI;

float Heading(const Vec3& v) {  // degrees from +z toward +x
    return std::atan2(v.x, v.z) * math::RAD2DEG;
}

TEST(RotateTowardsTest, TurnsByAtMostTheAngleAndChangesLengthByAtMostTheMagnitude) {
    struct Case {
        Vec3 from, to;
        float radians, magnitude;
        Vec3 expected;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, PI / 4, 1, {h, 0, h}},   // a step of the turn
        {{0, 0, 1}, {1, 0, 0}, PI, 1, {1, 0, 0}},       // within reach: there
        {{0, 0, 1}, {0, 0, -1}, PI / 2, 1, {1, 0, 0}},  // opposite: about the up axis
        {{0, 0, 1}, {0, 0, 3}, 0.1f, 1, {0, 0, 2}},     // the length moves by at most 1
        {{0, 0, 2}, {1, 0, 0}, PI / 2, 0.5f, {1.5f, 0, 0}},
        {{0, 0, 0}, {0, 0, 0.5f}, 1, 1, {0, 0, 0.5f}},  // from nothing: grows toward it
    };
    for (const Case& c : cases) {
        const Vec3 r = RotateTowards(c.from, c.to, c.radians, c.magnitude);
        EXPECT_LT(glm::length(r - c.expected), 1e-4f)
            << "(" << r.x << ", " << r.y << ", " << r.z << ")";
    }
}

class CharacterMovementTest : public EngineTest {
protected:
    static constexpr float SPEED = 5;

    void SetUp() override {
        EngineTest::SetUp();
        SceneObject* floor = SceneObject::Create("Floor");
        floor->GetTransform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>().size = {200, 1, 200};

        cameraObject = SceneObject::Create("Main Camera");
        cameraObject->AddComponent<PallimorTools::CameraManager::CameraManager>();
        AimCamera(0);

        joystick = &SceneObject::Create("Joystick")->AddComponent<VirtualJoystick>();

        walker = SceneObject::Create("Walker");
        walker->SetActive(false);
        auto& body = walker->AddComponent<CharacterBody>();
        body.radius = 0.4f;
        body.height = 1.8f;
        body.center = {0, 0.9f, 0};
        controller = &walker->AddComponent<SimpleCharacterController>();
        controller->_joystick = joystick;
        controller->_speed = SPEED;
        controller->_turnSpeed = 12;
        mover = &walker->AddComponent<SimpleMover>();
        walker->AddComponent<CharacterAnimator>();
        animation = &walker->AddComponent<AnimationController>();
        SceneObject* states = SceneObject::Create("States", walker->GetTransform());
        state = &states->AddComponent<SimpleMovementState>();
        states->AddComponent<CharacterStateManager>();

        AnimationLayer layer;
        layer.states.resize(1);
        layer.states[0].name = "Idle";
        machine.parameters = {{"Run", AnimationParameterType::Bool, 0, false}};
        machine.layers = {layer};
        ASSERT_TRUE(machine.Compile());
        animation->stateMachine = &machine;
    }
    // The camera 55° down, turned `yaw` degrees about the up axis.
    void AimCamera(float yaw) {
        cameraObject->GetTransform().SetPositionAndRotation({0, 10, -7},
                                                            math::EulerDegrees({55, yaw, 0}));
    }
    void Begin() {
        walker->SetActive(true);
        Step(2);  // settles on the floor
    }
    // Holds the stick at `v` (through the controller path; its radial dead zone undone).
    void Stick(Vec2 v) {
        const float len = glm::length(v);
        const float raw =
            len > 0 ? Input::CONTROLLER_DEAD_ZONE + len * (1 - Input::CONTROLLER_DEAD_ZONE) : 0.0f;
        Input::SetControllerStick(len > 0 ? v / len * raw : Vec2(0.0f));
    }
    Vec3 Feet() const { return walker->GetTransform().Position(); }

    SceneObject* cameraObject = nullptr;
    SceneObject* walker = nullptr;
    VirtualJoystick* joystick = nullptr;
    SimpleCharacterController* controller = nullptr;
    SimpleMover* mover = nullptr;
    AnimationController* animation = nullptr;
    SimpleMovementState* state = nullptr;
    AnimationStateMachine machine;
};

TEST_F(CharacterMovementTest, TheStickSteersRelativeToTheCamera) {
    struct Case {
        float cameraYaw;
        Vec2 stick;
        float heading;  // expected world heading of the direction
        float length;
    };
    const Case cases[] = {
        {0, {0, 1}, 0, 1},
        {0, {1, 0}, 90, 1},
        {0, {-1, 0}, -90, 1},
        {90, {0, 1}, 90, 1},
        {180, {0, 1}, 180, 1},
        {-45, {0, 0.5f}, -45, 0.5f},
        // The camera's forward loses length when it is laid on the ground,
        // so a diagonal stick leans toward the camera's right.
        {30,
         {0.6f, 0.8f},
         30 + std::atan2(0.6f, 0.8f * std::cos(55 * math::DEG2RAD)) * math::RAD2DEG,
         1}};
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cameraYaw) + " / " + std::to_string(c.stick.x) + ", " +
                     std::to_string(c.stick.y));
        AimCamera(c.cameraYaw);
        const Vec3 d = state->DirectionFor(c.stick);
        EXPECT_NEAR(d.y, 0.0f, 1e-5f);  // on the ground, though the camera looks down
        EXPECT_NEAR(glm::length(d), c.length, 1e-4f);
        EXPECT_NEAR(math::DeltaAngle(Heading(d), c.heading), 0.0f, 0.05f);
    }
}

TEST_F(CharacterMovementTest, HoldingTheStickWalksAtSpeedAlongTheCamerasForward) {
    AimCamera(90);  // the camera looks toward +x
    Begin();
    const Vec3 start = Feet();
    Stick({0, 1});
    StepSeconds(2);
    Stick({0, 0});
    Step(3);
    const Vec3 moved = Feet() - start;
    // Two frames of hand-over latency and the turn from +z to +x at 12 rad/s.
    EXPECT_NEAR(moved.x, SPEED * 2, 0.6f);
    EXPECT_LT(std::fabs(moved.z), 0.6f);
    EXPECT_NEAR(moved.y, 0.0f, 0.01f);
    EXPECT_NEAR(Heading(walker->GetTransform().Forward()), 90.0f, 0.5f);
}

TEST_F(CharacterMovementTest, JoystickSensibilityScalesTheSpeedByThePush) {
    struct Case {
        bool sensibility;
        float push, expectedSpeed;
    };
    for (Case c :
         {Case{false, 0.2f, SPEED}, Case{true, 0.2f, 0.2f * SPEED}, Case{true, 1.0f, SPEED}}) {
        SCOPED_TRACE(std::string(c.sensibility ? "on " : "off ") + std::to_string(c.push));
        controller->SetUseJoystickSensibility(c.sensibility);
        Begin();
        Stick({0, c.push});
        Step(5);  // facing +z already: no turn
        EXPECT_NEAR(joystick->Input().y, c.push, 1e-4f);
        const float z0 = Feet().z;
        StepSeconds(1);
        EXPECT_NEAR(Feet().z - z0, c.expectedSpeed, 0.02f);
        Stick({0, 0});
        Step(3);
    }
}

TEST_F(CharacterMovementTest, TurnSpeedLimitsTheTurnAndABackwardStickWalksACurve) {
    controller->_turnSpeed = PI;  // half a turn per second
    Begin();
    const Vec3 start = Feet();
    Stick({0, -1});
    Step(2);  // the input reaches the state
    StepSeconds(0.5);
    EXPECT_NEAR(std::fabs(Heading(walker->GetTransform().Forward())), 90.0f, 4.0f);
    StepSeconds(0.5);
    EXPECT_NEAR(std::fabs(Heading(walker->GetTransform().Forward())), 180.0f, 4.0f);
    // A half circle of 1 s at 5 units per second: diameter 10 / π to the side.
    const Vec3 moved = Feet() - start;
    EXPECT_NEAR(std::fabs(moved.x), 2 * SPEED / PI, 0.3f);
    EXPECT_LT(std::fabs(moved.z), 0.5f);
    // It keeps facing where it last turned: no turning on its own once released.
    Stick({0, 0});
    Step(10);
    EXPECT_NEAR(std::fabs(Heading(walker->GetTransform().Forward())), 180.0f, 4.0f);
}

TEST_F(CharacterMovementTest, RunFollowsTheInputInTheSameFrameAndForceStopClearsIt) {
    Begin();
    EXPECT_FALSE(animation->GetBool("Run"));
    state->UpdateInput({0, 1});
    state->UpdateState(1.0f / 60);
    EXPECT_TRUE(animation->GetBool("Run"));
    EXPECT_TRUE(state->IsMoving());
    state->UpdateInput({0, 0});
    state->UpdateState(1.0f / 60);
    EXPECT_FALSE(animation->GetBool("Run"));
    EXPECT_FALSE(state->IsMoving());
    state->UpdateInput({0.05f, 0.05f});  // too little to count as moving, but Run is on
    state->UpdateState(1.0f / 60);
    EXPECT_FALSE(state->IsMoving());
    EXPECT_TRUE(animation->GetBool("Run"));
    state->ForceStopAnimation();
    EXPECT_FALSE(animation->GetBool("Run"));
}

TEST_F(CharacterMovementTest, ControllersHandTheirInputToTheStateOneFrameLater) {
    Begin();
    Stick({0, 1});
    Step(1);  // joystick (0) and controller (100) see it; the state (at 10) not yet
    EXPECT_EQ(joystick->Input(), Vec2(0, 1));
    EXPECT_EQ(state->Input(), Vec2(0, 1));
    EXPECT_EQ(mover->TargetDirection(), Vec3(0.0f));
    Step(1);
    EXPECT_LT(glm::length(mover->TargetDirection() - Vec3(0, 0, 1)), 1e-5f);
}

TEST_F(CharacterMovementTest, AWallStopsTheWalkerAndItSlidesAlongIt) {
    SceneObject* wall = SceneObject::Create("Wall");
    wall->GetTransform().SetPosition({0, 1, 3});
    wall->AddComponent<BoxCollider>().size = {40, 2, 1};
    Begin();
    // Toward the wall at 45°: the z part is stopped, the x part goes on.
    Stick({std::sqrt(0.5f), std::sqrt(0.5f)});
    StepSeconds(3);
    const Vec3 p = Feet();
    EXPECT_LT(p.z, 3 - 0.5f - 0.4f + 0.05f);  // the capsule's front against the wall
    EXPECT_GT(p.z, 1.5f);
    EXPECT_GT(p.x, 6.0f);  // slid along it
}

TEST_F(CharacterMovementTest, TheWalkerFallsOntoTheGroundAndDisablingTheMoverStopsIt) {
    walker->GetTransform().SetPosition({0, 3, 0});
    Begin();
    StepSeconds(1.5);
    EXPECT_NEAR(Feet().y, 0.0f, 0.05f);
    mover->Disable();
    Stick({0, 1});
    StepSeconds(1);
    EXPECT_NEAR(Feet().z, 0.0f, 1e-4f);
    mover->Enable();
    StepSeconds(1);
    EXPECT_GT(Feet().z, 3.0f);
}

}  // namespace
}  // namespace ih::test
