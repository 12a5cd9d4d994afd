/*
 * Checks how a menu moves between Hidden, Show, Shown and Hide, and how the transitions drive its
 * body on the way. The tests call Show or Hide, step frames for part of a duration, then read the
 * state, the blocker, the recorded calls and the pose of the body. MenuStateTest relies on default
 * fades set on the manager, while the later fixtures leave those unset and pass a transition to
 * the call. Changing the time scale separates transitions that run in real time from those that
 * wait for game time.
 */
#include "PallimorTools/MenuTestSupport.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/scene/Time.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Menus;
using namespace PallimorTools::Menus::Transitions;
using Strings = std::vector<std::string>;

// The step lengths in these tests are chosen against the 0.25 s fades made here: 0.1 s lands
// inside a fade and 0.3 s is past its end.
class MenuStateTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        fadeIn = &MakeFade("In", 0, 1, 0.25f);
        fadeOut = &MakeFade("Out", 1, 0, 0.25f);
        // The fades are made first because this lambda runs inside MakeManager and reads the two
        // pointers there.
        MakeManager({"ProbeMenuA", "ProbeMenuB", "ProbeMenuC"}, [&](MenuManager& m) {
            m._defaultTransitionIn = fadeIn;
            m._defaultTransitionOut = fadeOut;
        });
        menu = &Get<ProbeMenuA>();
        // Drops whatever creating the menu recorded, since the tests compare the whole list.
        menu->calls.clear();
    }
    Fade* fadeIn = nullptr;
    Fade* fadeOut = nullptr;
    ProbeMenuA* menu = nullptr;
};

TEST_F(MenuStateTest, ShowWithATransitionRunsHooksEventsAndHoldsTheBlocker) {
    menu->Show();
    EXPECT_EQ(menu->State(), Menu::States::Show);
    EXPECT_TRUE(menu->Owner().ActiveSelf());
    EXPECT_TRUE(manager->IsBlocked());
    EXPECT_EQ(menu->calls, (Strings{"ShowStart", "event:ShowStart"}));
    EXPECT_FLOAT_EQ(Group(*menu).alpha, 0);  // the fade's first update is in the frame it starts
    // 0.1 s is 40 percent of the fade's time. The band from 0.2 to 0.8 is wide so that the test
    // doesn't pin the shape of the fade.
    StepSeconds(0.1);
    EXPECT_GT(Group(*menu).alpha, 0.2f);
    EXPECT_LT(Group(*menu).alpha, 0.8f);
    StepSeconds(0.2);
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    EXPECT_FALSE(manager->IsBlocked());
    // Compared exactly, because the end pose has to be reached in full and not just approached by
    // the last frame.
    EXPECT_EQ(Group(*menu).alpha, 1);
    EXPECT_EQ(menu->calls, (Strings{"ShowStart", "event:ShowStart", "ShowEnd", "event:ShowEnd"}));

    // Show on a shown menu: nothing at all.
    menu->calls.clear();
    menu->Show();
    menu->Show(true);
    EXPECT_TRUE(menu->calls.empty());
    EXPECT_FALSE(manager->IsBlocked());

    menu->Hide();
    EXPECT_EQ(menu->State(), Menu::States::Hide);
    EXPECT_EQ(menu->calls, (Strings{"HideStart", "event:HideStart"}));
    StepSeconds(0.3);
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    EXPECT_FALSE(menu->Owner().ActiveSelf());
    EXPECT_EQ(menu->calls, (Strings{"HideStart", "event:HideStart", "HideEnd", "event:HideEnd"}));
    // Back to the out-transition's start pose while hidden.
    EXPECT_EQ(Group(*menu).alpha, 1);
    menu->calls.clear();
    // Hide on a hidden menu is ignored in the same way as Show on a shown one.
    menu->Hide();
    EXPECT_TRUE(menu->calls.empty());
}

// The steps of 1, 10 and 100 let one counter tell which callbacks ran. The first show gives 1 and
// the call on the shown menu makes it 11; a callback run for the ignored Show would add 100.
TEST_F(MenuStateTest, FullFormCallbacksOnShownAndShowingMenus) {
    int shown = 0;
    menu->Show([&] { ++shown; }, false);
    menu->Show([&] { shown += 100; }, false);  // already showing: never called
    StepSeconds(0.3);
    EXPECT_EQ(shown, 1);
    menu->Show([&] { shown += 10; }, false);  // shown: at once
    EXPECT_EQ(shown, 11);

    int hidden = 0;
    menu->Hide([&] { ++hidden; });
    menu->Hide([&] { hidden += 100; });
    StepSeconds(0.3);
    EXPECT_EQ(hidden, 1);
    // The menu is hidden by now, so the callback runs before Hide returns and takes the counter
    // from 1 to 11.
    menu->Hide([&] { hidden += 10; });
    EXPECT_EQ(hidden, 11);

    // The show callback runs before the show-end hook and event.
    Strings order;
    menu->calls.clear();
    // The callback copies the list at the moment it runs, so order holds what had been recorded by
    // then, without the ShowEnd entries.
    menu->Show([&] { order = menu->calls; }, false);
    StepSeconds(0.3);
    EXPECT_EQ(order, (Strings{"ShowStart", "event:ShowStart"}));
    EXPECT_EQ(menu->calls.back(), "event:ShowEnd");
}

TEST_F(MenuStateTest, OnHideRunsOnceWhenTheMenuNextStartsHiding) {
    int onHide = 0;
    // This one-argument form keeps its callback for the next hide, unlike the form with a second
    // argument, whose callback runs when the show ends.
    menu->Show(std::function<void()>([&] { ++onHide; }));
    StepSeconds(0.3);
    EXPECT_EQ(onHide, 0);
    menu->Hide();
    EXPECT_EQ(onHide, 1);
    StepSeconds(0.3);
    // A second round of show and hide proves that the stored callback was dropped after its first
    // use; otherwise the count would reach 2.
    menu->Show();
    StepSeconds(0.3);
    menu->Hide();
    EXPECT_EQ(onHide, 1);
    StepSeconds(0.3);

    // Not stored when the menu is already shown.
    menu->ShowImmediately();
    // Had this callback been kept, the hide on the next line would run it and the count would be
    // 11.
    menu->Show(std::function<void()>([&] { onHide += 10; }));
    menu->HideImmediately();
    EXPECT_EQ(onHide, 1);
}

// Both forms finish inside the call, so the full list is there without a step. The callback's
// place differs: on show it comes between the start event and ShowEnd, on hide it comes after the
// HideEnd event.
TEST_F(MenuStateTest, ImmediateFormsAndTheirOrder) {
    int cb = 0;
    menu->ShowImmediately([&] {
        menu->calls.push_back("callback");
        ++cb;
    });
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    EXPECT_EQ(menu->calls,
              (Strings{"ShowStart", "event:ShowStart", "callback", "ShowEnd", "event:ShowEnd"}));
    menu->calls.clear();
    menu->HideImmediately([&] { menu->calls.push_back("callback"); });
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    EXPECT_EQ(menu->calls,
              (Strings{"HideStart", "event:HideStart", "HideEnd", "event:HideEnd", "callback"}));

    // closeShownMenus hides the others first.
    Menu& other = Get<ProbeMenuB>();
    other.ShowImmediately();
    menu->ShowImmediately({}, true);
    EXPECT_EQ(other.State(), Menu::States::Hidden);
    EXPECT_EQ(menu->State(), Menu::States::Shown);
}

// An immediate show or hide in the middle of a fade leaves the body as a shown menu looks,
// never part-way.
TEST_F(MenuStateTest, ImmediateFormsCutATransitionShortInTheShownPose) {
    // startWithShow picks the fade that gets cut and thenShowImmediately the call that cuts it, so
    // the two flags give four cases.
    struct Case {
        const char* name;
        bool startWithShow;
        bool thenShowImmediately;
    };
    for (const Case c : {Case{"show, then shown at once", true, true},
                         Case{"show, then hidden at once", true, false},
                         Case{"hide, then shown at once", false, true},
                         Case{"hide, then hidden at once", false, false}}) {
        SCOPED_TRACE(c.name);
        // The immediate call first puts the menu in the opposite state, because Show on a shown
        // menu and Hide on a hidden one do nothing. It also lets the cases follow each other on
        // the same menu.
        if (c.startWithShow) {
            menu->HideImmediately();
            menu->Show();
        } else {
            menu->ShowImmediately();
            menu->Hide();
        }
        StepSeconds(0.1);
        // Makes sure the fade really is part-way here; without that, finding alpha at 1 after the
        // cut would prove nothing.
        ASSERT_GT(Group(*menu).alpha, 0.1f);
        ASSERT_LT(Group(*menu).alpha, 0.9f);
        if (c.thenShowImmediately)
            menu->ShowImmediately();
        else
            menu->HideImmediately();
        // 1 holds for the hidden cases too, since the out fade starts from 1 and a hidden menu
        // rests in that pose.
        EXPECT_EQ(Group(*menu).alpha, 1);
        EXPECT_FALSE(manager->IsBlocked());
        StepSeconds(0.3);  // nothing left running changes it later
        EXPECT_EQ(Group(*menu).alpha, 1);
        EXPECT_EQ(menu->State(),
                  c.thenShowImmediately ? Menu::States::Shown : Menu::States::Hidden);
    }
}

TEST_F(MenuStateTest, WithoutATransitionShowAndHideAreImmediate) {
    // The defaults are looked up when a show or hide begins, so clearing them here affects a menu
    // that already exists.
    manager->_defaultTransitionIn = nullptr;
    manager->_defaultTransitionOut = nullptr;
    menu->Show();
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    EXPECT_FALSE(manager->IsBlocked());
    menu->Hide();
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    // The menu's own transition wins over the manager's default, an explicit one over both.
    auto& slow = MakeFade("Slow", 0, 1, 1.0f);
    menu->basics.TransitionIn = fadeIn;
    // The explicit fade lasts 1 s and the menu's own 0.25 s, so the state after 0.5 s tells which
    // one is playing: still Show means the explicit one. At 1.1 s it is over.
    menu->Show([] {}, false, &slow);
    StepSeconds(0.5);
    EXPECT_EQ(menu->State(), Menu::States::Show);
    StepSeconds(0.6);
    EXPECT_EQ(menu->State(), Menu::States::Shown);
}

TEST_F(MenuStateTest, ReversingATransitionReleasesItsBlockAndSkipsItsEnd) {
    menu->Show();
    StepSeconds(0.1);
    const float alpha = Group(*menu).alpha;
    menu->Hide();
    EXPECT_EQ(manager->BlockCount(), 1);  // the show's count came back before the hide took one
    EXPECT_EQ(menu->State(), Menu::States::Hide);
    // Ends 0.5 s after the show began. A show left running would have finished at 0.25 s and put
    // its ShowEnd entries into the list compared below.
    StepSeconds(0.4);
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    EXPECT_FALSE(manager->IsBlocked());
    EXPECT_EQ(menu->calls, (Strings{"ShowStart", "event:ShowStart", "HideStart", "event:HideStart",
                                    "HideEnd", "event:HideEnd"}));
    EXPECT_GT(alpha, 0);

    // HideImmediately while showing stops the show for good.
    menu->calls.clear();
    menu->Show();
    menu->HideImmediately();
    EXPECT_FALSE(manager->IsBlocked());
    // Again longer than the fade, so that a show that had survived the immediate hide would have
    // time to record its end.
    StepSeconds(0.5);
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    EXPECT_EQ(std::count(menu->calls.begin(), menu->calls.end(), "ShowEnd"), 0);

    // Two menus animating together keep the blocker until both are done.
    Menu& other = Get<ProbeMenuB>();
    menu->Show();
    StepSeconds(0.1);
    other.Show();
    EXPECT_EQ(manager->BlockCount(), 2);
    // Counting from the first Show, that fade ends at 0.25 s and the other, begun at 0.1 s, at
    // 0.35 s. This step reaches 0.3 s, where one block is left, and the next reaches 0.5 s, where
    // none is.
    StepSeconds(0.2);
    EXPECT_TRUE(manager->IsBlocked());
    StepSeconds(0.2);
    EXPECT_FALSE(manager->IsBlocked());
    // An immediate hide of a menu that holds no block leaves another menu's block alone.
    menu->Hide();
    other.HideImmediately();
    EXPECT_TRUE(manager->IsBlocked());
    StepSeconds(0.3);
    EXPECT_FALSE(manager->IsBlocked());
}

TEST_F(MenuStateTest, ShowWithoutAutoBlockTakesNoCount) {
    // The bool turns off the blocking and nothing else: the menu still goes through its fade to
    // Shown.
    menu->Show(false);
    EXPECT_FALSE(manager->IsBlocked());
    StepSeconds(0.3);
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    menu->Hide(false);
    EXPECT_FALSE(manager->IsBlocked());
}

TEST_F(MenuStateTest, TransientMenusLeaveWhenHidden) {
    for (bool animated : {true, false}) {
        // Set on the template before Get, because the menu is created from it. The second round
        // gets a new instance, as the first one has left the manager by then.
        Proto("ProbeMenuC")->basics.InstanceMode = Mode::Transient;
        Menu& t = Get<ProbeMenuC>();
        Ref<Menu> ref(&t);
        t.ShowImmediately();
        if (animated) {
            t.Hide();
            // The list holds the ProbeMenuA from SetUp and this menu. A transient menu stays
            // listed while its hide plays and leaves when the hide ends, which takes the count
            // from 2 to 1.
            EXPECT_EQ(manager->MenusAsList().size(), 2u);
            StepSeconds(0.3);
        } else {
            t.HideImmediately();
        }
        EXPECT_EQ(manager->MenusAsList().size(), 1u) << animated;
        // The Ref turns false once its menu is destroyed, so it is read after one more frame.
        Step();
        EXPECT_FALSE(ref) << animated;
    }
}

TEST_F(MenuStateTest, MissingBodyEndsTheTransitionAtOnce) {
    Menu& b = Get<ProbeMenuB>();
    // A fade has nothing to drive without a Body. The show still has to complete and give its
    // block back within the call, or the blocker would stay up.
    b.basics.Body = nullptr;
    b.Show();
    EXPECT_EQ(b.State(), Menu::States::Shown);
    EXPECT_FALSE(manager->IsBlocked());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "The Fade transition of the menu ProbeMenuB needs a Body"));
}

// --- each transition, in real time -------------------------------------------------------

struct TransitionCase {
    const char* name;
    // A factory and not an instance, because the cases are built before a fixture exists and
    // MakeAsset registers the asset with the fixture's engine.
    std::function<Transition*(MenuTest&)> make;
    // In seconds, used to work out how many frames to step. The cases don't set a duration on the
    // transition, so this has to cover the one it is created with.
    float duration;
    // False for a transition that waits in game time and so stands still while the game is paused.
    bool realTime;
};

class TransitionTest : public MenuTest, public ::testing::WithParamInterface<TransitionCase> {
public:
    // MakeAsset is protected in MenuTest, so the factories can't call it through the reference
    // they are given. This public function casts down to the fixture, where access is allowed; the
    // cast holds because the test passes its own object.
    template <class T>
    static T& New(MenuTest& t, const char* name) {
        return static_cast<TransitionTest&>(t).MakeAsset<T>(name);
    }
};

TEST_P(TransitionTest, CompletesInRealTimeWhileTheGameIsPaused) {
    const TransitionCase& c = GetParam();
    MakeManager({"ProbeMenuA"});
    Menu& m = Get<ProbeMenuA>();
    Transition* t = c.make(*this);
    Time::SetTimeScale(0);
    int done = 0;
    m.Show([&] { ++done; }, false, t);
    // At 60 frames a second, 0.25 s is 15 frames; 3 more are added as slack, which makes 18.
    Step(int(c.duration * 60) + 3);
    if (c.realTime) {
        EXPECT_EQ(done, 1) << c.name;
        EXPECT_EQ(m.State(), Menu::States::Shown) << c.name;
    } else {
        // With game time stopped the same 18 frames must not finish the transition. Once time runs
        // again, another 18 do.
        EXPECT_EQ(done, 0) << c.name;
        Time::SetTimeScale(1);
        Step(int(c.duration * 60) + 3);
        EXPECT_EQ(done, 1) << c.name;
    }
    // The real-time cases still have a scale of 0 at this point.
    Time::SetTimeScale(1);
}

INSTANTIATE_TEST_SUITE_P(
    Transitions, TransitionTest,
    ::testing::Values(
        TransitionCase{"Fade", [](MenuTest& t) { return &TransitionTest::New<Fade>(t, "T"); },
                       0.25f, true},
        TransitionCase{"Move",
                       [](MenuTest& t) {
                           auto& m = TransitionTest::New<Move>(t, "T");
                           m._from = Vec2(-1, 0);
                           return &m;
                       },
                       0.25f, true},
        TransitionCase{"Scale",
                       [](MenuTest& t) {
                           auto& s = TransitionTest::New<Scale>(t, "T");
                           s._to = Vec3(1);
                           return &s;
                       },
                       0.25f, true},
        TransitionCase{"Pop", [](MenuTest& t) { return &TransitionTest::New<Pop>(t, "T"); }, 0.25f,
                       true},
        TransitionCase{"MoveAndFade",
                       [](MenuTest& t) { return &TransitionTest::New<MoveAndFade>(t, "T"); }, 0.25f,
                       true},
        TransitionCase{"Wait", [](MenuTest& t) { return &TransitionTest::New<Wait>(t, "T"); },
                       0.25f, false},
        TransitionCase{"Animator",
                       [](MenuTest& t) { return &TransitionTest::New<Animator>(t, "T"); }, 0.25f,
                       false}),
    [](const ::testing::TestParamInfo<TransitionCase>& info) {
        // This becomes part of the test's name, so case names have to be unique and made of
        // letters, digits and underscores.
        return std::string(info.param.name);
    });

class TransitionShapeTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        MakeManager({"ProbeMenuA"});
        menu = &Get<ProbeMenuA>();
    }
    Menu* menu = nullptr;
};

TEST_F(TransitionShapeTest, MoveSlidesInFromOneBodyWidthAndFollowsItsCurve) {
    auto& move = MakeAsset<Move>("Slide");
    move._from = Vec2(-1, 0);
    move._duration = 0.5f;
    // Measured instead of written as a number, so the expected positions hold whatever size the
    // canvas gives the body.
    const float width = BodyRect(*menu).Size().x;
    ASSERT_GT(width, 0);
    menu->Show([] {}, false, &move);
    // _from counts in body sizes, so -1 means one full width to the left. The body is already
    // there before a frame has been stepped.
    EXPECT_NEAR(BodyRect(*menu).anchoredPosition.x, -width, 1e-3f);
    StepSeconds(0.25);
    // 0.25 s is half of the 0.5 s slide. The tolerance is 5 percent of the width; on a straight
    // path one frame covers 1/30 of it, about 3.3 percent.
    EXPECT_NEAR(BodyRect(*menu).anchoredPosition.x, -width / 2, width * 0.05f);
    StepSeconds(0.3);
    EXPECT_EQ(BodyRect(*menu).anchoredPosition, Vec2(0, 0));
    move.SetToFrom(*menu);
    EXPECT_NEAR(BodyRect(*menu).anchoredPosition.x, -width, 1e-3f);
    move.SetToTo(*menu);

    // A curve above 1 carries the body past its end before it settles.
    menu->HideImmediately();
    // The middle key puts the curve at 1.3 when 60 percent of the time has passed. Starting from
    // -width, that gives -width + 1.3 * width, or 0.3 * width past the resting place. The check
    // below asks for 0.2 because a frame need not land on the peak.
    move._curve = AnimationCurve({{0, 0, 0, 0}, {0.6f, 1.3f, 0, 0}, {1, 1, 0, 0}});
    menu->Show([] {}, false, &move);
    float furthest = -1e9f;
    // 40 frames are about 0.67 s, so the loop covers the whole 0.5 s slide and the settling at its
    // end.
    for (int i = 0; i < 40; ++i) {
        Step();
        furthest = std::max(furthest, BodyRect(*menu).anchoredPosition.x);
    }
    EXPECT_GT(furthest, width * 0.2f);
    EXPECT_EQ(BodyRect(*menu).anchoredPosition, Vec2(0, 0));
}

TEST_F(TransitionShapeTest, PopWaitsForItsScaleDelay) {
    auto& pop = MakeAsset<Pop>("Pop");
    pop._popProperties.ScaleDelay = 0.1f;
    pop._popProperties.ScaleDuration = 0.25f;
    pop._popProperties.FadeDuration = 0.2f;
    // The delay of 0.1 s plus 0.25 s of scaling makes 0.35 s. The 0.2 s fade runs alongside and is
    // over before that.
    EXPECT_FLOAT_EQ(pop._popProperties.TotalDuration(), 0.35f);
    Transform& body = BodyRect(*menu).GetTransform();
    menu->Show([] {}, false, &pop);
    EXPECT_EQ(body.LocalScale(), Vec3(0));
    // Still inside the delay, so the scale holds at 0, while the fade doesn't wait and has used
    // 0.09 of its 0.2 s.
    StepSeconds(0.09);
    EXPECT_EQ(body.LocalScale(), Vec3(0));
    EXPECT_GT(Group(*menu).alpha, 0.3f);
    StepSeconds(0.05);
    EXPECT_GT(body.LocalScale().x, 0);
    StepSeconds(0.17);  // 0.31 s
    // The fade is complete, but the menu stays in Show until the scaling, the last part to end, is
    // done at 0.35 s.
    EXPECT_EQ(menu->State(), Menu::States::Show);
    EXPECT_FLOAT_EQ(Group(*menu).alpha, 1);
    StepSeconds(0.06);  // 0.37 s
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    EXPECT_EQ(body.LocalScale(), Vec3(1));
}

TEST_F(TransitionShapeTest, MoveAndFadeAndScaleReachTheirEndPoses) {
    auto& mf = MakeAsset<MoveAndFade>("MF");
    mf._moveFadeProperties.FromPosition = Vec2(0, -0.5f);
    mf._moveFadeProperties.MoveDelay = 0.1f;
    const float height = BodyRect(*menu).Size().y;
    menu->Show([] {}, false, &mf);
    // The start pose is applied at once although the move is delayed by 0.1 s; otherwise the body
    // would sit in its resting place during the delay. Half a body height below gives -height / 2.
    EXPECT_NEAR(BodyRect(*menu).anchoredPosition.y, -height / 2, 1e-3f);
    EXPECT_EQ(Group(*menu).alpha, 0);
    StepSeconds(0.4);
    EXPECT_EQ(BodyRect(*menu).anchoredPosition, Vec2(0));
    EXPECT_EQ(Group(*menu).alpha, 1);

    auto& scale = MakeAsset<Scale>("Shrink");
    // For a hide, _from is the resting pose and _to the one the body leaves in, the reverse of a
    // show.
    scale._from = Vec3(1);
    scale._to = Vec3(0.5f);
    menu->Hide([] {}, &scale);
    StepSeconds(0.3);
    EXPECT_EQ(menu->State(), Menu::States::Hidden);
    // Set back to the start pose for the next show.
    EXPECT_EQ(BodyRect(*menu).GetTransform().LocalScale(), Vec3(1));
}

// A controller two levels under the menu, with one parameter of each kind and one state.
class AnimatorTransitionTest : public TransitionShapeTest {
protected:
    void SetUp() override {
        TransitionShapeTest::SetUp();
        for (auto [name, type] : {std::pair{"Blend", AnimationParameterType::Float},
                                  std::pair{"Stage", AnimationParameterType::Int},
                                  std::pair{"Open", AnimationParameterType::Bool},
                                  std::pair{"Pulse", AnimationParameterType::Trigger}}) {
            AnimationParameter p;
            p.name = name;
            p.type = type;
            // Only the Bool parameter starts out true, so that setting it to false later is a
            // visible change.
            p.defaultBool = type == AnimationParameterType::Bool;
            machine.parameters.push_back(p);
        }
        AnimationLayer layer;
        AnimationState idle;
        idle.name = "Idle";
        layer.states = {idle};
        machine.layers = {layer};
        ASSERT_TRUE(machine.Compile());
        // The controller sits on Rig, under Holder, under the body, so the transition has to look
        // deeper than the menu's own object and its direct children.
        SceneObject* holder = SceneObject::Create("Holder", BodyRect(*menu).GetTransform());
        SceneObject* rig = SceneObject::Create("Rig", holder->GetTransform());
        controller = &rig->AddComponent<AnimationController>();
        controller->SetStateMachine(&machine);
        animator = &MakeAsset<Animator>("Animator");
        animator->duration = 0.2f;
    }
    // Shows (or hides, when shown) the menu through the animator; true once the callback ran
    // after the duration in game time and not before.
    bool PlayAndWait() {
        int done = 0;
        // Switching between show and hide lets a test call this several times in a row. Show on a
        // shown menu would run the callback at once, which would count as early.
        if (menu->State() == Menu::States::Shown)
            menu->Hide([&] { ++done; }, animator);
        else
            menu->Show([&] { ++done; }, false, animator);
        // The samples at 0.15 s and 0.25 s lie on either side of the 0.2 s duration.
        StepSeconds(0.15);
        const bool early = done != 0;
        StepSeconds(0.1);
        return !early && done == 1;
    }
    AnimationStateMachine machine;
    AnimationController* controller = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTransitionTest, SetsTheParameterOfItsTypeThenWaits) {
    animator->parameterType = Animator::ParameterTypes::Float;
    animator->parameterName = "Blend";
    animator->parameterValueFloat = 0.75f;
    // The four rounds go show, hide, show, hide, so the parameter is set at the start of both
    // kinds of transition.
    EXPECT_TRUE(PlayAndWait());
    EXPECT_FLOAT_EQ(controller->GetFloat("Blend"), 0.75f);

    animator->parameterType = Animator::ParameterTypes::Int;
    animator->parameterName = "Stage";
    animator->parameterValueInt = 3;
    EXPECT_TRUE(PlayAndWait());
    EXPECT_EQ(controller->GetInteger(AnimationController::StringToHash("Stage")), 3);
    EXPECT_FLOAT_EQ(controller->GetFloat("Blend"), 0.75f);  // the others keep their values

    animator->parameterType = Animator::ParameterTypes::Bool;
    animator->parameterName = "Open";
    animator->parameterValueBool = false;
    // Confirms the starting value, so that the false read afterwards comes from the transition and
    // not from the default.
    ASSERT_TRUE(controller->GetBool("Open"));
    EXPECT_TRUE(PlayAndWait());
    EXPECT_FALSE(controller->GetBool("Open"));

    animator->parameterType = Animator::ParameterTypes::Trigger;
    animator->parameterName = "Pulse";
    ASSERT_FALSE(controller->GetBool("Pulse"));
    EXPECT_TRUE(PlayAndWait());
    EXPECT_TRUE(controller->GetBool("Pulse"));  // no transition consumes it
}

TEST_F(AnimatorTransitionTest, SetsTheParameterWhenItStartsInGameTime) {
    animator->parameterType = Animator::ParameterTypes::Float;
    animator->parameterName = "Blend";
    animator->parameterValueFloat = 2;
    Time::SetTimeScale(0);
    int done = 0;
    menu->Show([&] { ++done; }, false, animator);
    // Read before a frame is stepped: the parameter is set inside Show even while the game is
    // paused, and just the wait after it needs game time.
    EXPECT_FLOAT_EQ(controller->GetFloat("Blend"), 2);
    Step(30);  // half a second of real time, none of game time
    EXPECT_EQ(done, 0);
    Time::SetTimeScale(1);
    StepSeconds(0.25);
    EXPECT_EQ(done, 1);
}

// A wrong name must not leave the menu stuck in Show. The warning is logged, the 0.2 s wait still
// runs and the callback comes on time.
TEST_F(AnimatorTransitionTest, AnUnknownParameterWarnsAndTheMenuStillCompletes) {
    animator->parameterType = Animator::ParameterTypes::Trigger;
    animator->parameterName = "Nope";
    EXPECT_TRUE(PlayAndWait());
    EXPECT_EQ(menu->State(), Menu::States::Shown);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "does not exist"));
    EXPECT_FALSE(controller->GetBool("Pulse"));
}

}  // namespace
}  // namespace ih::test
