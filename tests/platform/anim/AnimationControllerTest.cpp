/*
 * Tests the animation controller and the compiling of its state machine. The fixture builds a
 * small three-part character and a machine with three states, hands the machine to the controller,
 * and then steps the engine in simulated time. Results are read from the transforms the clips
 * move, from the current state and from the calls a component receives through events. A test that
 * edits the machine must compile it again and set it on the controller again. The last two tests
 * build small machines of their own, one to spoil them and one to try each float comparison.
 */
#include "platform/anim/AnimationController.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

#include <optional>

namespace ih::test {
namespace {

// Receives animation events by method name, as the harvest strike does.
class StrikeCounter : public Component {
    IH_CLASS(StrikeCounter, Component)
public:
    int strikes = 0;
    std::vector<std::string> words;
    float lastFloat = 0;
    void Strike() { ++strikes; }
    void Say(std::string word) { words.push_back(std::move(word)); }
    void Push(float v) { lastFloat = v; }
};

}  // namespace
}  // namespace ih::test

// Events find their target by these names, so a method missing here could not be called from a
// clip even though it is public.
IH_TYPE(ih::test::StrikeCounter) {
    t.Method("Strike", &ih::test::StrikeCounter::Strike, std::nullopt);
    t.Method("Say", &ih::test::StrikeCounter::Say, std::nullopt);
    t.Method("Push", &ih::test::StrikeCounter::Push, std::nullopt);
}

namespace ih::test {
namespace {

AnimationCurve Line(float t0, float v0, float t1, float v1) {
    return AnimationCurve::Linear(t0, v0, t1, v1);
}

AnimationState State(std::string name, float length, bool loop = true) {
    AnimationState s;
    s.name = std::move(name);
    s.clip.length = length;
    s.clip.loop = loop;
    return s;
}

AnimationTrack Track(std::string path, AnimatedProperty property) {
    AnimationTrack t;
    t.path = std::move(path);
    t.property = property;
    return t;
}

// The value is only a starting value for floats; bools and triggers here leave it at 0.
AnimationParameter Param(std::string name, AnimationParameterType type, float value = 0) {
    AnimationParameter p;
    p.name = std::move(name);
    p.type = type;
    p.defaultFloat = value;
    return p;
}

// With the default duration of 0 the change is immediate, without a fade. The threshold matters
// only to the modes that compare numbers; If and IfNot ignore it.
AnimationStateTransition Go(std::string from, std::string to, std::string parameter,
                            AnimationConditionMode mode, float duration = 0, float threshold = 0) {
    AnimationStateTransition t;
    t.from = std::move(from);
    t.to = std::move(to);
    t.duration = duration;
    t.conditions.push_back({std::move(parameter), mode, threshold});
    return t;
}

class AnimationTest : public EngineTest {
protected:
    // A character with a body and a head; the machine: Idle (head bobs up over 1 s) and Run
    // (the body leans forward), switched by the bool "Run"; a trigger "Strike" plays Strike
    // once from any state, with an event half-way.
    void SetUp() override {
        EngineTest::SetUp();
        machine.parameters = {Param("Run", AnimationParameterType::Bool),
                              Param("Strike", AnimationParameterType::Trigger),
                              Param("Speed", AnimationParameterType::Float, 1)};
        AnimationLayer layer;
        layer.name = "Base";
        AnimationState idle = State("Idle", 1);
        AnimationTrack bob = Track("Body/Head", AnimatedProperty::Position);
        // Rises from 1 at the start to 2 at the end, so the expected height is 1 plus the fraction
        // of the pass: 1.5 after half a second.
        bob.y = Line(0, 1, 1, 2);
        idle.clip.tracks.push_back(bob);
        AnimationState run = State("Run", 1);
        // The clip's speed follows this parameter, whose default of 1 means normal speed.
        run.speedParameter = "Speed";
        AnimationTrack lean = Track("Body", AnimatedProperty::Rotation);
        lean.x = AnimationCurve::Constant(0, 1, 20);
        run.clip.tracks.push_back(lean);
        // Does not loop, so it can reach its end and leave through the exit time below.
        AnimationState strike = State("Strike", 1, false);
        AnimationEvent hit;
        hit.time = 0.5f;
        hit.function = "Strike";
        strike.clip.events.push_back(hit);
        // Tests reach into these lists by index: states[1] is Run, and transitions[0] goes from
        // Idle to Run. The first state is also the one the machine starts in.
        layer.states = {idle, run, strike};
        layer.transitions = {Go("Idle", "Run", "Run", AnimationConditionMode::If),
                             Go("Run", "Idle", "Run", AnimationConditionMode::IfNot),
                             Go("Any", "Strike", "Strike", AnimationConditionMode::If)};
        AnimationStateTransition back;
        back.from = "Strike";
        back.to = "Idle";
        // This transition has no condition; it is taken when the normalised time reaches 1, the
        // end of the clip.
        back.hasExitTime = true;
        back.exitTime = 1;
        back.duration = 0;
        layer.transitions.push_back(back);
        // The layer is copied in, so later edits must go to machine.layers[0] and not to the local
        // parts.
        machine.layers = {layer};
        ASSERT_TRUE(machine.Compile());

        devil = SceneObject::Create("Devil");
        // The names and nesting must match the track paths "Body" and "Body/Head", which are
        // counted from the object that holds the controller.
        body = SceneObject::Create("Body", devil->GetTransform());
        head = SceneObject::Create("Head", body->GetTransform());
        // This is the rest height. It is set before the controller gets its machine, so that 1 is
        // the height the head returns to when no clip moves it.
        head->GetTransform().SetLocalPosition({0, 1, 0});
        // Sits on the same object as the controller, where the events look for their methods.
        counter = &devil->AddComponent<StrikeCounter>();
        animator = &devil->AddComponent<AnimationController>();
        animator->SetStateMachine(&machine);
    }

    float HeadY() const { return head->GetTransform().LocalPosition().y; }
    float Lean() const {
        const float x = body->GetTransform().LocalEulerAngles().x;
        // Euler angles may be reported from 0 to 360, so a hair below zero could read 359.9.
        // Mapping it to -0.1 keeps the comparisons near 0 valid.
        return x > 180 ? x - 360 : x;
    }

    AnimationStateMachine machine;
    SceneObject *devil = nullptr, *body = nullptr, *head = nullptr;
    StrikeCounter* counter = nullptr;
    AnimationController* animator = nullptr;
};

TEST_F(AnimationTest, ClipsMoveChildObjectsAndLoop) {
    EXPECT_EQ(animator->CurrentStateHash(), AnimationController::StringToHash("Idle"));
    StepSeconds(0.5);
    EXPECT_NEAR(HeadY(), 1.5f, 0.02f);
    StepSeconds(0.75);  // 1.25 s: the second pass, a quarter in
    EXPECT_NEAR(HeadY(), 1.25f, 0.02f);
    // Normalised time keeps counting across passes: 1.25 means one full pass and a quarter, while
    // the pose uses only the quarter.
    EXPECT_NEAR(animator->NormalizedTime(), 1.25f, 0.02f);
}

TEST_F(AnimationTest, BoolConditionsSwitchStatesAndUnanimatedPropertiesRest) {
    StepSeconds(0.5);
    // Makes sure the head has really moved; otherwise the later check for its rest height would
    // prove nothing.
    ASSERT_GT(HeadY(), 1.2f);
    animator->SetBool("Run", true);
    Step(1);
    EXPECT_EQ(animator->CurrentStateHash(), AnimationController::StringToHash("Run"));
    // Run does not animate the head: back at its rest height; the body leans.
    EXPECT_NEAR(HeadY(), 1.0f, 1e-4f);
    EXPECT_NEAR(Lean(), 20.0f, 0.05f);
    animator->SetBool("Run", false);
    Step(1);
    EXPECT_EQ(animator->CurrentStateHash(), AnimationController::StringToHash("Idle"));
    EXPECT_NEAR(Lean(), 0.0f, 0.05f);
}

TEST_F(AnimationTest, CrossFadeBlendsTheTwoPoses) {
    // Transition 0 is the one from Idle to Run; giving it a length turns the instant switch into a
    // fade.
    machine.layers[0].transitions[0].duration = 0.5f;
    ASSERT_TRUE(machine.Compile());
    animator->SetStateMachine(&machine);
    animator->SetBool("Run", true);
    Step(1);  // the fade starts this frame
    EXPECT_TRUE(animator->IsInTransition());
    EXPECT_EQ(animator->NextStateHash(), AnimationController::StringToHash("Run"));
    animator->SetBool("Run", false);  // a running fade is not interrupted
    StepSeconds(0.25);
    EXPECT_TRUE(animator->IsInTransition());
    // 0.25 s of a 0.5 s fade gives half of the 20 degrees. The wide tolerance leaves room for the
    // frame that started the fade.
    EXPECT_NEAR(Lean(), 10.0f, 1.0f);  // half-way
    // Must be true again before the fade ends, or the machine would at once leave Run for Idle.
    animator->SetBool("Run", true);
    // 0.25 s and 0.3 s together exceed the 0.5 s fade, so Run is now in full effect.
    StepSeconds(0.3);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_NEAR(Lean(), 20.0f, 0.05f);
}

TEST_F(AnimationTest, TriggerIsConsumedAndEventsCallMethodsAtClipTimes) {
    std::vector<std::string> heard;
    Subscription s = animator->OnAnimationEvent.Subscribe(
        [&](const AnimationEvent& e) { heard.push_back(e.function); });
    animator->SetTrigger("Strike");
    Step(1);
    EXPECT_EQ(animator->CurrentStateHash(), AnimationController::StringToHash("Strike"));
    EXPECT_FALSE(animator->GetBool("Strike"));  // used by the transition
    // The event lies at 0.5 s: after one frame and 0.4 s it is still ahead, and 0.2 s later it has
    // been passed.
    StepSeconds(0.4);
    EXPECT_EQ(counter->strikes, 0);
    StepSeconds(0.2);
    EXPECT_EQ(counter->strikes, 1);
    // One event reaches both the subscriber and the component's method, once each.
    EXPECT_EQ(heard, std::vector<std::string>{"Strike"});
    StepSeconds(0.5);  // past its end: back to Idle by exit time, no second strike
    EXPECT_EQ(animator->CurrentStateHash(), AnimationController::StringToHash("Idle"));
    EXPECT_EQ(counter->strikes, 1);
}

TEST_F(AnimationTest, SpeedParameterScalesTheClipAndLoopingEventsFireEveryPass) {
    // Run, by its place in the fixture's list.
    auto& state = machine.layers[0].states[1];
    AnimationEvent say;
    say.time = 0.25f;
    say.function = "Say";
    say.stringParameter = "step";
    AnimationEvent push;
    push.time = 0.75f;
    push.function = "Push";
    push.floatParameter = 2.5f;
    state.clip.events = {say, push};
    ASSERT_TRUE(machine.Compile());
    animator->SetStateMachine(&machine);
    animator->SetBool("Run", true);
    animator->SetFloat("Speed", 2);
    Step(1);
    StepSeconds(1.0);  // two passes at double speed
    // One second at speed 2 covers 2 s of a clip 1 s long, so the event at 0.25 is passed twice.
    EXPECT_EQ(counter->words.size(), 2u);
    EXPECT_FLOAT_EQ(counter->lastFloat, 2.5f);
    EXPECT_NEAR(animator->NormalizedTime(), 2.0f, 0.05f);
}

TEST_F(AnimationTest, UnknownParametersWarnOnceAndChangeNothing) {
    animator->SetBool("Fly", true);
    animator->SetBool("Fly", true);
    animator->SetFloat("Fly", 3);
    EXPECT_FALSE(animator->GetBool("Fly"));
    EXPECT_FALSE(animator->HasParameter(AnimationController::StringToHash("Fly")));
    // Three calls on the same unknown name, by two different setters, give a single warning, and
    // the two queries add none.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(AnimationTest, PlayJumpsToAStateAtANormalisedTime) {
    // Half of the clip puts the head at 1.5; the tolerance allows for the frame stepped
    // afterwards.
    EXPECT_TRUE(animator->Play(AnimationController::StringToHash("Idle"), 0, 0.5f));
    Step(1);
    EXPECT_NEAR(HeadY(), 1.5f, 0.03f);
    EXPECT_FALSE(animator->Play(AnimationController::StringToHash("Nope")));
    // The state exists, but the machine has only layer 0, so Play refuses and returns false.
    EXPECT_FALSE(animator->Play(AnimationController::StringToHash("Idle"), 3));
}

TEST_F(AnimationTest, SwappingTheStateMachineRestoresTheRestPose) {
    StepSeconds(0.5);
    ASSERT_GT(HeadY(), 1.2f);
    animator->SetStateMachine(nullptr);
    // The pose is restored inside the call itself, before any frame is stepped.
    EXPECT_FLOAT_EQ(HeadY(), 1.0f);
    // A hash of 0 stands for having no state at all.
    EXPECT_EQ(animator->CurrentStateHash(), 0);
    Step(2);
    EXPECT_FLOAT_EQ(HeadY(), 1.0f);
}

TEST(AnimationStateMachineTest, CompileReportsBadContent) {
    struct Case {
        const char* name;
        // Breaks exactly one thing in a machine that has just compiled, so the error can come only
        // from that change.
        std::function<void(AnimationStateMachine&)> spoil;
        const char* error;
    };
    const Case cases[] = {
        {"unknown target", [](auto& m) { m.layers[0].transitions[0].to = "Fly"; },
         "transition to unknown state Fly"},
        {"unknown source", [](auto& m) { m.layers[0].transitions[0].from = "Fly"; },
         "transition from unknown state Fly"},
        {"unknown parameter",
         [](auto& m) { m.layers[0].transitions[0].conditions[0].parameter = "Fly"; },
         "condition on unknown parameter Fly"},
        {"no condition", [](auto& m) { m.layers[0].transitions[0].conditions.clear(); },
         "transition A -> B has neither conditions nor an exit time"},
        {"empty layer", [](auto& m) { m.layers[0].states.clear(); }, "layer L has no states"},
        {"twice", [](auto& m) { m.parameters.push_back(m.parameters[0]); },
         "parameter Go is declared twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationStateMachine m;
        m.parameters = {Param("Go", AnimationParameterType::Bool)};
        AnimationLayer layer;
        layer.name = "L";
        layer.states = {State("A", 1), State("B", 1)};
        layer.transitions = {Go("A", "B", "Go", AnimationConditionMode::If)};
        m.layers = {layer};
        // Proves that the unspoilt machine is valid and sets its compiled state, which the failing
        // second compile has to take away again.
        ASSERT_TRUE(m.Compile());
        c.spoil(m);
        std::string error;
        EXPECT_FALSE(m.Compile(&error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(m.IsCompiled());
    }
}

TEST(AnimationStateMachineTest, ConditionModesCompareFloatsWithTheirThreshold) {
    struct Case {
        AnimationConditionMode mode;
        // Compared with a threshold of 2. The value 2.0 itself satisfies neither Greater nor Less,
        // so both are strict.
        float value;
        bool fires;
    };
    const Case cases[] = {{AnimationConditionMode::Greater, 2.5f, true},
                          {AnimationConditionMode::Greater, 2.0f, false},
                          {AnimationConditionMode::Less, 1.5f, true},
                          {AnimationConditionMode::Less, 2.0f, false},
                          {AnimationConditionMode::Equals, 2.0f, true},
                          {AnimationConditionMode::Equals, 2.1f, false},
                          {AnimationConditionMode::NotEqual, 2.1f, true},
                          {AnimationConditionMode::NotEqual, 2.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.mode)) + " " + std::to_string(c.value));
        // There is no fixture here, so each case makes its own engine before it creates objects,
        // and no state passes from one case to the next.
        Engine engine(EngineConfig{1});
        AnimationStateMachine m;
        m.parameters = {Param("X", AnimationParameterType::Float)};
        AnimationLayer layer;
        layer.states = {State("A", 1), State("B", 1)};
        layer.transitions = {Go("A", "B", "X", c.mode, 0, 2.0f)};
        m.layers = {layer};
        ASSERT_TRUE(m.Compile());
        SceneObject* o = SceneObject::Create("O");
        auto& a = o->AddComponent<AnimationController>();
        a.SetStateMachine(&m);
        a.SetFloat("X", c.value);
        // A single frame is enough, because the transition has no fade.
        engine.Step(1.0 / 60);
        // Compares two truth values, so a transition that should not fire is checked as well as
        // one that should.
        EXPECT_EQ(a.CurrentStateHash() == AnimationController::StringToHash("B"), c.fires);
    }
}

}  // namespace
}  // namespace ih::test
