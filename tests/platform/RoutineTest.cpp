/*
 * Checks coroutines that run on a component: when they start, what each kind of wait resumes on,
 * and what ends them. A routine runs up to its first wait inside StartRoutine, and after that it
 * moves on only while the test steps the engine. The routines write to variables of the test or
 * the fixture through references or pointers, so these must outlive them. The handle from
 * StartRoutine tells whether a routine is still running and can stop it.
 */
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

// Has no behaviour of its own; it is there to own the routines, since they are started and stopped
// through a component.
class Host : public Component {
    IH_CLASS(Host, Component)
};

}  // namespace
}  // namespace ih::test

IH_TYPE(ih::test::Host) {}

namespace ih::test {
namespace {

class RoutineTest : public EngineTest {
protected:
    void SetUp() override {
        // The base has to come first, because creating the object needs a running engine.
        EngineTest::SetUp();
        obj = SceneObject::Create("Host");
        host = &obj->AddComponent<Host>();
    }
    SceneObject* obj = nullptr;
    Host* host = nullptr;
    std::vector<std::string> trace;
};

// Writes one entry for each of its n waits and a last one when it ends. With n = 2, started in
// frame 0, that gives "frame 0", "frame 1" and "done 2".
Routine Frames(std::vector<std::string>& trace, int n) {
    for (int i = 0; i < n; ++i) {
        trace.push_back("frame " + std::to_string(Time::FrameCount()));
        co_await NextFrame{};
    }
    trace.push_back("done " + std::to_string(Time::FrameCount()));
}

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenOncePerFrame) {
    RoutineHandle h = host->StartRoutine(Frames(trace, 2));
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 0"}));
    EXPECT_TRUE(h.IsRunning());
    Step();
    Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 0", "frame 1", "done 2"}));
    EXPECT_FALSE(h.IsRunning());
}

Routine WaitGame(float s, double& resumedAt) {
    co_await WaitSeconds(s);
    resumedAt = Time::GetTimeDouble();
}

TEST_F(RoutineTest, GameSecondsFollowTheTimeScaleAndRealSecondsDoNot) {
    // -1 stands for "not resumed yet", since no game or real time is negative.
    double game = -1, real = -1;
    host->StartRoutine(WaitGame(0.5f, game));
    // The target is a parameter and not a capture. A coroutine keeps its parameters in its own
    // frame, but captures stay in the lambda object, which would then have to live as long as the
    // routine.
    auto realWait = [](double& out) -> Routine {
        co_await WaitRealSeconds(0.5f);
        out = Time::RealtimeSinceStartup();
    };
    host->StartRoutine(realWait(real));
    Time::SetTimeScale(0);
    // With a time scale of 0 the real wait of 0.5 seconds runs out within these steps, while the
    // game wait does not move.
    Step(40, 1.0f / 60);  // 0.67 real seconds, no game time
    EXPECT_LT(game, 0);
    EXPECT_GE(real, 0.5);
    Time::SetTimeScale(1);
    // Slightly more than the wait, which leaves room for rounding and for the frame in which it
    // resumes.
    StepSeconds(0.6f);
    EXPECT_GE(game, 0.5);
}

TEST_F(RoutineTest, ZeroSecondWaitStillWaitsForALaterFrame) {
    double resumed = -1;
    host->StartRoutine(WaitGame(0, resumed));
    // Even a wait of zero seconds gives up control, so the caller gets back from StartRoutine
    // before the rest has run.
    EXPECT_LT(resumed, 0);
    Step();
    EXPECT_GE(resumed, 0);
}

TEST_F(RoutineTest, EndOfFrameResumesAfterUpdateInTheSameFrame) {
    int64_t frame = -1;
    auto r = [](int64_t& out) -> Routine {
        co_await EndOfFrame{};
        out = Time::FrameCount();
    };
    Step();  // frame 1
    host->StartRoutine(r(frame));
    Step();  // frame 2: a wait made before this frame's end resumes at its end
    EXPECT_EQ(frame, 2);
}

TEST_F(RoutineTest, WaitUntilChecksFromTheNextFrame) {
    // The flag is true from the start and the routine still does not go on, which shows that the
    // condition is not tested when the wait begins.
    bool flag = true, done = false;
    auto r = [](bool& f, bool& d) -> Routine {
        co_await WaitUntil([&f] { return f; });
        d = true;
    };
    host->StartRoutine(r(flag, done));
    EXPECT_FALSE(done);
    // Cleared before the first check, so three frames pass without an end; one frame with the flag
    // set is then enough.
    flag = false;
    Step(3);
    EXPECT_FALSE(done);
    flag = true;
    Step();
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, AwaitingAnotherRoutineWaitsForItsEnd) {
    auto child = [](std::vector<std::string>& t) -> Routine {
        t.push_back("child start");
        co_await NextFrame{};
        co_await NextFrame{};
        t.push_back("child end");
    };
    // Holds its own copy of child and reads it when it starts, while this lambda is still alive.
    auto parent = [child](std::vector<std::string>& t) -> Routine {
        t.push_back("parent start");
        co_await child(t);
        t.push_back("parent end");
    };
    host->StartRoutine(parent(trace));
    // The child also runs to its first wait at once, inside the start of the parent.
    EXPECT_EQ(trace, (std::vector<std::string>{"parent start", "child start"}));
    // The child needs two frames. The spare ones leave open in which frame the parent goes on.
    Step(4);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
}

TEST_F(RoutineTest, StoppingByHandleOrAllEndsRoutinesAndRunsTheirDestructors) {
    // Counts destructor calls, and so shows that a stopped routine's local variables are cleaned
    // up although its loop has no end.
    struct Guard {
        int* count;
        ~Guard() { ++*count; }
    };
    int destroyed = 0;
    auto r = [](int* c) -> Routine {
        Guard g{c};
        while (true)
            co_await NextFrame{};
    };
    RoutineHandle a = host->StartRoutine(r(&destroyed));
    RoutineHandle b = host->StartRoutine(r(&destroyed));
    RoutineHandle c = host->StartRoutine(r(&destroyed));
    host->StopRoutine(a);
    // The count rises without a step in between: stopping destroys the routine at once, not in the
    // next frame.
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_TRUE(b.IsRunning());
    host->StopAllRoutines();
    EXPECT_EQ(destroyed, 3);
    EXPECT_FALSE(c.IsRunning());
}

TEST_F(RoutineTest, RoutineStoppingItselfEndsCleanly) {
    RoutineHandle self;
    int steps = 0;
    // The handle is passed by reference because it is assigned only after StartRoutine has
    // returned. The first wait makes sure of that: without it, the routine would try to stop
    // itself through a handle that is still empty.
    auto r = [](RoutineHandle& me, Host* h, int& n) -> Routine {
        co_await NextFrame{};
        ++n;
        h->StopRoutine(me);
        co_await NextFrame{};
        ++n;  // never reached
    };
    self = host->StartRoutine(r(self, host, steps));
    Step(3);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(self.IsRunning());
}

TEST_F(RoutineTest, DeactivatingOrDestroyingTheHostStopsItsRoutines) {
    int ticks = 0;
    auto r = [](int& n) -> Routine {
        while (true) {
            co_await NextFrame{};
            ++n;
        }
    };
    RoutineHandle h = host->StartRoutine(r(ticks));
    Step(2);
    EXPECT_EQ(ticks, 2);
    obj->SetActive(false);
    // Deactivating stops the routine immediately, and activating the object again does not bring
    // it back. For Destroy, the test looks only after the next step.
    EXPECT_FALSE(h.IsRunning());
    obj->SetActive(true);
    Step(2);
    EXPECT_EQ(ticks, 2);  // not restarted
    RoutineHandle h2 = host->StartRoutine(r(ticks));
    Destroy(obj);
    Step();
    EXPECT_FALSE(h2.IsRunning());
}

TEST_F(RoutineTest, DisablingTheComponentKeepsRoutinesRunning) {
    int ticks = 0;
    auto r = [](int& n) -> Routine {
        while (true) {
            co_await NextFrame{};
            ++n;
        }
    };
    host->StartRoutine(r(ticks));
    // Unlike deactivating the object, disabling just the component leaves its routines alone.
    host->SetEnabled(false);
    Step(2);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsAnError) {
    obj->SetActive(false);
    RoutineHandle h = host->StartRoutine(Frames(trace, 1));
    EXPECT_FALSE(h);
    // Frames writes before its first wait, so an empty trace proves that the body did not run at
    // all. The caller gets an empty handle and one logged error instead of an exception.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(RoutineTest, AnExceptionEndsOnlyThatRoutine) {
    auto bad = []() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    RoutineHandle b = host->StartRoutine(bad());
    // Five waits outlast the two steps below, so this routine must still be running after the
    // other one has thrown.
    RoutineHandle g = host->StartRoutine(Frames(trace, 5));
    Step(2);
    EXPECT_FALSE(b.IsRunning());
    EXPECT_TRUE(g.IsRunning());
    // The exception does not reach Step; its text ends up in the log.
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "boom"));
}

}  // namespace
}  // namespace ih::test
