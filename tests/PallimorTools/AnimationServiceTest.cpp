/*
 * Plays animation settings on UI rectangles through AnimationService, lets a measured stretch of
 * frames pass and compares the pose with values worked out by hand. The usual path is a target
 * from MakeTarget, a settings asset, then Play, which puts the target in its start pose at once,
 * and Step or StepSeconds, which move it on. The cases pin down how a run ends, repeats, is
 * replaced, is stopped or loses its target, and which clock it follows. Later ones reach the
 * service through sequences, group fades, delayed actions and components.
 */
#include "PallimorTools/MenuManager/Animations.hpp"
#include "PallimorTools/MenuTestSupport.hpp"
#include "platform/scene/Time.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Menus::Animations;

class AnimationServiceTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        canvas = MakeCanvas("Canvas");
    }
    // The slide test relies on the height of 40: it expects an offset of 2 * 40, so a change of
    // size here must be carried over there.
    RectTransform& MakeTarget(const std::string& name = "Target") {
        return *MakeRect(canvas, name, At({0.5f, 0.5f}, {100, 40}))->GetComponent<RectTransform>();
    }
    // The linear curve from 0 to 1 makes the expected scale equal to the time since the delay
    // divided by the duration: 0.3 s into a 1 s run gives 0.3. A test that wants another curve
    // replaces it before calling Play.
    ScaleSettings& MakeScale(const std::string& name, float duration, AnimationPlayBackType type,
                             float delay = 0) {
        auto& s = MakeAsset<ScaleSettings>(name);
        s._from = 0;
        s._to = 1;
        s._duration = duration;
        s._delay = delay;
        s._playBackType = type;
        s._curve = AnimationCurve::Linear(0, 0, 1, 1);
        return s;
    }
    // Reads x alone, which serves the uniform scale settings; the bounce case, where x and y
    // differ, reads both axes itself.
    static float ScaleOf(RectTransform& rt) { return rt.GetTransform().LocalScale().x; }
    SceneObject* canvas = nullptr;
};

TEST_F(AnimationServiceTest, PlayOnceRunsInRealTimeAndEndsOnce) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Grow", 1.0f, AnimationPlayBackType::PlayOnce);
    s._curve = AnimationCurve::EaseInOut(0, 0, 1, 1);  // the default kind of curve
    int ends = 0;
    // With game time stopped, progress can come only from unscaled time. The scale is put back to
    // 1 further down, after the last Step.
    Time::SetTimeScale(0);
    auto instance = AnimationService::Play(&rt, &s, [&] { ++ends; });
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ScaleOf(rt), 0);
    EXPECT_TRUE(AnimationService::IsAnimated(&rt));
    // Thirty frames are about half of the 1 s run, and the ease curve is symmetric, so it passes
    // 0.5 there just as a line would. The next 35 frames carry the run past its end.
    Step(30);
    EXPECT_NEAR(ScaleOf(rt), 0.5f, 0.05f);
    Step(35);
    Time::SetTimeScale(1);
    EXPECT_EQ(ScaleOf(rt), 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(AnimationService::IsAnimated(&rt));
    EXPECT_TRUE(AnimationService::InstancesPlayingSetting(&s).empty());
    // Play was the only call made on the service, so finding it here shows that playing brings it
    // into being.
    ASSERT_NE(AnimationService::Existing(), nullptr);
    EXPECT_EQ(AnimationService::Existing()->Owner().Name(), "[Animation Service]");
}

TEST_F(AnimationServiceTest, ANewAnimationFinishesTheOldOneFirst) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Grow", 1.0f, AnimationPlayBackType::PlayOnce);
    int firstEnds = 0;
    auto first = AnimationService::Play(&rt, &s, [&] { ++firstEnds; });
    float scaleWhenStopped = -1;
    // Samples the scale at the moment of the stop. Reading it after the second Play would be too
    // late, as the new run has by then written its own start pose over the end pose.
    first->OnStopped.Add([&] { scaleWhenStopped = ScaleOf(rt); });
    StepSeconds(0.3);
    EXPECT_NEAR(ScaleOf(rt), 0.3f, 0.03f);
    auto second = AnimationService::Play(&rt, &s);
    EXPECT_EQ(scaleWhenStopped, 1);  // jumped to its end
    EXPECT_EQ(ScaleOf(rt), 0);       // the new one starts from scale 0
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&s).size(), 1u);
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&s)[0], second);
    // Runs past the first animation's full length, so an end callback that was merely delayed
    // would show up too.
    StepSeconds(1.1);
    EXPECT_EQ(firstEnds, 0);  // stopped, not ended
}

// One cycle is 0.5 s of delay plus 0.5 s of run. At 0.75 s the run is 0.25 s old, so the scale is
// 0.25 / 0.5 = 0.5; at 1.25 s the next delay has put it back to 0. The fourth sample is taken at
// 1.78 s, not 1.75 s, to allow for waits that end late.
TEST_F(AnimationServiceTest, LoopWaitsItsDelayBeforeEveryRunAndEndsAfterTheFirst) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Pulse", 0.5f, AnimationPlayBackType::Loop, 0.5f);
    int ends = 0;
    AnimationService::Play(&rt, &s, [&] { ++ends; });
    struct Sample {
        double at;
        float scale;
    };
    // Delay at the start pose, run, delay, run (each wait may end a frame or two late).
    const Sample samples[] = {{0.25, 0}, {0.75, 0.5f}, {1.25, 0}, {1.78, 0.5f}, {2.25, 0}};
    double now = 0;
    for (const Sample& x : samples) {
        StepSeconds(x.at - now);
        now = x.at;
        EXPECT_NEAR(ScaleOf(rt), x.scale, 0.08f) << x.at;
    }
    // Two runs have finished by 2.25 s, yet the callback has fired once: a loop reports its first
    // end and then keeps playing.
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(AnimationService::IsAnimated(&rt));
    AnimationService::Stop(&rt);
    EXPECT_FALSE(AnimationService::IsAnimated(&rt));
    // The loop was waiting at scale 0 when stopped, so the 1 comes from Stop, which moves the
    // target to the end pose.
    EXPECT_EQ(ScaleOf(rt), 1);
}

// The first half goes from 1 down to 0 in 0.5 s and the second climbs back in another 0.5 s, so
// the duration covers one direction, not the round trip. The tolerance of 0.04 is 0.02 s of
// movement at this speed.
TEST_F(AnimationServiceTest, PingPongStartsFromTheEndPose) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Breathe", 0.5f, AnimationPlayBackType::PingPong);
    AnimationService::Play(&rt, &s);
    EXPECT_EQ(ScaleOf(rt), 1);
    StepSeconds(0.25);
    EXPECT_NEAR(ScaleOf(rt), 0.5f, 0.04f);
    StepSeconds(0.25);
    EXPECT_NEAR(ScaleOf(rt), 0, 0.04f);
    StepSeconds(0.25);
    EXPECT_NEAR(ScaleOf(rt), 0.5f, 0.04f);
    StepSeconds(0.25);
    EXPECT_NEAR(ScaleOf(rt), 1, 0.04f);
}

TEST_F(AnimationServiceTest, FadesContinueFromAPartialAlpha) {
    RectTransform& rt = MakeTarget();
    auto& group = rt.Owner().AddComponent<CanvasGroup>();
    auto& fade = MakeAsset<FadeSettings>("FadeIn");
    fade._duration = 1;
    fade._fadeDuration = 1;
    EXPECT_TRUE(fade.Fade());
    group.alpha = 0.4f;
    AnimationService::Play(&rt, &fade);
    // A start alpha strictly between the ends is kept, and the remaining distance is spread over
    // the full duration: after 0.5 s the value is 0.4 + 0.6 * 0.5 = 0.7, not the 0.9 that a fixed
    // speed would give.
    EXPECT_FLOAT_EQ(group.alpha, 0.4f);
    StepSeconds(0.5);
    EXPECT_NEAR(group.alpha, 0.7f, 0.03f);
    StepSeconds(0.6);
    EXPECT_EQ(group.alpha, 1);
    // From exactly 1 a fade in starts at 0.
    AnimationService::Play(&rt, &fade);
    EXPECT_EQ(group.alpha, 0);
    // Fading out with a delay holds the start value first.
    fade._fadeDirection = AnimationDirection::Out;
    fade._fadeDelay = 0.3f;
    group.alpha = 1;
    AnimationService::Play(&rt, &fade);
    StepSeconds(0.2);
    EXPECT_EQ(group.alpha, 1);
    // Brings the total to 1.4 s, beyond the 0.3 s delay plus the 1 s fade.
    StepSeconds(1.2);
    EXPECT_EQ(group.alpha, 0);
}

TEST_F(AnimationServiceTest, PosesOfTheSettingsKinds) {
    RectTransform& rt = MakeTarget();
    rt.anchoredPosition = Vec2(10, 20);
    auto& slide = MakeAsset<SlideSettings>("SlideIn");
    slide._direction = SlideDirection::Top;
    slide._duration = 0.5f;
    AnimationService::Play(&rt, &slide);
    EXPECT_EQ(rt.anchoredPosition, Vec2(10, 20 + 2 * 40));  // twice the height above
    StepSeconds(0.6);
    EXPECT_EQ(rt.anchoredPosition, Vec2(10, 20));

    // The same asset is turned into an exit. In absolute mode the offset is taken as 300 units
    // instead of a multiple of the target's size, and the target stays at 10 - 300 = -290
    // afterwards.
    slide._type = AnimationDirection::Out;
    slide._direction = SlideDirection::Left;
    slide._absolute = true;
    slide._offset = 300;
    AnimationService::Play(&rt, &slide);
    StepSeconds(0.6);
    EXPECT_EQ(rt.anchoredPosition, Vec2(10 - 300, 20));

    auto& bounce = MakeAsset<BounceSettings>("Bounce");
    // Squashing adds the amount to x and takes it from y, so a scale of 1 ends as 1.2 by 0.8. The
    // target keeps that scale after the run, which is why it is set back to 1 before the spin.
    bounce._direction = BounceDirection::SquashHorizontal;
    bounce._amount = 0.2f;
    bounce._duration = 0.2f;
    AnimationService::Play(&rt, &bounce);
    StepSeconds(0.3);
    EXPECT_NEAR(rt.GetTransform().LocalScale().x, 1.2f, 1e-5f);
    EXPECT_NEAR(rt.GetTransform().LocalScale().y, 0.8f, 1e-5f);

    auto& spin = MakeAsset<SpinScaleSettings>("SpinIn");
    spin._from = 0;
    spin._to = 90;
    spin._fromScale = 0;
    spin._toScale = 2;
    spin._duration = 0.2f;
    rt.GetTransform().SetLocalScale(Vec3(1));
    AnimationService::Play(&rt, &spin);
    StepSeconds(0.3);
    EXPECT_NEAR(rt.GetTransform().LocalEulerAngles().z, 90, 1e-3f);
    EXPECT_NEAR(rt.GetTransform().LocalScale().x, 2, 1e-5f);
}

TEST_F(AnimationServiceTest, DispatchAndSequences) {
    RectTransform& a = MakeTarget("A");
    RectTransform& b = MakeTarget("B");
    RectTransform& c = MakeTarget("C");
    auto& first = MakeScale("First", 0.3f, AnimationPlayBackType::PlayOnce);
    auto& second = MakeScale("Second", 0.3f, AnimationPlayBackType::PlayOnce);
    // Targets and settings are paired by position: A gets the first, B the second, and C, having
    // no partner, is left alone.
    AnimationExtends::PlayAnimationDispatch({&a, &b, &c}, {&first, &second});
    EXPECT_TRUE(AnimationService::IsAnimated(&a));
    EXPECT_TRUE(AnimationService::IsAnimated(&b));
    EXPECT_FALSE(AnimationService::IsAnimated(&c));
    AnimationService::StopAllAnimations();
    EXPECT_FALSE(AnimationService::IsAnimated(&a));
    EXPECT_EQ(ScaleOf(a), 1);
    EXPECT_EQ(ScaleOf(b), 1);

    // A sequence plays on one target, and the second setting has an instance only once the first
    // is over. Each wait of 0.35 s covers one 0.3 s step with a few frames to spare.
    AnimationExtends::PlayAnimationSequence(&c, {&first, &second});
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&first).size(), 1u);
    StepSeconds(0.35);
    EXPECT_TRUE(AnimationService::InstancesPlayingSetting(&first).empty());
    EXPECT_EQ(AnimationService::InstancesPlayingSetting(&second).size(), 1u);
    StepSeconds(0.35);
    EXPECT_FALSE(AnimationService::IsAnimated(&c));
}

TEST_F(AnimationServiceTest, NullTargetsWarnAndPlayNothing) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Grow", 1, AnimationPlayBackType::PlayOnce);
    EXPECT_EQ(AnimationService::Play(nullptr, &s), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Trying to animate a null RectTransform..."));
    // The cast picks the overload: a bare nullptr would fit both the single setting and the
    // sequence. Each kind of null has its own warning, and nothing is started.
    EXPECT_EQ(AnimationService::Play(&rt, static_cast<AnimationSettings*>(nullptr)), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Trying to play a null AnimationSetting..."));
    EXPECT_EQ(
        AnimationService::Play(&rt, static_cast<const std::vector<AnimationSettings*>*>(nullptr)),
        nullptr);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning, "Trying to play a null AnimationSetting sequence..."));
    EXPECT_FALSE(AnimationService::IsAnimated(&rt));
}

TEST_F(AnimationServiceTest, DestroyedTargetsEndTheirAnimationQuietly) {
    RectTransform& rt = MakeTarget();
    auto& s = MakeScale("Pulse", 0.2f, AnimationPlayBackType::Loop);
    int ends = 0;
    AnimationService::Play(&rt, &s, [&] { ++ends; });
    Destroy(&rt.Owner());
    // The first run would have ended after 0.2 s, so a wait of 0.5 s is long enough to show that
    // the callback is dropped with the target.
    StepSeconds(0.5);
    EXPECT_EQ(ends, 0);
    // A repeating animation without length takes a frame per run instead of hanging.
    RectTransform& other = MakeTarget("Other");
    auto& zero = MakeScale("Zero", 0, AnimationPlayBackType::Loop);
    AnimationService::Play(&other, &zero);
    Step(5);
    EXPECT_TRUE(AnimationService::IsAnimated(&other));
}

TEST_F(AnimationServiceTest, GroupFadesAndDelayedActionsUseGameTime) {
    auto& group = canvas->AddComponent<CanvasGroup>();
    AnimationService* service = AnimationService::Instance();
    // The two callbacks add 1 and 10, so the final sum tells which of them ran: 10 means the
    // replaced fade never reported its end.
    int faded = 0;
    service->FadeOut(&group, 0.5f, [&] { ++faded; });
    EXPECT_EQ(group.alpha, 1);
    StepSeconds(0.25);
    EXPECT_NEAR(group.alpha, 0.5f, 0.04f);
    service->FadeIn(&group, 0.5f, [&] { faded += 10; });  // replaces the running fade
    // Unlike the fade settings, this fade in does not go on from the current alpha of about 0.5
    // but starts over at 0.
    EXPECT_EQ(group.alpha, 0);
    StepSeconds(0.6);
    EXPECT_EQ(group.alpha, 1);
    EXPECT_EQ(faded, 10);

    int acted = 0;
    AnimationService::ActionIn([&] { ++acted; }, 0.5f);
    // An empty action must be accepted and pass without a call when its time comes.
    AnimationService::ActionIn({}, 0.1f);
    Time::SetTimeScale(0);
    // Sixty frames are about a second of real time, twice the delay, so an action timed by the
    // real clock would have run by now.
    Step(60);
    EXPECT_EQ(acted, 0);
    Time::SetTimeScale(1);
    StepSeconds(0.6);
    EXPECT_EQ(acted, 1);
}

TEST_F(AnimationServiceTest, TheServiceLivesUnderTheMenuManager) {
    // The manager has to exist before the first Instance call, since the test expects the new
    // service to be placed under it.
    MakeManager({});
    AnimationService* s = AnimationService::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTransform().Parent(), &manager->GetTransform());
    EXPECT_EQ(s->GetTransform().LocalPosition(), Vec3(0));
    EXPECT_EQ(AnimationService::Instance(), s);
}

TEST_F(AnimationServiceTest, PlayerComponentsPlayWhenEnabled) {
    auto& grow = MakeScale("Grow", 0.3f, AnimationPlayBackType::PlayOnce);
    SceneObject* o = MakeRect(canvas, "Badge", At({0.5f, 0.5f}, {10, 10}));
    // The object stays inactive while its components are added and filled in; on an active object
    // they would be enabled before the animation to play was set.
    o->SetActive(false);
    auto& player = o->AddComponent<AnimationPlayer>();
    player.AnimationToPlay = &grow;
    int ends = 0;
    player.OnEndCallBack().Add([&] { ++ends; });
    auto& rotator = o->AddComponent<AutoRotator>();
    rotator._mode = AutoRotator::Modes::UnscaledTime;
    rotator._angularSpeed = 90;
    o->SetActive(true);
    auto* rt = o->GetComponent<RectTransform>();
    EXPECT_TRUE(AnimationService::IsAnimated(rt));
    StepSeconds(0.5);
    EXPECT_EQ(ends, 1);
    // 90 degrees a second for 0.5 s gives 45; the margin of 2 degrees is a little more than one
    // frame of turning.
    EXPECT_NEAR(o->GetTransform().LocalEulerAngles().z, 45, 2.0f);
    rotator.Stop();
    const float z = o->GetTransform().LocalEulerAngles().z;
    StepSeconds(0.2);
    EXPECT_FLOAT_EQ(o->GetTransform().LocalEulerAngles().z, z);
    // Disabling stops the animation at its end pose.
    player.Play();
    // Only a third of the 0.3 s run has passed, so the scale is near 0.33 and the final 1 can come
    // only from the jump made on disabling.
    StepSeconds(0.1);
    o->SetActive(false);
    EXPECT_FALSE(AnimationService::IsAnimated(rt));
    EXPECT_EQ(o->GetTransform().LocalScale(), Vec3(1));
}

}  // namespace
}  // namespace ih::test
