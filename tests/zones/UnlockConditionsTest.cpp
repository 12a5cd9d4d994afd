// Price conditions in their three flows, and unlock zones restored from SaveZone.save
// (including records the zones do not expect).
#include "zones/UnlockConditions.hpp"

#include "ZoneFixture.hpp"
#include "player/IncrementalStat.hpp"

namespace ih::test {
namespace {

using PallimorTools::Tierwork::IncrementalStat;
using PallimorTools::UnlockZone::UnlockPriceConditionArgs;
using PallimorTools::Vault::FormulaPrice;
using PallimorTools::Vault::Price;

// Asks price assets for amounts and results directly, or lets a character standing in the trigger
// buy levels. ZoneAt gives each zone its own id, and so its own empty account, which keeps one
// case's money out of the next.
class ConditionsTest : public ZoneTest {
protected:
    // A started zone at `level` whose account holds `paidGold`.
    CurrencyUnlockZone& ZoneAt(UnlockConditionsByPriceData& c, int level, float paidGold = 0) {
        // The counter makes id and place unique: Z1 at x = 10, Z2 at x = 20. With boxes 2 wide and
        // z = 40, zones overlap neither each other nor a character at the origin.
        ++_zones;
        auto& z = MakeZone("Z" + std::to_string(_zones), &c, {10.0f * float(_zones), 0, 40});
        // Start the zone first: its start is when the save record is read or stored, so the fields
        // written below come after that.
        Frames(1);
        // Any level, a negative one too (a save brings those into range): the authored field.
        JsonReader r("zone");
        EXPECT_TRUE(FromJson(z, Json{{"_isAvailable", true}, {"Level", level}}, r)) << r.Error();
        if (paidGold > 0) z.Account()->Gain(gold, paidGold);
        return z;
    }
    IncrementalStat& CostStat(const std::string& formula) {
        auto s = std::make_unique<IncrementalStat>();
        s->saveLevelInPlayerPrefs = false;
        s->costFormula = formula;
        s->maxLevel = 50;
        s->UpdateContent();
        return *static_cast<IncrementalStat*>(
            engine->GetService<AssetStore>().Register("Cost", std::move(s)));
    }
    int _zones = 0;
};

// A count of 0 has two meanings that only the unpaid result tells apart: Ended past the list,
// False at a negative level.
struct FlowCase {
    const char* name;
    ConditionsFlowType flow;
    int level;
    size_t count;             // prices of the level
    float firstAmount;        // of price 0 (0 when none)
    EReturnCondition unpaid;  // CheckCurrentCondition with an empty zone account
};

// Past its end the plain flow has no price, while the looping flow at level 7 goes back to index 1
// and asks 20 gold and 2 gems again.
TEST_F(ConditionsTest, ListFlowsPickTheLevelsPrices) {
    const FlowCase cases[] = {
        {"level 0", ConditionsFlowType::ByLevels, 0, 1, 10, EReturnCondition::False},
        {"level 1", ConditionsFlowType::ByLevels, 1, 2, 20, EReturnCondition::False},
        {"past the list", ConditionsFlowType::ByLevels, 2, 0, 0, EReturnCondition::Ended},
        {"negative", ConditionsFlowType::ByLevels, -1, 0, 0, EReturnCondition::False},
        {"loop level 1", ConditionsFlowType::ByLevelsWithLoopOnLastCondition, 1, 2, 20,
         EReturnCondition::False},
        {"loop past the list", ConditionsFlowType::ByLevelsWithLoopOnLastCondition, 7, 2, 20,
         EReturnCondition::False},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}, {gem, 2}}}, c.flow);
        CurrencyUnlockZone& zone = ZoneAt(prices, c.level);
        EXPECT_EQ(prices.GetConditionsLenght(), 2);
        EXPECT_EQ(prices.GetPriceCount(zone), c.count);
        std::vector<const Price*> list;
        EXPECT_EQ(prices.GetPrices(zone, list), c.count > 0);
        EXPECT_EQ(list.size(), c.count);
        EXPECT_FLOAT_EQ(prices.GetAmount(zone, 0), c.firstAmount);
        EXPECT_EQ(prices.GetCurrency(zone, 0), c.count ? gold : nullptr);
        EXPECT_EQ(prices.GetCurrency(zone, 5), nullptr);  // outside the level: none, no crash
        // No payer is passed, so the result rests on the zone's own account, still empty because
        // each case has a new zone.
        const UnlockPriceConditionArgs args(nullptr, &zone, 100);
        EXPECT_EQ(prices.CheckCurrentCondition(args), c.unpaid);
        if (c.count) {
            // Covered by the zone's own account: the condition holds.
            zone.Account()->Gain(gold, 100);
            zone.Account()->Gain(gem, 100);
            EXPECT_EQ(prices.CheckCurrentCondition(args), EReturnCondition::True);
        }
    }
}

// The purse runs out exactly on a level: 10 + 30 + 30 + 30 = 100, four upgrades and nothing left.
// Without the loop the list would end after two levels with 60 gold unspent.
TEST_F(ConditionsTest, LoopingFlowKeepsChargingTheLastLevel) {
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 30}}},
                                  ConditionsFlowType::ByLevelsWithLoopOnLastCondition);
    auto& zone = MakeZone("Loop", &prices);
    std::vector<int> levels;
    zone.UpgradeSuccess.Add(
        [&](int level, PallimorTools::Vault::ICollecter*) { levels.push_back(level); });
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    FramesFor(2.0);
    // 10 for level 0, then 30 for every level after the list's end.
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(zone.Level(), 4);
    EXPECT_EQ(prices.GetPriceCount(zone), 1u);
    EXPECT_FLOAT_EQ(prices.GetAmount(zone, 0), 30);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 0);
}

TEST_F(ConditionsTest, FormulaFlowPricesEveryLevelByTheStat) {
    IncrementalStat& cost = CostStat("10 * Level + 5");
    auto asset = std::make_unique<UnlockConditionsByPriceData>();
    FormulaPrice money;
    money.currency = gold;
    // The price refers to the stat and holds no number, so the stat must live as long as the
    // asset; the asset store owns both.
    money.amount = &cost;
    asset->SetConditions(ConditionsFlowType::ByFormula, std::vector<FormulaPrice>{money});
    auto& prices = *static_cast<UnlockConditionsByPriceData*>(
        engine->GetService<AssetStore>().Register("FormulaPrices", std::move(asset)));
    EXPECT_TRUE(prices._useByFormula());
    EXPECT_EQ(prices.GetConditionsLenght(), 1);

    CurrencyUnlockZone& zone = ZoneAt(prices, 2);
    EXPECT_FLOAT_EQ(prices.GetAmount(zone, 0), 25);
    const UnlockPriceConditionArgs args(nullptr, &zone, 100);
    // Check() takes the level as an argument, while CheckCurrentCondition() uses the zone's own.
    // The same 25 gold is enough at level 2 (10 × 2 + 5) and 10 short at level 3.
    EXPECT_EQ(prices.Check(args, 2), EReturnCondition::False);
    zone.Account()->Gain(gold, 25);
    EXPECT_EQ(prices.Check(args, 2), EReturnCondition::True);
    EXPECT_EQ(prices.Check(args, 3), EReturnCondition::False);  // 35 at level 3
    EXPECT_EQ(prices.CheckCurrentCondition(args), EReturnCondition::True);

    // Paid level by level, each one dearer: 5, 15, 25, then 5 of 35.
    auto& fresh = MakeZone("Formula", &prices);
    std::vector<int> levels;
    fresh.UpgradeSuccess.Add(
        [&](int level, PallimorTools::Vault::ICollecter*) { levels.push_back(level); });
    // Stands in the new zone only; the earlier one is at z = 40. Gold left after three levels is
    // not handed back but stays in the zone's account as part payment.
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 50);
    FramesFor(2.0);
    EXPECT_EQ(levels, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 0);
    EXPECT_FLOAT_EQ(fresh.Account()->Get(gold), 5);
}

// The base UnlockConditionArgs is not the price kind these conditions work on. All three calls
// answer False, the same as for an unpaid price, so a caller gets no separate signal.
TEST_F(ConditionsTest, ArgumentsOfAnotherKindAreRefused) {
    auto& prices = MakeConditions({{{gold, 10}}});
    PallimorTools::UnlockZone::UnlockConditionArgs other;
    EXPECT_EQ(prices.CheckCurrentCondition(other), EReturnCondition::False);
    EXPECT_EQ(prices.TryExecute(other), EReturnCondition::False);
    EXPECT_EQ(prices.Check(other, 0), EReturnCondition::False);
}

// --- persistence ------------------------------------------------------------------------

class ZoneSaveTest : public ZoneTest {
protected:
    // SetUp has already loaded the zone data, so a file written now must be loaded again. Call
    // this before the zone's first frame, when the zone takes its record.
    void WriteZoneFile(const std::string& text) {
        ASSERT_TRUE(Storage::WriteFileAtomic(data->File("SaveZone.save"), text));
        ZoneMaster::LoadAllZoneData(false);
    }
};

// Availability changes before the first frame, so it counts as authored. The zone's start then
// writes the file by itself, without waiting for a payment.
TEST_F(ZoneSaveTest, FirstStartStoresTheZoneAsAuthored) {
    auto& prices = MakeConditions({{{gold, 10}}});
    auto& zone = MakeZone("Fresh", &prices);
    zone._isAvailable = false;
    EXPECT_FALSE(Storage::FileExists(data->File("SaveZone.save")));
    Frames(1);
    EXPECT_EQ(ZoneFileText(),
              R"({"zoneSaveDatas":[{"Id":"Fresh","IsAvailable":false,"Level":0}]})");
}

TEST_F(ZoneSaveTest, StoredStateIsAppliedThroughSetSave) {
    WriteZoneFile(R"({"zoneSaveDatas":[{"Id":"Shaft","IsAvailable":false,"Level":1}]})");
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}}, {{gold, 40}}});
    auto& zone = MakeZone("Shaft", &prices);
    int loaded = 0, availableEvents = 0;
    // Both handlers go in before the first frame, because the record is applied when the zone
    // starts.
    zone.SaveLoaded.Add([&] { ++loaded; });
    zone.AvailableEvent.Add([&](bool) { ++availableEvents; });
    Frames(1);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(zone.Level(), 1);
    EXPECT_FALSE(zone.IsAvailable());
    // Fields only: neither the volume nor the availability event.
    EXPECT_EQ(availableEvents, 0);
    EXPECT_TRUE(zone.Collider()->IsEnabled());
    EXPECT_FLOAT_EQ(zone.TriggerDelay(), CurrencyUnlockZone::DELAY_DURATION_OVERRIDE);

    // Available again: pays level 1's price and stores level 2 in place.
    zone.SetIsAvailable(true);
    // 20 gold is exactly the price at index 1, so the zone stops at level 2 with nothing paid
    // towards the 40 that follows.
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 20);
    FramesFor(0.5);
    EXPECT_EQ(zone.Level(), 2);
    EXPECT_EQ(ZoneFileText(), R"({"zoneSaveDatas":[{"Id":"Shaft","IsAvailable":true,"Level":2}]})");
    (void)devil;
}

TEST_F(ZoneSaveTest, AZoneStartingBeforeTheFileIsLoadedStillGetsItsRecord) {
    const std::string stored = R"({"zoneSaveDatas":[{"Id":"Shaft","IsAvailable":true,"Level":2}]})";
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("SaveZone.save"), stored));
    Restart();  // a run in which nothing loaded the zone file before the zones start
    // StartWorld() would also load the zone file and defeat the case, so only the vault is
    // created.
    CreateVault();
    ASSERT_EQ(ZoneMaster::ZoneDatas(), nullptr);
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}}, {{gold, 40}}});
    auto& zone = MakeZone("Shaft", &prices);
    // The zone's start has to load the file itself. Storing a fresh record instead would replace
    // level 2 with 0, which the unchanged text rules out.
    Frames(1);
    EXPECT_EQ(zone.Level(), 2);
    EXPECT_EQ(ZoneFileText(), stored);
}

// The zone's record sits between two that no zone here claims. The expected text differs from the
// input in one digit, so a dropped or reordered record would show.
TEST_F(ZoneSaveTest, RecordsOfUnknownZonesAreKeptUntouched) {
    WriteZoneFile(
        R"({"zoneSaveDatas":[{"Id":"Ghost","IsAvailable":true,"Level":7},)"
        R"({"Id":"Shaft","IsAvailable":true,"Level":0},{"Id":"Old","IsAvailable":false,"Level":3}]})");
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 1000}}});
    auto& zone = MakeZone("Shaft", &prices);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 10);
    FramesFor(0.5);
    ASSERT_EQ(zone.Level(), 1);
    EXPECT_EQ(
        ZoneFileText(),
        R"({"zoneSaveDatas":[{"Id":"Ghost","IsAvailable":true,"Level":7},)"
        R"({"Id":"Shaft","IsAvailable":true,"Level":1},{"Id":"Old","IsAvailable":false,"Level":3}]})");
    (void)devil;
}

// A level past the list reads as the list's end (a negative one as 0: see
// ASavedLevelOutOfRangeIsBroughtIntoTheTable): the zone is complete and pays nothing.
TEST_F(ZoneSaveTest, LevelsOutsideThePriceListPayNothingAndDoNotCrash) {
    // 5 lies past the list and 2 is exactly its end, so both read as level 2. Ids and z positions
    // (50 and 20) differ, so the second round meets neither the first record nor its trigger.
    for (int level : {5, 2}) {
        SCOPED_TRACE(level);
        const std::string id = "Odd" + std::to_string(level);
        WriteZoneFile(R"({"zoneSaveDatas":[{"Id":")" + id + R"(","IsAvailable":true,"Level":)" +
                      std::to_string(level) + "}]}");
        auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}}});
        auto& zone = MakeZone(id, &prices, {0, 0, 10.0f * float(level)});
        int paid = 0, upgrades = 0;
        zone.CharacterPaid.Add([&](const Currency*, float) { ++paid; });
        zone.UpgradeSuccess.Add([&](int, PallimorTools::Vault::ICollecter*) { ++upgrades; });
        SampleCharacter& devil = MakeCharacter("Devil" + id, {0, 0, 10.0f * float(level)}, 100);
        FramesFor(0.6);
        EXPECT_EQ(zone.Level(), 2);
        EXPECT_EQ(paid, 0);
        EXPECT_EQ(upgrades, 0);
        EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 100);
        // The devil counts as inside, so nothing was paid because the zone is complete, not
        // because the trigger missed it.
        EXPECT_EQ(zone.InteracterCount(), 1u);
        const UnlockPriceConditionArgs args(&devil, &zone, 100);
        EXPECT_EQ(prices.CheckCurrentCondition(args), EReturnCondition::Ended);
        devil.MoveTo(OUTSIDE + Vec3(0, 0, 10.0f * float(level)));
        Frames(2);
    }
}

}  // namespace
}  // namespace ih::test
