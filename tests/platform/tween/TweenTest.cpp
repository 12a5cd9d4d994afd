/*
 * Checks single tweens from creation to end: values for each kind of target, easing, delays,
 * loops, real and game time, kills, and callbacks that change tweens while the update pass is
 * running. Tests make tweens through the static functions, keep a handle, step the engine by a
 * fixed frame and compare the driven value, the handle's state and the number of completions. Two
 * tables feed parameterised tests, one for the kinds of tween and one for the loop types. Lambdas
 * often capture test locals by reference, so those locals have to outlive the frames in which the
 * tween runs.
 */
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"
#include "platform/tween/TweenService.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

// A component whose setter tweens write into it (the way UI alpha and fills are driven).
class Gauge : public Component {
    IH_CLASS(Gauge, Component)
public:
    // Setters write here through a raw pointer, and the tests read it back as the driven value.
    float fill = 0;
    int writes = 0;
};

}  // namespace
}  // namespace ih::test

// Written at global scope with the qualified name, which is why the test namespaces are closed
// above and opened again below.
IH_TYPE(ih::test::Gauge) {}

namespace ih::test {
namespace {

constexpr double DT = 0.125;  // exact in binary: runs end on whole frames

// The members are public because the lambdas in the case table reach T() and gauge through a
// TweenTest reference, from outside the class.
class TweenTest : public EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        obj = SceneObject::Create("Tweened");
        gauge = &obj->AddComponent<Gauge>();
    }
    Transform& T() { return obj->GetTransform(); }
    void Frames(int n) { Step(n, DT); }

    // Both pointers are borrowed from the scene. Once a test destroys the object they must not be
    // followed.
    SceneObject* obj = nullptr;
    Gauge* gauge = nullptr;
};

// Compares each component with an absolute tolerance; the default absorbs float rounding at the
// small coordinates used here.
void ExpectVec(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// --- timing and values, one case per kind of tween ------------------------------------

struct KindCase {
    const char* name;
    // The test sets the linear ease itself, so a case has only to return a tween that lasts 1 s.
    std::function<TweenHandle(TweenTest&)> start;  // a 1 s linear tween
    std::function<float(TweenTest&)> read;         // the driven value
    // Expected readings after 4 and 8 frames, in whatever unit read returns.
    float atHalf, atEnd;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in messages instead
// of the raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class TweenKinds : public TweenTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TweenKinds, ReachHalfwayAtHalfTimeAndEndOnTheLastFrame) {
    const KindCase& c = GetParam();
    int completions = 0;
    // Linear is set explicitly because the default ease would put the halfway value at 0.75 of the
    // distance.
    TweenHandle h = c.start(*this).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(h.Duration(), 1.0f);
    Frames(4);
    EXPECT_NEAR(c.read(*this), c.atHalf, 1e-4f);
    EXPECT_FLOAT_EQ(h.Elapsed(), 0.5f);
    // Seven frames are 0.875 s, so the tween must still be running. The eighth reaches 1.0 s
    // exactly and has to write the end value and complete in that same frame.
    Frames(3);
    EXPECT_TRUE(h.IsActive());
    EXPECT_EQ(completions, 0);
    Frames(1);
    EXPECT_NEAR(c.read(*this), c.atEnd, 1e-4f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(h.IsActive());
    // Extra frames show that a finished tween does not complete again and leaves no record counted
    // as active.
    Frames(2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TweenKinds,
    ::testing::Values(
        KindCase{"Move",
                 [](TweenTest& t) {
                     return Tweens::Move(t.T(), {10, 0, 0}, 1);
                 },
                 [](TweenTest& t) { return t.T().Position().x; }, 5, 10},
        KindCase{"LocalMoveUnderAParent",
                 [](TweenTest& t) {
                     // The parent sits at x = 100, so the object's world x should read 100 while
                     // its local y moves. The reading adds any error in world x to y: a tween that
                     // wrote world positions would be far from 2 and 4.
                     SceneObject* parent = SceneObject::Create("Parent");
                     parent->GetTransform().SetPosition({100, 0, 0});
                     t.T().SetParent(&parent->GetTransform(), false);
                     return Tweens::LocalMove(t.T(), {0, 4, 0}, 1);
                 },
                 [](TweenTest& t) { return t.T().LocalPosition().y + (t.T().Position().x - 100); },
                 2, 4},
        KindCase{"Scale", [](TweenTest& t) { return Tweens::Scale(t.T(), 3.0f, 1); },
                 [](TweenTest& t) { return t.T().LocalScale().z; }, 2, 3},
        KindCase{"Rotate",
                 [](TweenTest& t) {
                     return Tweens::Rotate(t.T(), math::EulerDegrees({0, 90, 0}), 1);
                 },
                 [](TweenTest& t) { return t.T().EulerAngles().y; }, 45, 90},
        KindCase{"LocalRotate",
                 [](TweenTest& t) {
                     return Tweens::LocalRotate(t.T(), math::EulerDegrees({0, 0, 60}), 1);
                 },
                 [](TweenTest& t) { return t.T().LocalEulerAngles().z; }, 30, 60},
        KindCase{"Float",
                 [](TweenTest& t) {
                     // The setter captures this plain pointer by value. SetTarget ties the tween
                     // to the component, so that the setter is not called once the component is
                     // gone.
                     Gauge* g = t.gauge;
                     return Tweens::Float(1, 0, 1, [g](float v) { g->fill = v; }).SetTarget(g);
                 },
                 [](TweenTest& t) { return t.gauge->fill; }, 0.5f, 0},
        KindCase{"Vector2",
                 [](TweenTest& t) {
                     Gauge* g = t.gauge;
                     // Subtracting the parts makes both count: halfway is (4, -4), which reads 8,
                     // and the end is (8, -8), which reads 16.
                     return Tweens::Vector2({0, 0}, {8, -8}, 1,
                                            [g](const Vec2& v) { g->fill = v.x - v.y; })
                         .SetTarget(g);
                 },
                 [](TweenTest& t) { return t.gauge->fill; }, 8, 16},
        KindCase{"Vector3",
                 [](TweenTest& t) {
                     Gauge* g = t.gauge;
                     return Tweens::Vector3({0, 0, 2}, {0, 0, 4}, 1,
                                            [g](const Vec3& v) { g->fill = v.z; })
                         .SetTarget(g);
                 },
                 [](TweenTest& t) { return t.gauge->fill; }, 3, 4},
        KindCase{"Color",
                 [](TweenTest& t) {
                     Gauge* g = t.gauge;
                     // Green and alpha both go from 0 to 1, so their sum is 1 halfway and 2 at the
                     // end. A tween that left alpha out would read half of that.
                     return Tweens::Color(Color::Clear(), {0, 1, 0, 1}, 1,
                                          [g](const Color& c) { g->fill = c.g + c.a; })
                         .SetTarget(g);
                 },
                 [](TweenTest& t) { return t.gauge->fill; }, 1, 2}),
    [](const ::testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

TEST_F(TweenTest, DefaultEaseIsOutQuadAndEasesApplyToProgress) {
    TweenHandle a = Tweens::Move(T(), {10, 0, 0}, 1);
    Frames(4);
    EXPECT_NEAR(T().Position().x, 7.5f, 1e-4f);  // OutQuad(0.5) = 0.75
    // Two moves on one transform would both write its position, so the old one goes before the
    // next is made.
    a.Kill();

    // Applies to tweens made from here on: InQuad(0.5) = 0.25, so x is 2.5.
    Tweens::SetDefaultEase(Ease::InQuad);
    T().SetPosition({0, 0, 0});
    Tweens::Move(T(), {10, 0, 0}, 1);
    Frames(4);
    EXPECT_NEAR(T().Position().x, 2.5f, 1e-4f);
    Tweens::KillAll();

    // A curve eases by its shape, normalised to its last key's time.
    T().SetPosition({0, 0, 0});
    // The curve's last key is at time 2 while the tween lasts 1 s. Progress 0.25 is therefore read
    // at curve time 0.5, a quarter of the way along the curve.
    Tweens::Move(T(), {10, 0, 0}, 1).SetEase(AnimationCurve::EaseInOut(0, 0, 2, 1));
    Frames(2);  // s = 0.25: smoothstep 0.15625
    EXPECT_NEAR(T().Position().x, 1.5625f, 1e-4f);
    // An overshooting ease overshoots the value.
    Tweens::KillAll();
    T().SetPosition({0, 0, 0});
    Tweens::Move(T(), {10, 0, 0}, 1).SetEase(Ease::OutBack);
    float peak = 0;
    // The overshoot is over before the tween ends, so the peak is sampled after each frame. The
    // last frame must still land on exactly 10.
    for (int i = 0; i < 8; ++i) {
        Frames(1);
        peak = std::max(peak, T().Position().x);
    }
    EXPECT_GT(peak, 10.5f);
    EXPECT_FLOAT_EQ(T().Position().x, 10.0f);
}

TEST_F(TweenTest, StartValuesAreReadWhenTheDelayEnds) {
    TweenHandle h = Tweens::Move(T(), {10, 0, 0}, 1).SetDelay(0.5f).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_EQ(T().Position().x, 0.0f);  // waiting
    // Elapsed time leaves the delay out.
    EXPECT_EQ(h.Elapsed(), 0.0f);
    T().SetPosition({6, 0, 0});  // moved by someone else during the delay
    // Eight frames in all: 0.5 s of delay and 0.5 s of movement, from 6 towards 10.
    Frames(6);
    EXPECT_NEAR(T().Position().x, 8.0f, 1e-4f);  // halfway from 6
    Frames(4);
    EXPECT_FLOAT_EQ(T().Position().x, 10.0f);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, RelativeEndIsAddedToTheStart) {
    T().SetLocalPosition({2, 0, 0});
    Tweens::LocalMove(T(), {1, 1, 0}, 0.5f).SetRelative();
    Tweens::LocalRotate(T(), math::EulerDegrees({0, 30, 0}), 0.5f).SetRelative();
    // Set after the relative tween is made but before its first frame, so it becomes the start: 10
    // + 30 = 40.
    T().SetLocalEulerAngles({0, 10, 0});
    Frames(4);
    ExpectVec(T().LocalPosition(), {3, 1, 0});
    EXPECT_NEAR(T().LocalEulerAngles().y, 40.0f, 1e-3f);
    float v = 0;
    // The second argument is now an offset, not an end value: 5 + 2 = 7.
    Tweens::Float(5, 2, 0.25f, [&](float x) { v = x; }).SetRelative();
    Frames(2);
    EXPECT_FLOAT_EQ(v, 7.0f);
}

TEST_F(TweenTest, ZeroDurationEndsInTheFirstPass) {
    int done = 0;
    // With no duration there is no progress to divide out; the first pass writes the end value and
    // completes.
    Tweens::Scale(T(), 4.0f, 0).OnComplete([&] { ++done; });
    Frames(1);
    ExpectVec(T().LocalScale(), {4, 4, 4});
    EXPECT_EQ(done, 1);
}

// --- jumps and punches ------------------------------------------------------------------

TEST_F(TweenTest, JumpArcsAboveTheLineAndLandsOnTheTarget) {
    // After the target come the jump height, the number of hops and the duration in seconds.
    TweenHandle h = Tweens::Jump(T(), {8, 2, 0}, 3, 1, 1).SetEase(Ease::Linear);
    Frames(4);
    ExpectVec(T().Position(), {4, 1 + 3, 0});  // the line's midpoint, one jump height up
    Frames(4);
    ExpectVec(T().Position(), {8, 2, 0});
    EXPECT_FALSE(h.IsActive());

    // Two hops: back on the line halfway, at full height a quarter in.
    T().SetPosition({0, 0, 0});
    Tweens::LocalJump(T(), {0, 0, 8}, 2, 2, 1).SetEase(Ease::Linear);
    Frames(2);
    ExpectVec(T().LocalPosition(), {0, 2, 2});
    Frames(2);
    ExpectVec(T().LocalPosition(), {0, 0, 4});
    Frames(4);
    ExpectVec(T().LocalPosition(), {0, 0, 8});
}

TEST_F(TweenTest, PunchesSwingAndSettleBackWhereTheyStarted) {
    T().SetLocalScale({1, 1, 1});
    T().SetLocalPosition({0, 5, 0});
    TweenHandle s = Tweens::PunchScale(T(), {0.5f, 0.5f, 0.5f}, 1, 10, 1);
    TweenHandle p = Tweens::PunchPosition(T(), {2, 0, 0}, 1, 6, 0);
    float maxScale = 0, minScale = 10, minX = 0, maxX = 0;
    for (int i = 0; i < 64; ++i) {
        // 64 steps of 1/64 s add up to exactly 1 s. They are finer than the usual frame so that
        // the sampled extremes come close to the true peaks of the swing.
        Step(1, 1.0 / 64);
        maxScale = std::max(maxScale, T().LocalScale().x);
        minScale = std::min(minScale, T().LocalScale().x);
        minX = std::min(minX, T().LocalPosition().x);
        maxX = std::max(maxX, T().LocalPosition().x);
    }
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(p.IsActive());
    ExpectVec(T().LocalScale(), {1, 1, 1});
    ExpectVec(T().LocalPosition(), {0, 5, 0});
    // The first swing should reach nearly the full punch, 1 + 0.5, without passing it.
    EXPECT_GT(maxScale, 1.4f);
    EXPECT_LE(maxScale, 1.5f + 1e-4f);
    EXPECT_LT(minScale, 0.75f);  // elasticity 1 swings back below the start
    EXPECT_GT(maxX, 1.8f);
    EXPECT_GE(minX, -1e-4f);  // elasticity 0 never passes the start
}

TEST_F(TweenTest, ShortPunchStillGoesOutAndBack) {
    // 0.1 s at vibrato 10: the banner punch of the HUD.
    Tweens::PunchScale(T(), {0.5f, 0.5f, 0.5f}, 0.1f, 10, 1);
    float peak = 0;
    // Eight frames at 60 per second are about 0.133 s, enough to outlast the punch. Only about six
    // samples fall inside it, so the bound on the peak is loose: 1.2 where the full punch would
    // give 1.5.
    for (int i = 0; i < 8; ++i) {
        Step(1, 1.0 / 60);
        peak = std::max(peak, T().LocalScale().x);
    }
    EXPECT_GT(peak, 1.2f);
    ExpectVec(T().LocalScale(), {1, 1, 1});
}

// --- loops ------------------------------------------------------------------------------

struct LoopCase {
    const char* name;
    // Total number of runs, not repeats after the first.
    int loops;
    LoopType type;
    std::vector<float> samples;  // value after every 0.25 s frame pair (0.25 s per sample)
    float end;
};
void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.name;
}

class TweenLoops : public TweenTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(TweenLoops, FollowTheirTypeAndCompleteOnce) {
    const LoopCase& c = GetParam();
    // Outside the range of all cases, so a setter that was not called would show.
    float v = -1;
    int completions = 0;
    TweenHandle h = Tweens::Float(0, 4, 0.5f, [&](float x) { v = x; })
                        .SetEase(Ease::Linear)
                        .SetLoops(c.loops, c.type)
                        .OnComplete([&] { ++completions; });
    // Passing true counts the loops: three runs of 0.5 s give 1.5 s.
    EXPECT_FLOAT_EQ(h.Duration(true), 0.5f * float(c.loops));
    // A run is 4 frames, so samples fall on the middle and the end of each run. The tween must
    // stay active up to the last sample and complete there once.
    for (size_t i = 0; i < c.samples.size(); ++i) {
        Frames(2);
        EXPECT_NEAR(v, c.samples[i], 1e-4f) << "sample " << i;
        const bool last = i + 1 == c.samples.size();
        EXPECT_EQ(h.IsActive(), !last) << "sample " << i;
        EXPECT_EQ(completions, last ? 1 : 0) << "sample " << i;
    }
    EXPECT_NEAR(v, c.end, 1e-4f);
}

// Under Restart the end of a run already shows the start of the next, hence 0 and not 4, except
// after the last run. Yoyo turns round at 4, so an even count ends at 0 and an odd one at 4.
// Incremental starts each run where the last one ended: 4, 8, then 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, TweenLoops,
    ::testing::Values(LoopCase{"Restart", 3, LoopType::Restart, {2, 0, 2, 0, 2, 4}, 4},
                      LoopCase{"Yoyo", 2, LoopType::Yoyo, {2, 4, 2, 0}, 0},
                      LoopCase{"YoyoOdd", 3, LoopType::Yoyo, {2, 4, 2, 0, 2, 4}, 4},
                      LoopCase{"Incremental", 3, LoopType::Incremental, {2, 4, 6, 8, 10, 12}, 12}),
    [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

TEST_F(TweenTest, EndlessLoopsKeepGoingUntilKilled) {
    float angle = 0;
    int completions = 0;
    TweenHandle spin = Tweens::Float(0, 360, 1, [&](float a) { angle = a; })
                           .SetEase(Ease::Linear)
                           .SetLoops(-1, LoopType::Incremental)
                           .OnComplete([&] { ++completions; });
    TweenHandle pulse =
        Tweens::Scale(T(), 1.2f, 0.5f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    EXPECT_TRUE(std::isinf(spin.Duration(true)));
    Frames(8 * 100 + 2);  // 100.25 s
    EXPECT_TRUE(spin.IsActive());
    // Incremental runs do not wrap at 360, so the angle has grown to 36090. Floats of that size
    // are about 0.004 apart, which is why the tolerance is wide.
    EXPECT_NEAR(angle, 100.25f * 360.0f, 0.5f);
    // 100.25 s of 0.5 s runs: run 200 (forwards), a half in.
    EXPECT_NEAR(T().LocalScale().x, 1.1f, 1e-3f);
    EXPECT_EQ(completions, 0);
    spin.Kill();
    EXPECT_FALSE(spin.IsActive());
    EXPECT_EQ(completions, 0);
    // Completing an endless tween ends its current run.
    pulse.Complete();
    ExpectVec(T().LocalScale(), {1.2f, 1.2f, 1.2f});
    EXPECT_FALSE(pulse.IsActive());
}

// --- time ------------------------------------------------------------------------------

TEST_F(TweenTest, RealTimeTweensRunAtTimeScaleZeroGameTimeOnesWait) {
    float real = 0, game = 0;
    int realCalls = 0, gameCalls = 0;
    // SetUpdate(true) puts a tween on real time; the one below follows the scaled game time.
    Tweens::Float(0, 1, 1, [&](float v) { real = v; }).SetEase(Ease::Linear).SetUpdate(true);
    Tweens::Float(0, 1, 1, [&](float v) { game = v; }).SetEase(Ease::Linear);
    Tweens::DelayedCall(0.5f, [&] { ++realCalls; }).SetUpdate(true);
    Tweens::DelayedCall(0.5f, [&] { ++gameCalls; });
    Time::SetTimeScale(0);
    Frames(4);
    EXPECT_NEAR(real, 0.5f, 1e-4f);
    EXPECT_EQ(game, 0.0f);
    EXPECT_EQ(realCalls, 1);
    EXPECT_EQ(gameCalls, 0);
    Time::SetTimeScale(0.5f);
    Frames(4);  // 0.5 real s, 0.25 game s
    EXPECT_NEAR(real, 1.0f, 1e-4f);
    EXPECT_NEAR(game, 0.25f, 1e-4f);
    // Game time now reaches 0.5 s, the length of the delayed call that has been waiting since the
    // start.
    Frames(4);
    EXPECT_EQ(gameCalls, 1);
}

TEST_F(TweenTest, TweensMadeBeforeThePassTakeThatFrameLaterOnesTheNext) {
    float v = 0;
    // Made before the frame (as in Update): moves in the first pass.
    Tweens::Float(0, 1, 1, [&](float x) { v = x; }).SetEase(Ease::Linear);
    Frames(1);
    EXPECT_NEAR(v, 0.125f, 1e-5f);
    // Made inside a callback of the pass: waits for the next pass.
    float chained = -1;
    Tweens::DelayedCall(
        0, [&] { Tweens::Float(0, 1, 1, [&](float x) { chained = x; }).SetEase(Ease::Linear); });
    // The delayed call fires in this pass. The value is still -1, so the new tween has not even
    // written its start value 0.
    Frames(1);
    EXPECT_EQ(chained, -1.0f);
    Frames(1);
    EXPECT_NEAR(chained, 0.125f, 1e-5f);
}

TEST_F(TweenTest, DelayedCallMatchesAWaitOfTheSameLength) {
    // A tween made in a routine ends no later than the routine's own wait of the same length,
    // so a routine that tests the tween's effect after its wait sees it.
    int converted = 0, seenAfterWait = -1;
    // The counters come in as parameters because a coroutine keeps those in its own frame, while
    // captures would stay in the lambda object.
    auto routine = [](int& c, int& seen) -> Routine {
        co_await NextFrame{};  // from inside a frame, as game code does
        Tweens::DelayedCall(0.5f, [&c] { ++c; });
        co_await WaitSeconds(0.5f);
        seen = c;
    };
    gauge->StartRoutine(routine(converted, seenAfterWait));
    // Unlike DT, 1/60 is not exact in binary, so this also covers rounding: the wait and the
    // delayed call must agree on the frame where 0.5 s is over.
    StepSeconds(1, 1.0 / 60);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(seenAfterWait, 1);
}

// --- kill, complete, targets ------------------------------------------------------------

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
    int doneA = 0, doneB = 0;
    TweenHandle a =
        Tweens::Move(T(), {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++doneA; });
    float v = 0;
    TweenHandle b =
        Tweens::Float(0, 8, 1, [&](float x) { v = x; }).SetEase(Ease::Linear).OnComplete([&] {
            ++doneB;
        });
    Frames(2);
    a.Kill();
    EXPECT_FALSE(a.IsActive());
    EXPECT_NEAR(T().Position().x, 2.5f, 1e-4f);  // left where it was
    b.Kill(true);
    EXPECT_EQ(v, 8.0f);  // jumped to the end
    EXPECT_EQ(doneB, 1);
    // Well past the 1 s both tweens had, so a tween that was still running would have moved or
    // completed by now.
    Frames(10);
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
    EXPECT_NEAR(T().Position().x, 2.5f, 1e-4f);
    // Every call on a dead handle is harmless.
    a.Kill(true);
    a.Complete();
    a.Restart();
    a.Pause();
    // The setters are chained, so each one must return a usable handle even when the tween is
    // gone.
    a.SetEase(Ease::InBack).SetLoops(3).SetDelay(1).OnComplete([&] { ++doneA; });
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(a.Elapsed(), 0.0f);
    // A handle that was never given a tween has to behave like a dead one.
    TweenHandle none;
    EXPECT_FALSE(none.IsActive());
    none.Kill(true);
}

TEST_F(TweenTest, CompletingAStillDelayedTweenReadsItsStartFirst) {
    T().SetPosition({1, 0, 0});
    int done = 0;
    TweenHandle h =
        Tweens::Move(T(), {2, 0, 0}, 1).SetDelay(5).SetRelative().OnComplete([&] { ++done; });
    // No frame has run, so the start is read here: 1 + 2 = 3. The remaining 5 s of delay are
    // skipped.
    h.Complete();
    ExpectVec(T().Position(), {3, 0, 0});
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, KillByTargetAndKillAll) {
    SceneObject* other = SceneObject::Create("Other");
    int completions = 0;
    Tweens::Move(T(), {1, 0, 0}, 1).OnComplete([&] { ++completions; });
    Tweens::Scale(T(), 2.0f, 1).OnComplete([&] { ++completions; });
    TweenHandle theirs = Tweens::Move(other->GetTransform(), {5, 0, 0}, 1);
    TweenHandle byGauge = Tweens::Float(0, 1, 1, [](float) {}).SetTarget(gauge);
    EXPECT_TRUE(Tweens::IsTweening(T()));
    EXPECT_TRUE(Tweens::IsTweening(*gauge));
    EXPECT_FALSE(Tweens::IsTweening(*obj));  // transform tweens target the transform
    Frames(1);
    // Completes both tweens on this transform, so both end values are written and both callbacks
    // run. The other object's tween and the gauge's are left alone.
    Tweens::Kill(T(), true);
    EXPECT_EQ(completions, 2);
    ExpectVec(T().Position(), {1, 0, 0});
    ExpectVec(T().LocalScale(), {2, 2, 2});
    EXPECT_FALSE(Tweens::IsTweening(T()));
    EXPECT_TRUE(theirs.IsActive());
    Tweens::Kill(*gauge);
    EXPECT_FALSE(byGauge.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 1u);
    // KillAll returns how many tweens it ended; by now only the move on the other object is left.
    EXPECT_EQ(Tweens::KillAll(), 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
    EXPECT_EQ(Tweens::KillAll(), 0);
}

TEST_F(TweenTest, TweensDieWithTheirTargetWithoutTouchingIt) {
    int completions = 0, writesAfterDestroy = 0;
    TweenHandle move = Tweens::Move(T(), {10, 0, 0}, 1).OnComplete([&] { ++completions; });
    Gauge* g = gauge;
    bool destroyed = false;
    TweenHandle fill =
        Tweens::Float(0, 1, 1,
                      [&, g](float v) {
                          if (destroyed) ++writesAfterDestroy;
                          g->fill = v;  // would touch freed memory if called after destruction
                      })
            .SetTarget(g)
            .OnComplete([&] { ++completions; });
    Frames(2);
    // Destruction waits for the end of the frame, so a write during the next frame is still valid.
    // The flag is raised only after that frame, and any write counted from then on would reach a
    // dead component.
    Destroy(obj);
    Frames(1);  // destroyed at the end of this frame
    destroyed = true;
    Frames(1);
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(fill.IsActive());
    // Completing or killing a dead target's tween does nothing.
    move.Kill(true);
    fill.Complete();
    Frames(10);
    EXPECT_EQ(writesAfterDestroy, 0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, TargetDestroyedImmediatelyInsideACallback) {
    SceneObject* victim = SceneObject::Create("Victim");
    Tweens::DelayedCall(0.25f, [victim] { DestroyImmediate(victim); });
    // Made after the call above: updated after it in the same pass, when its transform is gone.
    TweenHandle h = Tweens::Move(victim->GetTransform(), {3, 0, 0}, 1);
    // Half a second is shorter than the 1 s move, so the move can only be inactive because its
    // target is gone.
    Frames(4);
    EXPECT_FALSE(h.IsActive());
}

// --- callbacks that start and kill tweens -----------------------------------------------

TEST_F(TweenTest, CallbacksMayKillTheRunningTween) {
    int updates = 0, completions = 0;
    // Declared before it is assigned because the callback captures it by reference and uses it to
    // kill its own tween.
    TweenHandle h;
    h = Tweens::Float(0, 1, 1, [](float) {}).OnUpdate([&] {
        if (++updates == 3) h.Kill();
    });
    h.OnComplete([&] { ++completions; });
    // Two frames more than the tween needs, so it would have completed if the third update had not
    // killed it.
    Frames(10);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(h.IsActive());

    // Kill with completion from inside its own update: completes once, then stops.
    updates = 0;
    float v = 0;
    TweenHandle k;
    // Completing may call this same callback again, which asks for another completing kill. The
    // nested call must neither recurse without end nor complete a second time.
    k = Tweens::Float(0, 1, 1, [&](float x) { v = x; }).OnUpdate([&] {
        ++updates;
        k.Kill(true);
    });
    k.OnComplete([&] { ++completions; });
    Frames(3);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(k.IsActive());
    EXPECT_LE(updates, 2);  // its own update, then the completing jump's
}

TEST_F(TweenTest, CallbacksMayKillOtherTweensAndStartNewOnes) {
    float later = 0;
    TweenHandle second;
    Tweens::DelayedCall(0.25f, [&] {
        // This call was made first and so is updated first. At 0.25 s it kills the other tween
        // before that one's turn in the same pass.
        second.Kill();
        // Enough new tweens to need new storage while the pass runs.
        for (int i = 0; i < 600; ++i)
            Tweens::Float(0, 1, 1, [](float) {});
    });
    second = Tweens::Float(0, 1, 1, [&](float x) { later = x; }).SetEase(Ease::Linear);
    Frames(2);
    EXPECT_FALSE(second.IsActive());
    EXPECT_NEAR(later, 0.125f, 1e-5f);  // its update in the killing pass did not run
    EXPECT_EQ(Tweens::ActiveCount(), 600u);
    // The 600 tweens were made inside a pass and start with the next one, so 8 frames give them
    // their full second.
    Frames(8);
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, CompletionMayChainTheNextTweenAndReplaceItsOwnCallback) {
    std::vector<std::string> log;
    TweenHandle first;
    first = Tweens::Scale(T(), 2.0f, 0.25f).OnComplete([&] {
        log.push_back("first");
        first.OnComplete([&] { log.push_back("replaced"); });  // on itself, while it runs
        // Still uses the captures of the running callback after it has been replaced on the tween,
        // so the old function must stay alive until it returns.
        Tweens::Scale(T(), 1.0f, 0.25f).OnComplete([&] { log.push_back("second"); });
    });
    // Six frames cover both 0.25 s tweens. The replacement is not called, because the first
    // tween's completion has already run.
    Frames(6);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
    ExpectVec(T().LocalScale(), {1, 1, 1});
}

TEST_F(TweenTest, RestartGoesBackToTheStartAndPlaysAgain) {
    int completions = 0;
    TweenHandle h =
        Tweens::Move(T(), {8, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Frames(4);
    // Position and elapsed time go back at once, without a frame. The tween then needs its full 8
    // frames again and completes once in total.
    h.Restart();
    EXPECT_EQ(T().Position().x, 0.0f);
    EXPECT_EQ(h.Elapsed(), 0.0f);
    Frames(4);
    EXPECT_NEAR(T().Position().x, 4.0f, 1e-4f);
    EXPECT_TRUE(h.IsActive());
    Frames(4);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, PauseHoldsTheTween) {
    float v = 0;
    TweenHandle h = Tweens::Float(0, 1, 1, [&](float x) { v = x; }).SetEase(Ease::Linear);
    Frames(2);
    h.Pause();
    EXPECT_TRUE(h.IsActive());
    EXPECT_FALSE(h.IsPlaying());
    // Paused frames do not count: the value holds at 0.25, and two frames after Play it is 0.5, as
    // if there had been no gap.
    Frames(4);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    h.Play();
    EXPECT_TRUE(h.IsPlaying());
    Frames(2);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
}

TEST_F(TweenTest, APausedTweenStillDiesWithItsTarget) {
    TweenHandle h = Tweens::Scale(T(), 2.0f, 1);
    h.Pause();
    Destroy(obj);
    // A paused tween gets no time, but its target still has to be checked. The object goes at the
    // end of the first frame and the second pass can drop the tween.
    Frames(2);
    EXPECT_FALSE(h.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, HandlesOfAnEarlierEngineNeverNameNewTweens) {
    TweenHandle old = Tweens::Float(0, 1, 1, [](float) {});
    engine.reset();
    EXPECT_FALSE(old.IsActive());  // no engine: harmless
    engine = std::make_unique<Engine>(EngineConfig{1});
    TweenHandle fresh = Tweens::Float(0, 1, 1, [](float) {});  // same slot in a new service
    // The old handle must be told apart by more than its slot, or its Kill would end the new
    // tween.
    EXPECT_FALSE(old.IsActive());
    old.Kill();
    EXPECT_TRUE(fresh.IsActive());
}

TEST_F(TweenTest, RecordsAreRecycledSoASteadyStateNeedsNoNewStorage) {
    auto& service = TweenService::Get();
    std::vector<TweenHandle> running;
    // Long tweens that keep their records throughout, so recycling has to work around records
    // still in use.
    for (int i = 0; i < 300; ++i)
        running.push_back(Tweens::Float(0, 1, 1000, [](float) {}));
    // Short tweens made and finished every frame.
    auto churn = [&] {
        // At 0.1 s these are shorter than a frame, so each batch is made and finished within one
        // round.
        for (int i = 0; i < 100; ++i)
            Tweens::Float(0, 1, 0.1f, [](float) {});
        Frames(1);
    };
    // A few rounds let the storage grow to its working size before it is measured. The 200 rounds
    // that follow make 20,000 more tweens and must fit in the same space.
    for (int i = 0; i < 5; ++i)
        churn();
    const size_t capacity = service.RecordCapacity();
    for (int i = 0; i < 200; ++i)
        churn();
    EXPECT_EQ(service.RecordCapacity(), capacity);
    EXPECT_EQ(Tweens::ActiveCount(), 300u);
}

}  // namespace
}  // namespace ih::test
