/*
 * Checks the polled touch state, its swipes and logs, the on-screen hand, and the relay that
 * passes presses on to UI objects. A touch is injected, a frame is stepped, and MobileInputs::Tick
 * then turns it into flags, positions and callbacks. The plain tests call Tick themselves through
 * Frame; the hand tests leave it to UAHand's own update and only step the engine. A test that runs
 * several cases restarts the engine and fetches the current MobileInputs again for each.
 */
#include "debug/Zarbo.hpp"
#include "input/MobileInputs.hpp"
#include "input/TouchFixture.hpp"
#include "input/UAHand.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/ui/Graphics.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::MobileInputs;

// MobileInputs is polled: a ticker component stands in for the hand where one is not wanted.
class MobileInputsTest : public TouchFixture {
protected:
    void SetUp() override {
        TouchFixture::SetUp();
        Input::TouchCount();
    }
    // Injects, steps one frame and ticks once, as UAHand does in Update.
    void Frame(std::optional<std::pair<TouchPhase, Vec2>> touch = std::nullopt) {
        // Without a touch nothing new is injected, but the frame and the tick still happen, so a
        // held finger stays down while time passes.
        if (touch) Input::InjectTouch(0, touch->first, touch->second);
        Step();
        MobileInputs::Tick();
    }
};

TEST_F(MobileInputsTest, FlagsAndPositionsFollowTheFirstTouch) {
    MobileInputs& m = MobileInputs::Current();
    Frame({{TouchPhase::Began, {100, 200}}});
    EXPECT_TRUE(m.down);
    EXPECT_TRUE(m.hold);
    EXPECT_FALSE(m.up);
    EXPECT_EQ(m.position, Vec2(100, 200));
    EXPECT_EQ(m.downPosition, Vec2(100, 200));
    Frame({{TouchPhase::Moved, {100.5f, 200}}});
    EXPECT_FALSE(m.down);
    EXPECT_TRUE(m.hold);
    EXPECT_EQ(m.movement, Vec2(0.5f, 0));
    // Half a pixel is shorter than 1, so direction equals the movement; only longer movements are
    // scaled down, such as the (29.5, 40) below.
    EXPECT_EQ(m.direction, Vec2(0.5f, 0));
    Frame({{TouchPhase::Moved, {130, 240}}});
    EXPECT_EQ(m.movement, Vec2(29.5f, 40));
    EXPECT_NEAR(glm::length(m.direction), 1.0f, 1e-6);  // limited to length 1
    Frame({{TouchPhase::Ended, {130, 240}}});
    EXPECT_TRUE(m.up);
    EXPECT_FALSE(m.hold);
    // downPosition is cleared on the up frame already, while the position is checked as cleared
    // one frame later.
    EXPECT_EQ(m.downPosition, Vec2(0, 0));
    Frame();
    EXPECT_FALSE(m.up || m.down || m.hold);
    EXPECT_EQ(m.position, Vec2(0, 0));
    EXPECT_EQ(m.pFingerPosition, Vec2(130, 240));  // kept without a touch
}

TEST_F(MobileInputsTest, QuickSlideSwipesThenUpAndASlowOneOnlyUps) {
    struct Case {
        int frames;  // of movement
        bool swipe;
    };
    // Both rows slide 600 px to the left and differ only in time: 30 frames are 0.5 s and 72
    // frames are 1.2 s, which is too slow for a swipe.
    for (Case c : {Case{30, true}, Case{72, false}}) {
        SCOPED_TRACE(c.frames);
        Restart();
        Input::TouchCount();
        MobileInputs& m = MobileInputs::Current();
        std::vector<std::string> seen;
        m.onTap.Add([&](Vec2) { seen.push_back("tap"); });
        m.onSwipe.Add([&](const Swipe& s) {
            seen.push_back(std::string("swipe:") + std::string(EnumName(s.direction)));
        });
        m.onNextSwipe.Add([&](const Swipe&) { seen.push_back("nextSwipe"); });
        m.onUp.Add([&](Vec2) { seen.push_back("up"); });
        m.onNextUp.Add([&](Vec2) { seen.push_back("nextUp"); });
        Frame({{TouchPhase::Began, {900, 900}}});
        // The index starts at 1 and ends at the frame count, so the last move lands on x = 300,
        // where the finger is then released. With 30 frames, step 15 is at 900 - 300 = 600.
        for (int i = 1; i <= c.frames; ++i)
            Frame({{TouchPhase::Moved, {900 - 600.0f * float(i) / float(c.frames), 900}}});
        Frame({{TouchPhase::Ended, {300, 900}}});
        // The tap comes first in both lists, even though the finger travels 600 px. The swipe is
        // raised before the up here, while TouchManager raises its swipe after the touch-up.
        const std::vector<std::string> quick{"tap", "swipe:LEFT", "nextSwipe", "up", "nextUp"};
        const std::vector<std::string> slow{"tap", "up", "nextUp"};
        EXPECT_EQ(seen, c.swipe ? quick : slow);
    }
}

TEST_F(MobileInputsTest, LogsTapsAndSwipesWhenAsked) {
    MobileInputs& m = MobileInputs::Current();
    m.log = true;
    Frame({{TouchPhase::Began, {100, 200}}});
    Frame({{TouchPhase::Moved, {100, 800}}});
    Frame({{TouchPhase::Ended, {100, 800}}});
    // The logged position is where the finger went down, not (100, 800) where it was lifted.
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Tap detected! Position (100.00, 200.00)"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Swipe detected! Direction UP"));
    Frame({{TouchPhase::Began, {100, 200}}});
    // The finger stays down without moving for 62 frames, about 1.03 s, and the swipe is given up
    // while it is still held.
    for (int i = 0; i < 62; ++i)
        Frame();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Swipe took too long, cancelled."));
}

// --- the hand --------------------------------------------------------------------------

class UAHandTest : public MobileInputsTest {
protected:
    // Builds a canvas with the hand as its first child and Sibling as its second; the hand holds
    // HandRT, with the picture below it, and the circle. The fields are assigned after
    // AddComponent, so they are set before the first stepped frame but not yet while the component
    // is being added.
    UAHand& CreateHand() {
        SceneObject* canvas = SceneObject::Create("Canvas");
        SceneObject* self = SceneObject::Create("Hand", canvas->GetTransform());
        SceneObject::Create("Sibling", canvas->GetTransform());
        SceneObject* handRT = SceneObject::Create("HandRT", self->GetTransform());
        SceneObject* circleRT = SceneObject::Create("Circle", self->GetTransform());
        SceneObject* picture = SceneObject::Create("Picture", handRT->GetTransform());
        auto& image = picture->AddComponent<Image>();
        // A name that is not among the assets, so a test can tell whether the hand has replaced
        // the picture.
        image.sprite = "Authored";
        auto& h = self->AddComponent<UAHand>();
        h.self = self;
        h.handRT = handRT;
        h.handImage = &image;
        h.circleRT = circleRT;
        // Each entry pairs a sprite with the local offset that HandRT takes while that sprite is
        // shown.
        h.assets = {{"HandPoint", {10, -20}}, {"HandOpen", {5, 5}}, {"HandFist", {0, 0}}};
        return h;
    }
    static Vec2 Position(SceneObject* o) {
        const Vec3 p = o->GetTransform().Position();
        return {p.x, p.y};
    }
};

TEST_F(UAHandTest, FollowsTheFingerAndRegistersForDebugCommands) {
    UAHand& h = CreateHand();
    EXPECT_TRUE(PallimorTools::Zarbo::Zarbo::IsSubscribed(&h));
    EXPECT_FALSE(h.DownParameter());
    Input::InjectTouch(0, TouchPhase::Began, {300, 400});
    Step();
    EXPECT_TRUE(h.DownParameter());
    EXPECT_EQ(Position(h.self.Get()), Vec2(300, 400));  // at once on the down frame
    EXPECT_EQ(h.self->GetTransform().LocalScale(), Vec3(5));
    // The hand was created before Sibling and so began at index 0; index 1 shows that it was moved
    // to the end.
    EXPECT_EQ(h.self->GetTransform().GetSiblingIndex(), 1);  // drawn above its siblings
    Input::InjectTouch(0, TouchPhase::Moved, {400, 400});
    Step();
    // A sixth of the way: 1/60 s × speed 10.
    EXPECT_NEAR(Position(h.self.Get()).x, 300 + 100.0f / 6.0f, 1e-3);
    engine->GetTime().timeScale = 0.25f;  // unaffected by the time scale
    Step();
    // The hand covers a sixth of what is left, as in the frame before: 316.67 + 83.33 / 6 =
    // 330.56. A step slowed by the time scale would be a quarter of that.
    EXPECT_NEAR(Position(h.self.Get()).x, 300 + 100.0f / 6.0f + (100 - 100.0f / 6.0f) / 6.0f, 1e-3);
    Input::InjectTouch(0, TouchPhase::Ended, {400, 400});
    Step();
    EXPECT_FALSE(h.DownParameter());
}

// The debug panel calls the method a field's description names after an edit, and keeps
// edits inside the ranges.
TEST_F(UAHandTest, DebugMarkersNameTheChangeHandlersAndTheRanges) {
    const TypeInfo& type = UAHand::StaticType();
    for (const auto& [field, handler] :
         {std::pair{"active", "OnActiveChange"}, std::pair{"circle", "OnCircleChange"}}) {
        const FieldInfo* f = type.FindField(field);
        ASSERT_TRUE(f && f->command) << field;
        EXPECT_EQ(f->command->description, handler);
        EXPECT_NE(type.FindMethod(handler), nullptr) << handler;
    }
    const FieldInfo* speed = type.FindField("speed");
    const FieldInfo* size = type.FindField("size");
    ASSERT_TRUE(speed && speed->command && size && size->command);
    EXPECT_EQ(speed->command->rangeFloatMin, 0);
    EXPECT_EQ(speed->command->rangeFloatMax, 25);
    EXPECT_EQ(size->command->rangeFloatMin, 2);
    EXPECT_EQ(size->command->rangeFloatMax, 10);
    // These two are commands themselves and have no change handler to name, so their description
    // must be empty.
    for (const char* m : {"Next", "Previous"}) {
        const MethodInfo* method = type.FindMethod(m);
        ASSERT_TRUE(method && method->command) << m;
        EXPECT_TRUE(method->command->description.empty()) << m;
    }
}

TEST_F(UAHandTest, TheControllersDownFollowsTheFinger) {
    // The smallest machine that can hold the parameter: one Bool named Down, and one layer with a
    // single state. It has to compile before the controller gets it.
    AnimationStateMachine machine;
    AnimationParameter down;
    down.name = "Down";
    down.type = AnimationParameterType::Bool;
    machine.parameters = {down};
    AnimationLayer layer;
    layer.name = "Base";
    AnimationState idle;
    idle.name = "Idle";
    idle.clip.length = 1;
    layer.states = {idle};
    machine.layers = {layer};
    ASSERT_TRUE(machine.Compile());
    UAHand& h = CreateHand();
    auto& anim = h.Owner().AddComponent<AnimationController>();
    anim.SetStateMachine(&machine);
    h.anim = &anim;
    Step();
    EXPECT_FALSE(anim.GetBool("Down"));
    Input::InjectTouch(0, TouchPhase::Began, {300, 400});
    Step();
    EXPECT_TRUE(anim.GetBool("Down"));
    h.active = false;
    // The finger is still down and no frame is stepped, so the handler itself must clear the
    // parameter.
    h.OnActiveChange();
    EXPECT_FALSE(anim.GetBool("Down"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

TEST_F(UAHandTest, InactiveHandStillTicks) {
    UAHand& h = CreateHand();
    h.active = false;
    h.OnActiveChange();
    Input::InjectTouch(0, TouchPhase::Began, {300, 400});
    Step();
    // Nothing in this test calls Tick, so the flag can only be set if the inactive hand still
    // polls. The hand itself neither moves nor reports the finger as down.
    EXPECT_TRUE(MobileInputs::Current().down);
    EXPECT_EQ(MobileInputs::Current().position, Vec2(300, 400));
    EXPECT_FALSE(h.DownParameter());
    EXPECT_EQ(Position(h.self.Get()), Vec2(0, 0));
}

TEST_F(UAHandTest, PicturesStepWithWrapAround) {
    UAHand& h = CreateHand();
    h.OnActiveChange();
    EXPECT_EQ(h.CurrentSprite(), "HandPoint");
    EXPECT_EQ(h.handImage->sprite, "HandPoint");
    EXPECT_EQ(h.handRT->GetTransform().LocalPosition(), Vec3(10, -20, 0));
    // One step back from index 0 wraps to 2, the last of three pictures. The two steps forward
    // below then go through 0 to 1, HandOpen.
    h.Previous();
    EXPECT_EQ(h.index, 2);
    EXPECT_EQ(h.CurrentSprite(), "HandFist");
    EXPECT_EQ(h.handImage->sprite, "HandFist");
    h.Next();
    h.Next();
    EXPECT_EQ(h.CurrentSprite(), "HandOpen");
    EXPECT_EQ(h.handImage->sprite, "HandOpen");
    h.Hand(7);  // out of range: stays
    EXPECT_EQ(h.index, 1);
    EXPECT_EQ(h.handImage->sprite, "HandOpen");
    h.circle = false;
    h.OnCircleChange();
    EXPECT_FALSE(h.circleRT->ActiveSelf());
}

TEST_F(UAHandTest, TurningTheHandOnPutsTheFirstPictureOnItsImage) {
    UAHand& h = CreateHand();
    Step();
    EXPECT_EQ(h.handImage->sprite, "Authored");  // the authored picture until a change
    // Picture 2 is chosen first, so that the later return to index 0 can only come from turning
    // the hand on.
    h.Hand(2);
    h.active = false;
    h.OnActiveChange();
    EXPECT_EQ(h.handImage->sprite, "HandFist");  // turning off leaves the picture
    h.active = true;
    h.OnActiveChange();
    EXPECT_EQ(h.index, 0);
    EXPECT_EQ(h.handImage->sprite, "HandPoint");
    EXPECT_EQ(h.handRT->GetTransform().LocalPosition(), Vec3(10, -20, 0));
    // Without an image the picture still changes and the hand still moves to its offset.
    h.handImage = nullptr;
    h.Next();
    EXPECT_EQ(h.CurrentSprite(), "HandOpen");
    EXPECT_EQ(h.handRT->GetTransform().LocalPosition(), Vec3(5, 5, 0));
}

// --- pointer down over a graphic -------------------------------------------------------

TEST_F(MobileInputsTest, PointerDownReachesTheNearestRelayAboveTheElementHit) {
    SceneObject* panel = SceneObject::Create("Panel");
    SceneObject* icon = SceneObject::Create("Icon", panel->GetTransform());
    SceneObject* other = SceneObject::Create("Other");
    auto& relay = panel->AddComponent<InputDownOverGraphic>();
    auto& otherRelay = other->AddComponent<InputDownOverGraphic>();
    int downs = 0, otherDowns = 0;
    relay.OnDown.Add([&] { ++downs; });
    otherRelay.OnDown.Add([&] { ++otherDowns; });
    // Presses left of x = 500 hit the icon, which has no relay of its own, so the search has to
    // climb to its parent panel. Further right no element is hit, and neither relay may run.
    Subscription hit = Input::AddUiHitTest([&](Vec2 p) { return p.x < 500 ? icon : nullptr; });
    Frame({{TouchPhase::Began, {100, 100}}});  // on the icon: its panel's relay
    Frame({{TouchPhase::Moved, {120, 100}}});  // moves are not presses
    Frame({{TouchPhase::Ended, {120, 100}}});
    Frame({{TouchPhase::Began, {900, 100}}});  // on no UI
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(otherDowns, 0);
}

}  // namespace
}  // namespace ih::test
