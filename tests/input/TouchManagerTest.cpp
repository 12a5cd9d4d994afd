/*
 * Drives the touch manager with injected fingers and checks which events it raises, in which order
 * and with which values. An injected phase takes effect in the next stepped frame, when the active
 * handler feeds the manager. The manager is made from the settings on first use, so tests change
 * settings before that, and attach a Recorder only once a handler exists. Tables that need a clean
 * start call Restart, which replaces both engine and settings. The angle calculations are tested
 * on their own, without an engine.
 */
#include "input/TouchFixture.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using namespace PallimorTools::TouchInput;

// Every finger event of the manager, in order, as "down0", "held0", "tap0", "swipe:UP" ...
struct Recorder {
    std::vector<std::string> events;
    // Declared after events and so destroyed before it: the subscriptions go while the vector
    // their callbacks write to still exists.
    std::vector<Subscription> subs;

    // The callbacks capture this, so a Recorder has to stay where it was built; a copy or a moved
    // one would leave them writing to the old object. The name is captured by value because the
    // parameter ends with each call of add.
    explicit Recorder(TouchManager& m) {
        auto add = [&](Event<const FingerTouch&>& e, std::string name) {
            subs.push_back(e.Subscribe([this, name](const FingerTouch& f) {
                events.push_back(name + std::to_string(f.id));
            }));
        };
        add(m.OnTouchDown, "down");
        add(m.OnTouchHeld, "held");
        add(m.OnTouchUpNoDrag, "upNoDrag");
        add(m.OnTouchUpAfterDrag, "upAfterDrag");
        add(m.OnTap, "tap");
        add(m.OnTouchUp, "up");
        subs.push_back(m.onSwipe.Subscribe([this](const SwipeInfo& s) {
            events.push_back("swipe:" + std::string(EnumName(s.direction)));
        }));
        subs.push_back(m.OnMove.Subscribe(
            [this](TouchMoveType t) { events.push_back("move:" + std::string(EnumName(t))); }));
        subs.push_back(m.OnPinchHeld.Subscribe([this](float) { events.push_back("pinch"); }));
        subs.push_back(m.OnTurnHeld.Subscribe([this](float) { events.push_back("turn"); }));
    }
    // Events without the held ones.
    std::vector<std::string> Transitions() const {
        std::vector<std::string> out;
        // A search with rfind from position 0 can match only at the start, so this drops the names
        // that begin with "held".
        for (auto& e : events)
            if (e.rfind("held", 0) != 0) out.push_back(e);
        return out;
    }
    int Count(std::string_view name) const {
        return int(std::count(events.begin(), events.end(), name));
    }
};

using Strings = std::vector<std::string>;

class TouchManagerTest : public TouchFixture {};

// --- taps and releases -----------------------------------------------------------------

TEST_F(TouchManagerTest, QuickTouchRaisesUpNoDragTapUpThenNextTap) {
    CreateHandler();
    Recorder r(Manager());
    // Written into the same list as the recorded events, so that its place in the order is checked
    // too.
    Manager().OnNextTap.Add([&](const FingerTouch&) { r.events.push_back("nextTap"); });
    Down(0, {500, 500});
    Step(3);  // 0.05 s of stationary frames
    Up(0);
    // The down frame and the up frame raise no held event, so three stationary frames give exactly
    // three.
    EXPECT_EQ(r.events,
              (Strings{"down0", "held0", "held0", "held0", "upNoDrag0", "tap0", "up0", "nextTap"}));
}

TEST_F(TouchManagerTest, TapNeedsAShortHoldAndNextTapRunsOnAnyRelease) {
    struct Case {
        int heldFrames;
        bool tap;
    };
    // At 60 frames a second, 5 held frames are about 0.083 s and still a tap, while 7 are about
    // 0.117 s and too long.
    for (Case c : {Case{0, true}, Case{5, true}, Case{7, false}, Case{60, false}}) {
        SCOPED_TRACE(c.heldFrames);
        Restart();
        CreateHandler();
        Recorder r(Manager());
        int nextTaps = 0;
        Manager().OnNextTap.Add([&](const FingerTouch&) { ++nextTaps; });
        Down(0, {500, 500});
        Step(c.heldFrames);
        Up(0);
        EXPECT_EQ(r.Count("tap0"), c.tap ? 1 : 0);
        EXPECT_EQ(r.Count("up0"), 1);
        EXPECT_EQ(nextTaps, 1);
        EXPECT_FALSE(Manager().currentFinger[0].has_value());  // the slot is emptied
    }
}

TEST_F(TouchManagerTest, DragRestrictionSplitsReleasesByTravel) {
    // Each axis has its own limit and the sign does not matter: 150 px up stays below 192 although
    // it is more than the 108 allowed across. The tap is raised in each row, since travel does not
    // rule it out here.
    struct Case {
        Vec2 travel;
        const char* expected;
    };
    // Limits: 0.1 × 1080 = 108 px across, 0.1 × 1920 = 192 px up.
    for (Case c : {Case{{100, 0}, "upNoDrag0"}, Case{{120, 0}, "upAfterDrag0"},
                   Case{{-120, 0}, "upAfterDrag0"}, Case{{0, 150}, "upNoDrag0"},
                   Case{{0, -200}, "upAfterDrag0"}}) {
        SCOPED_TRACE(c.expected);
        Restart();
        // Set after Restart, which registers a new settings object, and before CreateHandler.
        settings->useDragRestriction = true;
        CreateHandler();
        Recorder r(Manager());
        Down(0, {500, 500});
        Move(0, Vec2(500, 500) + c.travel);
        Up(0);
        EXPECT_EQ(r.Transitions(), (Strings{"down0", c.expected, "tap0", "up0"}));
    }
}

// --- swipes ----------------------------------------------------------------------------

TEST(SwipeAngles, ClockwiseFromUpWithDirections) {
    // Each direction covers 90 degrees, and a boundary belongs to the direction that begins there
    // going clockwise: 45 is RIGHT, 135 DOWN, 225 LEFT and 315 UP. Equal points give angle 0, and
    // so UP with length 0. The last row points 26.565 degrees to the left of up, which is about
    // 333.435 clockwise.
    struct Case {
        Vec2 start, end;
        float angle;
        Direction direction;
    };
    const Case cases[] = {
        {{100, 100}, {100, 700}, 0, Direction::UP},
        {{100, 100}, {-500, 100}, 270, Direction::LEFT},
        {{100, 100}, {700, 100}, 90, Direction::RIGHT},
        {{100, 700}, {100, 100}, 180, Direction::DOWN},
        {{5, 5}, {5, 5}, 0, Direction::UP},
        {{0, 0}, {1, 1}, 45, Direction::RIGHT},
        {{0, 0}, {1, -1}, 135, Direction::DOWN},
        {{0, 0}, {-1, -1}, 225, Direction::LEFT},
        {{0, 0}, {-1, 1}, 315, Direction::UP},
        {{0, 0}, {-1, 2}, 360 - 26.565051f, Direction::UP},
    };
    for (const Case& c : cases) {
        SwipeInfo s;
        s.Start(3, c.start);
        s.End(c.end);
        EXPECT_NEAR(s.angle, c.angle, 1e-3) << c.end.x << "," << c.end.y;
        EXPECT_EQ(s.direction, c.direction) << c.end.x << "," << c.end.y;
        EXPECT_NEAR(s.length, glm::distance(c.start, c.end), 1e-3);
        EXPECT_TRUE(s.ended);
        EXPECT_FALSE(s.started);
    }
}

TEST_F(TouchManagerTest, SwipesNeedLengthAndAQuickRelease) {
    struct Case {
        const char* name;
        Vec2 from, to;
        int frames;            // frames of movement between down and up
        const char* expected;  // nullptr: no swipe
    };
    // The default minimum length is 500 px, so the rows of 600 px qualify and the one of 400 px
    // does not. The row of 72 frames has the length but takes 1.2 s, which is too long.
    const Case cases[] = {
        {"up in 0.5 s", {540, 200}, {540, 800}, 30, "swipe:UP"},
        {"held 1.2 s", {540, 200}, {540, 800}, 72, nullptr},
        {"down", {540, 1000}, {540, 400}, 20, "swipe:DOWN"},
        {"right", {100, 900}, {700, 900}, 10, "swipe:RIGHT"},
        {"left", {900, 900}, {300, 900}, 10, "swipe:LEFT"},
        {"too short", {540, 200}, {540, 600}, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        CreateHandler();
        Recorder r(Manager());
        int next = 0;
        Manager().onNextSwipe.Add([&](const SwipeInfo&) { ++next; });
        Down(0, c.from);
        // The last move lands exactly on the end point, and Up releases the finger where it is, so
        // the swipe's length equals the distance between the two points.
        for (int i = 1; i <= c.frames; ++i)
            Move(0, glm::mix(c.from, c.to, float(i) / float(c.frames)));
        Up(0);
        const Strings t = r.Transitions();
        if (c.expected) {
            ASSERT_FALSE(t.empty());
            EXPECT_EQ(t.back(), c.expected);  // after touch-up
            EXPECT_NEAR(Manager().swipe.length, glm::distance(c.from, c.to), 1e-2);
            EXPECT_EQ(next, 1);
        } else {
            // All four directions are added up, so a swipe with any direction would fail the row.
            EXPECT_EQ(r.Count("swipe:UP") + r.Count("swipe:DOWN") + r.Count("swipe:LEFT") +
                          r.Count("swipe:RIGHT"),
                      0);
            EXPECT_EQ(next, 0);
        }
    }
}

// A finger the platform takes away (the window lost focus) is let go of, without a tap or
// a swipe.
TEST_F(TouchManagerTest, CancelledFingerIsLetGoWithoutTapOrSwipe) {
    CreateHandler();
    Recorder r(Manager());
    Down(0, {540, 200});
    Move(0, {540, 700});  // long enough for a swipe had it been released
    Input::InjectTouch(0, TouchPhase::Cancelled, {540, 700});
    Step();
    // An ordinary release this quick would also raise upNoDrag0 and tap0 between these two.
    EXPECT_EQ(r.Transitions(), (Strings{"down0", "up0"}));
    EXPECT_FALSE(Manager().currentFinger[0].has_value());
    EXPECT_TRUE(Manager().swipe.cancelled);
    // More frames without the finger must not raise the up again.
    Step(3);
    EXPECT_EQ(r.Count("up0"), 1);
}

TEST_F(TouchManagerTest, SwipeTimesOutWhileHeld) {
    CreateHandler();
    Down(0, {540, 200});
    // 30 frames are 0.5 s, still within the limit. The 33 below bring the hold to 63 frames, or
    // 1.05 s, and the swipe is dropped although the finger is never lifted.
    Step(30);
    EXPECT_TRUE(Manager().swipe.started);
    Step(33);  // past 1 s
    EXPECT_FALSE(Manager().swipe.started);
    EXPECT_TRUE(Manager().swipe.cancelled);
    EXPECT_EQ(Manager().swipe.start, Vec2(0, 0));
}

// --- zones and fingers -----------------------------------------------------------------

TEST_F(TouchManagerTest, RectZoneFiltersWhereTouchesStart) {
    struct Case {
        const char* name;
        bool inverse;
        ScreenRect area;
        Vec2 touch;
        bool events;
    };
    // Given in fractions of the screen: on 1080 × 1920 it covers 1080 × 960 px. A touch at y = 960
    // is already outside, so the upper edge does not belong to the zone.
    const ScreenRect lower{0, 0, 1, 0.5f};
    const Case cases[] = {
        {"inverse: lower half forbidden", true, lower, {540, 300}, false},
        {"inverse: upper half allowed", true, lower, {540, 1500}, true},
        {"zone: lower half allowed", false, lower, {540, 300}, true},
        {"zone: upper half ignored", false, lower, {540, 1500}, false},
        {"zone: top edge is outside", false, lower, {540, 960}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        settings->touchZoneInverse = c.inverse;
        settings->touchRectArea = c.area;
        CreateHandler();
        // The rectangle is the same for both kinds of zone; the inverse flag only changes which
        // side of it counts.
        EXPECT_EQ(Manager().InputRect, (ScreenRect{0, 0, 1080, 960}));
        Recorder r(Manager());
        Down(0, c.touch);
        Step(2);
        Up(0);
        // The whole list has to be empty for an ignored touch, so the release of a finger that
        // never went down may not be reported either.
        EXPECT_EQ(r.events.empty(), !c.events) << r.events.size();
    }
}

TEST_F(TouchManagerTest, FingerEnteringTheZoneGoesDownThereAndLeavingPausesIt) {
    settings->touchRectArea = {0, 0, 1, 0.5f};
    CreateHandler();
    Recorder r(Manager());
    Down(0, {540, 1500});  // outside: nothing
    EXPECT_TRUE(r.events.empty());
    Move(0, {540, 900});  // inside: down on its first held frame, started there
    // Both events come in one frame here, whereas a touch that begins inside the zone raises held
    // only from the following frame on.
    EXPECT_EQ(r.events, (Strings{"down0", "held0"}));
    // The start is the point where the finger is first seen inside the zone, not (540, 1500), so
    // the way it travelled outside does not count towards a drag.
    EXPECT_EQ(Manager().currentFinger[0]->start, Vec2(540, 900));
    Move(0, {540, 1200});  // outside again: no held
    EXPECT_EQ(r.events.size(), 2u);
    Up(0);  // a release is never filtered
    EXPECT_EQ(r.Transitions().back(), "up0");
}

TEST_F(TouchManagerTest, FingersBeyondTheSlotsAreIgnored) {
    CreateHandler();  // MaxSimultaneousTouch 1
    Recorder r(Manager());
    Down(0, {100, 100});
    Down(1, {900, 900});
    Move(1, {950, 900});
    Up(1);
    Up(0);
    // Event names end in the finger's id, so the last character tells whose event it was; finger 1
    // found the only slot taken.
    for (const auto& e : r.events)
        EXPECT_EQ(e.back(), '0') << e;
    EXPECT_EQ(r.Count("up0"), 1);
}

TEST_F(TouchManagerTest, TwoSlotsFollowTwoFingers) {
    settings->MaxSimultaneousTouch = 2;
    CreateHandler();
    Recorder r(Manager());
    Down(0, {100, 100});
    Down(1, {900, 900});
    Up(1);
    Up(0);
    // Each release runs through its own full sequence, and letting go of finger 1 leaves finger 0
    // in its slot until its own release.
    EXPECT_EQ(r.Transitions(),
              (Strings{"down0", "down1", "upNoDrag1", "tap1", "up1", "upNoDrag0", "tap0", "up0"}));
}

TEST_F(TouchManagerTest, OnlyTheFingerThatStartedTheSwipeEndsIt) {
    settings->MaxSimultaneousTouch = 2;
    CreateHandler();
    Recorder r(Manager());
    Down(0, {100, 100});
    Down(1, {900, 900});  // the swipe now belongs to finger 1
    // Finger 1 owns the swipe but has not moved, so its release is too short to count as one.
    Up(1);
    Up(0);  // 1131 px from finger 1's start, but finger 0 did not swipe
    EXPECT_EQ(r.Count("swipe:LEFT") + r.Count("swipe:RIGHT") + r.Count("swipe:UP") +
                  r.Count("swipe:DOWN"),
              0);
}

TEST_F(TouchManagerTest, PreviousPositionIsTheFingersLastFrame) {
    CreateHandler();
    // A start value that neither check expects, so a callback that did not run would be noticed.
    Vec2 delta{-1, -1};
    Subscription s =
        Manager().OnTouchHeld.Subscribe([&](const FingerTouch& f) { delta = f.delta(); });
    Down(0, {100, 100});
    Move(0, {130, 140});
    EXPECT_EQ(delta, Vec2(30, 40));
    Step();
    EXPECT_EQ(delta, Vec2(0, 0));
    // The move and the stationary frame count towards the hold, the down frame does not. In the
    // second of them delta is zero, while diff still gives the whole way from the start.
    EXPECT_NEAR(Manager().currentFinger[0]->holdDuration, 2 * DT, 1e-6);
    EXPECT_EQ(Manager().currentFinger[0]->diff(), Vec2(30, 40));
}

TEST_F(TouchManagerTest, IsOverUiComesFromTheUiHitTest) {
    CreateHandler();
    SceneObject* panel = SceneObject::Create("Panel");
    Subscription hit = Input::AddUiHitTest([&](Vec2 p) { return p.y > 1000 ? panel : nullptr; });
    bool overUi = false;
    // The flag is read inside the down event, so it has to be filled in before the subscribers
    // run.
    Subscription s =
        Manager().OnTouchDown.Subscribe([&](const FingerTouch& f) { overUi = f.isOverUI; });
    Down(0, {500, 1500});
    EXPECT_TRUE(overUi);
    Up(0);
    Down(0, {500, 500});
    EXPECT_FALSE(overUi);
}

// --- move types ------------------------------------------------------------------------

TEST_F(TouchManagerTest, MoveTypesWithoutSensitivityReportTheFirstMovement) {
    settings->useMoveType = true;
    CreateHandler();
    // With both thresholds at 0 the single pixel moved below is enough to be given a type, while
    // the stationary frame before it is not.
    EXPECT_EQ(Manager().MoveTypeTresholds, Vec2(0, 0));
    Recorder r(Manager());
    Down(0, {500, 500});
    Step();  // stationary: no movement, no type
    Move(0, {500, 499});
    Move(0, {800, 499});  // one move type per touch
    EXPECT_EQ(r.Transitions(), (Strings{"down0", "move:Down"}));
    EXPECT_EQ(Manager().LastMoveType, TouchMoveType::Down);
    Up(0);
    // A new touch may report a type again, and its one pixel to the right gives Right.
    Down(0, {500, 500});
    Move(0, {501, 500});
    EXPECT_EQ(r.Transitions().back(), "move:Right");
}

TEST_F(TouchManagerTest, SensitivitySetsThresholdsInPixelsPerSecond) {
    CreateHandler();
    Manager().ActivateMoveTypes();       // sensitivity 0.5: 540 px/s across, 960 px/s up
    EXPECT_TRUE(settings->useMoveType);  // shared with the asset
    EXPECT_NEAR(Manager().MoveTypeTresholds.x, 540, 1e-3);
    EXPECT_NEAR(Manager().MoveTypeTresholds.y, 960, 1e-3);
    // Only one axis has to pass its threshold: 10 px a frame is 600 px/s, over 540, while 15 px
    // upwards is 900, under 960. In the last row both pass, with 600 across and 1800 up, and the
    // type is still Right, so the horizontal axis takes precedence.
    struct Case {
        Vec2 perFrame;
        const char* expected;  // nullptr: none
    };
    // 60 frames a second: 5 px a frame is 300 px/s.
    for (Case c : {Case{{5, 0}, nullptr}, Case{{-10, 0}, "move:Left"}, Case{{0, 15}, nullptr},
                   Case{{0, -20}, "move:Down"}, Case{{10, 30}, "move:Right"}}) {
        // The engine is kept between rows, because a restart would lose the thresholds set above;
        // only the recorder is new.
        Recorder r(Manager());
        Down(0, {500, 500});
        Move(0, Vec2(500, 500) + c.perFrame);
        Up(0);
        const Strings t = r.Transitions();
        // The down event comes first, so a move type would be the second entry. The size is tested
        // before t[1] is read.
        const bool found = t.size() > 1 && t[1].rfind("move:", 0) == 0;
        EXPECT_EQ(found, c.expected != nullptr) << c.perFrame.x << "," << c.perFrame.y;
        if (c.expected && found) {
            EXPECT_EQ(t[1], c.expected);
        }
    }
    // At the clamped value of 1 the thresholds fall to 0, whereas at 0.5 they were half the
    // screen's size: a higher sensitivity needs less speed.
    Manager().SetSensitivity(3);  // clamped to 1
    EXPECT_EQ(Manager().MoveTypeTresholds, Vec2(0, 0));
    Manager().DeactivateMoveTypes();
    EXPECT_FALSE(settings->useMoveType);
}

// --- two fingers -----------------------------------------------------------------------

TEST(PinchAngles, CounterClockwiseFromRight) {
    // This is a different convention from the swipe angles, which are 0 for up and grow clockwise;
    // here up is 90. Two equal points give 0.
    EXPECT_NEAR(PinchDetector::Angle({0, 0}, {1, 0}), 0, 1e-4);
    EXPECT_NEAR(PinchDetector::Angle({0, 0}, {0, 1}), 90, 1e-4);
    EXPECT_NEAR(PinchDetector::Angle({0, 0}, {-1, 0}), 180, 1e-4);
    EXPECT_NEAR(PinchDetector::Angle({0, 0}, {0, -1}), 270, 1e-4);
    EXPECT_NEAR(PinchDetector::Angle({5, 5}, {5, 5}), 0, 1e-4);
}

TEST_F(TouchManagerTest, PinchAndTurnWithTwoFingers) {
    settings->overrideDoubleTouchMode = false;
    settings->useTwoFingerTouch = true;
    settings->MaxSimultaneousTouch = 2;
    CreateHandler();
    std::vector<float> pinches, turns;
    Subscription p = Manager().OnPinchHeld.Subscribe([&](float d) { pinches.push_back(d); });
    Subscription t = Manager().OnTurnHeld.Subscribe([&](float d) { turns.push_back(d); });
    Recorder r(Manager());
    // Both fingers go down within the same frame, so the manager enters DOUBLE at once.
    Input::InjectTouch(0, TouchPhase::Began, {400, 500});
    Input::InjectTouch(1, TouchPhase::Began, {600, 500});
    Step();
    EXPECT_EQ(Manager().CurrentTouchState, TouchState::DOUBLE);
    // The distance grows from 200 to 300 px. Both fingers stay at the same height, so the angle
    // remains 0 and no turn is raised.
    Move(1, {700, 500});  // apart by 100 px, no turn
    ASSERT_EQ(pinches.size(), 1u);
    EXPECT_NEAR(pinches[0], 100, 1e-3);
    EXPECT_NEAR(Manager().LastPinch().pinchDistance, 300, 1e-3);
    EXPECT_TRUE(turns.empty());

    const float a = 10 * math::DEG2RAD;  // 10° counter-clockwise about finger 0, same distance
    // Moves finger 1 to about (695.4, 552.1), still 300 px from finger 0, so only the turn may be
    // raised. The event carries the 10 degrees multiplied by pinchTurnRatio, while turnAngle keeps
    // the plain angle.
    Move(1, Vec2(400, 500) + 300.0f * Vec2(std::cos(a), std::sin(a)));
    EXPECT_EQ(pinches.size(), 1u);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_NEAR(turns[0], 10 * PinchDetector::pinchTurnRatio, 1e-2);
    EXPECT_NEAR(Manager().LastPinch().turnAngle, 10, 1e-2);

    Move(1, Vec2(400, 500) + 300.05f * Vec2(std::cos(a), std::sin(a)));  // below both minimums
    EXPECT_EQ(pinches.size(), 1u);
    EXPECT_EQ(turns.size(), 1u);
    // A change of 0.05 px is too small to count, and the last pinch is then cleared rather than
    // left at the earlier 300.
    EXPECT_EQ(Manager().LastPinch().pinchDistance, 0);

    Up(1);
    Step();  // one finger left: back to NONE
    EXPECT_NE(Manager().CurrentTouchState, TouchState::DOUBLE);
    // Finger 1 took part in the pinch only and must not have raised a down event of its own.
    EXPECT_TRUE(
        std::none_of(r.events.begin(), r.events.end(), [](auto& e) { return e == "down1"; }));
}

// --- one-shot and handler --------------------------------------------------------------

TEST_F(TouchManagerTest, NextDownRunsOnceOnTheFirstDownAfterSubscribing) {
    CreateHandler();
    int once = 0, again = 0;
    Manager().OnNextDown.Add([&](const FingerTouch&) { ++once; });
    // Spelled out as std::function because the lambda has to name itself, which a variable
    // declared with auto cannot do in its own initializer.
    std::function<void(const FingerTouch&)> resubscribe = [&](const FingerTouch&) {
        ++again;
        Manager().OnNextDown.Add(resubscribe);  // for the next one, not this one
    };
    Manager().OnNextDown.Add(resubscribe);
    // Three presses give again = 3. If a callback added during the event ran in that same event,
    // it would keep adding itself and the count would not match.
    for (int i = 0; i < 3; ++i) {
        Down(0, {500, 500});
        Up(0);
    }
    EXPECT_EQ(once, 1);
    EXPECT_EQ(again, 3);
}

TEST_F(TouchManagerTest, InactiveInputRaisesNothing) {
    TouchInputHandler& h = CreateHandler();
    Recorder r(Manager());
    h.SetActive(false);
    Down(0, {500, 500});
    Up(0);
    EXPECT_TRUE(r.events.empty());
    // The two switches are independent: the input is active from the next line on, but the
    // disabled component still raises nothing.
    h.SetEnabled(false);
    h.SetActive(true);
    Down(0, {500, 500});
    EXPECT_TRUE(r.events.empty());  // a disabled handler does not drive the manager
    h.SetEnabled(true);
    // Finger 0 was pressed while the handler was disabled. Its release is ignored, as it holds no
    // slot, so only the next press shows up in the list.
    Up(0);
    Down(0, {500, 500});
    EXPECT_EQ(r.Transitions(), (Strings{"down0"}));
}

TEST_F(TouchManagerTest, DelayedActivationWaitsGameSecondsAndCanBeReplaced) {
    TouchInputHandler& h = CreateHandler();
    h.SetActive(false);
    h.SetActiveWithDelay(true, 0.5f);
    StepSeconds(0.4);
    EXPECT_FALSE(h.IsInputActive);
    StepSeconds(0.2);
    EXPECT_TRUE(h.IsInputActive);

    // The switch off is due after 0.5 s. SetActive(true) after 0.2 s drops it, so the input is
    // still active 1.2 s after the request.
    h.SetActiveWithDelay(false, 0.5f);
    StepSeconds(0.2);
    h.SetActive(true);  // stops the pending switch
    StepSeconds(1.0);
    EXPECT_TRUE(h.IsInputActive);
}

TEST_F(TouchManagerTest, NewestHandlerWinsAndDestroysTheOlderObject) {
    TouchInputHandler& first = CreateHandler("First");
    // The first object is about to be destroyed, so it is watched through a Ref, which tests as
    // false once the object is gone.
    Ref<SceneObject> firstObject(&first.Owner());
    TouchInputHandler& second = CreateHandler("Second");
    // The newer handler is the instance at once, before the frame in which the older object
    // disappears.
    EXPECT_EQ(TouchInputHandler::INSTANCE(), &second);
    Step();
    EXPECT_FALSE(firstObject);
    EXPECT_EQ(TouchInputHandler::INSTANCE(), &second);
}

TEST_F(TouchManagerTest, ManagerNeedsAHandlerAndIsKeptForTheRun) {
    EXPECT_EQ(TouchInputHandler::TOUCH_MANAGER(), nullptr);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "needs a TouchInputHandler"));
    TouchInputHandler& h = CreateHandler();
    TouchManager* m = TouchInputHandler::TOUCH_MANAGER();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->settings, settings);
    Destroy(&h.Owner());
    Step();
    EXPECT_EQ(TouchInputHandler::INSTANCE(), nullptr);
    // Comparing the pointer shows that the manager outlives its handler and is not built anew.
    EXPECT_EQ(TouchInputHandler::TOUCH_MANAGER(), m);
}

TEST_F(TouchManagerTest, HandlerWithoutSettingsUsesTheDefaults) {
    SceneObject* o = SceneObject::Create("Input");
    // Added by hand, since CreateHandler would assign the fixture's settings.
    o->AddComponent<TouchInputHandler>();
    ASSERT_NE(TouchInputHandler::TOUCH_MANAGER(), nullptr);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "has no Settings"));
    EXPECT_EQ(Manager().settings->swipeMinLength, 500);
}

TEST_F(TouchManagerTest, AuthoredHandlerLoadsTheTouchSettingsAndStartsEnabled) {
    Json json;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"objects": [{"name": "Input", "components": [
        {"type": "TouchInputHandler", "Settings": "@settings/TouchManagerSettings", "autoEnabledOnStart": true}]}]})",
                          json, error));
    std::vector<std::unique_ptr<SceneObject>> roots;
    ASSERT_TRUE(Assets::BuildObjects(json, "test", roots, error)) << error;
    // BuildObjects only creates the objects and hands them to roots; the handler starts once they
    // have been placed in the active scene.
    Assets::PlaceAndActivate(*engine->Scenes().ActiveScene(), std::move(roots));
    TouchInputHandler* h = TouchInputHandler::INSTANCE();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->IsInputActive);
    ASSERT_NE(h->Settings, nullptr);
    // The fixture registers its own settings under another name, so this shows that the handler
    // took the ones named in its JSON.
    EXPECT_EQ(h->Settings->ResourceName(), "TouchManagerSettings");
    EXPECT_EQ(h->Settings->MaxSimultaneousTouch, 1);
    EXPECT_EQ(h->Settings->touchRectArea, (ScreenRect{0, 0, 1, 1}));
    Recorder r(Manager());
    Down(0, {10, 10});
    EXPECT_EQ(r.events, (Strings{"down0"}));
}

TEST_F(TouchManagerTest, ResizedScreenKeepsTheZoneInFractions) {
    settings->touchRectArea = {0, 0, 1, 0.5f};
    CreateHandler();
    Recorder r(Manager());
    App::SetScreen(2160, 3840, 420);
    // The old zone of 1080 × 960 px would have excluded this point on both axes, so the press
    // counts only if the rectangle has been worked out again for the new size.
    Down(0, {2000, 1800});  // inside the lower half of the larger screen
    EXPECT_EQ(Manager().InputRect, (ScreenRect{0, 0, 2160, 1920}));
    EXPECT_EQ(r.events, (Strings{"down0"}));
}

TEST_F(TouchManagerTest, CursorModeLocksOnlyWhenEnabled) {
    CreateHandler();
    TouchInputHandler::SetCursorMode(CursorMode::NAV3D);
    EXPECT_FALSE(Input::IsCursorLocked());
    // The accessor returns a reference, so the assignment sets the shared flag itself. The same
    // NAV3D call that had no effect above now locks the cursor.
    TouchInputHandler::USE_CURSOR_MODE() = true;
    TouchInputHandler::SetCursorMode(CursorMode::NAV3D);
    EXPECT_TRUE(Input::IsCursorLocked());
    TouchInputHandler::SetCursorMode(CursorMode::MENU);
    EXPECT_FALSE(Input::IsCursorLocked());
}

// --- BaseTouchInput --------------------------------------------------------------------

class TouchProbe : public BaseTouchInput {
    IH_CLASS(TouchProbe, BaseTouchInput)
public:
    std::vector<std::string> seen;
    void OnDown(const FingerTouch&) override { seen.push_back("down"); }
    void OnHeld(const FingerTouch&) override { seen.push_back("held"); }
    void OnUp(const FingerTouch&) override { seen.push_back("up"); }
    void OnTap(const FingerTouch&) override { seen.push_back("tap"); }
    void OnSwipe(const SwipeInfo&) override { seen.push_back("swipe"); }
};

TEST_F(TouchManagerTest, BaseTouchInputListensWhileEnabled) {
    CreateHandler();
    auto& probe = SceneObject::Create("Probe")->AddComponent<TouchProbe>();
    Down(0, {500, 100});
    // One move of 600 px gives a single held event and is long enough for a swipe, which arrives
    // last, after the up.
    Move(0, {500, 700});
    Up(0);
    EXPECT_EQ(probe.seen, (Strings{"down", "held", "tap", "up", "swipe"}));
    probe.SetEnabled(false);
    Down(0, {500, 100});
    Up(0);
    // Still the five entries from before: the press and release made while the probe was disabled
    // have added nothing.
    EXPECT_EQ(probe.seen.size(), 5u);
}

}  // namespace
}  // namespace ih::test

// Stands outside the namespaces and so gives the type's full name. The body is empty because the
// probe has no fields to describe.
IH_TYPE(ih::test::TouchProbe) {}
