/*
 * Exercises the game-state singleton and the coroutine service on a live engine. State events are
 * raised within the call, so those tests need no frames, while delayed callbacks run only as
 * frames are stepped. The service sits on a scene object, and destroying that object ends its
 * routines.
 */
#include "framework/CoroutineService.hpp"
#include "framework/StateManager.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

class FrameworkTest : public EngineTest {};

TEST_F(FrameworkTest, ChangeThenRollbackRaisesTwiceAndSwaps) {
    StateManager* s = StateManager::Instance();
    std::vector<GameState> seen;
    Subscription sub = s->OnGameStateChanged.Subscribe([&](GameState g) { seen.push_back(g); });
    s->ChangeState(GameState::GAME);
    // Rollback swaps the current and previous states: MENU, then GAME, then back leaves GAME as
    // the previous one.
    s->RollbackState();
    EXPECT_EQ(s->CurrentState, GameState::MENU);
    EXPECT_EQ(s->m_previousState, GameState::GAME);
    EXPECT_EQ(seen, (std::vector<GameState>{GameState::GAME, GameState::MENU}));
}

TEST_F(FrameworkTest, ChangingToTheCurrentStateStillRaises) {
    StateManager* s = StateManager::Instance();
    int raised = 0;
    Subscription sub = s->OnGameStateChanged.Subscribe([&](GameState) { ++raised; });
    s->ChangeState(GameState::MENU);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(s->m_previousState, GameState::MENU);
}

TEST_F(FrameworkTest, DelayZeroRunsOnALaterFrameAndDelayOneFrameOnTheNext) {
    int delayed = 0, next = 0;
    CoroutineService::Delay(0, [&] { ++delayed; });
    CoroutineService::DelayOneFrame([&] { ++next; });
    EXPECT_EQ(delayed, 0);
    EXPECT_EQ(next, 0);
    Step();
    EXPECT_EQ(delayed, 1);
    EXPECT_EQ(next, 1);
    // The sum stays at 2 after three more frames, so neither callback runs again.
    Step(3);
    EXPECT_EQ(delayed + next, 2);
}

TEST_F(FrameworkTest, DelayUsesGameTime) {
    bool done = false;
    CoroutineService::Delay(1.0f, [&] { done = true; });
    StepSeconds(0.9f);
    EXPECT_FALSE(done);
    StepSeconds(0.2f);
    EXPECT_TRUE(done);
}

TEST_F(FrameworkTest, StopAllAndDestroyingTheServiceStopTheRoutines) {
    int calls = 0;
    CoroutineService::Delay(0.1f, [&] { ++calls; });
    CoroutineService::StopAll();
    StepSeconds(0.2f);
    EXPECT_EQ(calls, 0);
    RoutineHandle h = CoroutineService::Delay(0.1f, [&] { ++calls; });
    EXPECT_TRUE(h.IsRunning());
    Destroy(&CoroutineService::Instance()->Owner());
    // The destruction is carried out with the frame, so the handle is checked after it.
    Step();
    EXPECT_FALSE(h.IsRunning());
    StepSeconds(0.2f);
    EXPECT_EQ(calls, 0);
}

TEST_F(FrameworkTest, StartWithoutInstanceWhileQuittingLogsTheError) {
    Destroy(&CoroutineService::Instance()->Owner());
    Step();
    engine->NotifyQuit();
    // With the instance gone and the engine quitting, no new service is made: the call logs an
    // error and returns an empty handle.
    RoutineHandle h = CoroutineService::DelayOneFrame([] {});
    EXPECT_FALSE(h);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Instance do not exists"));
}

}  // namespace
}  // namespace ih::test
