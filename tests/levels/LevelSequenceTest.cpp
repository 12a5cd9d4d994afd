/*
 * Checks how a level index is turned into content by the looping, hub and step sequences, and how
 * a seeded shuffle orders a list. The base fixture registers twelve scene contents and one
 * template content in the asset store, and the tests put those pointers straight into a sequence's
 * fields. The step fixture builds on it with a ready sequence of two loops, a seed and a default
 * level. Refused lookups are checked as a null result together with the number of logged errors.
 */
#include "levels/LevelSequence.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "support/EngineFixture.hpp"

#include <algorithm>
#include <set>

namespace ih::test {
namespace {

using namespace PallimorTools::LoaderManager;
using namespace PallimorTools::LoaderManager::Sequence;

class LevelSequenceTest : public EngineTest {
protected:
    // Levels named "L0", "L1", ... (scene contents), plus one template content "P".
    void SetUp() override {
        EngineTest::SetUp();
        for (int i = 0; i < 12; ++i) {
            auto d = std::make_unique<SceneData>();
            levels.push_back(static_cast<ContentData*>(
                engine->GetService<AssetStore>().Register("L" + std::to_string(i), std::move(d))));
        }
        prefab = static_cast<ContentData*>(
            engine->GetService<AssetStore>().Register("P", std::make_unique<PrefabData>()));
    }
    // `n` must stay within 0..12, as the iterator range is not checked; 0 gives an empty list.
    std::vector<ContentData*> First(int n) { return {levels.begin(), levels.begin() + n}; }
    // A null result becomes "none", so a failed lookup shows up as a name mismatch instead of a
    // null dereference.
    static std::string Name(ContentData* d) { return d ? d->Name() : "none"; }

    std::vector<ContentData*> levels;
    ContentData* prefab = nullptr;
};

TEST_F(LevelSequenceTest, LoopCyclesFromTheResetIndex) {
    // Past the end, the index wraps over the levels from `reset` to the last: reset + (index - n)
    // % (n - reset). With n = 10 and reset = 2, index 17 gives 2 + 7 % 8 = 9 and index 18 gives 2
    // + 8 % 8 = 2.
    struct Case {
        int n, reset, index;
        const char* expected;
    } cases[] = {
        {10, 2, 0, "L0"},  {10, 2, 9, "L9"},  {10, 2, 10, "L2"}, {10, 2, 17, "L9"},
        {10, 2, 18, "L2"}, {10, 2, 25, "L9"}, {3, 0, 3, "L0"},   {3, 0, 4, "L1"},
        {3, 0, 5, "L2"},   {3, 0, 6, "L0"},   {3, 2, 100, "L2"}, {1, 0, 7, "L0"},
    };
    for (const Case& c : cases) {
        LevelSequenceByLoop seq;
        seq._levelsData = First(c.n);
        seq._resetIndex = c.reset;
        EXPECT_EQ(Name(seq.GetLevel(c.index)), c.expected)
            << c.n << "/" << c.reset << "/" << c.index;
        // Both describe the list alone: the reset index does not shorten them.
        EXPECT_EQ(seq.NbLevels(), c.n);
        EXPECT_EQ(seq.MaxIndex(), c.n - 1);
    }
}

TEST_F(LevelSequenceTest, LoopRefusesContentItCannotServe) {
    // In order: no levels, a negative index, a reset index equal to the count (the range to loop
    // over would have 3 - 3 = 0 levels) and a negative reset index. The last two use index 5, past
    // the end, where the reset index is needed.
    struct Case {
        int n, reset, index;
    } cases[] = {{0, 0, 0}, {3, 0, -1}, {3, 3, 5}, {3, -1, 5}};
    for (const Case& c : cases) {
        LevelSequenceByLoop seq;
        seq._levelsData = First(c.n);
        seq._resetIndex = c.reset;
        // Cleared for each case, so a count of 1 belongs to this lookup and not to an earlier one.
        log.Clear();
        EXPECT_EQ(seq.GetLevel(c.index), nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    }
    LevelSequenceByLoop inRange;
    inRange._levelsData = First(3);
    inRange._resetIndex = 7;  // only matters past the end
    EXPECT_EQ(Name(inRange.GetLevel(2)), "L2");
}

TEST_F(LevelSequenceTest, HubAndLevelsOfAKind) {
    LevelSequenceByLoopAndHub seq;
    // The template sits between the two scenes, so the typed query has to skip it and still keep
    // the list's order.
    seq._levelsData = {levels[0], prefab, levels[1]};
    seq._hubData = levels[5];
    EXPECT_EQ(seq.GetHub(), levels[5]);
    EXPECT_EQ(seq.GetLevelsData<SceneData>(),
              (std::vector<SceneData*>{static_cast<SceneData*>(levels[0]),
                                       static_cast<SceneData*>(levels[1])}));
    EXPECT_EQ(seq.GetLevelsData<PrefabData>().size(), 1u);
    EXPECT_EQ(seq.GetLevelsData<ContentData>().size(), 3u);
}

TEST_F(LevelSequenceTest, ShuffleOrderedKeepsTheFirstAndDependsOnlyOnTheSeed) {
    // Distinct and already ascending, so a sorted result equals this list only if the shuffle
    // neither lost nor doubled a value.
    const std::vector<int> list{10, 11, 12, 13, 14, 15, 16};
    std::set<std::vector<int>> orders;
    for (int seed : {0, 1, 2, 3, 42, -7, 123456}) {
        const std::vector<int> a = LevelSequence::ShuffleOrdered(list, seed);
        EXPECT_EQ(a, LevelSequence::ShuffleOrdered(list, seed)) << seed;
        EXPECT_EQ(a.front(), 10) << seed;
        std::vector<int> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, list) << "a permutation";
        orders.insert(a);
    }
    // The set folds equal orders together; two different ones among the seven seeds are enough, so
    // seeds may share an order.
    EXPECT_GT(orders.size(), 1u) << "seeds change the order";
    EXPECT_TRUE(LevelSequence::ShuffleOrdered(std::vector<int>{}, 5).empty());
    EXPECT_EQ(LevelSequence::ShuffleOrdered(std::vector<int>{1}, 5), std::vector<int>{1});
}

// A step sequence: loop from 0 with one step of {L0, L1, L2}; loop from 10 with steps
// {L3, L4} and {L5}.
class StepSequenceTest : public LevelSequenceTest {
protected:
    void SetUp() override {
        // Fills `levels`, which the loops below index.
        LevelSequenceTest::SetUp();
        LevelSequenceByLoopAndStep::Loop early;
        early.m_levelMin = 0;
        early.m_steps.push_back({});
        early.m_steps[0].m_levels = {levels[0], levels[1], levels[2]};
        LevelSequenceByLoopAndStep::Loop late;
        late.m_levelMin = 10;
        late.m_steps.resize(2);
        late.m_steps[0].m_levels = {levels[3], levels[4]};
        late.m_steps[1].m_levels = {levels[5]};
        // The loops are copied here, so they must be complete by this point. They are listed by
        // ascending start.
        seq._loops = {early, late};
        seq._seed = 17;
        // L11 is in no step, so an unwanted fall back to the default would be seen.
        seq._defaultlevel = levels[11];
    }
    LevelSequenceByLoopAndStep seq;
};

TEST_F(StepSequenceTest, LevelsComeFromTheLastLoopThatStartedAndBlocksShuffle) {
    // Indices 0..8 come from the first loop: every block of 3 is a permutation of L0..L2.
    for (int block = 0; block < 3; ++block) {
        // A set ignores order, so the check demands each level once per block without fixing how
        // the seed arranges them.
        std::set<std::string> seen;
        for (int i = block * 3; i < block * 3 + 3; ++i)
            seen.insert(Name(seq.GetLevel(i)));
        EXPECT_EQ(seen, (std::set<std::string>{"L0", "L1", "L2"})) << block;
    }
    // From 10 on: steps alternate by (index - 10) mod 2.
    for (int i = 10; i < 20; ++i) {
        // For example, 13 gives 3 % 2 = 1, the step with only L5, and 14 gives 4 % 2 = 0, the step
        // that shuffles L3 and L4.
        const std::string name = Name(seq.GetLevel(i));
        if ((i - 10) % 2 == 1)
            EXPECT_EQ(name, "L5") << i;
        else
            EXPECT_TRUE(name == "L3" || name == "L4") << i << " " << name;
    }
    // The step's own order, computed directly, is what the sequence answers.
    const auto& step = seq._loops[1].m_steps[0];
    // The step is given the whole index 14 and the sequence's seed, not 4, the distance from the
    // loop's start.
    EXPECT_EQ(seq.GetLevel(14), step.GetLevel(14, 17));
    EXPECT_EQ(Name(step.GetLevel(0)), "L3");
    EXPECT_EQ(step.LevelCount(), 2);
    EXPECT_EQ(seq._loops[1].NumberOfStep(), 2);
    EXPECT_EQ(seq._loops[1].LevelMin(), 10);
}

TEST_F(StepSequenceTest, TheSameIndexAlwaysGivesTheSameLevel) {
    std::vector<ContentData*> first;
    for (int i = 0; i < 30; ++i)
        first.push_back(seq.GetLevel(i));
    // Asking again in reverse order would expose an answer that depends on the previous call.
    for (int round = 0; round < 3; ++round)
        for (int i = 29; i >= 0; --i)
            EXPECT_EQ(seq.GetLevel(i), first[size_t(i)]) << i;
}

TEST_F(StepSequenceTest, IndicesBelowEveryLoopAreRaisedIntoTheFirstLoop) {
    LevelSequenceByLoopAndStep high;
    LevelSequenceByLoopAndStep::Loop loop;
    loop.m_levelMin = 5;
    loop.m_steps.resize(2);
    loop.m_steps[0].m_levels = {levels[6]};
    loop.m_steps[1].m_levels = {levels[7]};
    high._loops = {loop};
    // Raised by 2 steps at a time: 0 → 6 (step 1), 1 → 5 (step 0).
    EXPECT_EQ(Name(high.GetLevel(0)), "L7");
    EXPECT_EQ(Name(high.GetLevel(1)), "L6");
    // Repeating the lookup shows that raising the index leaves nothing behind that would shift the
    // next answer.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(Name(high.GetLevel(0)), "L7");
    EXPECT_EQ(Name(high.GetLevel(5)), "L6");
}

TEST_F(StepSequenceTest, WithoutLoopsTheDefaultLevelAndBadContentGivesNone) {
    LevelSequenceByLoopAndStep empty;
    empty._defaultlevel = levels[11];
    EXPECT_EQ(empty.GetLevel(0), levels[11]);
    EXPECT_EQ(empty.GetLevel(99), levels[11]);

    LevelSequenceByLoopAndStep noSteps;
    noSteps._loops.push_back({});
    noSteps._loops[0].m_levelMin = 5;
    EXPECT_EQ(noSteps.GetLevel(0), nullptr);  // would never reach the loop
    EXPECT_EQ(noSteps.GetLevel(7), nullptr);

    LevelSequenceByLoopAndStep emptyStep;
    emptyStep._loops.push_back({});
    emptyStep._loops[0].m_steps.push_back({});
    EXPECT_EQ(emptyStep.GetLevel(3), nullptr);
    EXPECT_EQ(seq.GetLevel(-1), nullptr);
    // Two from `noSteps`, one from `emptyStep` and one from the negative index; falling back to
    // the default level logs none.
    EXPECT_EQ(log.Count(LogLevel::Error), 4u);
}

TEST_F(StepSequenceTest, EveryLevelOfEveryStep) {
    // Levels are listed loop by loop and step by step, in their written order; the default level
    // L11 is not among them.
    EXPECT_EQ(seq.GetLevelsData<ContentData>(),
              (std::vector<ContentData*>{levels[0], levels[1], levels[2], levels[3], levels[4],
                                         levels[5]}));
}

TEST_F(StepSequenceTest, ReadsFromContent) {
    JsonReader r("inline");
    LevelSequenceByLoopAndStep read;
    // The references resolve to the contents that SetUp registered, so the pointers can be
    // compared with `levels`.
    ASSERT_TRUE(FromJson(read, Json::parse(R"({"_seed":3,"_defaultlevel":"@settings/L9","_loops":[
                             {"m_levelMin":0,"m_steps":[{"m_levels":["@settings/L1","@settings/L2"]}]}]})"),
                         r))
        << r.Error();
    EXPECT_EQ(read._defaultlevel, levels[9]);
    ASSERT_EQ(read._loops.size(), 1u);
    EXPECT_EQ(read._loops[0].m_steps[0].m_levels,
              (std::vector<ContentData*>{levels[1], levels[2]}));
}

}  // namespace
}  // namespace ih::test
