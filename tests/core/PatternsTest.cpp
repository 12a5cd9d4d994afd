/*
 * Tests the event bus, the scene state machine and the debug registry of components against a
 * running engine. The bus tests build their own Engine, while the fixture puts three states and a
 * machine on one object. Each hook of a state appends its name and number to a shared trace, so
 * comparing one vector checks both which hooks ran and in what order. That trace is a global, and
 * the fixture clears it before building its object.
 */
#include "core/EventBus.hpp"
#include "core/StateMachine.hpp"
#include "debug/Zarbo.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Core::DesignPatterns;

struct OnFinish : EventBus::EventBusAction {};
struct OnScore : EventBus::EventBusActionOf<int> {};
struct OnBound : EventBus::EventBusAction {};

TEST(EventBus, OneObjectPerClassShared) {
    Engine engine(EngineConfig{1});  // the bus is the engine's
    test::LogCapture log;
    int calls = 0;
    ListenerId id = EventBus::Get<OnFinish>().AddListener([&] { ++calls; });
    EventBus::Get<OnFinish>().Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(&EventBus::Get<OnFinish>(), &EventBus::Get<OnFinish>());
    // The id from AddListener removes just that listener, so the next Invoke leaves calls at 1.
    EventBus::Get<OnFinish>().RemoveListener(id);
    EventBus::Get<OnFinish>().Invoke();
    EXPECT_EQ(calls, 1);
    int total = 0;
    EventBus::Get<OnScore>().AddListener([&](int v) { total += v; });
    EventBus::Get<OnScore>().Invoke(5);
    EXPECT_EQ(total, 5);
    EventBus::Get<OnScore>().RemoveAllListener();
    EventBus::Get<OnScore>().Invoke(5);  // nothing subscribed: nothing happens
    EXPECT_EQ(total, 5);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST(EventBus, BindingTwiceLogsAndReturnsTheExistingObject) {
    Engine engine(EngineConfig{1});  // the bus is the engine's
    test::LogCapture log;
    OnBound& first = EventBus::Hub().Get<OnBound>();
    // The Get above has already registered OnBound, which makes this Bind the second registration:
    // it logs the error and hands back the same object.
    OnBound& again = EventBus::Hub().Bind<OnBound>();
    EXPECT_EQ(&first, &again);
    EXPECT_TRUE(
        log.ContainsSubstring(LogLevel::Error, "EventBusAction already registered for type"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "OnBound"));
}

class Machine;
std::vector<std::string> g_trace;

class Machine : public StateMachineComponent<Machine> {
    IH_CLASS(Machine, StateMachineComponent<Machine>)
};

// N tags the trace lines, so NamedState<2> writes "start2", "update2" and "end2".
template <int N>
class NamedState : public State<Machine> {
public:
    void StartState() override {
        // State is the injected name of the State<Machine> base, which does not depend on N and so
        // needs no further qualification.
        State::StartState();
        g_trace.push_back("start" + std::to_string(N));
    }
    void EndState() override {
        State::EndState();
        g_trace.push_back("end" + std::to_string(N));
    }
    void UpdateState() override { g_trace.push_back("update" + std::to_string(N)); }
};
class StateA : public NamedState<1> {
    IH_CLASS(StateA, NamedState<1>)
};
class StateB : public NamedState<2> {
    IH_CLASS(StateB, NamedState<2>)
};
class StateC : public NamedState<3> {
    IH_CLASS(StateC, NamedState<3>)
};
// SetUp does not add this one, so switching to it names a registered type with no instance on the
// machine.
class NotOnMachine : public NamedState<4> {
    IH_CLASS(NotOnMachine, NamedState<4>)
};

class Commands : public Component {
    IH_CLASS(Commands, Component)
};

}  // namespace
}  // namespace ih::test

// These stand at global scope, hence the closed and reopened namespaces. The types are in an
// unnamed namespace, so they can only be named from this translation unit.
IH_TYPE(ih::test::Machine) {}
IH_TYPE(ih::test::StateA) {}
IH_TYPE(ih::test::StateB) {}
IH_TYPE(ih::test::StateC) {}
IH_TYPE(ih::test::NotOnMachine) {}
IH_TYPE(ih::test::Commands) {}

namespace ih::test {
namespace {

class PatternsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_trace.clear();
        SceneObject* o = SceneObject::Create("M");
        // Kept inactive while components are added, so the machine and its three states are all
        // present when the object is activated.
        o->SetActive(false);
        o->AddComponent<StateA>();
        o->AddComponent<StateB>();
        o->AddComponent<StateC>();
        machine = &o->AddComponent<Machine>();
        o->SetActive(true);
    }
    Machine* machine = nullptr;
};

TEST_F(PatternsTest, MachineWithoutActiveStateForwardsNothing) {
    EXPECT_EQ(machine->States().size(), 3u);
    Step(2);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(PatternsTest, SwitchingEndsTheOldStateBeforeStartingTheNew) {
    machine->SwitchToState<StateA>();
    machine->SwitchToState<StateB>();
    // StateB is already active: this switch adds neither "end2" nor "start2" to the trace.
    machine->SwitchToState<StateB>();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"start1", "end1", "start2"}));
    g_trace.clear();
    Step();
    EXPECT_EQ(g_trace, (std::vector<std::string>{"update2"}));
    // Activate reports true even though StateB is the active state already.
    EXPECT_TRUE(machine->GetState<StateB>()->Activate());
}

TEST_F(PatternsTest, SwitchingToAClassNotOnTheMachineChangesNothing) {
    machine->SwitchToState<StateA>();
    machine->SwitchToState<NotOnMachine>();
    EXPECT_EQ(machine->GetActiveState(), machine->GetState<StateA>());
    // The failed switch left StateA running, so the "end1" in the trace comes from this call.
    machine->GetState<StateA>()->DisableState();
    EXPECT_EQ(machine->GetActiveState(), nullptr);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"start1", "end1"}));
}

TEST_F(PatternsTest, DebugRegistryKeepsOneEntryAndForgetsUnsubscribed) {
    using PallimorTools::Zarbo::Zarbo;
    SceneObject* o = SceneObject::Create("Z");
    Commands& c = o->AddComponent<Commands>();
    Zarbo::Subscribe(&c);
    Zarbo::Subscribe(&c);
    EXPECT_EQ(Zarbo::Monos().size(), 1u);
    // One UnSubscribe is enough after two Subscribe calls, as the second added no entry.
    Zarbo::UnSubscribe(&c);
    EXPECT_TRUE(Zarbo::Monos().empty());
    Zarbo::Subscribe(&c);
    Destroy(o);
    Step();
    EXPECT_TRUE(Zarbo::Monos().empty());  // destroyed components are not offered
}

}  // namespace
}  // namespace ih::test
