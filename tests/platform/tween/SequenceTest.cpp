/*
 * Checks that a sequence lays tweens, intervals and callbacks out on one timeline and plays them
 * in order, through loops, rewinds, early completion and kills. A test builds a sequence, steps
 * the engine in fixed frames of an eighth of a second, then compares the transform of a shared
 * object or a trace of names that callbacks append to. The expected values are worked out from
 * frame counts, so a changed duration or step means working them out again. A sequence has to be
 * filled before its first frame, since later additions are refused.
 */
#include "platform/scene/Time.hpp"
#include "platform/tween/TweenService.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

// A power of two, so frame times add up without rounding and events at 0.25 s or 0.625 s fall
// exactly on a frame.
constexpr double DT = 0.125;

class SequenceTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        obj = SceneObject::Create("Sequenced");
    }
    Transform& T() { return obj->GetTransform(); }
    void Frames(int n) { Step(n, DT); }
    // A linear float tween that logs its start and end.
    TweenHandle Logged(const std::string& name, float duration) {
        // The started flag lives inside the mutable setter, so "+" is logged by the first value
        // written, not when the tween is made.
        return Tweens::Float(0, 1, duration,
                             [this, name, started = false](float) mutable {
                                 if (!started) trace.push_back(name + "+");
                                 started = true;
                             })
            .SetEase(Ease::Linear)
            .OnComplete([this, name] { trace.push_back(name + "-"); });
    }
    std::function<void()> Mark(const std::string& name) {
        return [this, name] { trace.push_back(name); };
    }

    SceneObject* obj = nullptr;
    std::vector<std::string> trace;
};

TEST_F(SequenceTest, AppendJoinInsertIntervalsAndCallbacksRunInTimelineOrder) {
    Sequence s = Tweens::NewSequence();
    s.AppendCallback(Mark("begin"))
        .Append(Logged("A", 0.5f))  // 0 .. 0.5
        .Append(Logged("B", 0.5f))  // 0.5 .. 1
        .Join(Logged("C", 0.25f))   // 0.5 .. 0.75
        .AppendInterval(0.25f)      // .. 1.25
        .AppendCallback(Mark("after interval"))
        .Insert(0.25f, Logged("D", 0.125f))  // 0.25 .. 0.375
        .InsertCallback(0.625f, Mark("at 0.625"));
    s.Handle().OnComplete(Mark("done"));
    // 0.5 + 0.5 + 0.25: the joined C and the inserted D lie inside that span and add nothing to
    // the length.
    EXPECT_FLOAT_EQ(s.Handle().Duration(), 1.25f);
    EXPECT_EQ(Tweens::ActiveCount(), 1u);  // the sequence; its tweens are its own

    Frames(1);  // 0.125
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "A+"}));
    Frames(2);  // 0.375
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "A+", "D+", "D-"}));
    // A ends at 0.5, the instant B and C start, and its "-" has to come before their "+".
    Frames(2);  // 0.625
    EXPECT_EQ(trace,
              (std::vector<std::string>{"begin", "A+", "D+", "D-", "A-", "B+", "C+", "at 0.625"}));
    // C ends at 0.75 and B at 1.0. The last callback sits at the very end of the timeline and
    // still runs before the sequence's own completion.
    Frames(5);  // 1.25
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "A+", "D+", "D-", "A-", "B+", "C+",
                                               "at 0.625", "C-", "B-", "after interval", "done"}));
    EXPECT_FALSE(s.Handle().IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(SequenceTest, EachTweenStartsFromWhereThePreviousOneLeftIt) {
    Sequence s = Tweens::NewSequence();
    // Both moves are made while the object is at the origin. If the second took its start then, it
    // would pull x back to 0. It takes it when its turn comes, so at 0.75 s x stays 4 and y is
    // halfway to 8.
    s.Append(Tweens::Move(T(), {4, 0, 0}, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::Move(T(), {4, 8, 0}, 0.5f).SetEase(Ease::Linear));
    Frames(2);
    EXPECT_NEAR(T().Position().x, 2.0f, 1e-4f);
    EXPECT_EQ(T().Position().y, 0.0f);  // the second has not started
    Frames(4);
    EXPECT_NEAR(T().Position().x, 4.0f, 1e-4f);
    EXPECT_NEAR(T().Position().y, 4.0f, 1e-4f);
    Frames(2);
    EXPECT_NEAR(T().Position().y, 8.0f, 1e-4f);
}

TEST_F(SequenceTest, PunchThenScaleBackAsTheZonesDo) {
    int done = 0;
    Sequence s = Tweens::NewSequence();
    // Each part lasts exactly one frame. The scale is set to 0.9 after both are made, and the
    // final 1.0 comes from the second tween's absolute end value.
    s.Append(Tweens::PunchScale(T(), {0.1f, 0.1f, 0.1f}, 0.125f))
        .Append(Tweens::Scale(T(), 1.0f, 0.125f));
    s.Handle().OnComplete([&] { ++done; });
    T().SetLocalScale({0.9f, 0.9f, 0.9f});
    Frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(T().LocalScale().x, 1.0f);
}

TEST_F(SequenceTest, RestartLoopsRewindAndRepeatCallbacks) {
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Move(T(), {2, 0, 0}, 0.25f).SetEase(Ease::Linear))
        .AppendCallback(Mark("tick"))
        .Append(Tweens::Move(T(), {2, 2, 0}, 0.25f).SetEase(Ease::Linear));
    // The loop count is the total number of runs: 3 runs of 0.5 s make 12 frames, with one tick
    // per run and a single completion.
    s.Handle().SetLoops(3).OnComplete(Mark("done"));
    Frames(4);  // end of the first run; the second starts from the rewound start values
    EXPECT_EQ(trace, (std::vector<std::string>{"tick"}));
    // One frame into the second run, x is halfway from 0 to 2 again. Without the rewind it would
    // still be 2, and y would still be 2 as well.
    Frames(1);
    EXPECT_NEAR(T().Position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(T().Position().y, 0.0f, 1e-4f);
    Frames(7);
    EXPECT_EQ(trace, (std::vector<std::string>{"tick", "tick", "tick", "done"}));
    EXPECT_NEAR(T().Position().y, 2.0f, 1e-4f);
}

TEST_F(SequenceTest, RestartRewindsTheTimeline) {
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Move(T(), {4, 0, 0}, 0.5f).SetEase(Ease::Linear)).AppendCallback(Mark("cb"));
    s.Handle().Restart();  // before it started: nothing to rewind, nothing started early
    // Set after the early Restart and before the first frame, so 2 is the start value: halfway to
    // 4 gives 3.
    T().SetPosition({2, 0, 0});
    Frames(2);
    EXPECT_NEAR(T().Position().x, 3.0f, 1e-4f);  // from where it was when it started
    // The rewind writes the start value at once, without waiting for a frame. The callback was not
    // reached before it, so the full run that follows logs it once.
    s.Handle().Restart();
    EXPECT_NEAR(T().Position().x, 2.0f, 1e-4f);
    Frames(4);
    EXPECT_EQ(trace, (std::vector<std::string>{"cb"}));
    EXPECT_FALSE(s.Handle().IsActive());
}

TEST_F(SequenceTest, YoyoSequencePlaysBackwards) {
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::LocalMove(T(), {4, 0, 0}, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::LocalMove(T(), {4, 4, 0}, 0.5f).SetEase(Ease::Linear));
    // The forward run takes 8 frames and the backward run 8 more. Going back, the second move is
    // undone before the first, so x stays 4 until y is 0 again.
    s.Handle().SetLoops(2, LoopType::Yoyo);
    Frames(8);
    EXPECT_NEAR(T().LocalPosition().y, 4.0f, 1e-4f);
    Frames(2);  // back a quarter: the second move halfway back
    EXPECT_NEAR(T().LocalPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(T().LocalPosition().x, 4.0f, 1e-4f);
    Frames(4);
    EXPECT_NEAR(T().LocalPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(T().LocalPosition().x, 2.0f, 1e-4f);
    Frames(2);
    EXPECT_NEAR(T().LocalPosition().x, 0.0f, 1e-4f);
    EXPECT_FALSE(s.Handle().IsActive());
}

TEST_F(SequenceTest, EndlessSequenceOfAFillAndAPulse) {
    float fill = 1;
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Float(0, 1, 0.25f, [&](float v) { fill = v; }).SetEase(Ease::Linear))
        .AppendInterval(0.25f);
    s.Handle().SetLoops(-1);
    // A run is 4 frames, half fill and half pause, so frame 201 is one frame into a new fill:
    // 0.125 of 0.25 s gives 0.5.
    Frames(4 * 50 + 1);  // 50 runs and an eighth
    EXPECT_TRUE(s.Handle().IsActive());
    EXPECT_NEAR(fill, 0.5f, 1e-4f);
    s.Handle().Kill();
    EXPECT_FALSE(s.Handle().IsActive());
}

TEST_F(SequenceTest, KillingTheSequenceEndsItsTweensAndTheirHandlesDoNothing) {
    int completions = 0;
    TweenHandle inner =
        Tweens::Move(T(), {8, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Sequence s = Tweens::NewSequence();
    s.Append(inner);
    Frames(2);
    // Driven by the sequence: these do nothing.
    inner.Kill(true);
    inner.Pause();
    inner.Complete();
    EXPECT_TRUE(inner.IsActive());
    EXPECT_TRUE(inner.IsPlaying());
    // Half of the 1 s move has now played, so x is 4. Had the pause or the completion taken
    // effect, it would be 2 or 8.
    Frames(2);
    EXPECT_NEAR(T().Position().x, 4.0f, 1e-4f);
    // The inner handle reports the state of the sequence that drives it.
    s.Handle().Pause();
    EXPECT_FALSE(inner.IsPlaying());
    s.Handle().Play();
    s.Handle().Kill();
    EXPECT_FALSE(inner.IsActive());
    // Enough time to finish the move if it were still running; x stays where the kill left it and
    // no completion is called.
    Frames(8);
    EXPECT_NEAR(T().Position().x, 4.0f, 1e-4f);
    EXPECT_EQ(completions, 0);
}

TEST_F(SequenceTest, CompletingTheSequenceRunsEverythingLeft) {
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Scale(T(), 2.0f, 1))
        .AppendCallback(Mark("cb"))
        .Append(Tweens::Move(T(), {0, 3, 0}, 1).OnComplete(Mark("move done")));
    s.Handle().OnComplete(Mark("done"));
    Frames(1);
    // Only 0.125 s of the 2 s timeline has played. The jump to the end still goes through the
    // parts in order, including the move that had not started, so its end value and its callback
    // both arrive before "done".
    s.Handle().Kill(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"cb", "move done", "done"}));
    EXPECT_FLOAT_EQ(T().LocalScale().x, 2.0f);
    EXPECT_FLOAT_EQ(T().Position().y, 3.0f);
}

TEST_F(SequenceTest, ATweenWhoseTargetDiesIsSkippedTheRestGoesOn) {
    SceneObject* doomed = SceneObject::Create("Doomed");
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::Move(doomed->GetTransform(), {5, 0, 0}, 0.5f))
        .Join(Tweens::Move(T(), {0, 0, 5}, 0.5f));
    s.Handle().OnComplete(Mark("done"));
    Frames(1);
    // The joined move keeps the timeline going: five frames are 0.625 s, past its end at 0.5 s.
    Destroy(doomed);
    Frames(4);
    EXPECT_EQ(trace, (std::vector<std::string>{"done"}));
    EXPECT_FLOAT_EQ(T().Position().z, 5.0f);
}

TEST_F(SequenceTest, ACallbackMayKillItsSequence) {
    Sequence s = Tweens::NewSequence();
    TweenHandle h = s.Handle();
    // The kill comes at 0.25 s, exactly where B would start. B must not log "+", and a plain kill
    // does not run the sequence's completion.
    s.Append(Logged("A", 0.25f)).AppendCallback([&] { h.Kill(); }).Append(Logged("B", 0.25f));
    h.OnComplete(Mark("done"));
    Frames(4);
    EXPECT_EQ(trace, (std::vector<std::string>{"A+", "A-"}));
    EXPECT_FALSE(h.IsActive());
}

TEST_F(SequenceTest, RefusesTweensThatAreNotFreshAndChangesOnceStarted) {
    TweenHandle running = Tweens::Float(0, 1, 1, [](float) {});
    Frames(1);
    // Made after the step, so it is fresh, but an endless part would leave the sequence without an
    // end. It is accepted for a single run of 0.25 s.
    TweenHandle endless = Tweens::Float(0, 1, 0.25f, [](float) {}).SetLoops(-1);
    Sequence s = Tweens::NewSequence();
    s.Append(running);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "only a fresh tween"));
    s.Append(endless);  // plays once
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "endless"));
    Sequence other = Tweens::NewSequence();
    other.Append(endless);  // already in a sequence
    s.Append(s.Handle());   // itself
    // Still just the one accepted run: the running tween and the sequence itself added no length.
    EXPECT_FLOAT_EQ(s.Handle().Duration(), 0.25f);
    Frames(1);
    s.AppendInterval(5).AppendCallback([] {});
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "once the sequence has started"));
    EXPECT_FLOAT_EQ(s.Handle().Duration(), 0.25f);
    EXPECT_TRUE(running.IsActive());  // a refused tween runs on its own
    Frames(2);
    EXPECT_FALSE(s.Handle().IsActive());
    EXPECT_FALSE(endless.IsActive());
}

TEST_F(SequenceTest, NestedSequencesAndRealTime) {
    Sequence inner = Tweens::NewSequence();
    inner.Append(Tweens::Move(T(), {2, 0, 0}, 0.25f).SetEase(Ease::Linear))
        .AppendCallback(Mark("inner"));
    Sequence outer = Tweens::NewSequence();
    outer.AppendInterval(0.25f).Append(inner).AppendCallback(Mark("outer"));
    // Set on the outer sequence only. With the time scale at zero the inner one moves because the
    // outer one drives it: after 0.375 s the interval is over and the inner move is halfway, at x
    // = 1.
    outer.Handle().SetUpdate(true);
    Time::SetTimeScale(0);
    Frames(3);
    EXPECT_NEAR(T().Position().x, 1.0f, 1e-4f);
    Frames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"inner", "outer"}));
    Time::SetTimeScale(1);
}

}  // namespace
}  // namespace ih::test
