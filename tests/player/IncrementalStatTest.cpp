/*
 * Checks how an upgradeable stat turns a level into a value and a cost, by formula, easing or
 * curve, and how it stores the level. Most tests register a stat in the engine's asset store,
 * change its public fields and query it at chosen levels; changed fields take effect on the next
 * query, while the prebuilt tables and validation wait for UpdateContent. The level normally lives
 * in the preference store under a prefixed key, so tests give stats distinct names where that
 * matters. The last group loads stats from fixture files instead and checks what loading validates
 * and builds.
 */
#include "platform/storage/Prefs.hpp"
#include "player/IncrementalStat.hpp"
#include "support/EngineFixture.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Tierwork::IncrementalStat;
using PallimorTools::Tierwork::ProgressionType;

// Stats are owned by the asset store, so the references Make returns need no cleanup and may point
// at one another.
class IncrementalStatTest : public EngineTest {
protected:
    // A stat known to the asset store under `name` (formulas refer to stats by that name).
    IncrementalStat& Make(const std::string& name = "Stat") {
        auto owned = std::make_unique<IncrementalStat>();
        owned->playerPrefsKey = name;
        auto* s = static_cast<IncrementalStat*>(
            engine->GetService<AssetStore>().Register(name, std::move(owned)));
        return *s;
    }
};

TEST_F(IncrementalStatTest, DefaultsGiveLevelSquaredAndCubed) {
    IncrementalStat& s = Make();
    EXPECT_EQ(s.Level(), 1);
    EXPECT_EQ(s.Key(), "Tierwork_Stat");
    EXPECT_EQ(s.GetValueAtLevel(3), 9);
    EXPECT_EQ(s.GetCostAtLevel(3), 27);
    EXPECT_EQ(s.Value(), 1);
    EXPECT_EQ(s.GetValues().size(), 100u);
    // The list starts at level 1, so index 9 is level 10 and its cost is 10 cubed.
    EXPECT_EQ(s.GetCosts()[9], 1000);
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(IncrementalStatTest, EaseRunsFromMinToMaxOverTheLevels) {
    IncrementalStat& s = Make();
    s.valueProgressionType = ProgressionType::Ease;
    s.minValue = 10;
    s.maxValue = 20;
    // Eleven levels make ten steps, so level 6 sits at (6 - 1) / (11 - 1) = 0.5. OutQuad turns
    // that into 0.75 and the value into 10 + 0.75 * 10 = 17.5. Levels 0 and 12 are held to the
    // ends.
    s.maxLevel = 11;
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(1), 10);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(11), 20);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(0), 10);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(12), 20);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(6), 17.5f);  // OutQuad at one half is 0.75
    s.valueEase = Ease::Linear;
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(6), 15);
    s.valueEase = Ease::OutBack;  // overshoots, but the fraction is clamped to [0, 1]
    for (int l = 1; l <= 11; ++l)
        EXPECT_LE(s.GetValueAtLevel(l), 20);

    // Cost has its own type, ease and bounds, independent of the value settings: 100 + 0.5 * 100 =
    // 150.
    s.costProgressionType = ProgressionType::Ease;
    s.costEase = Ease::Linear;
    s.minCost = 100;
    s.maxCost = 200;
    EXPECT_FLOAT_EQ(s.GetCostAtLevel(6), 150);
}

TEST_F(IncrementalStatTest, CurveIsAFractionBetweenTheBoundsOrItsOwnValue) {
    IncrementalStat& s = Make();
    s.valueProgressionType = ProgressionType::Curve;
    // Three levels sample the curve at times 0, 0.5 and 1.
    s.maxLevel = 3;
    s.minValue = 0;
    s.maxValue = 100;
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(1), 0);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(2), 50);  // the default curve at one half
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(3), 100);
    // A straight line from -1 to 3 leaves [0, 1] at both ends, which tells the clamped fraction
    // apart from the raw reading below.
    s.valueCurve = AnimationCurve::Linear(0, -1, 1, 3);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(1), 0);    // -1 clamped to 0
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(3), 100);  // 3 clamped to 1
    // The curve's own reading becomes the value and the bounds are ignored; halfway between -1 and
    // 3 gives 1.
    s.lerpValueCurve = false;
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(1), -1);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(2), 1);
    EXPECT_FLOAT_EQ(s.GetValueAtLevel(3), 3);
}

TEST_F(IncrementalStatTest, FormulaClampsValuesAndOptionallyTheLevel) {
    IncrementalStat& s = Make();
    s.maxLevel = 10;
    EXPECT_EQ(s.GetValueAtLevel(20), 400);  // formulas are not bounded by maxLevel by default
    EXPECT_EQ(s.GetValueAtLevel(-3), 9);    // nor below
    // Level 20 is now cut to 10 before the formula runs, giving 100 instead of 400.
    s.clampMaxLevelForFormulas = true;
    EXPECT_EQ(s.GetValueAtLevel(20), 100);
    // This clamp works on the formula's result, not on the level: level 1 gives 1 and is raised to
    // 5, level 5 gives 25 and passes, level 10 gives 100 and is cut to 50.
    s.clampMinMaxValue = true;
    s.minValue = 5;
    s.maxValue = 50;
    EXPECT_EQ(s.GetValueAtLevel(1), 5);
    EXPECT_EQ(s.GetValueAtLevel(5), 25);
    EXPECT_EQ(s.GetValueAtLevel(10), 50);
    s.clampMinMaxCost = true;
    s.minCost = 2;
    s.maxCost = 8;
    EXPECT_EQ(s.GetCostAtLevel(1), 2);
    // 3 cubed is 27, cut to the upper bound of 8.
    EXPECT_EQ(s.GetCostAtLevel(3), 8);
}

TEST_F(IncrementalStatTest, BadFormulaGivesZeroSilently) {
    IncrementalStat& s = Make();
    // An unclosed bracket here and two operators in a row below: neither can be parsed, and both
    // count as 0.
    s.valueFormula = "Level ^ (2";
    s.costFormula = "Level +* 2";
    EXPECT_EQ(s.GetValueAtLevel(3), 0);
    EXPECT_EQ(s.GetCostAtLevel(3), 0);
    // Rebuilding the tables evaluates the broken formulas for the whole level range, and even that
    // must not write to the log.
    s.UpdateContent();
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(IncrementalStatTest, UnknownProgressionTypeIsAnError) {
    IncrementalStat& s = Make();
    // A cast can produce a number outside the named types. The result is 0, but unlike a bad
    // formula it is logged with that number.
    s.valueProgressionType = ProgressionType(7);
    EXPECT_EQ(s.GetValueAtLevel(2), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "7 not handled"));
}

// One row of the level test: the settings that decide whether the maximum applies, the level
// written and the level expected to be kept.
struct LevelCase {
    ProgressionType valueType, costType;
    bool clampForFormulas;
    int written, stored;
};

class IncrementalStatLevel : public IncrementalStatTest,
                             public ::testing::WithParamInterface<LevelCase> {};

TEST_P(IncrementalStatLevel, WritingTheLevelClampsStoresAndAnnounces) {
    const LevelCase& c = GetParam();
    IncrementalStat& s = Make("speed");
    s.valueProgressionType = c.valueType;
    s.costProgressionType = c.costType;
    s.clampMaxLevelForFormulas = c.clampForFormulas;
    std::vector<int> announced;
    // Collects every announcement, so a missing, repeated or unclamped one fails the comparison at
    // the end.
    Subscription sub = s.OnLevelUpdated.Subscribe([&](int l) { announced.push_back(l); });
    s.SetLevel(c.written);
    EXPECT_EQ(s.Level(), c.stored);
    EXPECT_EQ(s.level, c.stored);
    // The fallback of -1 is no expected level, so it would reveal that nothing was stored under
    // the key.
    EXPECT_EQ(Prefs::GetInt("Tierwork_speed", -1), c.stored);
    EXPECT_EQ(announced, std::vector<int>{c.stored});
}

// These rows use the default maximum of 100. 150 is cut to 100 when either side is not a formula
// or when formulas are clamped, and kept when both sides are unclamped formulas. The lower bound
// of 1 holds in both modes, as 0 and -5 show.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncrementalStatLevel,
    ::testing::Values(LevelCase{ProgressionType::Ease, ProgressionType::Formula, false, 150, 100},
                      LevelCase{ProgressionType::Formula, ProgressionType::Curve, false, 150, 100},
                      LevelCase{ProgressionType::Formula, ProgressionType::Formula, false, 150,
                                150},
                      LevelCase{ProgressionType::Formula, ProgressionType::Formula, true, 150, 100},
                      LevelCase{ProgressionType::Formula, ProgressionType::Formula, false, 0, 1},
                      LevelCase{ProgressionType::Ease, ProgressionType::Ease, false, -5, 1},
                      LevelCase{ProgressionType::Ease, ProgressionType::Ease, false, 100, 100}));

TEST_F(IncrementalStatTest, LevelOutsideThePreferenceStoreStaysInTheField) {
    IncrementalStat& s = Make("local");
    s.saveLevelInPlayerPrefs = false;
    s.SetLevel(4);
    EXPECT_EQ(s.Level(), 4);
    EXPECT_FALSE(Prefs::HasKey("Tierwork_local"));
    // Nothing was written under the key, so the saved level reads as the starting level 1 while
    // the field holds 4.
    EXPECT_EQ(s.SavedLevel(), 1);
}

TEST_F(IncrementalStatTest, SavedLevelIsTheRawStoredValue) {
    IncrementalStat& s = Make("raw");
    s.valueProgressionType = ProgressionType::Ease;
    int events = 0;
    Subscription sub = s.OnLevelUpdated.Subscribe([&](int) { ++events; });
    // 500 lies far above the maximum of 100, and Ease would make SetLevel clamp it. This setter
    // stores it as it is and announces nothing.
    s.SetSavedLevel(500);
    EXPECT_EQ(s.SavedLevel(), 500);
    EXPECT_EQ(s.Level(), 500);
    EXPECT_EQ(events, 0);
    Prefs::Reload();
    EXPECT_EQ(s.Level(), 500);  // in the file, not only in memory
    // The prefix is part of the key, so the stat now looks under a key with no entry and falls
    // back to level 1.
    s.playerPrefsPrefix = "Other_";
    EXPECT_EQ(s.Level(), 1);
}

TEST_F(IncrementalStatTest, UpdateContentValidatesAndRebuildsTheTables) {
    IncrementalStat& s = Make("tables");
    // Below the smallest allowed maximum; UpdateContent raises it to 2 and sizes the tables to
    // match.
    s.maxLevel = 1;
    s.UpdateContent();
    EXPECT_EQ(s.maxLevel, 2);
    ASSERT_EQ(s.valueByLevel.size(), 2u);
    EXPECT_EQ(s.valueByLevel[1].level, 2);
    EXPECT_EQ(s.valueByLevel[1].value, 4);
    ASSERT_EQ(s.costCurvePreview.keys.size(), 2u);
    // Preview keys use the level as time and the result as value: level 2 costs 2 cubed, which is
    // 8.
    EXPECT_EQ(s.costCurvePreview.keys[1].time, 2);
    EXPECT_EQ(s.costCurvePreview.keys[1].value, 8);

    s.maxLevel = 5;
    s.SetLevel(9);  // formulas on both sides: not bounded
    s.UpdateContent();
    EXPECT_EQ(s.Level(), 9);
    // One side that is not a formula makes the maximum binding, but the stored 9 stays until
    // UpdateContent runs. That call cuts it to 5 and announces the change.
    s.valueProgressionType = ProgressionType::Ease;
    int announced = 0;
    Subscription sub = s.OnLevelUpdated.Subscribe([&](int l) { announced = l; });
    s.UpdateContent();
    EXPECT_EQ(s.Level(), 5);
    EXPECT_EQ(announced, 5);
    EXPECT_EQ(s.valueByLevel.size(), 5u);
    EXPECT_EQ(s.valueCurvePreview.keys.size(), 5u);
}

TEST_F(IncrementalStatTest, LevelRatioIsClamped) {
    IncrementalStat& s = Make();
    s.maxLevel = 5;
    EXPECT_EQ(s.GetLevelRatio(1), 0);
    // (3 - 1) / (5 - 1) is 0.5; level 9 would give 2 and level -2 a negative ratio, so both are
    // clamped.
    EXPECT_EQ(s.GetLevelRatio(3), 0.5f);
    EXPECT_EQ(s.GetLevelRatio(9), 1);
    EXPECT_EQ(s.GetLevelRatio(-2), 0);
    s.maxLevel = 1;  // before UpdateContent: no division by zero
    EXPECT_EQ(s.GetLevelRatio(1), 0);
    EXPECT_EQ(s.GetLevelRatio(2), 1);
}

TEST_F(IncrementalStatTest, FormulasReadOtherStatsAtTheirOwnLevel) {
    IncrementalStat& strength = Make("Strength");
    strength.valueFormula = "Level * 10";
    strength.SetLevel(3);
    IncrementalStat& damage = Make("Damage");
    damage.statsUsedInFormulas = {&strength};
    damage.valueFormula = "Strength + Level";
    // The argument is the level of Damage alone. Strength enters at its stored level 3, so the sum
    // is 30 + 2; raising Strength to 4 makes it 40 + 2.
    EXPECT_EQ(damage.GetValueAtLevel(2), 32);
    strength.SetLevel(4);
    EXPECT_EQ(damage.GetValueAtLevel(2), 42);
    damage.valueFormula = "Agility + 1";  // not in the list: 0
    EXPECT_EQ(damage.GetValueAtLevel(2), 1);

    IncrementalStat& other = Make("Other");
    other.valueFormula = "1000";
    damage.statsUsedInFormulas = {&strength, &other};
    damage.valueFormula = "Other + Strength";
    // Both listed stats are found by name: 1000 + 40, with Strength still at level 4.
    EXPECT_EQ(damage.GetValueAtLevel(1), 1040);
}

TEST_F(IncrementalStatTest, BothLevelNamesAreTheLevel) {
    IncrementalStat& upper = Make("Upper");
    IncrementalStat& lower = Make("Lower");
    // The other stat keeps the default formulas, so equal tables show that the lower-case spelling
    // means the same.
    lower.valueFormula = "level ^ 2";
    lower.costFormula = "level ^ 3";
    upper.maxLevel = lower.maxLevel = 20;
    EXPECT_EQ(lower.GetValues(), upper.GetValues());
    EXPECT_EQ(lower.GetCosts(), upper.GetCosts());
    lower.valueFormula = "level * Level";
    EXPECT_EQ(lower.GetValueAtLevel(7), 49);
}

TEST_F(IncrementalStatTest, AStatLeadingBackToItselfStopsWithOneError) {
    IncrementalStat& a = Make("A");
    IncrementalStat& b = Make("B");
    a.statsUsedInFormulas = {&b};
    b.statsUsedInFormulas = {&a};
    a.valueFormula = "B + 1";
    b.valueFormula = "A + 1";
    // A asks B, B asks A again, and that inner request yields 0. B is then 0 + 1 and A is 1 + 1 =
    // 2.
    EXPECT_EQ(a.GetValueAtLevel(1), 2);  // B sees A as 0
    EXPECT_EQ(a.GetValueAtLevel(1), 2);
    // Two evaluations ran into the loop, yet the error is logged once.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

// The first five fields are settings, the last four the answers expected from the stat.
struct FlagCase {
    ProgressionType valueType, costType;
    bool clampForFormulas, lerpValue, clampValue;
    bool hasMax, needsMax, usingFormulas, needsMinMaxValue;
};

TEST_F(IncrementalStatTest, AuthoringFlags) {
    using P = ProgressionType;
    // The rows show the pattern: a maximum is needed once either side is not a formula, while a
    // clamped pair of formulas has one without needing it. Value bounds are needed by Ease, by a
    // curve used as a fraction and by a clamped formula, but not by a raw curve.
    const FlagCase cases[] = {
        {P::Formula, P::Formula, false, true, false, false, false, true, false},
        {P::Formula, P::Formula, true, true, true, true, false, true, true},
        {P::Ease, P::Formula, false, true, false, true, true, true, true},
        {P::Curve, P::Curve, false, true, false, true, true, false, true},
        {P::Curve, P::Ease, false, false, false, true, true, false, false},
    };
    IncrementalStat& s = Make();
    // One stat serves all rows, so each pass has to write every setting; anything left out would
    // carry over from the row before.
    for (const FlagCase& c : cases) {
        s.valueProgressionType = c.valueType;
        s.costProgressionType = c.costType;
        s.clampMaxLevelForFormulas = c.clampForFormulas;
        s.lerpValueCurve = c.lerpValue;
        s.clampMinMaxValue = c.clampValue;
        s.lerpCostCurve = c.lerpValue;
        s.clampMinMaxCost = c.clampValue;
        EXPECT_EQ(s.HasMaxLevel(), c.hasMax);
        EXPECT_EQ(s.NeedsMaxLevel(), c.needsMax);
        EXPECT_EQ(s.UsingFormulas(), c.usingFormulas);
        EXPECT_EQ(s.NeedsMinMaxValue(), c.needsMinMaxValue);
        // The table states only the value side's expectation. It holds for cost as well when both
        // sides share a type, since the cost flags were set to the same values.
        if (c.valueType == c.costType) {
            EXPECT_EQ(s.NeedsMinMaxCost(), c.needsMinMaxValue);
        }
    }
}

class IncrementalStatContent : public IncrementalStatTest {
protected:
    void SetUp() override {
        IncrementalStatTest::SetUp();
        // Set after the engine is up, so that the assets named below are looked up among the
        // fixtures.
        Content::SetRoot(RepoPath("tests/fixtures/stats"));
    }
};

TEST_F(IncrementalStatContent, LoadsEasesCurvesAndReferencesByName) {
    auto* damage = Assets::Settings<IncrementalStat>("Damage");
    ASSERT_NE(damage, nullptr) << Content::FatalError();
    auto* strength = Assets::Settings<IncrementalStat>("Strength");
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(strength->valueEase, Ease::InOutCubic);
    // InOutCubic maps 0.5 to 0.5, so this is the midpoint of the stat's bounds.
    EXPECT_FLOAT_EQ(strength->GetValueAtLevel(6), 15);  // InOutCubic at one half
    EXPECT_FLOAT_EQ(strength->GetCostAtLevel(11), 500);
    EXPECT_FLOAT_EQ(strength->GetCostAtLevel(1), 5);
    EXPECT_EQ(strength->valueByLevel.size(), 11u);  // built when loaded

    EXPECT_EQ(damage->maxLevel, 2);  // raised when loaded
    strength->SetLevel(11);
    EXPECT_FLOAT_EQ(damage->GetValueAtLevel(3), 60);
    EXPECT_FLOAT_EQ(damage->GetCostAtLevel(4), 80);
}

TEST_F(IncrementalStatContent, UnknownEasingNamesTheFileAndField) {
    // A bad easing name gives no asset at all rather than one with a default ease, and the message
    // must let a content author find the spot.
    EXPECT_EQ(Assets::Settings<IncrementalStat>("BadEase"), nullptr);
    EXPECT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("BadEase.json"), std::string::npos)
        << Content::FatalError();
    EXPECT_NE(Content::FatalError().find("valueEase"), std::string::npos) << Content::FatalError();
}

// Direct self-reference is refused while loading, whereas the two-stat loop built in code above is
// stopped during evaluation.
TEST_F(IncrementalStatContent, AStatListingItselfIsRejected) {
    EXPECT_EQ(Assets::Settings<IncrementalStat>("Loop"), nullptr);
    EXPECT_NE(Content::FatalError().find("statsUsedInFormulas"), std::string::npos)
        << Content::FatalError();
}

}  // namespace
}  // namespace ih::test
