/*
 * Runs camera transitions and shakes frame by frame in a small scene and checks both the manager's
 * records and what reaches the rendering camera. A transition switches the owners and priorities
 * of the managed cameras at once; the brain then blends the camera's transform over the following
 * frames, while the transition keeps its own progress and calls back at its end. Shakes are
 * separate: playing one adds a running copy to a shared list, and their matrices go into the
 * camera's view offset without moving its transform. Most timings are counted in frames of 1/60 s,
 * so 60 steps are one second.
 */
#include "camera/CameraManager.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

using namespace PallimorTools::CameraManager;

constexpr double DT = 1.0 / 60.0;

class CameraManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        defaultTransition = Transition::Create(1.0f, BlendStyle::Linear);
        SceneObject* o = SceneObject::Create("Main Camera");
        camera = &o->AddComponent<Camera>();
        camera->isMain = true;
        brain = &o->AddComponent<CameraBrain>();
        manager = &o->AddComponent<CameraManager>();
        // The manager takes a plain pointer; the shared pointer in the fixture keeps the
        // transition alive for the length of the test.
        manager->defaultTransition = defaultTransition.get();
        // Made after the manager, which lists them in the order they register: main is index 0,
        // shop 1 and anvil 2.
        main = Managed("VCam_main", {0, 10, -7});
        shop = Managed("VCam_shop", {20, 5, 0});
        anvil = Managed("VCam_anvil", {-20, 5, 0});
    }
    // The last SetActive(true) lets the camera register, but without `stay` registering switches
    // its object off again, so it comes back inactive with priority -1.
    ManagedCamera* Managed(const std::string& name, Vec3 position, bool stay = false) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(position);
        o->AddComponent<VirtualCamera>();
        // Its creation step runs at once (the object is active): stayActivate must come first.
        o->SetActive(false);
        auto& m = o->AddComponent<ManagedVirtualCamera>();
        m.stayActivate = stay;
        o->SetActive(true);
        return &m;
    }
    static int Priority(const ManagedCamera* c) { return c->virtualCameraBase->Priority(); }
    // Frames until `flag` turns true, at most `limit`.
    int FramesUntil(const bool& flag, int limit = 1000) {
        // The flag is a reference to a variable that a callback sets during Step, so it is read
        // afresh after each frame. The count starts at 1, and -1 means the limit ran out, which
        // fails the EXPECT_NEAR checks on the count.
        for (int i = 1; i <= limit; ++i) {
            Step(1);
            if (flag) return i;
        }
        return -1;
    }
    Vec3 ViewShift() const {  // the view offset's translation
        // glm stores matrices by column, and the fourth column holds the translation.
        return Vec3(camera->ViewOffset()[3]);
    }

    std::shared_ptr<Transition> defaultTransition;
    Camera* camera = nullptr;
    CameraBrain* brain = nullptr;
    CameraManager* manager = nullptr;
    ManagedCamera *main = nullptr, *shop = nullptr, *anvil = nullptr;
};

TEST_F(CameraManagerTest, CamerasRegisterSwitchedOffWithLowPriority) {
    ASSERT_EQ(manager->ManagedCameras().size(), 3u);
    EXPECT_EQ(manager->Camera(), camera);
    EXPECT_EQ(manager->CameraBrain(), brain);
    for (ManagedCamera* c : {main, shop, anvil}) {
        EXPECT_FALSE(c->Owner().ActiveSelf());
        EXPECT_FALSE(c->IsActive());
        EXPECT_EQ(Priority(c), -1);
    }
    // Staying active does not make a camera the current one; only a transition does that.
    ManagedCamera* stay = Managed("VCam_stay", {0, 0, 0}, true);
    EXPECT_TRUE(stay->Owner().ActiveSelf());
    EXPECT_TRUE(stay->IsActive());
    EXPECT_EQ(manager->CurrentManagedCamera(), nullptr);
}

TEST_F(CameraManagerTest, CamerasAreFoundByNameFromTheLastAndByIndex) {
    EXPECT_EQ(manager->GetManagedCamera("VCam_shop"), shop);
    // With two cameras of one name the later one hides the earlier, until it is destroyed further
    // down.
    ManagedCamera* second = Managed("VCam_shop", {1, 1, 1});
    EXPECT_EQ(manager->GetManagedCamera("VCam_shop"), second);
    EXPECT_EQ(manager->GetManagedCamera(0), main);
    EXPECT_EQ(manager->GetManagedCamera(3), second);
    EXPECT_EQ(manager->GetManagedCamera("VCam_nope"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find camera VCam_nope!"));
    EXPECT_EQ(manager->GetManagedCamera(7), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Unable to find camera at index 7!"));
    // A negative index gives null like one past the end, instead of reading outside the list.
    EXPECT_EQ(manager->GetManagedCamera(-1), nullptr);
    // Destroying the object takes its camera off the list, so the name leads to the older camera
    // again and no dangling pointer is left behind.
    DestroyImmediate(&second->Owner());
    EXPECT_EQ(manager->GetManagedCamera("VCam_shop"), shop);
    EXPECT_EQ(manager->ManagedCameras().size(), 3u);
}

TEST_F(CameraManagerTest, TheFirstCameraIsCutToAndCallsBackAtOnce) {
    int calls = 0;
    // With no current camera there is nothing to blend from, so progress is 1 and the callback has
    // run before Transition returns.
    main->Transition([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->CurrentManagedCamera(), main);
    EXPECT_FLOAT_EQ(manager->CurrentTransition()->progression, 1.0f);
    EXPECT_TRUE(main->Owner().ActiveSelf());
    EXPECT_EQ(Priority(main), 1);
    // The manager's state changes within the call, but the brain picks its active camera and moves
    // the real one only when a frame runs.
    Step(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), main->virtualCameraBase.Get());
    EXPECT_EQ(camera->GetTransform().Position(), Vec3(0, 10, -7));
    main->Transition([&] { ++calls; });  // already the current camera: ignored
    EXPECT_EQ(calls, 1);
}

TEST_F(CameraManagerTest, TransitionsSwapCamerasAndCallBackAfterTheirDurationInRealTime) {
    main->Transition();
    Step(1);
    bool done = false;
    Time::SetTimeScale(0);  // the game is paused; the blend and its callback are not
    // The style and duration are handed to the brain as its default blend, and the cameras are
    // swapped before any frame has run.
    manager->Transition(shop, 2.0f, BlendStyle::HardOut, [&] { done = true; });
    EXPECT_EQ(brain->defaultBlend.style, BlendStyle::HardOut);
    EXPECT_FLOAT_EQ(brain->defaultBlend.duration, 2.0f);
    EXPECT_FALSE(main->Owner().ActiveSelf());
    EXPECT_EQ(Priority(main), -1);
    EXPECT_TRUE(shop->Owner().ActiveSelf());
    EXPECT_EQ(Priority(shop), 1);
    EXPECT_EQ(manager->CurrentManagedCamera(), shop);
    const auto transition = manager->CurrentTransition();
    // 60 frames are 1 s of the 2 s, hence progress 0.5; the callback is due about 60 frames later.
    Step(60);
    EXPECT_FALSE(done);
    EXPECT_NEAR(transition->progression, 0.5f, 0.02f);
    ASSERT_TRUE(brain->IsBlending());
    const int frames = FramesUntil(done);
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_FLOAT_EQ(transition->progression, 1.0f);
    // The brain's blend begins at the end of a frame, a little after the transition's own clock,
    // so it gets two more frames to finish before the position is compared.
    Step(2);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_EQ(camera->GetTransform().Position(), Vec3(20, 5, 0));
}

TEST_F(CameraManagerTest, ASecondTransitionInTheSameFrameKillsTheFirstWithoutItsCallback) {
    main->Transition();
    Step(1);
    int first = 0, second = 0;
    shop->Transition(1.0f, [&] { ++first; });
    // Held here because the next transition replaces the manager's current one, and its state is
    // still needed afterwards.
    const auto killed = manager->CurrentTransition();
    anvil->Transition(0.5f, [&] { ++second; });
    EXPECT_TRUE(killed->isKilled);
    EXPECT_FALSE(shop->Owner().ActiveSelf());  // left again by the second transition
    EXPECT_EQ(Priority(shop), -1);
    // 0.5 s is 30 frames: not yet called at 29, called by 31. The 60 frames after that go past the
    // first transition's 1 s as well, so its callback would have shown up if it were still
    // pending.
    Step(29);
    EXPECT_EQ(second, 0);
    Step(2);
    EXPECT_EQ(second, 1);
    Step(60);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(CameraManagerTest, KillCallsBackOnlyWhenAskedAndOnlyBeforeTheEnd) {
    main->Transition();
    int calls = 0;
    shop->Transition(1.0f, [&] { ++calls; });
    auto t = manager->CurrentTransition();
    Step(10);
    // Killing with true runs the callback right here, at 10 of 60 frames. The 80 frames that
    // follow pass the original end and must not run it a second time.
    t->Kill(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(t->isKilled);
    Step(80);
    EXPECT_EQ(calls, 1);  // the watch was stopped
    anvil->Transition(0.1f, [&] { ++calls; });
    auto done = manager->CurrentTransition();
    // 0.1 s is 6 frames, so the transition is over by now and the Kill after it comes too late: no
    // callback and no killed mark.
    Step(10);
    EXPECT_EQ(calls, 2);
    done->Kill(true);  // finished: nothing
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(done->isKilled);
}

TEST_F(CameraManagerTest, ATransitionToNoneLeavesNoCurrentCamera) {
    main->Transition();
    int calls = 0;
    // There is no camera to blend to, so the callback comes at once in spite of the 1 s asked for,
    // and the camera left behind is switched off as usual.
    manager->Transition(nullptr, 1.0f, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->CurrentManagedCamera(), nullptr);
    EXPECT_FALSE(main->Owner().ActiveSelf());
    EXPECT_EQ(Priority(main), -1);
}

TEST_F(CameraManagerTest, ManagedCamerasUseTheirOwnDefaultTransitionElseTheManagers) {
    main->Transition();
    // The camera's own default comes before the manager's. What plays is a copy, so killing or
    // retiming the running transition leaves this one as it was.
    auto own = Transition::Create(3.0f, BlendStyle::EaseIn);
    shop->defaultTransition = own.get();
    shop->Transition();
    EXPECT_FLOAT_EQ(manager->CurrentTransition()->Duration(), 3.0f);
    EXPECT_EQ(manager->CurrentTransition()->Style(), BlendStyle::EaseIn);
    EXPECT_NE(manager->CurrentTransition().get(), own.get());  // a copy plays
    anvil->Transition();
    EXPECT_FLOAT_EQ(manager->CurrentTransition()->Duration(), 1.0f);
    EXPECT_EQ(manager->CurrentTransition()->Style(), BlendStyle::Linear);
    // Neither has one: a warning, and the default values of a transition.
    manager->defaultTransition = nullptr;
    // main never had a default of its own, and now the manager has none either; the 0.5 s checked
    // below is the built-in duration of a transition.
    main->Transition();
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "Camera VCam_main has no default"));
    EXPECT_FLOAT_EQ(manager->CurrentTransition()->Duration(), 0.5f);
    AnimationCurve curve = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Passing a curve in place of a style sets the style to Custom and hands the curve on to the
    // brain's blend.
    shop->Transition(0.7f, curve);
    EXPECT_EQ(manager->CurrentTransition()->Style(), BlendStyle::Custom);
    EXPECT_EQ(brain->defaultBlend.customCurve, curve);
}

TEST_F(CameraManagerTest, TransitionBySpeedTakesTheDistanceOverTheSpeed) {
    // The distance is measured from the manager's own object, not from the camera shown before. At
    // equal height it is 25 to the far camera.
    manager->GetTransform().SetPosition({0, 5, 0});
    ManagedCamera* far = Managed("VCam_far", {0, 5, 25});
    struct Case {
        float speed, maxDuration, expected;
    };
    // Infinity means no upper limit. At speed 10 the 25 units take 2.5 s, which a limit of 1.5
    // cuts to 1.5. A speed of zero or less gives 0 instead of dividing by it.
    const float inf = std::numeric_limits<float>::infinity();
    for (Case c :
         {Case{10, inf, 2.5f}, Case{10, 1.5f, 1.5f}, Case{0, inf, 0.0f}, Case{-3, 2.0f, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.speed) + " / " + std::to_string(c.maxDuration));
        EXPECT_FLOAT_EQ(manager->DurationFromSpeed(far, c.speed, c.maxDuration), c.expected);
    }
    main->Transition();
    // 25 / 10 would be 2.5 s; the limit brings it down to 2.
    far->TransitionBySpeed(10, {}, 2.0f);
    EXPECT_FLOAT_EQ(manager->CurrentTransition()->Duration(), 2.0f);
    EXPECT_EQ(manager->CurrentTransition()->Style(), BlendStyle::EaseInOut);
}

TEST_F(CameraManagerTest, UpdateDurationKeepsTheBlendsProgressAndTheCallbackFollows) {
    struct Case {
        UpdateDurationTypes type;
        float newDuration;
        bool applies;  // half-way through a 2 s blend: 1 s remains
    };
    const Case cases[] = {
        {UpdateDurationTypes::Both, 4.0f, true},    {UpdateDurationTypes::Both, 0.5f, true},
        {UpdateDurationTypes::Shorter, 0.8f, true}, {UpdateDurationTypes::Shorter, 3.0f, false},
        {UpdateDurationTypes::Longer, 3.0f, true},  {UpdateDurationTypes::Longer, 0.8f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)) + " " + std::to_string(c.newDuration));
        // Leaving the current camera first makes the next transition to main a cut, so each case
        // blends from the same place and nothing carries over from the case before.
        manager->Transition(nullptr, 0.0f);
        Step(1);
        main->Transition();
        Step(1);
        bool done = false;
        shop->Transition(2.0f, BlendStyle::Linear, [&] { done = true; });
        Step(61);  // the blend started at the end of the first of these frames
        CameraBlend* blend = brain->ActiveBlend();
        ASSERT_NE(blend, nullptr);
        ASSERT_NEAR(blend->TimeInBlend(), 1.0f, 1e-3f);
        const Vec3 before = camera->GetTransform().Position();
        manager->UpdateCurrentTransitionDuration(c.newDuration, c.type);
        // The blend keeps its fraction, not its elapsed seconds. Half-way through 2 s, a new
        // length of 4 puts it at 2 s with 120 frames left, and 0.5 puts it at 0.25 s with 15 left.
        // A change that its type rules out leaves the blend at 1 s of 2.
        const float total = c.applies ? c.newDuration : 2.0f;
        EXPECT_FLOAT_EQ(blend->Duration(), total);
        EXPECT_NEAR(blend->TimeInBlend(), total / 2, 1e-3f);
        Step(1);
        // If the elapsed time were kept at 1 s while the length became 4, the blend would fall
        // back from half to a quarter and the camera would jump.
        EXPECT_LT(glm::length(camera->GetTransform().Position() - before), 1.0f);  // no jump
        // The callback runs on the transition's clock and the picture on the brain's, so a new
        // duration has to reach both; this counts the frames left on the first.
        const int frames = FramesUntil(done);
        EXPECT_NEAR(frames, int(std::lround(total / 2 * 60)), 2);
        EXPECT_NEAR(manager->CurrentTransition()->Duration(), total, 1e-5f);
        Step(3);
        EXPECT_FALSE(brain->IsBlending());
    }
    // Without a running blend, nothing changes.
    Step(10);
    manager->UpdateCurrentTransitionDuration(9, UpdateDurationTypes::Both);
    EXPECT_FALSE(brain->IsBlending());
}

// --- shakes ----------------------------------------------------------------------------

TEST_F(CameraManagerTest, ALoopingConstantShakeHoldsUntilStoppedThenFadesOutAndEnds) {
    Step(1);
    // No duration is given, which makes the shake loop until it is stopped.
    auto shake = CameraManager::ShakePlay(SmoothTypes::Constant, NoiseTypes::Sin, {0.1f, 0.1f, 0},
                                          {0, 0, 0}, 5);
    ASSERT_EQ(CameraManager::Shakes().size(), 1u);
    EXPECT_TRUE(shake->loop);
    float strongest = 0;
    // Three seconds, well past the one-second length a looping copy gets, so a shake that ended or
    // faded by itself would be noticed.
    for (int i = 0; i < 180; ++i) {
        Step(1);
        const Vec3 s = ViewShift();
        EXPECT_LE(std::fabs(s.x), 0.1f + 1e-5f);
        EXPECT_EQ(s.z, 0.0f);
        strongest = std::max(strongest, std::fabs(s.x));
    }
    EXPECT_GT(strongest, 0.095f);  // full strength all along
    EXPECT_FALSE(shake->IsDone());
    CameraManager::ShakeStopAll(false);
    Step(30);
    EXPECT_EQ(CameraManager::Shakes().size(), 1u);
    // A stopped loop fades over 1 s. After 30 frames progress is sin(45°) = 0.707, so at most
    // 0.293 of the 0.1 extent is left, about 0.029.
    EXPECT_LT(std::fabs(ViewShift().x), 0.1f * (1 - std::sin(0.5f * math::PI / 2)) + 1e-3f);
    // Frame 61 is past the 1 s fade: the shake leaves the list, and the view offset has to return
    // to the identity or the camera would stay displaced.
    Step(31);
    EXPECT_TRUE(CameraManager::Shakes().empty());
    EXPECT_EQ(camera->ViewOffset(), Mat4(1.0f));
    EXPECT_EQ(camera->ViewMatrix(), camera->NormalViewMatrix());
}

TEST_F(CameraManagerTest, ShortTimedShakesIgnoreStopAndEndByThemselves) {
    Step(1);
    auto shortShake = CameraManager::ShakePlay(SmoothTypes::EaseOut, NoiseTypes::Perlin,
                                               {0.2f, 0.2f, 0.2f}, {1, 1, 1}, 3, 0.5f);
    auto longShake = CameraManager::ShakePlay(SmoothTypes::Constant, NoiseTypes::Perlin,
                                              {0.2f, 0, 0}, {0, 0, 0}, 3, 10.0f);
    // Stopping means fading out over 1 s. The 0.5 s shake would end sooner anyway, so it keeps its
    // length and smoothing, while the 10 s one is cut down to the fade.
    CameraManager::ShakeStopAll(false);
    EXPECT_FLOAT_EQ(shortShake->duration, 0.5f);
    EXPECT_EQ(shortShake->smooth, SmoothTypes::EaseOut);
    EXPECT_FLOAT_EQ(longShake->duration, 1.0f);  // now fading out over a second
    Step(15);
    EXPECT_EQ(CameraManager::Shakes().size(), 2u);
    EXPECT_NE(camera->ViewOffset(), Mat4(1.0f));
    // 31 frames in all, just past the 0.5 s of the short shake; the long one has about half its
    // fade left.
    Step(16);
    ASSERT_EQ(CameraManager::Shakes().size(), 1u);
    EXPECT_EQ(CameraManager::Shakes()[0], longShake);
    longShake->Stop(true);  // already a 1 s fade: a second stop changes nothing
    // 59 frames since the first stop, then 61 after the next two. Had the second stop begun a new
    // fade at frame 31, the shake would still be running at that point.
    Step(28);
    EXPECT_EQ(CameraManager::Shakes().size(), 1u);
    Step(2);
    EXPECT_TRUE(CameraManager::Shakes().empty());
    EXPECT_EQ(camera->ViewOffset(), Mat4(1.0f));
    // An immediate stop of a looping shake ends it at the next application.
    auto looping = CameraManager::ShakePlay(SmoothTypes::EaseInOut, NoiseTypes::Sin, {0.2f, 0, 0},
                                            {0, 0, 0}, 3);
    Step(30);
    looping->Stop(true);
    // Stop(true) by itself does not clear the list; the shake goes when the next frame applies the
    // shakes.
    Step(1);
    EXPECT_TRUE(CameraManager::Shakes().empty());
    EXPECT_EQ(camera->ViewOffset(), Mat4(1.0f));
}

TEST_F(CameraManagerTest, PlayingCopiesTheTemplateAndInitialisesTheCopy) {
    struct Case {
        bool loop;
        SmoothTypes smooth, expected;
        float duration, expectedDuration;
    };
    // A loop has no planned end, so the fading part of its smoothing is dropped: EaseInOut becomes
    // EaseIn, and EaseOut becomes Constant. Its duration turns into a 1 s ramp whatever the
    // template says. A timed shake keeps both values.
    const Case cases[] = {{true, SmoothTypes::EaseInOut, SmoothTypes::EaseIn, 4, 1},
                          {true, SmoothTypes::EaseOut, SmoothTypes::Constant, 4, 1},
                          {true, SmoothTypes::EaseIn, SmoothTypes::EaseIn, 4, 1},
                          {false, SmoothTypes::EaseInOut, SmoothTypes::EaseInOut, 4, 4}};
    // Moves the clock away from zero, so that a copy whose start time was never set would not pass
    // by chance.
    StepSeconds(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.smooth)) + (c.loop ? " looping" : " timed"));
        auto asset =
            Shake::Create(c.smooth, NoiseTypes::Sin, {1, 0, 0}, {0, 0, 0}, 1, c.loop, c.duration);
        auto running = asset->Play();
        EXPECT_NE(running, asset);
        EXPECT_EQ(asset->smooth, c.smooth);  // the template is untouched
        EXPECT_EQ(running->smooth, c.expected);
        EXPECT_FLOAT_EQ(running->duration, c.expectedDuration);
        EXPECT_NEAR(running->startTime, Time::GetTime(), 1e-4f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(running->seed[i], 0.0f);
            EXPECT_LE(running->seed[i], Shake::SEED_RANGE);
        }
        // The axes get different seeds; with equal ones they would all move in step along one
        // line.
        EXPECT_NE(running->seed.x, running->seed.y);
    }
    // Playing also puts each copy on the shared list, and shakes run side by side instead of
    // replacing one another.
    EXPECT_EQ(CameraManager::Shakes().size(), 4u);
}

TEST_F(CameraManagerTest, ProgressAndExtentsFollowTheSmoothing) {
    StepSeconds(1);
    auto s = Shake::Create(SmoothTypes::Constant, NoiseTypes::Sin, {2, 0, 0}, {0, 0, 0}, 1, 2.0f);
    s->startTime = Time::GetTime() - 0.5f;  // a quarter of its 2 s
    // Progress is eased by a sine: a quarter of the time gives sin(22.5°), about 0.383, not 0.25.
    const float p = std::sin(0.25f * math::PI / 2);
    EXPECT_NEAR(s->Progress(), p, 1e-5f);
    const Vec3 e(2, 4, 0);
    EXPECT_EQ(s->AdjustExtents(e, SmoothTypes::Constant), e);
    EXPECT_LT(glm::length(s->AdjustExtents(e, SmoothTypes::EaseIn) - e * p), 1e-5f);
    EXPECT_LT(glm::length(s->AdjustExtents(e, SmoothTypes::EaseOut) - e * (1 - p)), 1e-5f);
    EXPECT_LT(glm::length(s->AdjustExtents(e, SmoothTypes::EaseInOut) - e * p), 1e-5f);
    s->startTime = Time::GetTime() - 1.5f;  // p > 0.5: the fading half
    // At three quarters of the time progress is sin(67.5°), about 0.924, so the fading half leaves
    // 0.076 of the extents.
    const float late = std::sin(0.75f * math::PI / 2);
    EXPECT_LT(glm::length(s->AdjustExtents(e, SmoothTypes::EaseInOut) - e * (1 - late)), 1e-5f);
    s->startTime = Time::GetTime() - 5;
    EXPECT_FLOAT_EQ(s->Progress(), 1.0f);
    EXPECT_TRUE(s->IsDone());
    // Progress stays capped at 1 after the duration, but a loop is not done however long it has
    // run.
    s->loop = true;
    EXPECT_FALSE(s->IsDone());
}

TEST_F(CameraManagerTest, TheShakeMatrixIsTheNoiseOfTheSeededTime) {
    StepSeconds(2);
    auto s = Shake::Create(SmoothTypes::Constant, NoiseTypes::Sin, {0.5f, 0.25f, 0}, {0, 0, 10}, 2,
                           5.0f);
    // Fixed seeds in place of those Play would give, so the expected matrix can be worked out by
    // hand.
    s->seed = {1, 2, 3};
    s->startTime = Time::GetTime();
    const float t = Time::GetTime();
    const Mat4 m = s->ComputeMatrix();
    // The noise is read at (seed + time) × frequency with the game's clock, not the time since the
    // shake began. With t at 2 the x axis reads sin((1 + 2) × 2) = -0.279, an offset of 0.5 ×
    // -0.279 = -0.14.
    const Vec3 n = (s->seed + Vec3(t)) * 2.0f;
    EXPECT_NEAR(m[3].x, 0.5f * std::sin(n.x), 1e-4f);
    EXPECT_NEAR(m[3].y, 0.25f * std::sin(n.y), 1e-4f);
    EXPECT_NEAR(m[3].z, 0.0f, 1e-6f);
    const Quat expected = math::EulerDegrees({0, 0, 10 * std::sin(n.z)});
    const Quat got = glm::quat_cast(glm::mat3(m));
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // ignored.
    EXPECT_NEAR(std::fabs(glm::dot(expected, got)), 1.0f, 1e-5f);
    // Perlin noise stays within the extents.
    s->noise = NoiseTypes::Perlin;
    for (int i = 0; i < 50; ++i) {
        Step(1);
        const Mat4 p = s->ComputeMatrix();
        EXPECT_LE(std::fabs(p[3].x), 0.5f);
        EXPECT_LE(std::fabs(p[3].y), 0.25f);
    }
    // Nothing to shake: the identity.
    auto still = Shake::Create(SmoothTypes::Constant, NoiseTypes::Sin, {0, 0, 0}, {0, 0, 0}, 2);
    EXPECT_EQ(still->ComputeMatrix(), Mat4(1.0f));
}

TEST_F(CameraManagerTest, ShakesOffsetTheViewInViewSpace) {
    main->Transition();
    Step(1);
    // Taken after the cut to main has placed the camera and before any shake, as the reference
    // that must not change.
    const Mat4 normal = camera->ViewMatrix();
    auto shake = CameraManager::ShakePlay(SmoothTypes::Constant, NoiseTypes::Sin, {0.3f, 0, 0},
                                          {0, 0, 0}, 1);
    Step(1);
    // Computed with the clock still at the frame just drawn, so it equals the matrix that frame
    // applied; another Step in between would change the noise.
    const Mat4 m = shake->ComputeMatrix();
    EXPECT_EQ(camera->NormalViewMatrix(), normal);
    const Mat4 shaken = camera->ViewMatrix();
    // The shake is multiplied on the left, after the world has been turned into view space, so the
    // offset follows the camera's own axes wherever it looks. In the reverse order it would follow
    // the world's axes.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(shaken[c][r], (m * normal)[c][r], 1e-5f);
}

}  // namespace
}  // namespace ih::test
