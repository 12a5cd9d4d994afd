// Linking rules of the start-up chain, with probe stages that either hand over at once or
// wait until the test lets them finish.
#include "startup/FrameworkHandlers.hpp"
#include "startup/FrameworkSequence.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using PallimorFramework::FrameworkHandler;
using PallimorFramework::FrameworkSequence;

// Probes hold a reference to it, not a copy, so the stages of a test write to one shared list and
// their order can be compared as a whole.
struct Journal {
    std::vector<std::string> ran;
};

// Stands in for a real stage: it notes that it ran, then either hands over inside Execute or stays
// the current stage until the test calls Continue or Interrupt.
class Probe : public FrameworkHandler {
public:
    Probe(std::string name, Journal& journal, bool waits)
        : _name(std::move(name)), _journal(journal), _waits(waits) {}
    void Execute() override {
        // Noted before handing over, because Continue runs the next stage before it returns. The
        // other way round, a chain a, b, c would be listed as c, b, a.
        _journal.ran.push_back(_name);
        if (!_waits) Continue();
    }

private:
    std::string _name;
    Journal& _journal;
    bool _waits;
};
// Distinct classes, for inserting next to a class.
class ProbeA : public Probe {
    using Probe::Probe;
};
class ProbeB : public Probe {
    using Probe::Probe;
};
class ProbeC : public Probe {
    using Probe::Probe;
};

class FrameworkSequenceTest : public EngineTest {
protected:
    // T selects the class of the stage, which matters to tests that insert next to a class; the
    // others use plain Probe.
    template <class T = Probe>
    std::shared_ptr<T> Stage(const std::string& name, bool waits = false) {
        return std::make_shared<T>(name, journal, waits);
    }
    // A sequence whose End raises are counted.
    std::shared_ptr<FrameworkSequence> Counted(int& ends) {
        auto s = FrameworkSequence::Create();
        // A count and not a flag, because one stage can raise End more than once.
        s->End.Add([&ends] { ++ends; });
        return s;
    }
    Journal journal;
};

using Ran = std::vector<std::string>;

TEST_F(FrameworkSequenceTest, StagesThatHandOverAtOnceRunAsOneNestedCall) {
    int ends = 0;
    auto s = Counted(ends);
    s->Next(Stage("a")).Next(Stage("b")).Next(Stage("c"));
    EXPECT_TRUE(journal.ran.empty()) << "linking runs nothing";
    // Start executes a, whose Continue executes b, whose Continue executes c, so all three have
    // run by the time Start returns.
    s->Start();
    EXPECT_EQ(journal.ran, (Ran{"a", "b", "c"}));
    // The last stage has no Ended: its Continue stops nothing.
    EXPECT_EQ(ends, 0);
    // Running past the last stage is not a stop: the sequence remains the last one and End stays
    // silent.
    EXPECT_EQ(FrameworkSequence::LastSequence(), s);
    EXPECT_FALSE(s->Handlers().back()->Ended);
    EXPECT_EQ(s->Handlers().back()->nextHandler, nullptr);
}

TEST_F(FrameworkSequenceTest, ASequenceOfOneStageRunsItAndNothingEnds) {
    int ends = 0;
    auto s = Counted(ends);
    auto only = Stage("only", true);
    s->Next(only);
    s->Start();
    EXPECT_EQ(journal.ran, (Ran{"only"}));
    only->Continue();
    only->Interrupt();
    // Checked before the next sequence is created, because creating one stops the live sequence
    // and would raise End.
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(FrameworkSequence::LastSequence(), s);

    FrameworkSequence::Create()->Start();  // an empty sequence does nothing
    EXPECT_EQ(journal.ran, (Ran{"only"}));
}

TEST_F(FrameworkSequenceTest, AppendingAfterThePassedLastStageDoesNotResume) {
    auto s = FrameworkSequence::Create();
    auto first = Stage("first");
    auto waiting = Stage("waiting", true);
    s->Next(first).Next(waiting);
    s->Start();
    waiting->Continue();  // last: nothing follows
    EXPECT_EQ(journal.ran, (Ran{"first", "waiting"}));

    s->Next(Stage("late"));
    EXPECT_EQ(journal.ran, (Ran{"first", "waiting"})) << "linking only sets fields";
    // Continue looks at the link at the moment of the call, so the same stage can hand over on a
    // second call once something follows it.
    waiting->Continue();  // now linked: hands over
    EXPECT_EQ(journal.ran, (Ran{"first", "waiting", "late"}));
}

TEST_F(FrameworkSequenceTest, InterruptStopsFromALinkedStageOnlyAndOnce) {
    for (size_t at = 0; at < 3; ++at) {
        SCOPED_TRACE("interrupt at stage " + std::to_string(at));
        journal.ran.clear();
        int ends = 0;
        auto s = Counted(ends);
        std::vector<std::shared_ptr<Probe>> stages = {Stage("0", true), Stage("1", true),
                                                      Stage("2", true)};
        for (auto& st : stages)
            s->Next(st);
        s->Start();
        // Brings the chain to the stage under test. For at = 1, stage 0 continues and stage 1 runs
        // and waits, so the journal holds two names.
        for (size_t i = 0; i < at; ++i)
            stages[i]->Continue();
        stages[at]->Interrupt();
        // Stages 0 and 1 have a successor and so can stop the sequence. Stage 2 is the last one,
        // and its Interrupt changes nothing.
        const bool linked = at < 2;
        EXPECT_EQ(ends, linked ? 1 : 0);
        EXPECT_EQ(FrameworkSequence::LastSequence(), linked ? nullptr : s);
        EXPECT_EQ(journal.ran.size(), at + 1) << "no later stage runs";
        stages[at]->Interrupt();  // stopping again raises End again only while linked
        EXPECT_EQ(ends, linked ? 2 : 0);
    }
}

TEST_F(FrameworkSequenceTest, InsertBeforeTheFirstAndAfterTheLastClass) {
    auto s = FrameworkSequence::Create();
    s->Next(Stage<ProbeA>("a")).Next(Stage<ProbeB>("b"));
    // Kept from before the insertions, to check that a stage which was last gains both its
    // successor and its Ended.
    auto oldLast = s->Handlers().back();
    s->InsertBefore<ProbeA>(Stage("before"));
    auto last = Stage<ProbeC>("after", true);
    // ProbeB is last, so the new stage takes over the end of the chain and must itself be left
    // without Ended.
    s->InsertAfter<ProbeB>(last);
    ASSERT_EQ(s->Handlers().size(), 4u);
    EXPECT_EQ(s->Handlers().back(), last);
    EXPECT_EQ(oldLast->nextHandler, last);
    EXPECT_TRUE(oldLast->Ended) << "the old last stage is linked now";
    EXPECT_FALSE(last->Ended);
    s->Start();
    EXPECT_EQ(journal.ran, (Ran{"before", "a", "b", "after"}));

    // Inserting in the middle relinks both neighbours.
    journal.ran.clear();
    auto s2 = FrameworkSequence::Create();
    s2->Next(Stage<ProbeA>("a")).Next(Stage<ProbeC>("c"));
    // The new stage lands between a and c, so a has to point to it and it has to point to c; a
    // missed link would cut c off.
    s2->InsertAfter<ProbeA>(Stage<ProbeB>("b"));
    s2->Start();
    EXPECT_EQ(journal.ran, (Ran{"a", "b", "c"}));
}

TEST_F(FrameworkSequenceTest, InsertNextToAClassNotInTheChainChangesNothing) {
    const std::string error = "[Framework] Cant insert handler because specified type is not found";
    auto s = FrameworkSequence::Create();
    s->Next(Stage<ProbeA>("a")).Next(Stage<ProbeB>("b"));
    // A copy of the list, compared by pointer, so an added, lost or moved stage would show.
    const auto before = s->Handlers();
    s->InsertAfter<ProbeC>(Stage("x"));
    s->InsertBefore<ProbeC>(Stage("y"));
    s->InsertAfter<Probe>(Stage("z"));  // only the exact class counts, not a base
    EXPECT_EQ(s->Handlers(), before);
    int errors = 0;
    for (auto& l : log.Lines())
        errors += l.level == LogLevel::Error && l.text == error;
    // One error for each of the three failed insertions by class.
    EXPECT_EQ(errors, 3);

    // With two stages in the chain, 3 lies beyond its end and -1 before its start. Both are
    // refused, and so is a null stage.
    s->Insert(3, Stage("beyond"));
    s->Insert(-1, Stage("negative"));
    s->Next(nullptr);
    EXPECT_EQ(s->Handlers(), before);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Cant insert handler at index 3"));
}

TEST_F(FrameworkSequenceTest, ANewSequenceStopsThePreviousOneWithAWarning) {
    const std::string warning =
        "[Framework] Interrupt previous sequence because another one has started";
    int firstEnds = 0;
    auto first = Counted(firstEnds);
    EXPECT_FALSE(log.Contains(LogLevel::Warning, warning)) << "nothing was live";
    // Creating the second sequence is enough to stop the first; neither of them has been started.
    auto second = FrameworkSequence::Create();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, warning));
    EXPECT_EQ(firstEnds, 1);
    EXPECT_EQ(FrameworkSequence::LastSequence(), second);

    second->Stop();
    EXPECT_EQ(FrameworkSequence::LastSequence(), nullptr);
    // Cleared because the earlier warning would still be found by the check below.
    log.Clear();
    FrameworkSequence::Create();
    EXPECT_FALSE(log.Contains(LogLevel::Warning, warning)) << "a stopped sequence is not live";
}

TEST_F(FrameworkSequenceTest, AStoppedChainCarriesOnWhenItsWaitingStageFinishes) {
    // Held outside the block, since it is the test's only handle on the old chain once the local
    // sequence pointer is gone.
    std::shared_ptr<Probe> waiting = Stage("waiting", true);
    {
        auto old = FrameworkSequence::Create();
        old->Next(waiting).Next(Stage("then")).Next(Stage("last"));
        old->Start();
    }
    auto current = FrameworkSequence::Create();  // the old one is stopped and let go
    current->Next(Stage("current", true));
    // Stopping a sequence does not unlink its stages, so this still runs "then" and "last". It
    // does not disturb the current sequence, whose own stage has not been started and so is not in
    // the journal.
    waiting->Continue();  // the load it waited for arrives late
    EXPECT_EQ(journal.ran, (Ran{"waiting", "then", "last"}));
    EXPECT_EQ(FrameworkSequence::LastSequence(), current);
}

TEST_F(FrameworkSequenceTest, AnIntroStageWaitsForTheEndOfItsCinematic) {
    auto s = FrameworkSequence::Create();
    s->Next(Stage<ProbeA>("loaded")).Next(Stage<ProbeB>("ready"));
    auto intro = std::make_shared<PallimorFramework::LevelIntroHandler>();
    s->InsertAfter<ProbeA>(intro);
    s->Start();
    // "ready" is missing because the intro stage does not continue from its own Execute.
    EXPECT_EQ(journal.ran, (Ran{"loaded"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Level intro"));
    EXPECT_EQ(PallimorFramework::LastStage(), "Level intro");
    // The test plays the part of the cinematic here; this call hands over to the next stage.
    intro->AtCinematicEnd();
    EXPECT_EQ(journal.ran, (Ran{"loaded", "ready"}));
}

}  // namespace
}  // namespace ih::test
