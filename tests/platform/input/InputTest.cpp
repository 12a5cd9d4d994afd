/*
 * Drives the input layer without a real screen or controller, from raw touches up to steering and
 * UI events. Injected touches wait until the next engine step, which folds them into one touch per
 * finger with a phase, a position and a delta. Scripts are parsed from JSON, checked as a whole,
 * and then played through the same gathering frame by frame. Steering merges held keys with a
 * stick, and UI code hooks in through hit tests and pointer events that last as long as their
 * subscription.
 */
#include "platform/app/Application.hpp"
#include "platform/input/Input.hpp"
#include "platform/input/InputScript.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace ih::test {
namespace {

// One frame's touches, compactly: "0:began@(100,200)".
std::string Describe(const std::vector<Touch>& touches) {
    // Coordinates are cut to whole pixels and touches are separated by spaces. A frame without
    // touches gives an empty string, which the tests use to show that a finger has gone.
    std::string s;
    for (const Touch& t : touches) {
        if (!s.empty()) s += " ";
        s += std::to_string(t.fingerId) + ":" + TouchPhaseName(t.phase) + "@(" +
             std::to_string(int(t.position.x)) + "," + std::to_string(int(t.position.y)) + ")";
    }
    return s;
}

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The script and stick expectations depend on these numbers: the stick's resting point
        // comes from the width and height, the default stick radius from the density of 420 dots
        // per inch.
        App::SetScreen(1080, 1920, 420.0f);
        Input::TouchCount();  // the gathering exists from the first frame
    }
    // Steps one frame and returns its touches.
    std::string Frame() {
        // Stepping comes first, because injected events show up in the touch list only after the
        // next frame has gathered them.
        Step();
        return Describe(Input::Touches());
    }
};

// --- frame gathering -------------------------------------------------------------------

TEST_F(InputTest, FingerIsStationaryWithoutEventsAndEndedForOneFrame) {
    Input::InjectTouch(0, TouchPhase::Began, {100, 200});
    EXPECT_EQ(Frame(), "0:began@(100,200)");
    EXPECT_EQ(Frame(), "0:stationary@(100,200)");
    Input::InjectTouch(0, TouchPhase::Moved, {130, 240});
    EXPECT_EQ(Frame(), "0:moved@(130,240)");
    // The delta is measured from the previous frame's position: 130 - 100 and 240 - 200. It falls
    // back to zero on the next frame without movement.
    EXPECT_EQ(Input::Touches()[0].deltaPosition, Vec2(30, 40));
    EXPECT_EQ(Frame(), "0:stationary@(130,240)");
    EXPECT_EQ(Input::Touches()[0].deltaPosition, Vec2(0, 0));
    Input::InjectTouch(0, TouchPhase::Ended, {130, 240});
    EXPECT_EQ(Frame(), "0:ended@(130,240)");
    EXPECT_EQ(Frame(), "");
}

TEST_F(InputTest, ManyMovesInOneFrameAddUpToOneDelta) {
    Input::InjectTouch(0, TouchPhase::Began, {100, 100});
    Step();
    Input::InjectTouch(0, TouchPhase::Moved, {110, 100});
    Input::InjectTouch(0, TouchPhase::Moved, {125, 90});
    // The two moves contribute (10, 0) and (15, -10), which add up to the (25, -10) checked below.
    // The position is the last one reported.
    EXPECT_EQ(Frame(), "0:moved@(125,90)");
    EXPECT_EQ(Input::Touches()[0].deltaPosition, Vec2(25, -10));
}

TEST_F(InputTest, DownAndUpInOneFrameAreReportedOnTwoFrames) {
    // The release is held back for a frame, so code that polls once per frame sees both the press
    // and the release of a very quick tap.
    Input::InjectTouch(0, TouchPhase::Began, {10, 10});
    Input::InjectTouch(0, TouchPhase::Ended, {10, 10});
    EXPECT_EQ(Frame(), "0:began@(10,10)");
    EXPECT_EQ(Frame(), "0:ended@(10,10)");
    EXPECT_EQ(Frame(), "");
}

TEST_F(InputTest, UpAndDownAgainInOneFrameKeepsBothTouches) {
    Input::InjectTouch(0, TouchPhase::Began, {10, 10});
    Step();
    // A frame can show a finger in one phase only, so the end is reported first and the new touch
    // waits. Its move is folded into the waiting press, which therefore begins at (55,60) and not
    // at (50,60).
    Input::InjectTouch(0, TouchPhase::Ended, {10, 10});
    Input::InjectTouch(0, TouchPhase::Began, {50, 60});
    Input::InjectTouch(0, TouchPhase::Moved, {55, 60});  // belongs to the new touch: waits with it
    EXPECT_EQ(Frame(), "0:ended@(10,10)");
    EXPECT_EQ(Frame(), "0:began@(55,60)");
}

TEST_F(InputTest, EventsForFingersThatAreNotDownAreDropped) {
    Input::InjectTouch(3, TouchPhase::Moved, {10, 10});
    Input::InjectTouch(3, TouchPhase::Ended, {10, 10});
    EXPECT_EQ(Frame(), "");
}

TEST_F(InputTest, FingersKeepTheirIdsAndCancelAllEndsThem) {
    Input::InjectTouch(0, TouchPhase::Began, {1, 1});
    Input::InjectTouch(2, TouchPhase::Began, {2, 2});
    EXPECT_EQ(Frame(), "0:began@(1,1) 2:began@(2,2)");
    // Cancelled touches keep their last known position and, like ended ones, are listed for one
    // frame.
    Input::CancelAllTouches();
    EXPECT_EQ(Frame(), "0:cancelled@(1,1) 2:cancelled@(2,2)");
    EXPECT_EQ(Frame(), "");
}

// --- input scripts ---------------------------------------------------------------------

struct ScriptCase {
    const char* name;
    const char* script;
    std::vector<std::string> frames;  // touches of frames 1, 2, ...
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second test base class beside the one InputTest already has.
class InputScriptFrames : public InputTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(InputScriptFrames, ExpandToPerFramePhases) {
    const ScriptCase& c = GetParam();
    Json json;
    std::string error;
    // JSON syntax and script rules are checked in separate steps, so a failure tells which of the
    // two went wrong.
    ASSERT_TRUE(ParseJson(c.script, json, error)) << error;
    InputScript script;
    ASSERT_TRUE(InputScript::Parse(json, "case.json", script, error)) << error;
    // Fixes the stick radius at a round number. The vector [0.5, -1] then becomes an offset of
    // (50, -100), which takes the finger from (540,320) to (590,220). The start point is half the
    // width and a sixth of the height, the middle of the lower third.
    Input::SetStickRadiusPixels(100);
    Input::PlayScript(script);
    // Frame n stands at n/60 s, so an event at 0.03 shows on frame 2 (0.033 s) and one at 0.06 on
    // frame 4 (0.067 s). The drag lasts 0.05 s, or three frames, and so advances by a third of its
    // path on each.
    for (size_t i = 0; i < c.frames.size(); ++i)
        EXPECT_EQ(Frame(), c.frames[i]) << "frame " << i + 1;
}

// Frames are 1/60 s; an event applies on the first frame whose time reaches its t.
INSTANTIATE_TEST_SUITE_P(
    Input, InputScriptFrames,
    ::testing::Values(
        ScriptCase{"Explicit",
                   R"([{"t": 0, "finger": 1, "phase": "began", "x": 540, "y": 600},
                       {"t": 0.03, "finger": 1, "phase": "moved", "x": 550, "y": 610},
                       {"t": 0.06, "finger": 1, "phase": "ended"}])",
                   {"1:began@(540,600)", "1:moved@(550,610)", "1:stationary@(550,610)",
                    "1:ended@(550,610)", ""}},
        ScriptCase{"TapIsDownThenUpTwoFramesLater",
                   R"([{"t": 0, "tap": [540, 600]}])",
                   {"0:began@(540,600)", "0:stationary@(540,600)", "0:ended@(540,600)", ""}},
        ScriptCase{"DragMovesEveryFrameThenUp",
                   R"([{"t": 0, "drag": {"from": [0, 0], "to": [300, 600], "duration": 0.05}}])",
                   {"0:began@(0,0)", "0:moved@(100,200)", "0:moved@(200,400)", "0:moved@(300,600)",
                    "0:ended@(300,600)", ""}},
        ScriptCase{"StickHoldsTheVectorFromTheLowerThird",
                   R"([{"t": 0, "stick": [0.5, -1], "duration": 0.05}])",
                   {"0:began@(540,320)", "0:moved@(590,220)", "0:stationary@(590,220)",
                    "0:ended@(590,220)", ""}},
        ScriptCase{"ShorthandsTakeAFinger",
                   R"([{"t": 0.02, "finger": 2, "tap": [5, 6]}])",
                   {"", "2:began@(5,6)", "2:stationary@(5,6)", "2:ended@(5,6)"}},
        ScriptCase{
            "TwoFingers",
            R"([{"t": 0, "tap": [1, 1]}, {"t": 0, "finger": 1, "phase": "began", "x": 9, "y": 9},
                       {"t": 0.06, "finger": 1, "phase": "cancelled"}])",
            {"0:began@(1,1) 1:began@(9,9)", "0:stationary@(1,1) 1:stationary@(9,9)",
             "0:ended@(1,1) 1:stationary@(9,9)", "1:cancelled@(9,9)", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, StickRadiusDefaultsToOneCentimetreAtTheScreenDensity) {
    // One inch is 2.54 cm, so 420 dots per inch make about 165.4 pixels per centimetre.
    EXPECT_NEAR(Input::StickRadiusPixels(), 420.0f / 2.54f, 1e-3);
    Input::SetStickRadiusPixels(80);
    EXPECT_EQ(Input::StickRadiusPixels(), 80);
}

struct BadScript {
    const char* name;
    const char* script;
    const char* expected;  // part of the error after "bad.json: "
};

void PrintTo(const BadScript& c, std::ostream* os) {
    *os << c.name;
}

// Parsing needs no running engine, so this suite does without the engine fixture.
class InputScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(InputScriptErrors, NameTheFileAndThePath) {
    Json json;
    std::string error;
    // Each bad script must still be valid JSON, otherwise the error would come from the wrong
    // parser.
    ASSERT_TRUE(ParseJson(GetParam().script, json, error)) << error;
    InputScript script;
    EXPECT_FALSE(InputScript::Parse(json, "bad.json", script, error));
    // A reverse search limited to position 0 matches only at the start, so this checks that the
    // message begins with the file name. The expected part may stand anywhere in it.
    EXPECT_EQ(error.rfind("bad.json: ", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Indexes in the messages count from zero, so [1] is the second event. The last cases are about
// order, not form: the parser follows which fingers are down across the script and rejects a move
// without a press, a second press, or a tap on a finger already held.
INSTANTIATE_TEST_SUITE_P(
    Input, InputScriptErrors,
    ::testing::Values(
        BadScript{"NotAnArray", R"({"t": 0})",
                  "at (top level): expected an array of input events, found an object"},
        BadScript{"NotAnObject", R"([3])",
                  "at [0]: expected an input event object, found an integer"},
        BadScript{"NoKind", R"([{"t": 0}])", "at [0]: expected exactly one of"},
        BadScript{"TwoKinds", R"([{"t": 0, "tap": [1, 1], "stick": [0, 1], "duration": 1}])",
                  "at [0]: expected exactly one of"},
        BadScript{"MissingTime", R"([{"tap": [1, 1]}])", "at [0]: missing \"t\""},
        BadScript{"NegativeTime", R"([{"t": -1, "tap": [1, 1]}])",
                  "at [0].t: expected a time in seconds"},
        BadScript{"TimeGoesBack", R"([{"t": 2, "tap": [1, 1]}, {"t": 1, "tap": [1, 1]}])",
                  "at [1].t: expected a time no earlier than the previous event's"},
        BadScript{"UnknownKey", R"([{"t": 0, "tap": [1, 1], "fnger": 1}])",
                  "at [0]: unknown key \"fnger\" (an event takes t, finger, phase"},
        // A misspelt kind is named as the unknown key, not as an event of no kind.
        BadScript{"MisspeltKind", R"([{"t": 0, "tapp": [1, 1]}])", "unknown key \"tapp\""},
        BadScript{"KeyOfAnotherKind", R"([{"t": 0, "tap": [1, 1], "x": 3}])",
                  "at [0]: unknown key \"x\" (this event takes t, finger, tap)"},
        // Control characters and bytes that are not UTF-8 are escaped, never echoed.
        BadScript{"RawBytesInAKey", "[{\"t\": 0, \"tap\": [1, 1], \"a\\u001b[31m\": 1}]",
                  "unknown key \"a\\x1B[31m\""},
        BadScript{"RawBytesInAValue", "[{\"t\": 0, \"phase\": \"up\\u0007\", \"x\": 1, \"y\": 1}]",
                  "found \"up\\x07\""},
        BadScript{"BadPhase", R"([{"t": 0, "phase": "pressed", "x": 1, "y": 1}])",
                  "at [0].phase: expected one of began, moved, stationary, ended, cancelled, found "
                  "\"pressed\""},
        BadScript{"BeganWithoutPosition", R"([{"t": 0, "phase": "began"}])",
                  "at [0]: missing \"x\" and \"y\""},
        BadScript{"XWithoutY", R"([{"t": 0, "phase": "began", "x": 3}])",
                  "at [0]: \"x\" without \"y\""},
        BadScript{"PositionNotANumber", R"([{"t": 0, "phase": "began", "x": "3", "y": 1}])",
                  "at [0].x: expected a number of pixels, found a string"},
        BadScript{"FingerOutOfRange", R"([{"t": 0, "finger": 99, "tap": [1, 1]}])",
                  "at [0].finger: expected a finger id from 0 to 31"},
        BadScript{"TapNotAPoint", R"([{"t": 0, "tap": [1]}])",
                  "at [0].tap: expected [x, y], two numbers"},
        BadScript{"DragWithoutDuration", R"([{"t": 0, "drag": {"from": [0, 0], "to": [1, 1]}}])",
                  "at [0].drag: missing \"duration\""},
        BadScript{"DragBadPoint", R"([{"t": 0, "drag": {"from": [0, 0], "to": 5, "duration": 1}}])",
                  "at [0].drag.to: expected [x, y], two numbers, found an integer"},
        BadScript{"StickWithoutDuration", R"([{"t": 0, "stick": [0, 1]}])",
                  "at [0]: missing \"duration\""},
        BadScript{"MovedWhileUp", R"([{"t": 0, "phase": "moved", "x": 1, "y": 1}])",
                  "at [0].phase: moved for finger 0, which is not down"},
        BadScript{
            "BeganTwice",
            R"([{"t": 0, "phase": "began", "x": 1, "y": 1}, {"t": 1, "phase": "began", "x": 1, "y": 1}])",
            "at [1].phase: finger 0 is already down"},
        BadScript{"TapOnAFingerThatIsDown",
                  R"([{"t": 0, "phase": "began", "x": 1, "y": 1}, {"t": 1, "tap": [1, 1]}])",
                  "at [1]: finger 0 is down"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputScriptFile, NotJsonNamesTheFile) {
    TempDir dir;
    const std::string path = dir.File("broken.json");
    // The text breaks off in the middle of an object, so loading must fail at the JSON stage and
    // report the full path it was given.
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "[{\"t\": 0, "));
    InputScript script;
    std::string error;
    EXPECT_FALSE(InputScript::Load(path, script, error));
    EXPECT_EQ(error.rfind(path + ": not valid JSON", 0), 0u) << error;
}

// --- steering --------------------------------------------------------------------------

struct SteerCase {
    std::vector<SteerKey> keys;
    Vec2 stick;
    Vec2 expected;
};

TEST(Steering, KeysAndStickCombineToLengthAtMostOne) {
    // Each component of a unit vector along the diagonal, about 0.707.
    const float d = std::sqrt(0.5f);
    const SteerCase cases[] = {
        {{}, {0, 0}, {0, 0}},
        {{SteerKey::W}, {0, 0}, {0, 1}},
        {{SteerKey::Down}, {0, 0}, {0, -1}},
        {{SteerKey::A}, {0, 0}, {-1, 0}},
        {{SteerKey::Right}, {0, 0}, {1, 0}},
        {{SteerKey::W, SteerKey::D}, {0, 0}, {d, d}},
        {{SteerKey::Up, SteerKey::Left}, {0, 0}, {-d, d}},
        {{SteerKey::W, SteerKey::S}, {0, 0}, {0, 0}},   // opposite keys cancel
        {{SteerKey::W, SteerKey::Up}, {0, 0}, {0, 1}},  // two keys, one direction
        {{SteerKey::PadLeft}, {0, 0}, {-1, 0}},         // d-pad
        {{}, {0.3f, -0.4f}, {0.3f, -0.4f}},             // stick as it is
        {{SteerKey::D}, {0.5f, 0}, {1, 0}},             // limited to 1
        {{SteerKey::D}, {0, 1}, {d, d}},
    };
    for (const SteerCase& c : cases) {
        // Each key sets the bit at its enum value. W and Up are separate bits with the same
        // meaning, and holding both must still give length 1, not 2.
        uint32_t mask = 0;
        for (SteerKey k : c.keys)
            mask |= 1u << unsigned(k);
        // The limit applies to the length of the sum, not to each axis. D with stick (0.5, 0) adds
        // up to 1.5 and is cut to 1, while D with stick (0, 1) gives (1, 1), which shrinks to
        // (0.707, 0.707) and keeps its direction.
        const Vec2 v = Input::CombineSteering(mask, c.stick);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5) << c.keys.size() << " keys";
        EXPECT_NEAR(v.y, c.expected.y, 1e-5) << c.keys.size() << " keys";
        EXPECT_LE(glm::length(v), 1.0f + 1e-6f);
    }
}

TEST(Steering, ControllerDeadZoneIsRadialAndRescaled) {
    // Both axes together measure about 0.141, less than the zone's 0.2, so the result is exactly
    // zero.
    EXPECT_EQ(Input::ApplyRadialDeadZone({0.1f, 0.1f}, 0.2f), Vec2(0, 0));
    // What lies beyond the zone is stretched over the remaining range: (0.6 - 0.2) / (1 - 0.2) =
    // 0.5. Output thus grows from zero at the edge instead of jumping. The corner (1, 1), about
    // 1.41 long, is held to length 1.
    const Vec2 half = Input::ApplyRadialDeadZone({0.6f, 0}, 0.2f);
    EXPECT_NEAR(half.x, 0.5f, 1e-6);
    EXPECT_NEAR(glm::length(Input::ApplyRadialDeadZone({1, 1}, 0.2f)), 1.0f, 1e-6);
}

TEST_F(InputTest, SteeringVectorFollowsKeysAndController) {
    Input::SetSteerKey(SteerKey::W, true);
    Input::SetSteerKey(SteerKey::D, true);
    EXPECT_NEAR(Input::SteeringVector().x, std::sqrt(0.5f), 1e-6);
    Input::SetSteerKey(SteerKey::W, false);
    EXPECT_EQ(Input::SteeringVector(), Vec2(1, 0));
    // Held keys would add to the stick, so they are released before the controller is tested
    // alone.
    Input::ReleaseAllSteerKeys();
    Input::SetControllerStick({0.1f, 0});  // inside the dead zone
    EXPECT_EQ(Input::SteeringVector(), Vec2(0, 0));
    Input::SetControllerStick({0, -1});
    EXPECT_NEAR(Input::SteeringVector().y, -1.0f, 1e-6);
}

// --- UI hooks --------------------------------------------------------------------------

TEST_F(InputTest, UiHitTestAnswersUntilUnsubscribed) {
    SceneObject* button = SceneObject::Create("Button");
    EXPECT_FALSE(Input::IsOverUi({10, 10}));
    // The hit test claims the points with y below 100, so (10, 10) finds the button and (10, 500)
    // finds nothing.
    Subscription s = Input::AddUiHitTest([&](Vec2 p) { return p.y < 100 ? button : nullptr; });
    EXPECT_TRUE(Input::IsOverUi({10, 10}));
    EXPECT_EQ(Input::UiElementAt({10, 10}), button);
    EXPECT_FALSE(Input::IsOverUi({10, 500}));
    s.Unsubscribe();
    EXPECT_FALSE(Input::IsOverUi({10, 10}));
}

TEST_F(InputTest, UiPointerGetsOneEventPerTransition) {
    std::vector<std::string> seen;
    Subscription s = Input::UiPointer().Subscribe([&](const UiPointerEvent& e) {
        // Indexed by the phase's numeric value, so the order of these words must match the order
        // of the enum.
        static const char* names[] = {"down", "move", "up", "cancel"};
        seen.push_back(std::to_string(e.fingerId) + names[int(e.phase)] +
                       std::to_string(int(e.position.x)));
    });
    Input::InjectTouch(0, TouchPhase::Began, {10, 0});
    Step();
    Step();  // stationary: nothing
    Input::InjectTouch(0, TouchPhase::Moved, {20, 0});
    Input::InjectTouch(1, TouchPhase::Began, {70, 0});
    Step();
    // Finger 0 has already been released when everything is cancelled, so it reports its up and no
    // cancel. Only finger 1, still down, is cancelled.
    Input::InjectTouch(0, TouchPhase::Ended, {20, 0});
    Input::CancelAllTouches();
    Step();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"0down10", "0move20", "1down70", "0up20", "1cancel70"}));
}

}  // namespace
}  // namespace ih::test
