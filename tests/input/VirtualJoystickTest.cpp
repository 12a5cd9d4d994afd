/*
 * Runs a virtual joystick on a simulated 1080 by 1920 screen and checks what it reports and how
 * its skins draw it. Each test builds a scene object with a joystick, steps a frame so that it
 * activates and places its centre, then feeds it touches or steer keys and reads the result.
 * Offsets are given in pixels or as multiples of the radius, so an expected input is offset
 * divided by radius. Skins have to be attached and configured before that first frame, because
 * activation wires them to the joystick and sizes them. Tests that loop over several cases restart
 * the scene and build a new joystick for each one.
 */
#include "input/JoystickSkins.hpp"
#include "input/TouchFixture.hpp"
#include "input/VirtualJoystick.hpp"

#include <random>

namespace ih::test {
namespace {

using namespace PallimorTools::VirtualJoysticks;

// A 320 dpi screen: one centimetre is 125.98 pixels.
class VirtualJoystickTest : public TouchFixture {
protected:
    static constexpr float R320 = 320.0f / 2.54f;
    const Vec2 centre{540, 320};  // the joystick's authored place

    void ApplyScreen() override { App::SetScreen(1080, 1920, 320.0f); }

    // A joystick at `centre`, activated on the first frame.
    VirtualJoystick& CreateJoystick(JoystickTypes type, bool withSkin = false) {
        // The order matters: the skin is attached before the joystick component, and the type is
        // set before the Step that activates it, so the first frame already sees both.
        CreateHandler();
        SceneObject* o = SceneObject::Create("Joystick");
        o->GetTransform().SetPosition({centre, 0});
        if (withSkin) AddSkin<Default>(*o);
        auto& j = o->AddComponent<VirtualJoystick>();
        j.joystickType = type;
        Step();
        return j;
    }

    template <class S>
    S& AddSkin(SceneObject& o) {
        // Root hangs under the joystick's object, and Center and Stick are siblings under Root, so
        // moving the stick does not move the centre. The canvas group is the joystick's own
        // object.
        SceneObject* root = SceneObject::Create("Root", o.GetTransform());
        SceneObject* c = SceneObject::Create("Center", root->GetTransform());
        SceneObject* s = SceneObject::Create("Stick", root->GetTransform());
        auto& skin = o.AddComponent<S>();
        skin.mainCanvasGroup = &o;
        skin.rootRectTransfrom = root;
        skin.centerRectTransfrom = c;
        skin.stickRectTransfrom = s;
        return skin;
    }

    // Drops z so that a skin part can be compared directly with a touch position.
    static Vec2 Position(SceneObject* o) {
        const Vec3 p = o->GetTransform().Position();
        return {p.x, p.y};
    }
};

TEST_F(VirtualJoystickTest, RadiusComesFromTheDensity) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    EXPECT_TRUE(j.IsActivated());
    EXPECT_NEAR(j.RadiusPixels(), 125.98f, 0.01f);
    EXPECT_NEAR(VirtualJoystick::PxPerCm(), R320, 1e-3);
    EXPECT_NEAR(Input::StickRadiusPixels(), R320, 1e-3);  // scripts hold the stick on this radius
    Down(0, {300, 600});
    EXPECT_EQ(j.Input(), Vec2(0, 0));  // the down frame: centre and stick coincide
    EXPECT_TRUE(j.IsFingerOnScreen());
    EXPECT_EQ(j.StartPosition(), Vec2(300, 600));
    // 63 px over a radius of 125.98 px gives 0.50. The previous frame's input was zero, so the
    // delta below equals the whole input.
    Move(0, {363, 600});
    EXPECT_NEAR(j.Input().x, 0.5f, 1e-3);
    EXPECT_NEAR(j.Input().y, 0.0f, 1e-6);
    EXPECT_NEAR(j.InputMagnitude(), 0.5f, 1e-3);
    EXPECT_NEAR(j.InputDelta().x, 63 / R320, 1e-4);
    EXPECT_EQ(j.InputNormalized(), Vec2(1, 0));
}

TEST_F(VirtualJoystickTest, ZeroDensityFallsBackTo160Dpi) {
    // Has to precede CreateJoystick, so that the activation already meets the zero density.
    App::SetScreen(1080, 1920, 0.0f);
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    EXPECT_EQ(VirtualJoystick::Dpi(), 160.0f);
    // 160 / 2.54 = 62.99, half the radius of the 320 dpi screen.
    EXPECT_NEAR(j.RadiusPixels(), 62.99f, 0.01f);
}

TEST_F(VirtualJoystickTest, StickStaysOnTheRim) {
    // Follow is left out because it moves its centre instead of holding the stick back; it has its
    // own test.
    for (JoystickTypes type : {JoystickTypes::Default, JoystickTypes::Reset}) {
        Restart();
        VirtualJoystick& j = CreateJoystick(type);
        Down(0, {300, 600});
        Move(0, {600, 600});  // 300 px: beyond the radius
        EXPECT_NEAR(j.Input().x, 1.0f, 1e-6);
        EXPECT_EQ(j.InputMagnitude(), 1.0f);
        // The raw value is not clamped: 300 / 125.98 is about 2.38, while the input stops at 1.
        EXPECT_NEAR(j.InputRaw().x, 300 / R320, 1e-4);
        EXPECT_EQ(j.StartPosition(), Vec2(300, 600));
        // The stick's position is clamped as well: it rests at 425.98, not under the finger at
        // 600.
        EXPECT_NEAR(j.CurrentPosition().x, 300 + R320, 1e-3);
    }
}

TEST_F(VirtualJoystickTest, FollowDragsTheCentreUntilTheFingerIsOnTheRim) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Follow);
    Down(0, {300, 600});
    Move(0, {600, 600});
    EXPECT_EQ(j.CurrentPosition(), Vec2(600, 600));  // the stick stays under the finger
    const float first = j.StartPosition().x;
    // After one frame the test asks only that the centre has begun to move; where it ends up is
    // checked after the catch-up frames.
    EXPECT_GT(first, 300.0f);
    // No new touch arrives in these frames, so a resting finger must keep pulling the centre,
    // towards 600 - 125.98 = 474.02.
    Step(60);
    EXPECT_NEAR(j.StartPosition().x, 600 - R320, 0.5f);
    EXPECT_NEAR(j.Input().x, 1.0f, 1e-3);
    EXPECT_LE(j.InputMagnitude(), 1.0f);
}

TEST_F(VirtualJoystickTest, InputNeverExceedsLengthOne) {
    // The fixed seed repeats the same touches on each run, so a failure can be reproduced. The
    // generator is shared by the types, which therefore get different positions.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
    for (JoystickTypes type : {JoystickTypes::Default, JoystickTypes::Follow, JoystickTypes::Fixed,
                               JoystickTypes::Reset}) {
        Restart();
        VirtualJoystick& j = CreateJoystick(type);
        // Set after activation, so the value must be read when a touch arrives. It gives a reach
        // of 101 cm, over 12,000 px, far more than the screen's diagonal.
        j.fixedExtraRadius = 100;  // Fixed accepts every touch
        for (int touch = 0; touch < 10; ++touch) {
            Down(0, {x(random), y(random)});
            for (int i = 0; i < 20; ++i) {
                Move(0, {x(random), y(random)});
                // The length is recomputed from rounded components and gets a small tolerance; the
                // reported magnitude must not pass 1 at all.
                EXPECT_LE(glm::length(j.Input()), 1.0f + 1e-5f);
                EXPECT_LE(j.InputMagnitude(), 1.0f);
            }
            Up(0);
            EXPECT_EQ(j.Input(), Vec2(0, 0));
        }
    }
}

TEST_F(VirtualJoystickTest, DeadZonesDecideWhenInputCounts) {
    struct Case {
        DeadZoneTypes type;
        std::vector<float> offsets;  // finger offsets in radius units, one per frame
        std::vector<bool> fires;     // OnInput on that frame
    };
    // The two offsets lie on either side of the threshold. Every tests each frame afresh, First
    // needs one frame beyond the threshold and then accepts small offsets for the rest of the
    // touch, and None accepts each move.
    const Case cases[] = {
        {DeadZoneTypes::Every, {0.5f, 0.05f, 0.5f}, {true, false, true}},
        {DeadZoneTypes::First, {0.05f, 0.5f, 0.05f}, {false, true, true}},
        {DeadZoneTypes::None, {0.05f, 0.0f}, {true, true}},  // back on the centre: still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Restart();
        VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
        j.SetDeadZoneType(c.type);
        int fired = 0;
        Subscription s = j.OnInput.Subscribe([&](const JoystickInput& in) {
            ++fired;
            // The getters already hold the new values while the event is being raised, so a
            // listener may use either source.
            EXPECT_EQ(in.Value, j.Input());
            EXPECT_EQ(in.Magnitude, j.InputMagnitude());
        });
        Down(0, {300, 600});
        // Touching down raises no event, not even with None, which does count a later move back to
        // offset zero.
        EXPECT_EQ(fired, 0);
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            // Cleared before each move, so the check below means exactly one event or none in that
            // frame.
            fired = 0;
            Move(0, {300 + c.offsets[i] * R320, 600});
            EXPECT_EQ(fired, c.fires[i] ? 1 : 0) << "frame " << i;
            EXPECT_EQ(j.InputIsMinValid(), c.fires[i]);
        }
        Up(0);
        EXPECT_FALSE(j.InputIsMinValid());  // lifting resets it
    }
}

// The dead zone gates the event and the validity flag, not the value: an offset of 0.05 is
// reported as 0.05, neither zeroed nor rescaled.
TEST_F(VirtualJoystickTest, InputInsideTheDeadZoneIsStillReadable) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    j.SetDeadZoneType(DeadZoneTypes::Every);
    Down(0, {300, 600});
    Move(0, {300 + 0.05f * R320, 600});
    EXPECT_FALSE(j.InputIsMinValid());
    EXPECT_NEAR(j.Input().x, 0.05f, 1e-4);
}

TEST_F(VirtualJoystickTest, FixedAcceptsOnlyTouchesNearItsCentre) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Fixed);
    j.fixedExtraRadius = 0.5f;  // 1.5 cm: 189 px
    // 200 px is just outside the 189 px reach, so the touch is refused, and its move further out
    // gives no input either.
    Down(0, centre + Vec2(200, 0));
    EXPECT_FALSE(j.IsFingerOnScreen());
    Move(0, centre + Vec2(250, 0));
    EXPECT_EQ(j.Input(), Vec2(0, 0));
    Up(0);

    // The centre does not jump to the finger here, so 63 px above it already yields 63 / 125.98 =
    // 0.5 without any move.
    Down(0, centre + Vec2(0, 63));
    EXPECT_TRUE(j.IsFingerOnScreen());
    EXPECT_EQ(j.StartPosition(), centre);  // the centre stays
    EXPECT_NEAR(j.Input().y, 0.5f, 1e-3);  // counts from the down frame
    Up(0);
    EXPECT_EQ(j.CurrentPosition(), centre);
}

TEST_F(VirtualJoystickTest, ReleaseReturnsTheStickAndResetTheCentre) {
    struct Case {
        JoystickTypes type;
        bool centreReturns;
    };
    for (Case c : {Case{JoystickTypes::Default, false}, Case{JoystickTypes::Follow, false},
                   Case{JoystickTypes::Reset, true}}) {
        Restart();
        VirtualJoystick& j = CreateJoystick(c.type);
        EXPECT_EQ(j.StartPosition(), centre);  // placed on the first frame
        Down(0, {300, 600});
        // 20 px stays well inside the radius, so Follow has no reason to drag its centre and it
        // still stands at the touch point on release.
        Move(0, {320, 600});
        Up(0);
        EXPECT_EQ(j.StartPosition(), c.centreReturns ? centre : Vec2(300, 600));
        EXPECT_EQ(j.CurrentPosition(), j.StartPosition());
        EXPECT_EQ(j.Input(), Vec2(0, 0));
        EXPECT_FALSE(j.IsFingerOnScreen());
    }
}

TEST_F(VirtualJoystickTest, TapsAreReportedWithTheirPosition) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    std::vector<Vec2> taps;
    Subscription s = j.OnTap.Subscribe([&](const JoystickTap& t) { taps.push_back(t.Position); });
    // Pressing and lifting on the same spot yields exactly one tap, at that spot.
    Down(0, {100, 200});
    Up(0);
    EXPECT_EQ(taps, (std::vector<Vec2>{{100, 200}}));
}

TEST_F(VirtualJoystickTest, DeactivatedJoystickIgnoresFingersUntilActivatedAgain) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    Down(0, {300, 600});
    // Deactivating in mid-touch drops the finger and puts the centre back at once, with no frame
    // in between. The same finger's later move must not bring the input back.
    j.Deactivate(false);
    EXPECT_FALSE(j.IsFingerOnScreen());
    EXPECT_EQ(j.StartPosition(), centre);
    Move(0, {400, 600});
    EXPECT_EQ(j.Input(), Vec2(0, 0));
    // Ends the ignored touch, so that the Down after reactivation starts a new one.
    Up(0);
    j.Activate(false);
    Step();  // the first frame after an activation places the centre
    Down(0, {300, 600});
    Move(0, {363, 600});
    EXPECT_NEAR(j.Input().x, 0.5f, 1e-3);
    j.Activate(false);  // already active: no second subscription
    // A doubled subscription would report this one release twice, so the tap count exposes it. The
    // release counts as a tap although the finger has moved 63 px.
    int taps = 0;
    Subscription s = j.OnTap.Subscribe([&](const JoystickTap&) { ++taps; });
    Up(0);
    EXPECT_EQ(taps, 1);
}

TEST_F(VirtualJoystickTest, DisabledJoystickKeepsItsLastInput) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    Down(0, {300, 600});
    Move(0, {363, 600});
    // Unlike deactivating, disabling does not reset anything: the release goes unnoticed and the
    // input stays at 0.5.
    j.SetEnabled(false);
    Up(0);
    EXPECT_NEAR(j.Input().x, 0.5f, 1e-3);
}

TEST_F(VirtualJoystickTest, KeysSteerWhileNoFingerDoes) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    int inputs = 0;
    Subscription s = j.OnInput.Subscribe([&](const JoystickInput&) { ++inputs; });
    Input::SetSteerKey(SteerKey::W, true);
    Step();
    EXPECT_EQ(j.Input(), Vec2(0, 1));
    EXPECT_EQ(j.InputMagnitude(), 1.0f);
    EXPECT_EQ(inputs, 1);
    // W stays held throughout the touch. The finger still wins, so the input falls to zero on the
    // down frame, and the key's full deflection returns as soon as the finger lifts.
    Down(0, {300, 600});  // a finger takes over, from rest
    EXPECT_EQ(j.Input(), Vec2(0, 0));
    Move(0, {363, 600});
    EXPECT_NEAR(j.Input().x, 0.5f, 1e-3);
    Up(0);
    EXPECT_EQ(j.Input(), Vec2(0, 1));
    Input::SetSteerKey(SteerKey::W, false);
    Step();
    EXPECT_EQ(j.Input(), Vec2(0, 0));
    EXPECT_FALSE(j.InputIsMinValid());
}

TEST_F(VirtualJoystickTest, CancelledFingerReleasesTheStick) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    Down(0, {300, 600});
    Move(0, {363, 600});
    ASSERT_NEAR(j.Input().x, 0.5f, 1e-3);
    // Injected at the finger's last position, so the phase alone must cause the release. An
    // explicit Step is needed to let the joystick process it.
    Input::InjectTouch(0, TouchPhase::Cancelled, {363, 600});
    Step();
    EXPECT_FALSE(j.IsFingerOnScreen());
    EXPECT_EQ(j.Input(), Vec2(0, 0));
}

TEST_F(VirtualJoystickTest, KeysSteerOnlyWhileInputIsOn) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default);
    Input::SetSteerKey(SteerKey::W, true);
    // The switch belongs to the shared handler, not the joystick. The key stays held across it, so
    // steering resumes on the first frame after it is turned on again.
    TouchInputHandler::INSTANCE()->IsInputActive = false;  // as while a level loads
    Step();
    EXPECT_EQ(j.Input(), Vec2(0, 0));
    TouchInputHandler::INSTANCE()->IsInputActive = true;
    Step();
    EXPECT_EQ(j.Input(), Vec2(0, 1));
    Input::SetSteerKey(SteerKey::W, false);
}

// --- skins -----------------------------------------------------------------------------

TEST_F(VirtualJoystickTest, DefaultSkinSizesByLimitType) {
    // Center uses D itself, EdgeOut D + S (252 + 126 = 378) and EdgeIn D - S (252 - 126 = 126). At
    // scale 2, D is round(125.98) = 126 and S is 63, so the stick's size follows the centre's
    // scale too.
    struct Case {
        LimitTypes limit;
        float centreScale;
        float centreSize, stickSize;
    };
    // D = round(1 cm × 2 × 125.98 ÷ scale), S = round(0.5 × D).
    for (Case c : {Case{LimitTypes::Center, 1, 252, 126}, Case{LimitTypes::EdgeOut, 1, 378, 126},
                   Case{LimitTypes::EdgeIn, 1, 126, 126}, Case{LimitTypes::Center, 2, 126, 63}}) {
        Restart();
        // Built by hand instead of through CreateJoystick, because the limit type and scale must
        // be in place before the frame that sizes the skin.
        CreateHandler();
        SceneObject* o = SceneObject::Create("Joystick");
        auto& skin = AddSkin<Default>(*o);
        skin.SetLimitType(c.limit);
        skin.centerRectTransfrom->GetTransform().SetLocalScale(Vec3(c.centreScale));
        o->AddComponent<VirtualJoystick>();
        Step();
        EXPECT_EQ(skin.CenterSize(), Vec2(c.centreSize)) << int(c.limit);
        EXPECT_EQ(skin.StickSize(), Vec2(c.stickSize)) << int(c.limit);
    }
}

// The canvas's scale arrives with the first layout, after the skin activated: the ring
// still matches the stick's reach in pixels, and with EdgeOut (the shipped joystick) the
// knob at full deflection stays inside it.
TEST_F(VirtualJoystickTest, DefaultSkinResizesWhenItsScaleChangesAfterActivation) {
    SceneObject* o = SceneObject::Create("Joystick");
    auto& skin = AddSkin<Default>(*o);
    skin.SetLimitType(LimitTypes::EdgeOut);
    o->AddComponent<VirtualJoystick>();
    Step();
    ASSERT_EQ(skin.CenterSize(), Vec2(378));
    // Halving the scale has to double the sizes: D becomes 504, S 252 and the EdgeOut ring 756.
    skin.centerRectTransfrom->GetTransform().SetLocalScale(Vec3(0.5f));  // laid out later
    Step();
    const float scale = 0.5f;
    const float reach = 125.98f;  // 1 cm in pixels: the knob's centre at full deflection
    // With those sizes the ring's radius is 756 × 0.5 / 2 = 189 px, against 125.98 + 63 = 188.98.
    // Stale sizes would give 94.5 against 157.5. The tolerance of one pixel absorbs the rounding
    // of D and S.
    EXPECT_NEAR(skin.CenterSize().x * scale / 2, reach + skin.StickSize().x * scale / 2, 1.0f)
        << "ring radius = reach + knob radius, in pixels";
}

TEST_F(VirtualJoystickTest, DefaultSkinShowsWhileTouchedAndDrawsCentreAndStick) {
    VirtualJoystick& j = CreateJoystick(JoystickTypes::Default, true);
    auto* skin = j.Owner().GetComponent<Default>();
    ASSERT_NE(skin, nullptr);
    // AddSkin does not set this link; it has to be made by the time the first frame has run.
    EXPECT_EQ(skin->virtualJoystick.Get(), &j);
    EXPECT_EQ(skin->Alpha(), 0.0f);
    Down(0, {300, 600});
    EXPECT_TRUE(skin->IsFading());
    // The fade is spread over several frames: here it must be under way but unfinished, and the
    // frames after the move complete it.
    Step(3);
    EXPECT_GT(skin->Alpha(), 0.2f);
    EXPECT_LT(skin->Alpha(), 1.0f);
    Move(0, {600, 600});
    Step(4);
    EXPECT_EQ(skin->Alpha(), 1.0f);
    EXPECT_EQ(Position(skin->centerRectTransfrom.Get()), Vec2(300, 600));
    EXPECT_NEAR(Position(skin->stickRectTransfrom.Get()).x, 300 + R320, 1e-3);  // on the rim
    Up(0);
    Step(7);
    EXPECT_EQ(skin->Alpha(), 0.0f);
}

TEST_F(VirtualJoystickTest, FixedAndResetSkinsStayVisible) {
    for (JoystickTypes type : {JoystickTypes::Fixed, JoystickTypes::Reset}) {
        Restart();
        VirtualJoystick& j = CreateJoystick(type, true);
        auto* skin = j.Owner().GetComponent<Default>();
        EXPECT_EQ(skin->Alpha(), 1.0f);
        Down(0, centre);
        // The skin is already fully visible, so a touch has nothing to fade in.
        EXPECT_FALSE(skin->IsFading());
        Up(0);
        EXPECT_EQ(skin->Alpha(), 1.0f);
        // The alpha is read without a Step in between, so this deactivation must hide the skin
        // immediately.
        j.Deactivate(false);
        EXPECT_EQ(skin->Alpha(), 0.0f);
    }
}

TEST_F(VirtualJoystickTest, SkinRootIsTheAuthoredCentre) {
    CreateHandler();
    SceneObject* o = SceneObject::Create("Joystick");
    auto& skin = AddSkin<Default>(*o);
    // Moved before the first Step, since that frame takes the root's position as the joystick's
    // centre. Reset must later return to this point, not to the touch at (700, 700).
    skin.rootRectTransfrom->GetTransform().SetPosition({200, 400, 0});
    auto& j = o->AddComponent<VirtualJoystick>();
    j.joystickType = JoystickTypes::Reset;
    Step();
    EXPECT_EQ(j.StartPosition(), Vec2(200, 400));
    Down(0, {700, 700});
    Up(0);
    EXPECT_EQ(j.StartPosition(), Vec2(200, 400));
}

TEST_F(VirtualJoystickTest, StretchySkinStretchesTowardTheFinger) {
    CreateHandler();
    SceneObject* o = SceneObject::Create("Joystick");
    auto& skin = AddSkin<Stretchy>(*o);
    auto& j = o->AddComponent<VirtualJoystick>();
    Step();
    EXPECT_EQ(skin.scaleFactor, 2.0f);
    EXPECT_EQ(skin.CenterSize(), Vec2(126));
    EXPECT_EQ(skin.StickSize(), Vec2(126));
    Down(0, {300, 600});
    // At magnitude 0.5 the stick's y scale is 2 × 0.5 + 1 = 2; at rest the same formula gives 1
    // and at full deflection 3. The stick turns and lengthens but does not leave the centre.
    Move(0, {300 + 0.5f * R320, 600});  // half way, to the right
    Transform& stick = skin.stickRectTransfrom->GetTransform();
    EXPECT_EQ(Position(skin.stickRectTransfrom.Get()), Vec2(300, 600));  // both at the centre
    EXPECT_NEAR(stick.LocalScale().y, 2.0f * j.InputMagnitude() + 1.0f, 1e-5);
    const Vec3 up = stick.Up();
    EXPECT_NEAR(up.x, 1.0f, 1e-4);  // its up axis points along the input
    EXPECT_NEAR(up.y, 0.0f, 1e-4);
}

TEST_F(VirtualJoystickTest, AuthoredTemplateSteersWithAFollowJoystick) {
    CreateHandler();
    // Type, skin and part references come from the template here, so this checks the authored data
    // together with the code. The asserts stop the test before a missing component is
    // dereferenced.
    SceneObject* o = Assets::InstantiateTemplate("VirtualJoystick");
    ASSERT_NE(o, nullptr);
    auto* j = o->GetComponent<VirtualJoystick>();
    ASSERT_NE(j, nullptr);
    EXPECT_EQ(j->joystickType, JoystickTypes::Follow);
    auto* skin = o->GetComponent<Default>();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(skin->centerRectTransfrom.Get(), nullptr);
    Step();
    EXPECT_TRUE(j->IsActivated());
    EXPECT_EQ(j->StartPosition(), centre);
    Down(0, {540, 320});
    // Exactly one radius upwards: full deflection is reached while the finger is on the rim, so
    // the stick can sit under it without the centre having to follow.
    Move(0, {540, 320 + R320});
    EXPECT_NEAR(j->Input().y, 1.0f, 1e-4);
    EXPECT_EQ(Position(skin->stickRectTransfrom.Get()), Vec2(540, 320 + R320));
}

}  // namespace
}  // namespace ih::test
