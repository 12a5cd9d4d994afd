/*
 * Checks how a state manager picks, enters and leaves states, using probe states that write their
 * entries and exits into a shared journal. A transition is requested by state type and waits in a
 * queue until a frame is stepped; there the first enabled request decides and the rest are
 * dropped. SetUp builds an inactive character and points the journal at the fixture's list. Start
 * activates it and listens for changes before the first frame, so the very first entry is recorded
 * too.
 */
#include "platform/reflect/TypeBuilder.hpp"
#include "player/CharacterMovement.hpp"
#include "support/EngineFixture.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

using namespace PallimorTools::CharacterController::Scripts::Runtime;

// The engine creates the probes, which know nothing of the fixture, so they reach its list through
// this pointer. Null means nothing is recorded.
std::vector<std::string>* g_journal = nullptr;

void Note(const std::string& line) {
    if (g_journal) g_journal->push_back(line);
}

// A state that writes what happens to it into the journal.
class ProbeState : public States::CharacterStateBase, public IUpdatable, public IAiMovement {
    // Abstract, so it is never added itself; the states below inherit all its behaviour.
    IH_ABSTRACT_CLASS(ProbeState, States::CharacterStateBase)
public:
    // The answer to CheckEnterTransition: false makes this state refuse to be entered.
    bool accept = true;
    // Runs whenever the manager asks whether to leave this state, which lets a test request a
    // transition from inside that check. May be empty.
    std::function<void()> onCheckExit;
    int updates = 0;
    Vec3 target{0.0f};
    // The name comes from the reflected type, so one implementation labels all the derived states.
    std::string Tag() const { return GetType().name; }
    static std::string TagOf(const CharacterStateBase* s) {
        // There is no previous state on the first entry, which reads as "none".
        return s ? s->GetType().name : std::string("none");
    }
    void EnterState(float, CharacterStateBase* from) override {
        Note("enter " + Tag() + " from " + TagOf(from));
    }
    void ExitState(float, CharacterStateBase* to) override {
        Note("exit " + Tag() + " to " + TagOf(to));
    }
    void CheckExitTransition() override {
        if (onCheckExit) onCheckExit();
    }
    bool CheckEnterTransition(CharacterStateBase*) override { return accept; }
    void UpdateState(float) override { ++updates; }
    void UpdateTarget(Vec3 t) override { target = t; }
};
// Three types with nothing of their own: the manager finds and queues states by type, so instances
// of a single class could not be told apart.
class QueueStateA : public ProbeState {
    IH_CLASS(QueueStateA, ProbeState)
};
class QueueStateB : public ProbeState {
    IH_CLASS(QueueStateB, ProbeState)
};
class QueueStateC : public ProbeState {
    IH_CLASS(QueueStateC, ProbeState)
};

}  // namespace
}  // namespace ih::test

// Written at global scope with full names, which is why the namespaces are closed above and opened
// again below.
IH_TYPE(ih::test::ProbeState) {}
IH_TYPE(ih::test::QueueStateA) {}
IH_TYPE(ih::test::QueueStateB) {}
IH_TYPE(ih::test::QueueStateC) {}

namespace ih::test {
namespace {

class CharacterStateManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_journal = &journal;
        character = SceneObject::Create("Character");
        character->SetActive(false);
        SceneObject* states = SceneObject::Create("States", character->GetTransform());
        a = &states->AddComponent<QueueStateA>();
        b = &states->AddComponent<QueueStateB>();
        // One level below the manager's object, to show that states are gathered from deeper
        // children as well.
        SceneObject* deeper = SceneObject::Create("More", states->GetTransform());
        c = &deeper->AddComponent<QueueStateC>();
        manager = &states->AddComponent<CharacterStateManager>();
    }
    void TearDown() override {
        // Cleared before the scene goes down, so nothing that happens to a state from here on
        // writes into a fixture about to be destroyed.
        g_journal = nullptr;
        EngineTest::TearDown();
    }
    // Activation queues the first state but does not enter it, so subscribing afterwards still
    // catches "none>QueueStateA".
    void Start() {
        character->SetActive(true);
        changes.clear();
        change = manager->OnStateChange().Subscribe(
            [this](States::CharacterStateBase* from, States::CharacterStateBase* to) {
                changes.push_back(ProbeState::TagOf(from) + ">" + ProbeState::TagOf(to));
            });
    }

    // The journal holds what the states saw, changes what the manager announced.
    std::vector<std::string> journal, changes;
    Subscription change;
    SceneObject* character = nullptr;
    QueueStateA* a = nullptr;
    QueueStateB* b = nullptr;
    QueueStateC* c = nullptr;
    CharacterStateManager* manager = nullptr;
};

TEST_F(CharacterStateManagerTest, CollectsItsStatesAndEntersTheFirstOnTheFirstFrame) {
    Start();
    EXPECT_EQ(manager->StateCount(), 3u);
    EXPECT_EQ(manager->GetState<QueueStateC>(), c);
    EXPECT_EQ(manager->CurrentState(), nullptr);
    EXPECT_EQ(manager->QueuedTransitions(), 1u);
    Step(1);
    EXPECT_EQ(manager->CurrentState(), a);
    EXPECT_EQ(journal, std::vector<std::string>{"enter QueueStateA from none"});
    EXPECT_EQ(changes, std::vector<std::string>{"none>QueueStateA"});
    EXPECT_EQ(a->updates, 1);  // stepped in the frame it was entered
    EXPECT_EQ(a->StateNameHash(), AnimationController::StringToHash("QueueStateA"));
}

TEST_F(CharacterStateManagerTest, TheFirstEnabledRequestWinsAndTheOthersAreDropped) {
    Start();
    Step(1);
    // Drops the entry into A, leaving just the transition under test.
    journal.clear();
    b->SetEnabled(false);
    manager->EnqueueTransition<QueueStateB>();  // disabled when its turn comes: skipped
    manager->EnqueueTransition<QueueStateC>();
    manager->EnqueueTransition<QueueStateA>();
    Step(1);
    EXPECT_EQ(manager->CurrentState(), c);
    EXPECT_EQ(manager->PreviousState(), a);
    EXPECT_EQ(journal, (std::vector<std::string>{"exit QueueStateA to QueueStateC",
                                                 "enter QueueStateC from QueueStateA"}));
    EXPECT_EQ(manager->QueuedTransitions(), 0u);
    Step(3);  // the dropped request for A never comes back
    EXPECT_EQ(manager->CurrentState(), c);
    // One update in the frame C was entered and three in the frames after it.
    EXPECT_EQ(c->updates, 4);
}

TEST_F(CharacterStateManagerTest, ARefusingStateStopsTheTransitionAndTheQueueIsCleared) {
    Start();
    Step(1);
    // Refusing differs from being disabled: a disabled state is passed over for the next request,
    // a refusing one ends the attempt and takes the later requests with it.
    b->accept = false;
    manager->EnqueueTransition<QueueStateB>();
    manager->EnqueueTransition<QueueStateC>();  // not tried: B was the first enabled
    Step(1);
    EXPECT_EQ(manager->CurrentState(), a);
    EXPECT_EQ(manager->QueuedTransitions(), 0u);
    // One more frame shows that the request for C was discarded and not merely put off.
    Step(1);
    EXPECT_EQ(manager->CurrentState(), a);
    EXPECT_EQ(changes, std::vector<std::string>{"none>QueueStateA"});
}

TEST_F(CharacterStateManagerTest, TheCurrentStateMayRequestItsExitWhileTransitionsAreChecked) {
    Start();
    Step(1);
    int checks = 0;
    // Set after A's first frame, so counting starts with the next one. Checks 1 and 2 fall in the
    // two frames below and change nothing; the third makes the request, which is served in that
    // same frame.
    a->onCheckExit = [&] {
        if (++checks == 3) manager->EnqueueTransition<QueueStateB>();
    };
    Step(2);
    EXPECT_EQ(manager->CurrentState(), a);
    Step(1);
    EXPECT_EQ(manager->CurrentState(), b);
    EXPECT_EQ(changes.back(), "QueueStateA>QueueStateB");
}

TEST_F(CharacterStateManagerTest, ADisabledCurrentStateHoldsTheManager) {
    Start();
    Step(1);
    a->SetEnabled(false);
    manager->EnqueueTransition<QueueStateB>();
    Step(2);
    EXPECT_EQ(manager->CurrentState(), a);
    EXPECT_EQ(manager->QueuedTransitions(), 1u);  // nothing ran: the request waits
    // Still the one update from the frame A was entered: a disabled state is not stepped either.
    EXPECT_EQ(a->updates, 1);
    a->SetEnabled(true);
    Step(1);
    EXPECT_EQ(manager->CurrentState(), b);
}

TEST_F(CharacterStateManagerTest, RequestsForMissingStatesAreErrors) {
    Start();
    Step(1);
    // Turned down when requested, not when the queue is worked off: the error is logged with no
    // frame stepped, and nothing is queued.
    manager->EnqueueTransition<States::MotionlessState>();
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "The state manager on States has no state MotionlessState"));
    EXPECT_EQ(manager->QueuedTransitions(), 0u);
    // Asking for a missing state, unlike requesting it, simply gives null.
    EXPECT_EQ(manager->GetState<States::MotionlessState>(), nullptr);
}

TEST_F(CharacterStateManagerTest, InputAndTargetsReachOnlyStatesThatTakeThem) {
    Start();
    Step(1);
    // Reaches the current state at once, without the queue or a frame.
    manager->UpdateTarget({1, 2, 3});
    EXPECT_EQ(a->target, Vec3(1, 2, 3));
    manager->UpdateInput({1, 0});  // no state here takes a stick: dropped
}

TEST_F(CharacterStateManagerTest, EnteringAStateMaySwapTheAnimationStateMachine) {
    AnimationStateMachine first, second;
    for (AnimationStateMachine* m : {&first, &second}) {
        AnimationLayer layer;
        layer.states.resize(1);
        // Each machine has a single state with its own name, so the current state's hash tells
        // which machine is playing.
        layer.states[0].name = m == &first ? "Walk" : "Swim";
        m->layers = {layer};
        ASSERT_TRUE(m->Compile());
    }
    auto& anim = character->AddComponent<AnimationController>();
    anim.stateMachine = &first;
    character->AddComponent<CharacterAnimator>();
    b->overrideAnimator = true;
    b->runtimeAnimatorController = &second;
    c->runtimeAnimatorController = &first;  // without overrideAnimator: no swap
    Start();
    Step(1);
    EXPECT_EQ(anim.CurrentStateHash(), AnimationController::StringToHash("Walk"));
    manager->EnqueueTransition<QueueStateB>();
    Step(1);
    EXPECT_TRUE(manager->CanCurrentStateOverrideAnimator());
    EXPECT_EQ(anim.stateMachine, &second);
    // The new machine is already in its own state in the frame of the swap.
    EXPECT_EQ(anim.CurrentStateHash(), AnimationController::StringToHash("Swim"));
    manager->EnqueueTransition<QueueStateC>();
    Step(1);
    EXPECT_FALSE(manager->CanCurrentStateOverrideAnimator());
    // Leaving B does not bring the first machine back: the one it set stays until another
    // overriding state replaces it.
    EXPECT_EQ(anim.stateMachine, &second);
}

}  // namespace
}  // namespace ih::test
