/*
 * Checks how CameraBrain picks a live virtual camera and moves the real Camera to it. A test
 * creates virtual cameras, changes priorities, targets or blends, and calls Step; the brain then
 * applies the result, which the test reads from the Camera's transform and field of view. Nothing
 * changes on the Camera until a Step has run, and the first camera to go live is cut to, so blend
 * tests step once before they switch. Later tests cover cameras that manage children of their own
 * and choose or mix among them.
 */
#include "platform/anim/AnimationController.hpp"
#include "platform/camera/VirtualCamera.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

// Seconds per stepped frame, as a float to match the blend times it is added to.
constexpr float DT = 1.0f / 60.0f;

// Compares by the distance between the two points, so the tolerance bounds the whole error and not
// each axis. Only the actual value is printed on failure.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    EXPECT_LE(glm::length(a - b), tolerance) << a.x << ", " << a.y << ", " << a.z;
}

TEST(BlendStyleTest, EveryStyleGoesFromZeroToOneWithItsShape) {
    struct Case {
        BlendStyle style;
        float atQuarter;  // weight at t = 0.25
        float slopeStart, slopeEnd;
    };
    // Slopes measured over the first and last hundredth.
    const Case cases[] = {
        {BlendStyle::EaseInOut, 0.15625f, 0.0f, 0.0f}, {BlendStyle::EaseIn, 0.353125f, 1.4f, 0.0f},
        {BlendStyle::EaseOut, 0.090625f, 0.0f, 1.4f},  {BlendStyle::HardIn, 0.015625f, 0.0f, 3.0f},
        {BlendStyle::HardOut, 0.578125f, 3.0f, 0.0f},  {BlendStyle::Linear, 0.25f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.style)));
        EXPECT_FLOAT_EQ(EvaluateBlend(c.style, 0), 0);
        EXPECT_FLOAT_EQ(EvaluateBlend(c.style, 1), 1);
        EXPECT_NEAR(EvaluateBlend(c.style, 0.25f), c.atQuarter, 1e-4f);
        // A slope over a finite step is only near the true one: HardIn at its end gives (1 -
        // 0.99³) / 0.01 = 2.97 against 3, hence the wide tolerance.
        EXPECT_NEAR(EvaluateBlend(c.style, 0.01f) / 0.01f, c.slopeStart, 0.1f);
        EXPECT_NEAR((1 - EvaluateBlend(c.style, 0.99f)) / 0.01f, c.slopeEnd, 0.1f);
        float previous = 0;
        for (int i = 1; i <= 100; ++i) {  // never goes back
            const float w = EvaluateBlend(c.style, float(i) / 100);
            EXPECT_GE(w, previous - 1e-6f);
            previous = w;
        }
    }
    // Cut is kept out of the table because it has full weight from time 0, where the other styles
    // start at 0.
    EXPECT_FLOAT_EQ(EvaluateBlend(BlendStyle::Cut, 0), 1);
    const AnimationCurve custom = AnimationCurve::Linear(0, 0, 0.5f, 1);  // done at half-time
    EXPECT_FLOAT_EQ(EvaluateBlend(BlendStyle::Custom, 0.25f, &custom), 0.5f);
    // Past its last key the curve holds its final value, so the weight stays at 1 for the rest of
    // the blend.
    EXPECT_FLOAT_EQ(EvaluateBlend(BlendStyle::Custom, 0.75f, &custom), 1.0f);
    // A Custom style without a curve falls back to linear.
    EXPECT_FLOAT_EQ(EvaluateBlend(BlendStyle::Custom, 0.3f, nullptr), 0.3f);
}

class VirtualCameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SceneObject* o = SceneObject::Create("Main Camera");
        camera = &o->AddComponent<Camera>();
        camera->isMain = true;
        brain = &o->AddComponent<CameraBrain>();
        // Linear over one second makes expected positions easy to work out: n frames into a blend,
        // the weight is n / 60. Tests that want no blend replace this.
        brain->defaultBlend = {BlendStyle::Linear, 1.0f, {}};
    }
    // The camera stays where it is put unless a test gives it a target. Creation order matters
    // too, since it decides ties in priority.
    VirtualCamera& Static(const std::string& name, Vec3 position, int priority, float fov = 60) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(position);
        auto& v = o->AddComponent<VirtualCamera>();
        v.priority = priority;
        v.fieldOfView = fov;
        return v;
    }
    // Reads the real camera, not a virtual one, so it shows a change only after the brain has
    // updated in a Step.
    Vec3 CameraPosition() const { return camera->GetTransform().Position(); }

    Camera* camera = nullptr;
    CameraBrain* brain = nullptr;
};

TEST_F(VirtualCameraTest, TheHighestPriorityIsLiveAndTheNewestWinsATie) {
    VirtualCamera& a = Static("A", {0, 0, 0}, 10);
    VirtualCamera& b = Static("B", {10, 0, 0}, 5);
    Step(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), &a);
    EXPECT_EQ(CameraPosition(), Vec3(0, 0, 0));  // the first camera is cut to
    EXPECT_FALSE(brain->IsBlending());
    b.priority = 10;  // a tie: b was enabled later
    Step(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), &b);
    EXPECT_TRUE(a.IsLive());  // still blended from
    // Both priorities are 10 here, so only the order of enabling can decide; switching a off and
    // on moves it behind b in that order.
    a.SetEnabled(false);
    a.SetEnabled(true);  // enabled again: a is now the newer
    Step(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), &a);
}

TEST_F(VirtualCameraTest, BlendsPositionAndFieldOfViewOverTheDefaultBlend) {
    VirtualCamera& a = Static("A", {0, 0, 0}, 10, 40);
    Static("B", {10, 0, 0}, 1, 80);
    // Makes A live first. Without this step B would be the first camera seen and would be cut to,
    // with no blend to test.
    Step(1);
    a.priority = 0;
    Step(1);  // the blend starts at time 0
    ASSERT_TRUE(brain->IsBlending());
    EXPECT_EQ(brain->ActiveBlend()->CamA(), &a);
    Step(30);  // half a second of a linear 1 s blend
    // Half weight gives 0 + 10 * 0.5 = 5 for x and 40 + (80 - 40) * 0.5 = 60 for the field of
    // view.
    EXPECT_NEAR(CameraPosition().x, 5.0f, 0.01f);
    EXPECT_NEAR(camera->fieldOfView, 60.0f, 0.1f);
    // With the 30 frames before, this makes 61, one more than the blend's 60, so rounding in the
    // summed time cannot leave it unfinished.
    Step(31);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 80.0f);
}

TEST_F(VirtualCameraTest, ABlendStartedMidBlendKeepsTheFirstRunningUnderneath) {
    VirtualCamera& a = Static("A", {0, 0, 0}, 10);
    VirtualCamera& b = Static("B", {10, 0, 0}, 1);
    VirtualCamera& c = Static("C", {10, 10, 0}, 0);
    Step(1);
    a.priority = 0;
    // One frame starts the blend at time 0 and 30 advance it to 0.5 s.
    Step(31);  // A → B half-way
    ASSERT_NEAR(CameraPosition().x, 5.0f, 0.01f);
    b.priority = -1;
    c.priority = 20;
    Step(1);
    CameraBlend* top = brain->ActiveBlend();
    ASSERT_NE(top, nullptr);
    // Depth counts the blend itself plus the one it starts from, which goes on running as its
    // source.
    EXPECT_EQ(top->Depth(), 2);
    EXPECT_EQ(top->CamB(), &c);
    ASSERT_NE(top->SourceBlend(), nullptr);
    EXPECT_EQ(top->SourceBlend()->CamB(), &b);
    // At weight 0 the top blend shows its source, which has moved on one frame to 10 * 31 / 60 =
    // 5.17.
    EXPECT_NEAR(CameraPosition().x, 5.0f, 0.2f);  // no jump when the new blend starts
    Step(31);  // the A → B blend has ended underneath; the top is half-way from B to C
    // The finished source has given way to its end camera, so only the top blend remains.
    EXPECT_EQ(brain->ActiveBlend()->Depth(), 1);
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-3f);
    // B and C share x = 10, so only y still moves: 31 frames in, it is 10 * 31 / 60 = 5.17.
    EXPECT_NEAR(CameraPosition().y, 5.0f, 0.2f);
}

TEST_F(VirtualCameraTest, TheRunningBlendsTimeAndDurationCanBeChanged) {
    VirtualCamera& a = Static("A", {0, 0, 0}, 10);
    Static("B", {10, 0, 0}, 1);
    Step(1);
    a.priority = 0;
    Step(1);
    CameraBlend* blend = brain->ActiveBlend();
    ASSERT_NE(blend, nullptr);
    EXPECT_FLOAT_EQ(blend->Duration(), 1.0f);
    // The duration is raised before the time is set, because 2 s would lie beyond the end of a 1 s
    // blend.
    blend->SetDuration(4.0f);
    blend->SetTimeInBlend(2.0f);
    Step(1);
    EXPECT_NEAR(brain->ActiveBlend()->TimeInBlend(), 2.0f + DT, 1e-4f);
    // One frame later the weight is (2 + 1/60) / 4 = 0.504, which puts x at 5.04.
    EXPECT_NEAR(CameraPosition().x, 10 * (2.0f + DT) / 4.0f, 0.01f);
    // The blend is fetched from the brain again after each Step, since an update can end or
    // replace it. A time equal to the duration ends it at the next update.
    brain->ActiveBlend()->SetTimeInBlend(4.0f);
    Step(1);
    EXPECT_FALSE(brain->IsBlending());
}

TEST_F(VirtualCameraTest, ACutStyleOrAZeroDurationSwitchesAtOnce) {
    for (BlendDefinition def :
         {BlendDefinition{BlendStyle::Cut, 2, {}}, BlendDefinition{BlendStyle::EaseInOut, 0, {}}}) {
        SCOPED_TRACE(std::string(EnumName(def.style)));
        VirtualCamera& a = Static("A", {0, 0, 0}, 10);
        VirtualCamera& b = Static("B", {10, 0, 0}, 1);
        // Lets A go live before the definition under test is used for the switch to B.
        Step(1);
        brain->defaultBlend = def;
        a.priority = 0;
        Step(1);
        EXPECT_FALSE(brain->IsBlending());
        EXPECT_EQ(CameraPosition(), Vec3(10, 0, 0));
        // Both cameras go before the next round, so that the new pair competes only with each
        // other.
        DestroyImmediate(&a.Owner());
        DestroyImmediate(&b.Owner());
    }
}

TEST_F(VirtualCameraTest, BlendsRunOnRealTimeUnlessTheBrainFollowsTheTimeScale) {
    VirtualCamera& a = Static("A", {0, 0, 0}, 10);
    Static("B", {10, 0, 0}, 1);
    Step(1);
    Time::SetTimeScale(0);
    a.priority = 0;
    // One frame starts the blend and 61 carry it past its 1 s, although scaled time stands still:
    // the brain ignores the time scale by default.
    Step(62);
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);
    // Changed only once the first blend is over, so just the blend back to A runs on scaled time.
    brain->ignoreTimeScale = false;
    a.priority = 20;
    Step(61);
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);  // frozen at the start of the blend back
    EXPECT_TRUE(brain->IsBlending());
}

TEST_F(VirtualCameraTest, FollowsItsTargetWithDampingAndPlacesItselfWithoutItAtFirst) {
    SceneObject* target = SceneObject::Create("Target");
    VirtualCamera& v = Static("Follow", {0, 0, 0}, 10);
    v.follow = target;
    v.followOffset = {0, 8, -6};
    v.followDamping = {0.5f, 0.5f, 0.5f};
    Step(1);
    ExpectNear(CameraPosition(), {0, 8, -6});  // first update: no damping
    target->GetTransform().SetPosition({10, 0, 0});
    Step(1);
    // If 0.5 s closes 99 % of a gap, one frame leaves 0.01^(1/30) = 0.858 of it, so x is near 1.42
    // of the 10 units.
    const float x1 = CameraPosition().x;
    EXPECT_GT(x1, 0.0f);
    EXPECT_LT(x1, 2.0f);
    Step(30);  // 0.5 s closes 99 % of the gap
    EXPECT_NEAR(CameraPosition().x, 10.0f, 0.15f);
    // Zero damping means no lag at all: the camera reaches its place within the same frame.
    v.followDamping = Vec3(0);
    target->GetTransform().SetPosition({20, 0, 0});
    Step(1);
    ExpectNear(CameraPosition(), {20, 8, -6});
    // A camera enabled again starts without damping.
    v.followDamping = Vec3(5);
    // With a damping of 5, one frame would cover only about 0.4 of the 25 units, so arriving at
    // once shows that enabling drops the earlier position.
    v.SetEnabled(false);
    target->GetTransform().SetPosition({-5, 0, 0});
    v.SetEnabled(true);
    Step(1);
    ExpectNear(CameraPosition(), {-5, 8, -6});
}

TEST_F(VirtualCameraTest, BindingModesTurnTheOffsetWithTheTarget) {
    struct Case {
        BindingMode mode;
        Vec3 expected;
    };
    // The target yaws 90° (forward +x) and pitches; the offset is 5 behind it.
    const Case cases[] = {{BindingMode::WorldSpace, {0, 0, -5}},
                          {BindingMode::LockToTargetWithWorldUp, {-5, 0, 0}}};
    // A cut shows each case's camera in full on its first frame, without mixing in the one before.
    brain->defaultBlend = {BlendStyle::Cut, 0, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.mode)));
        SceneObject* target = SceneObject::Create("Target");
        // The pitch tells yaw-only from full rotation: LockToTargetWithWorldUp keeps the offset
        // level at y = 0, where the full rotation would lift it by 5 * sin 30° = 2.5.
        target->GetTransform().SetEulerAngles({30, 90, 0});
        VirtualCamera& v = Static("V", {0, 0, 0}, 10);
        v.follow = target;
        v.followOffset = {0, 0, -5};
        v.bindingMode = c.mode;
        Step(1);
        EXPECT_NEAR(glm::length(CameraPosition() - c.expected), 0.0f, 1e-4f);
        DestroyImmediate(target);
        DestroyImmediate(&v.Owner());
    }
    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform().SetEulerAngles({90, 0, 0});  // looking straight down
    VirtualCamera& v = Static("V", {0, 0, 0}, 10);
    v.follow = target;
    v.followOffset = {0, 0, -5};
    // LockToTarget uses the whole rotation. Behind a target that looks down is above it, so the
    // offset (0, 0, -5) becomes (0, 5, 0).
    v.bindingMode = BindingMode::LockToTarget;
    Step(1);
    EXPECT_NEAR(glm::length(CameraPosition() - Vec3(0, 5, 0)), 0.0f, 1e-4f);
}

TEST_F(VirtualCameraTest, LookAtAimsTheCameraAndKeepsItsOwnRotationWithout) {
    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform().SetPosition({0, 0, 10});
    VirtualCamera& v = Static("V", {0, 10, 0}, 10);
    v.GetTransform().SetEulerAngles({55, 0, 0});
    Step(1);
    EXPECT_NEAR(camera->GetTransform().EulerAngles().x, 55.0f, 1e-3f);
    // The target is 10 below and 10 ahead, a pitch of 45°, so the aim differs from the camera's
    // own 55°.
    v.lookAt = target;
    Step(1);
    const Vec3 f = camera->GetTransform().Forward();
    EXPECT_NEAR(glm::dot(f, glm::normalize(Vec3(0, -10, 10))), 1.0f, 1e-5f);
}

TEST_F(VirtualCameraTest, FreeLookOrbitsItsTargetBetweenItsRigs) {
    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform().SetPosition({1, 0, 1});
    SceneObject* o = SceneObject::Create("Orbit");
    auto& f = o->AddComponent<FreeLook>();
    f.follow = target;
    f.xAxis = 90;
    f.yAxis = 0.25f;  // half-way from the bottom rig to the middle rig
    // Rigs are height, then radius. Half-way between {0, 2} and {2, 4} is height 1 and radius 3;
    // with xAxis at 90 the camera looks along +x, so it stands 3 behind the target on x.
    f.bottomRig = {0, 2};
    f.middleRig = {2, 4};
    Step(1);
    EXPECT_NEAR(glm::length(CameraPosition() - Vec3(1 - 3, 1, 1)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(camera->GetTransform().Forward(), glm::normalize(Vec3(3, -1, 0))), 1.0f,
                1e-5f);
}

TEST_F(VirtualCameraTest, MixingCameraWeighsItsChildren) {
    SceneObject* o = SceneObject::Create("Mix");
    auto& mix = o->AddComponent<MixingCamera>();
    // Weights go to the children in order and are divided by their sum: (1 * 0 + 3 * 8) / 4 = 6.
    mix.weights = {1, 3};
    for (float x : {0.0f, 8.0f}) {
        SceneObject* child = SceneObject::Create("Child", o->GetTransform());
        child->GetTransform().SetPosition({x, 0, 0});
        child->AddComponent<VirtualCamera>().priority = 100;  // children are never live alone
    }
    Step(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), &mix);
    EXPECT_NEAR(CameraPosition().x, 6.0f, 1e-4f);
}

TEST_F(VirtualCameraTest, BlendListPlaysItsCamerasInOrder) {
    SceneObject* o = SceneObject::Create("List");
    auto& list = o->AddComponent<BlendListCamera>();
    std::vector<VirtualCameraBase*> cams;
    for (float x : {0.0f, 10.0f}) {
        SceneObject* child = SceneObject::Create("Child", o->GetTransform());
        child->GetTransform().SetPosition({x, 0, 0});
        cams.push_back(&child->AddComponent<VirtualCamera>());
    }
    // Each entry holds a camera, its hold time and the blend that leads into it; the first is cut
    // to, so its blend stays at the default.
    list.instructions = {{cams[0], 1.0f, {}}, {cams[1], 1.0f, {BlendStyle::Linear, 1.0f, {}}}};
    Step(1);
    EXPECT_EQ(list.CurrentInstruction(), 0);
    EXPECT_EQ(CameraPosition().x, 0.0f);
    Step(61);  // held 1 s: the blend to the second starts
    EXPECT_EQ(list.CurrentInstruction(), 1);
    Step(30);
    // The blend is about 30 of its 60 frames in; the tolerance covers one frame either way, which
    // moves x by 0.17.
    EXPECT_NEAR(CameraPosition().x, 5.0f, 0.2f);
    Step(200);  // the last one holds
    EXPECT_EQ(list.CurrentInstruction(), 1);
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);
}

TEST_F(VirtualCameraTest, StateDrivenCameraFollowsTheAnimationState) {
    AnimationStateMachine machine;
    machine.parameters = {{"Run", AnimationParameterType::Bool, 0, false}};
    AnimationLayer layer;
    layer.states.resize(2);
    layer.states[0].name = "Idle";
    layer.states[1].name = "Run";
    AnimationStateTransition go;
    go.from = "Idle";
    go.to = "Run";
    // No cross-fade, so the machine is fully in Run as soon as the condition holds.
    go.duration = 0;
    go.conditions = {{"Run", AnimationConditionMode::If, 0}};
    layer.transitions = {go};
    machine.layers = {layer};
    ASSERT_TRUE(machine.Compile());
    SceneObject* actor = SceneObject::Create("Actor");
    auto& anim = actor->AddComponent<AnimationController>();
    anim.SetStateMachine(&machine);

    SceneObject* o = SceneObject::Create("ByState");
    auto& driven = o->AddComponent<StateDrivenCamera>();
    driven.animatedTarget = &anim;
    // This blend is between the children and is separate from the brain's own default.
    driven.defaultBlend = {BlendStyle::Cut, 0, {}};
    std::vector<VirtualCameraBase*> cams;
    for (float x : {0.0f, 10.0f}) {
        SceneObject* child = SceneObject::Create("Child", o->GetTransform());
        child->GetTransform().SetPosition({x, 0, 0});
        cams.push_back(&child->AddComponent<VirtualCamera>());
    }
    // Matched by state name. Only Run is listed, which leaves Idle to the fallback.
    driven.instructions = {{"Run", cams[1]}};
    Step(1);
    EXPECT_EQ(driven.LiveChild(), cams[0]);  // no instruction for Idle: the first child
    anim.SetBool("Run", true);
    // Two frames give the controller time to change state and the camera time to read it,
    // whichever of them updates first.
    Step(2);
    EXPECT_EQ(driven.LiveChild(), cams[1]);
    EXPECT_EQ(CameraPosition().x, 10.0f);
    EXPECT_TRUE(cams[1]->IsLive());
    // After a cut the old child is no longer live; during a blend it would still count as live.
    EXPECT_FALSE(cams[0]->IsLive());
}

TEST_F(VirtualCameraTest, ClearShotSkipsChildrenThatCannotSeeTheirTarget) {
    SceneObject* target = SceneObject::Create("Target");
    SceneObject* o = SceneObject::Create("Clear");
    auto& shot = o->AddComponent<ClearShot>();
    shot.defaultBlend = {BlendStyle::Cut, 0, {}};
    std::vector<VirtualCamera*> cams;
    for (int i = 0; i < 2; ++i) {
        SceneObject* child = SceneObject::Create("Child", o->GetTransform());
        child->GetTransform().SetPosition({float(i) * 10, 5, -5});
        auto& v = child->AddComponent<VirtualCamera>();
        v.lookAt = target;
        // The first child wins on priority as long as both can see the target.
        v.priority = i == 0 ? 20 : 10;
        cams.push_back(&v);
    }
    Step(1);
    EXPECT_EQ(shot.LiveChild(), cams[0]);
    // A wall in front of the first camera.
    VirtualCameraService::Get().SetLineOfSightTest(
        [](const Vec3& from, const Vec3&) { return from.x > 1; });
    // The test returns true for a clear view and gets the camera's position as its first argument,
    // so the child at x = 0 is blocked and the one at x = 10 is not.
    Step(1);
    EXPECT_EQ(shot.LiveChild(), cams[1]);
    EXPECT_NEAR(CameraPosition().x, 10.0f, 1e-4f);
}

}  // namespace
}  // namespace ih::test
