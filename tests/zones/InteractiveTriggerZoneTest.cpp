// Interactive trigger zones on real trigger volumes: the wait before an interaction, the
// loop every frame, leaving, switching the zone off, deactivating it and restarting.
#include "zones/InteractiveTriggerZone.hpp"

#include "ZoneFixture.hpp"

#include <gmock/gmock.h>

namespace ih::test {

using PallimorTools::UnlockZone::InteractiveTriggerZone;

// A zone that writes everything it does into a journal, with the frame it happened in.
class RecordingZone final : public InteractiveTriggerZone {
    IH_CLASS(RecordingZone, InteractiveTriggerZone)

public:
    // Borrowed, not owned: the fixture sets it while the object is still inactive. A zone built
    // without it keeps null, and Note then drops the text.
    std::vector<std::string>* journal = nullptr;
    int starts = 0, updates = 0, stops = 0;
    std::vector<float> timers;  // of OnUpdateInteraction
    std::function<void(IInteracter&, float)> onUpdate;

    void SetAuto(bool value) { _autoInteraction = value; }

protected:
    void OnStartInteraction(IInteracter& i) override {
        ++starts;
        Note("OnStart " + i.SceneObject().Name());
    }
    // Counts and stores the timer before running the hook, so an update whose hook removes the
    // interacter is still in updates and timers, even though no InteracterInteracting report
    // follows it.
    void OnUpdateInteraction(IInteracter& i, float timer) override {
        ++updates;
        timers.push_back(timer);
        if (onUpdate) onUpdate(i, timer);
    }
    void OnStopInteraction(IInteracter& i) override {
        ++stops;
        Note("OnStop " + i.SceneObject().Name());
    }

private:
    void Note(const std::string& s) {
        if (journal) journal->push_back(s);
    }
};
IH_TYPE(RecordingZone) {}

namespace {

class TriggerZoneTest : public ZoneTest {
protected:
    // Builds the object inactive so that the box size and the journal are in place when activation
    // reaches the zone. The listeners are added after activation and capture the fixture. With a
    // size of 2 by 1 by 2, a character 0.5 from the centre in x is inside.
    RecordingZone& MakeRecordingZone(Vec3 at = {}) {
        SceneObject* o = SceneObject::Create("Spot");
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        o->AddComponent<BoxCollider>().size = {2, 1, 2};
        auto& z = o->AddComponent<RecordingZone>();
        z.journal = &journal;
        o->SetActive(true);
        z.InteracterEntered.Add([this](IInteracter& i) { Note("Entered " + Name(i)); });
        // waits and waitFrames grow together but don't record whose wait it was, so tests that
        // read them keep a single character in the zone.
        z.InteracterWaiting.Add([this](IInteracter& i, float p) {
            waits.push_back(p);
            waitFrames.push_back(engine->GetTime().frameCount);
            (void)i;
        });
        z.InteracterInteracting.Add([this](IInteracter& i, float timer) {
            interactFrames.push_back(engine->GetTime().frameCount);
            interactTimers.push_back(timer);
            (void)i;
        });
        z.InteracterExited.Add([this](IInteracter& i) { Note("Exited " + Name(i)); });
        z.TriggerRestarted.Add([this](InteractiveTriggerZone&) { Note("Restarted"); });
        return z;
    }
    // Journals the character's own start and stop next to the zone's entries, so tests can compare
    // the order of the two. The lambdas copy the name because they outlive this call.
    SampleCharacter& Walker(const std::string& name, Vec3 at) {
        SampleCharacter& c = MakeCharacter(name, at);
        c.InteractStarted.Add([this, name] { Note("StartInteract " + name); });
        c.InteractStopped.Add([this, name] { Note("StopInteract " + name); });
        return c;
    }
    static std::string Name(IInteracter& i) { return i.SceneObject().Name(); }
    void Note(const std::string& s) { journal.push_back(s); }
    bool Journaled(const std::string& s) const {
        return std::find(journal.begin(), journal.end(), s) != journal.end();
    }
    // Gives the position of the first match, or -1 if there is none. A less-than check on two
    // entries therefore needs the first one known to be present, for example through a start or
    // stop count.
    int IndexOf(const std::string& s) const {
        auto it = std::find(journal.begin(), journal.end(), s);
        return it == journal.end() ? -1 : int(it - journal.begin());
    }

    // One list shared by the zone's overrides, the zone's events and the characters' events; its
    // order is the order in which they ran.
    std::vector<std::string> journal;
    std::vector<float> waits;
    std::vector<int64_t> waitFrames;
    std::vector<int64_t> interactFrames;
    std::vector<float> interactTimers;
};

TEST_F(TriggerZoneTest, CreationMakesTheVolumeATriggerAndActivatesTheZone) {
    SceneObject* o = SceneObject::Create("Spot");
    o->SetActive(false);
    auto& box = o->AddComponent<BoxCollider>();
    auto& zone = o->AddComponent<RecordingZone>();
    EXPECT_FALSE(zone.IsActive);
    o->SetActive(true);
    EXPECT_TRUE(zone.IsActive);
    // The test does not set the trigger flag itself, so it has to come from bringing the zone up.
    EXPECT_TRUE(box.IsTrigger());
    EXPECT_TRUE(box.IsEnabled());
    EXPECT_EQ(zone.Collider(), &box);
    // The frame counts in the other tests rest on this value: at 0.02 s a frame the delay is 12.5
    // frames, so 10 frames fall short of it and 20 go past it.
    EXPECT_FLOAT_EQ(zone.TriggerDelay(), 0.25f);
}

TEST_F(TriggerZoneTest, LeavingBeforeTheDelayNeverStartsTheInteraction) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", OUTSIDE);
    // Runs with the character outside first, so the entry comes from the move and not from the
    // starting position.
    Frames(2);
    devil.MoveTo({0, 0, 0});
    Frames(10);  // 0.2 s inside
    devil.MoveTo(OUTSIDE);
    Frames(3);

    EXPECT_TRUE(Journaled("Entered Devil"));
    ASSERT_FALSE(waits.empty());
    for (float p : waits) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LT(p, 1.0f);
    }
    EXPECT_EQ(zone.starts, 0);
    EXPECT_EQ(zone.updates, 0);
    EXPECT_EQ(devil.StartCount(), 0);
    // The zone still stops a character whose interaction never started.
    EXPECT_EQ(devil.StopCount(), 1);
    EXPECT_LT(IndexOf("StopInteract Devil"), IndexOf("Exited Devil"));
    EXPECT_EQ(zone.InteracterCount(), 0u);
}

TEST_F(TriggerZoneTest, InteractionStartsAfterTheDelayAndReportsFromItsFirstFrame) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", OUTSIDE);
    Frames(2);
    devil.MoveTo({0.5f, 0, 0});
    Frames(1);  // entered in this frame's physics step
    const float entered = Now();
    ASSERT_EQ(zone.InteracterCount(), 1u);
    // DataOf gives a pointer that is dereferenced here, which is why the count check before it is
    // fatal.
    EXPECT_FLOAT_EQ(zone.DataOf(devil)->EnterTime, entered);
    Frames(20);

    ASSERT_EQ(zone.starts, 1);
    EXPECT_EQ(devil.StartCount(), 1);
    // The zone's own hook runs before the character is told to start.
    EXPECT_LT(IndexOf("OnStart Devil"), IndexOf("StartInteract Devil"));
    // Waiting progress grows to just below 1, then the interaction starts once 0.25 s passed.
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(std::is_sorted(waits.begin(), waits.end()));
    EXPECT_LT(waits.back(), 1.0f);
    const float started = zone.DataOf(devil)->InteractTime;
    EXPECT_GE(started - entered, 0.25f - 1e-4f);
    // The delay is not a whole number of frames: 12 frames give 0.24 s, which is too short, and 13
    // give 0.26 s, so the start may come up to one frame late.
    EXPECT_LT(started - entered, 0.25f + float(PHYSICS_FRAME));
    // First report in the frame of the start, after the last wait, with a timer of 0.
    ASSERT_FALSE(interactFrames.empty());
    EXPECT_EQ(interactFrames.front(), waitFrames.back() + 1);
    EXPECT_FLOAT_EQ(interactTimers.front(), 0.0f);
    // Then once per frame, the timer counting game seconds.
    for (size_t i = 1; i < interactFrames.size(); ++i) {
        EXPECT_EQ(interactFrames[i], interactFrames[i - 1] + 1);
        EXPECT_NEAR(interactTimers[i] - interactTimers[i - 1], float(PHYSICS_FRAME), 1e-4f);
    }
    // The hook and the event go together, one report for each update, as long as the hook does not
    // remove the interacter.
    EXPECT_EQ(zone.updates, int(interactFrames.size()));

    // Staying inside (stay notifications every step) adds nobody.
    EXPECT_EQ(zone.InteracterCount(), 1u);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Entered Devil"), 1);
}

TEST_F(TriggerZoneTest, LeavingStopsTheLoopAndReportsTheExitOnce) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    Frames(20);
    ASSERT_EQ(zone.starts, 1);
    const int updates = zone.updates;
    devil.MoveTo(OUTSIDE);
    Frames(5);
    // The count equals the one taken before the move, so the exit has to be handled before the
    // loop could run in the first frame outside.
    EXPECT_EQ(zone.updates, updates);
    EXPECT_EQ(zone.stops, 1);
    EXPECT_EQ(devil.StopCount(), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Exited Devil"), 1);
    const std::vector<std::string> order = {"OnStop Devil", "StopInteract Devil", "Exited Devil"};
    // Compares just the last three entries, since the journal already holds those from the entry
    // and the start.
    EXPECT_THAT(std::vector<std::string>(journal.end() - 3, journal.end()),
                ::testing::ElementsAreArray(order));
}

TEST_F(TriggerZoneTest, SwitchingOffRemovesEveryoneAndSwitchingOnLetsThemBackIn) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& a = Walker("A", {0.5f, 0, 0});
    SampleCharacter& b = Walker("B", {-0.5f, 0, 0});
    Frames(20);
    ASSERT_EQ(zone.starts, 2);

    zone.SetZoneEnabled(false);
    EXPECT_FALSE(zone.Collider()->IsEnabled());
    // No frame has run since the switch, so the removal, the stops and the exits have to happen
    // inside SetZoneEnabled itself.
    EXPECT_EQ(zone.InteracterCount(), 0u);
    EXPECT_EQ(a.StopCount(), 1);
    EXPECT_EQ(b.StopCount(), 1);
    EXPECT_TRUE(Journaled("Exited A"));
    EXPECT_TRUE(Journaled("Exited B"));
    const int updates = zone.updates;
    Frames(20);
    EXPECT_EQ(zone.updates, updates);
    EXPECT_EQ(zone.InteracterCount(), 0u);

    zone.SetZoneEnabled(true);
    EXPECT_TRUE(zone.Collider()->IsEnabled());
    Frames(1);  // both still inside: picked up at the next physics step
    EXPECT_EQ(zone.InteracterCount(), 2u);
    Frames(20);
    // The counter is cumulative: two starts before switching off and two after the fresh waits.
    EXPECT_EQ(zone.starts, 4);
    EXPECT_EQ(a.StartCount(), 2);
    EXPECT_EQ(b.StartCount(), 2);
}

TEST_F(TriggerZoneTest, DeactivatingTheZoneRemovesItsInteractersWithExits) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& a = Walker("A", {0.5f, 0, 0});
    SampleCharacter& b = Walker("B", {-0.5f, 0, 0});
    Frames(5);  // still waiting
    Frames(20);
    ASSERT_EQ(zone.InteracterCount(), 2u);
    zone.Owner().SetActive(false);
    // Checked without a frame in between: deactivating the owner empties the zone within the call.
    EXPECT_EQ(zone.InteracterCount(), 0u);
    EXPECT_EQ(a.StopCount(), 1);
    EXPECT_EQ(b.StopCount(), 1);
    // An exact count, so a second exit for the same removal would fail here.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Exited A"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Exited B"), 1);
    const int updates = zone.updates;
    Frames(10);
    EXPECT_EQ(zone.updates, updates);
    // Back on: the characters inside enter again and wait the full delay.
    zone.Owner().SetActive(true);
    Frames(20);
    EXPECT_EQ(a.StartCount(), 2);
}

TEST_F(TriggerZoneTest, RestartWaitsAgainWhileTheOldLoopKeepsReporting) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    Frames(20);
    ASSERT_EQ(zone.starts, 1);
    // Cleared so that the front entry read below belongs to the wait begun by the restart.
    waits.clear();
    const size_t reportsBefore = interactFrames.size();
    const float restartedAt = Now();
    zone.RestartInteraction();
    EXPECT_EQ(devil.StopCount(), 1);
    EXPECT_EQ(zone.stops, 1);
    EXPECT_TRUE(Journaled("Restarted"));
    // The restart stops the interaction but keeps the character in the zone with a new enter time.
    // No frame passes after restartedAt is taken, so the two times match.
    EXPECT_FLOAT_EQ(zone.DataOf(devil)->EnterTime, restartedAt);
    ASSERT_FALSE(waits.empty());  // the fresh wait reported at once
    EXPECT_FLOAT_EQ(waits.front(), 0.0f);

    Frames(5);  // within the delay: waiting and interacting side by side
    EXPECT_GE(waits.size(), 5u);
    EXPECT_GE(interactFrames.size(), reportsBefore + 5);
    EXPECT_EQ(zone.starts, 1);

    // Together with the 5 frames before, this makes 15, or 0.3 s since the restart, which is past
    // the 0.25 s delay.
    Frames(10);
    EXPECT_EQ(zone.starts, 2);
    EXPECT_EQ(devil.StartCount(), 2);
    EXPECT_GE(zone.DataOf(devil)->InteractTime - restartedAt, 0.25f - 1e-4f);
    // One loop again: one report per frame.
    const size_t n = interactFrames.size();
    // If the old loop were still running beside the new one, three frames would add six reports
    // instead of three.
    Frames(3);
    EXPECT_EQ(interactFrames.size(), n + 3);
    EXPECT_EQ(zone.InteracterCount(), 1u);
}

TEST_F(TriggerZoneTest, RemovalFromInsideTheLoopEndsItWithoutAnotherReport) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    int64_t removedIn = -1;
    zone.onUpdate = [&](IInteracter&, float timer) {
        // The removedIn check limits the removal to one; without it the loop that starts after the
        // re-entry would remove the character again.
        if (timer > 0.1f && removedIn < 0) {
            removedIn = engine->GetTime().frameCount;
            zone.RemoveAllInteracters();
        }
    };
    // 25 frames are 0.5 s. The delay and a little over 0.1 s of looping lead to the removal, and
    // what remains is shorter than another delay, so the last report still belongs to the first
    // loop.
    Frames(25);
    ASSERT_GE(removedIn, 0);
    EXPECT_EQ(devil.StopCount(), 1);
    EXPECT_TRUE(Journaled("Exited Devil"));
    // No report in the frame that removed it, none after it until it came back in.
    EXPECT_EQ(std::count(interactFrames.begin(), interactFrames.end(), removedIn), 0);
    EXPECT_EQ(interactFrames.back(), removedIn - 1);
    // Still inside: it enters again at the next step and waits the delay afresh.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "Entered Devil"), 2);
    Frames(15);
    EXPECT_EQ(zone.starts, 2);
}

TEST_F(TriggerZoneTest, ManualZoneWaitsUntilTheInteracterMayInteract) {
    RecordingZone& zone = MakeRecordingZone();
    zone.SetAuto(false);
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    // 60 frames are 1.2 s, well past the delay, so only the missing permission can be holding the
    // start back.
    Frames(60);
    EXPECT_EQ(zone.starts, 0);
    ASSERT_FALSE(waits.empty());
    EXPECT_FLOAT_EQ(waits.back(), 1.0f);  // progress is clamped once the delay is over
    ASSERT_NE(zone.DataOf(devil), nullptr);
    EXPECT_FALSE(zone.DataOf(devil)->CanInteract);
    zone.SetCanInteract(devil, true);
    // Two frames are 0.04 s, far less than a new delay: the time already waited counts once
    // permission is given.
    Frames(2);
    EXPECT_EQ(zone.starts, 1);
    EXPECT_EQ(devil.StartCount(), 1);
}

TEST_F(TriggerZoneTest, BodiesWithoutAnInteracterAndAnInactiveZoneAreIgnored) {
    RecordingZone& zone = MakeRecordingZone();
    SceneObject* rock = SceneObject::Create("Rock");
    rock->AddComponent<SphereCollider>().radius = 0.3f;
    Frames(5);
    EXPECT_EQ(zone.InteracterCount(), 0u);
    EXPECT_TRUE(journal.empty());

    // IsActive is separate from the collider and the owner's active state. Clearing it makes the
    // zone ignore notifications but, unlike SetZoneEnabled(false) or deactivating the owner, does
    // not remove those already inside.
    zone.IsActive = false;
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    Frames(5);
    EXPECT_EQ(zone.InteracterCount(), 0u);
    zone.IsActive = true;
    Frames(1);  // still inside: the stay notification picks it up
    EXPECT_EQ(zone.InteracterCount(), 1u);
    zone.IsActive = false;
    devil.MoveTo(OUTSIDE);
    Frames(2);
    // Leaving while inactive is ignored too.
    EXPECT_EQ(zone.InteracterCount(), 1u);
    EXPECT_FALSE(Journaled("Exited Devil"));
}

TEST_F(TriggerZoneTest, DestroyingAnInteracterInsideRemovesItCleanly) {
    RecordingZone& zone = MakeRecordingZone();
    SampleCharacter& devil = Walker("Devil", {0, 0, 0});
    SampleCharacter& imp = Walker("Imp", {0.5f, 0, 0});
    Frames(20);
    ASSERT_EQ(zone.starts, 2);
    Destroy(&devil.Owner());
    // The devil reference must not be used from here on, so the checks go through the journal, the
    // count and the imp.
    Frames(3);
    EXPECT_EQ(zone.InteracterCount(), 1u);
    EXPECT_TRUE(Journaled("Exited Devil"));
    EXPECT_TRUE(zone.Contains(imp));
    const int updates = zone.updates;
    Frames(3);
    EXPECT_EQ(zone.updates, updates + 3);  // only the imp's loop is left
}

}  // namespace
}  // namespace ih::test
