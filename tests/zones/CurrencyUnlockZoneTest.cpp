// Unlock zones: payment ticks from standing characters, the tick interval, partial
// payments kept in the zone's account, level-ups and what they write.
#include "zones/CurrencyUnlockZone.hpp"

#include "ZoneFixture.hpp"
#include "economy/Vault.hpp"
#include "services/AudioManager.hpp"

#include <gmock/gmock.h>

namespace ih::test {

using PallimorTools::UnlockZone::BaseUnlockSample;
using PallimorTools::UnlockZone::UnlockPriceConditionArgs;
using PallimorTools::Vault::ICollecter;

namespace {

// Checks how a priced zone is paid: a character standing inside gives up currency tick by tick,
// the zone's account holds it until the price is met, and then the level rises and the account is
// emptied. Watch records two of the zone's events in the fixture's lists, which the tests compare
// with the balances and the files on disk. Some tests move characters through physics frames,
// while the tick table calls the price condition directly. NextRun separates two runs: zones and
// characters are built again after it, while accounts and zone records carry over.
struct Payment {
    const Currency* currency;
    float missing;
    float at;  // game seconds
};

// An interacter that carries no account.
class PlainInteracter final : public Component, public IInteracter {
    IH_CLASS(PlainInteracter, Component)
public:
    void StartInteract() override {}
    void StopInteract() override {}
    ih::SceneObject& SceneObject() override { return Owner(); }
};

// Conditions that are not prices: would complete at once if the zone asked them.
class OtherConditions final : public PallimorTools::UnlockZone::UnlockConditionsData {
    IH_CLASS(OtherConditions, PallimorTools::UnlockZone::UnlockConditionsData)
public:
    // Counts calls to both methods, so a zero shows that the zone asked for neither the check nor
    // the payment.
    int calls = 0;
    EReturnCondition CheckCurrentCondition(
        const PallimorTools::UnlockZone::UnlockConditionArgs&) override {
        ++calls;
        return EReturnCondition::Ended;
    }
    EReturnCondition TryExecute(const PallimorTools::UnlockZone::UnlockConditionArgs&) override {
        ++calls;
        return EReturnCondition::Ended;
    }
};
IH_TYPE(PlainInteracter) {}
IH_TYPE(OtherConditions) {}

class UnlockZoneTest : public ZoneTest {
protected:
    // Must be called before the frames a test wants to observe, since earlier events are not
    // recorded. missing is what the price still lacks in that currency after the payment, so 0
    // means the currency is fully paid.
    void Watch(CurrencyUnlockZone& zone) {
        zone.CharacterPaid.Add([this](const Currency* c, float missing) {
            payments.push_back({c, missing, Now()});
        });
        zone.UpgradeSuccess.Add(
            [this](int level, ICollecter* collecter) { upgrades.emplace_back(level, collecter); });
    }
    std::vector<float> Missing() const {
        std::vector<float> out;
        for (const Payment& p : payments)
            out.push_back(p.missing);
        return out;
    }

    std::vector<Payment> payments;
    std::vector<std::pair<int, ICollecter*>> upgrades;
};

// With 30 in hand against a price of 50, the first tick takes all 30 and reports 20 missing; later
// ticks find nothing to take and raise no event. Back with 25, the character pays the missing 20
// and keeps 5. The zone's account then drops to 0, because the price is spent on the level.
TEST_F(UnlockZoneTest, ThirtyOfFiftyThenTwentyMoreCompletesTheLevel) {
    auto& prices = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Shaft", &prices);
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", OUTSIDE, 30);
    Frames(1);
    ASSERT_NE(zone.Account(), nullptr);
    EXPECT_EQ(zone.Account()->id, "Shaft");

    devil.MoveTo({0, 0, 0});
    FramesFor(1.0);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].currency, gold);
    EXPECT_FLOAT_EQ(payments[0].missing, 20);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 0);
    EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 30);
    EXPECT_FLOAT_EQ(SavedAmount("Shaft", 0), 30);  // the partial payment is in vault.save
    EXPECT_TRUE(upgrades.empty());
    EXPECT_EQ(zone.Level(), 0);

    devil.MoveTo(OUTSIDE);
    Frames(3);
    EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 30);  // nothing refunded
    devil.Account()->Gain(gold, 25);
    ASSERT_EQ(ZoneFile()["zoneSaveDatas"][0]["Level"], 0);
    // Cleared here so that the success line found below must come from the second visit.
    log.Clear();
    devil.MoveTo({0, 0, 0});
    FramesFor(1.0);

    ASSERT_EQ(payments.size(), 2u);
    EXPECT_FLOAT_EQ(payments[1].missing, 0);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Upgrade Success"));
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].first, 1);
    EXPECT_EQ(upgrades[0].second, static_cast<ICollecter*>(&devil));
    EXPECT_EQ(zone.Level(), 1);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 5);
    EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 0);
    // Both files hold the new state.
    const Json zones = ZoneFile();
    ASSERT_EQ(zones["zoneSaveDatas"].size(), 1u);
    EXPECT_EQ(zones["zoneSaveDatas"][0]["Id"], "Shaft");
    EXPECT_EQ(zones["zoneSaveDatas"][0]["Level"], 1);
    EXPECT_FLOAT_EQ(SavedAmount("Shaft", 0), 0);
    EXPECT_FLOAT_EQ(SavedAmount("Devil", 0), 5);
}

// One payment tick at a time, straight through the price condition.
struct TickCase {
    const char* name;
    std::vector<std::pair<int, float>> prices;  // currency (0 gold, 1 gem), amount
    // A percentage of the full price, not of what is left: 10 on a price of 200 pays 20 on each
    // tick. The step is raised to one unit when it is smaller, and limited by what is missing and
    // by what the character holds.
    float stackPercent;
    float gold0, gem0;
    std::vector<EReturnCondition> results;  // of successive ticks
    std::vector<float> missing;             // CharacterPaid's values, in order
};

class TickTable : public UnlockZoneTest, public ::testing::WithParamInterface<TickCase> {};

// The character stays outside and no frame runs during the ticks, so the zone's own timer cannot
// add payments and each result belongs to one call. The condition returns Ended without emptying
// the zone's account, which is why the amounts paid can still be found there for the sums at the
// end.
TEST_P(TickTable, TicksPayWhatTheTableSays) {
    const TickCase& c = GetParam();
    Currency* byIndex[] = {gold, gem};
    std::vector<std::pair<Currency*, float>> level;
    for (auto& [i, amount] : c.prices)
        level.emplace_back(byIndex[i], amount);
    auto& prices = MakeConditions({level});
    auto& zone = MakeZone("Tick", &prices, {}, 0.1f, c.stackPercent);
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", OUTSIDE, c.gold0, c.gem0);
    Frames(1);
    const UnlockPriceConditionArgs args(&devil, &zone, c.stackPercent);
    std::vector<EReturnCondition> results;
    for (size_t i = 0; i < c.results.size(); ++i)
        results.push_back(prices.TryExecute(args));
    EXPECT_EQ(results, c.results);
    EXPECT_THAT(Missing(), ::testing::Pointwise(::testing::FloatEq(), c.missing));
    // What left the character is what the zone holds.
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold) + zone.Account()->Get(gold), c.gold0);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gem) + zone.Account()->Get(gem), c.gem0);
}

using R = EReturnCondition;
// TenPercentSteps takes 20 of 200 per tick; the tenth tick ends the price and one more returns
// False. AtLeastOneUnitPerTick has a step of 0.03, raised to 1, so 3 is paid in three ticks.
// OneCurrencyMissingNeverEnds pays 10 gold in steps of 2 and then returns False, because there are
// no gems. EachCurrencyItsOwnStep pays 5 gold and 2 gems in one tick, reported in price order, so
// its values read 5, 2, 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Ticks, TickTable,
    ::testing::Values(
        TickCase{"AllItHasAtOnce", {{0, 50}}, 100, 30, 0, {R::True, R::False, R::False}, {20}},
        TickCase{"TenPercentSteps",
                 {{0, 200}},
                 10,
                 1000,
                 0,
                 {R::True, R::True, R::True, R::True, R::True, R::True, R::True, R::True, R::True,
                  R::Ended, R::False},
                 {180, 160, 140, 120, 100, 80, 60, 40, 20, 0}},
        TickCase{"BelowOneUnitPaysWhatIsMissing", {{0, 0.5f}}, 10, 10, 0, {R::Ended}, {0}},
        TickCase{
            "AtLeastOneUnitPerTick", {{0, 3}}, 1, 10, 0, {R::True, R::True, R::Ended}, {2, 1, 0}},
        TickCase{"OneCurrencyMissingNeverEnds",
                 {{0, 10}, {1, 5}},
                 20,
                 100,
                 0,
                 {R::True, R::True, R::True, R::True, R::True, R::False, R::False},
                 {8, 6, 4, 2, 0}},
        TickCase{"BothCurrenciesInOneTick", {{0, 10}, {1, 5}}, 100, 10, 5, {R::Ended}, {0, 0}},
        TickCase{"NoMoneyNothingPaid", {{0, 10}}, 100, 0, 0, {R::False, R::False}, {}},
        TickCase{"EachCurrencyItsOwnStep",
                 {{0, 10}, {1, 4}},
                 50,
                 100,
                 100,
                 {R::True, R::Ended},
                 {5, 2, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first level needs 10 gold and 5 gems. The gold is paid once and not taken again; 2 gems go
// in and wait, and of the next 10 only the missing 3 are taken, leaving 7. The second level costs
// 1000, more than the character has, so there can be just one upgrade.
TEST_F(UnlockZoneTest, TheLastMissingCurrencyCompletesTheLevelWhenItArrives) {
    auto& prices = MakeConditions({{{gold, 10}, {gem, 5}}, {{gold, 1000}}});
    auto& zone = MakeZone("Two", &prices);
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    FramesFor(1.0);
    ASSERT_EQ(payments.size(), 1u);  // the money, once
    EXPECT_TRUE(upgrades.empty());
    devil.Account()->Gain(gem, 2);
    FramesFor(0.5);
    EXPECT_TRUE(upgrades.empty());
    EXPECT_FLOAT_EQ(zone.Account()->Get(gem), 2);
    devil.Account()->Gain(gem, 10);
    FramesFor(0.5);
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gem), 7);
}

TEST_F(UnlockZoneTest, TickIntervalFollowsTheCurveOverStandingTime) {
    auto& prices = MakeConditions({{{gold, 10000}}});
    auto& zone = MakeZone("Curve", &prices, {}, 0.1f, 0.01f);  // one unit per tick
    // A tick every 0.25 s at first, every 0.05 s after 3 s of standing.
    zone._paymentCurve = AnimationCurve({{0, 0.25f, 0, 0}, {0.3f, 0.05f, 0, 0}});
    // Standing time is divided by this before the curve is read: 3 s of 10 falls on the key at
    // 0.3, and later times keep that key's value of 0.05.
    zone._paymentCurveDuration = 10;
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", OUTSIDE, 1000);
    Frames(1);
    devil.MoveTo({0, 0, 0});
    Frames(1);
    const float entered = Now();
    FramesFor(5.0);
    ASSERT_GT(payments.size(), 10u);
    // The first tick as the interaction starts, after the zone's 0.15 s delay.
    EXPECT_NEAR(payments[0].at - entered, CurrencyUnlockZone::DELAY_DURATION_OVERRIDE,
                float(PHYSICS_FRAME) + 1e-4f);
    EXPECT_FLOAT_EQ(zone.TriggerDelay(), CurrencyUnlockZone::DELAY_DURATION_OVERRIDE);
    // Time advances in whole frames, so a gap may be longer than the interval by the frames
    // allowed here, but not shorter, apart from rounding.
    const float gap0 = payments[1].at - payments[0].at;
    EXPECT_GE(gap0, 0.25f - 1e-4f);
    EXPECT_LE(gap0, 0.25f + 2 * float(PHYSICS_FRAME));
    const float lateGap = payments.back().at - payments[payments.size() - 2].at;
    EXPECT_GE(lateGap, 0.05f - 1e-4f);
    EXPECT_LE(lateGap, 0.05f + 2 * float(PHYSICS_FRAME));
    EXPECT_FLOAT_EQ(zone.PaymentInterval(), 0.05f);
    for (size_t i = 1; i < payments.size(); ++i)
        EXPECT_FLOAT_EQ(payments[i - 1].missing - payments[i].missing, 1);
}

// Starting at -1.3 and moving 0.5 per second, the character is at about -0.05 after 2.5 s, well
// inside the zone and still walking. Its interaction has started, yet nothing is paid: standing
// still is a condition for the payment, not for the interaction. It stops at about 0.2 after 3 s,
// and payment begins.
TEST_F(UnlockZoneTest, AMovingCharacterPaysNothingAndTheBufferWaits) {
    auto& prices = MakeConditions({{{gold, 10000}}});
    auto& zone = MakeZone("Walk", &prices, {}, 0.1f, 0.01f);
    Watch(zone);
    // Walks in, across most of the zone at 0.5 units per second.
    SampleCharacter& devil = MakeCharacter("Devil", {-1.3f, 0, 0}, 1000);
    devil.Walk({0.5f, 0, 0}, 3.0f);
    FramesFor(2.5);
    ASSERT_TRUE(zone.Contains(devil));
    ASSERT_TRUE(devil.IsMoving());
    EXPECT_TRUE(payments.empty());
    EXPECT_EQ(devil.StartCount(), 1);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 1000);
    FramesFor(0.6);  // stops inside
    ASSERT_FALSE(devil.IsMoving());
    FramesFor(0.5);
    ASSERT_FALSE(payments.empty());

    // Told it moves while standing: no tick, the buffer stays where it was.
    const size_t paid = payments.size();
    devil.moving = true;
    Frames(1);
    const float buffer = zone.PaymentBuffer();
    FramesFor(1.0);
    EXPECT_EQ(payments.size(), paid);
    EXPECT_FLOAT_EQ(zone.PaymentBuffer(), buffer);
    devil.moving = false;
    FramesFor(0.3);
    EXPECT_GT(payments.size(), paid);
}

// Completing a level restarts the character's interaction: it is stopped, waits the 0.15 s again
// and then pays for the next level. The checks at 0.1 s and 0.2 s after the upgrade fall on either
// side of that delay. By then 10 and 20 have been paid, so 970 of 1000 is left and the price of 40
// is still untouched.
TEST_F(UnlockZoneTest, LevelUpRestartsWithAFreshDelayAndTheNextPrice) {
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}}, {{gold, 40}}});
    auto& zone = MakeZone("Steps", &prices);
    Watch(zone);
    int waitsAfterUpgrade = 0;
    zone.InteracterWaiting.Add([&](IInteracter&, float) {
        if (!upgrades.empty()) ++waitsAfterUpgrade;
    });
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 1000);
    while (upgrades.empty() && Now() < 2)
        Frames(1);
    ASSERT_EQ(upgrades.size(), 1u);
    const float upgradedAt = Now();
    EXPECT_EQ(devil.StopCount(), 1);  // the restart stopped it
    EXPECT_EQ(devil.StartCount(), 1);
    FramesFor(0.1);  // within the fresh delay: waiting, nothing paid
    EXPECT_GT(waitsAfterUpgrade, 0);
    EXPECT_EQ(payments.size(), 1u);
    EXPECT_EQ(devil.StartCount(), 1);
    FramesFor(0.1);
    EXPECT_EQ(devil.StartCount(), 2);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_GE(payments[1].at - upgradedAt, CurrencyUnlockZone::DELAY_DURATION_OVERRIDE - 1e-4f);
    EXPECT_EQ(upgrades.size(), 2u);  // 20 paid at once at the next start
    EXPECT_EQ(zone.Level(), 2);
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 970);
}

// The first run leaves 30 of 50 in the zone's account. After NextRun the new zone has the same id
// and so finds that 30, and the character's 20 complete the price. The block lets the second run
// declare its own prices, zone and devil under the same names.
TEST_F(UnlockZoneTest, PartialPaymentSurvivesTheNextRun) {
    {
        auto& prices = MakeConditions({{{gold, 50}}});
        auto& zone = MakeZone("Keep", &prices);
        SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 30);
        FramesFor(0.5);
        ASSERT_FLOAT_EQ(zone.Account()->Get(gold), 30);
        (void)devil;
    }
    NextRun();
    auto& prices = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Keep", &prices);
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 0);
    devil.Account()->Gain(gold, 20);
    Frames(1);
    EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 30);
    FramesFor(0.5);
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(zone.Level(), 1);
}

// A run that stopped between the last payment and the level-up (or an older build) left
// the full price in the zone's account at the old level: the next start completes it.
struct PaidAtStartCase {
    const char* name;
    float held;  // in the zone's account at start
    bool available;
    int levelAfter;
    size_t warnings;
};

class PaidAtStart : public UnlockZoneTest, public ::testing::WithParamInterface<PaidAtStartCase> {};

// No character is in the scene, so a level-up can only come from the zone's own check in its first
// frame. The account is filled before the zone exists, and availability and the watchers are set
// before that frame. The second price of 80 is above each amount held in the table, so a start can
// complete one level at most.
TEST_P(PaidAtStart, AZoneHoldingItsPriceCompletesTheLevelOnceWithAWarning) {
    const PaidAtStartCase& c = GetParam();
    Vault::OpenAccount("Shaft")->Gain(gold, c.held);
    auto& prices = MakeConditions({{{gold, 50}}, {{gold, 80}}});
    auto& zone = MakeZone("Shaft", &prices);
    zone.SetIsAvailable(c.available);
    Watch(zone);
    Frames(1);
    EXPECT_EQ(zone.Level(), c.levelAfter);
    EXPECT_EQ(upgrades.size(), size_t(c.levelAfter));
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings);
    if (c.levelAfter == 1) {
        EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                 "[Save] Zone Shaft already holds the price of level 0: the "
                                 "level is completed"));
        EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 0);
        EXPECT_EQ(ZoneFile()["zoneSaveDatas"][0]["Level"], 1);
        EXPECT_EQ(VaultFile()["accounts"][0]["currencies"][0], 0.0);
    }
    NextRun();  // nothing more happens at the next start
    auto& again = MakeZone("Shaft", &MakeConditions({{{gold, 50}}, {{gold, 80}}}));
    log.Clear();
    Frames(1);
    EXPECT_EQ(again.Level(), c.levelAfter);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
}

// With 60 held the account still ends at 0: the 10 above the price is not carried to the next
// level. 49.5 is just short of 50 and completes nothing. The unavailable zone holds the full price
// and stays at level 0 in both runs.
INSTANTIATE_TEST_SUITE_P(Zones, PaidAtStart,
                         ::testing::Values(PaidAtStartCase{"FullPrice", 50, true, 1, 1},
                                           PaidAtStartCase{"MoreThanThePrice", 60, true, 1, 1},
                                           PaidAtStartCase{"Short", 49.5f, true, 0, 0},
                                           PaidAtStartCase{"Unavailable", 50, false, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlockZoneTest, AnUnavailableZoneTakesNothingAndDropsItsInteracters) {
    auto& prices = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Closed", &prices);
    zone._isAvailable = false;
    Watch(zone);
    int entered = 0, exited = 0;
    zone.InteracterEntered.Add([&](IInteracter&) { ++entered; });
    zone.InteracterExited.Add([&](IInteracter&) { ++exited; });
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    FramesFor(1.0);
    EXPECT_TRUE(payments.empty());
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 100);
    EXPECT_GT(exited, 0);  // each interaction update removes it again
    EXPECT_EQ(ZoneFile()["zoneSaveDatas"][0]["IsAvailable"], false);

    // Made available: the volume comes on and payment starts.
    std::vector<bool> available;
    zone.AvailableEvent.Add([&](bool v) { available.push_back(v); });
    zone.SetIsAvailable(true);
    EXPECT_TRUE(zone.Collider()->IsEnabled());
    FramesFor(0.5);
    EXPECT_EQ(payments.size(), 1u);
    // The 50 are paid in one tick and finish the only level, yet the opening remains the sole
    // availability event: the zone stays open until it is hidden below.
    EXPECT_EQ(available, std::vector<bool>{true});

    // Hidden: volume off, everyone out, visibility first.
    std::vector<std::string> order;
    zone.VisibleEvent.Add([&](bool) { order.push_back("visible"); });
    zone.AvailableEvent.Add([&](bool) { order.push_back("available"); });
    const int stops = devil.StopCount();
    zone.ShowVisualZone(false);
    EXPECT_EQ(order, (std::vector<std::string>{"visible", "available"}));
    EXPECT_FALSE(zone.IsVisible());
    EXPECT_FALSE(zone.IsAvailable());
    EXPECT_FALSE(zone.Collider()->IsEnabled());
    EXPECT_EQ(zone.InteracterCount(), 0u);
    EXPECT_EQ(devil.StopCount(), stops + 1);
}

// The ghost stands in the zone and is an interacter, but it has no account to pay from, so the
// zone does not take it in.
TEST_F(UnlockZoneTest, OnlyCollectersInteract) {
    auto& prices = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Who", &prices);
    SceneObject* o = SceneObject::Create("Ghost");
    o->AddComponent<SphereCollider>().radius = 0.4f;
    o->AddComponent<PlainInteracter>();
    Frames(10);
    EXPECT_EQ(zone.InteracterCount(), 0u);
}

TEST_F(UnlockZoneTest, APropLyingInTheZoneDoesNotStopThePayments) {
    auto& prices = MakeConditions({{{gold, 10000}}});
    auto& zone = MakeZone("Prop", &prices, {}, 0.1f, 0.01f);
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    // Created after the character, so its stay notifications come after the character's.
    SceneObject* coin = SceneObject::Create("Coin");
    coin->GetTransform().SetPosition({0.5f, 0, 0.5f});
    auto& volume = coin->AddComponent<SphereCollider>();
    volume.radius = 0.3f;
    volume.isTrigger = true;
    FramesFor(1.0);
    EXPECT_GE(payments.size(), 5u);
    // The coin overlaps the zone too but is no mover. Its notifications must not replace the
    // character as the one whose movement decides whether a tick may pay.
    EXPECT_EQ(zone.Mover(), static_cast<PallimorTools::UnlockZone::IMover*>(&devil));
}

TEST_F(UnlockZoneTest, ConditionsOfAnotherKindNeverPay) {
    auto asset = std::make_unique<OtherConditions>();
    // The reference is taken before the asset store becomes the owner; moving the unique_ptr
    // passes on the pointer, so the object itself stays where it is.
    auto& other = *asset;
    engine->GetService<AssetStore>().Register("Other", std::move(asset));
    auto& zone = MakeZone("Odd", nullptr);
    zone._unlockConditionsData = &other;
    Watch(zone);
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    FramesFor(0.5);
    EXPECT_EQ(zone.InteracterCount(), 1u);
    // Asked directly, the zone returns false for conditions of another kind and, further down, for
    // no conditions at all.
    EXPECT_FALSE(zone.CollectResources(&devil));
    EXPECT_EQ(other.calls, 0);
    EXPECT_TRUE(upgrades.empty());
    EXPECT_EQ(zone.Level(), 0);
    zone._unlockConditionsData = nullptr;
    EXPECT_FALSE(zone.CollectResources(&devil));
}

// The two hold 60 together against a price of 50. Whichever pays first, the other adds only what
// is missing, so 10 is left over and goes into the next level once the interaction restarts. The
// second price of 500 is out of reach, which keeps the count at one upgrade.
TEST_F(UnlockZoneTest, TwoCharactersPayIntoTheSameZone) {
    auto& prices = MakeConditions({{{gold, 50}}, {{gold, 500}}});
    auto& zone = MakeZone("Both", &prices);
    Watch(zone);
    SampleCharacter& a = MakeCharacter("A", {0.5f, 0, 0}, 20);
    SampleCharacter& b = MakeCharacter("B", {-0.5f, 0, 0}, 40);
    FramesFor(1.0);
    ASSERT_EQ(upgrades.size(), 1u);
    // 50 went into the first level, the rest into the second.
    EXPECT_FLOAT_EQ(a.Account()->Get(gold) + b.Account()->Get(gold), 0);
    EXPECT_FLOAT_EQ(zone.Account()->Get(gold), 10);
}

// --- the generic unlock sample -----------------------------------------------------------

TEST_F(UnlockZoneTest, BaseUnlockSampleUnlocksItsObjectForGood) {
    SceneObject* gate = SceneObject::Create("Gate");
    // The second level is priced and affordable, so the 90 left at the end shows that this zone
    // closes after its first level instead of taking another 10.
    auto& prices = MakeConditions({{{gold, 10}}, {{gold, 10}}});
    SceneObject* o = SceneObject::Create("Sample");
    o->SetActive(false);
    o->AddComponent<BoxCollider>().size = {2, 1, 2};
    auto& zone = o->AddComponent<BaseUnlockSample>();
    zone._Id = "Gate";
    zone._objToUnlock = gate;
    zone._unlockConditionsData = &prices;
    zone._paymentCurve = AnimationCurve::Constant(0, 1, 0.1f);
    o->SetActive(true);
    EXPECT_FALSE(gate->ActiveSelf());
    EXPECT_EQ(zone.Id(), "Gate");
    SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0}, 100);
    FramesFor(1.0);
    EXPECT_TRUE(gate->ActiveSelf());
    EXPECT_TRUE(zone.IsUnlock());
    EXPECT_FALSE(zone.IsVisible());
    EXPECT_FALSE(zone.IsAvailable());
    EXPECT_FALSE(zone.Collider()->IsEnabled());
    EXPECT_FLOAT_EQ(devil.Account()->Get(gold), 90);  // one level, then off
    EXPECT_EQ(ZoneFile()["zoneSaveDatas"][0]["Level"], 1);

    // The next run: unlocked from the stored level at start.
    NextRun();
    SceneObject* gate2 = SceneObject::Create("Gate");
    SceneObject* o2 = SceneObject::Create("Sample");
    o2->SetActive(false);
    o2->AddComponent<BoxCollider>();
    // This zone gets no conditions and no character is created, so only the stored level can open
    // the gate. The gate is hidden on activation and opened by the first frame.
    auto& zone2 = o2->AddComponent<BaseUnlockSample>();
    zone2._Id = "Gate";
    zone2._objToUnlock = gate2;
    o2->SetActive(true);
    EXPECT_FALSE(gate2->ActiveSelf());
    Frames(1);
    EXPECT_TRUE(gate2->ActiveSelf());
    EXPECT_EQ(zone2.Level(), 1);
    EXPECT_FALSE(zone2.IsAvailable());
}

// The game's sounds: a tick that pays plays the payment tick; the one that completes the
// level plays the level-up fanfare (the shipped assets, through the audio manager).
TEST_F(UnlockZoneTest, PaymentTicksAndTheLevelUpAreHeard) {
    using namespace PallimorTools::AudioManager;
    auto* tick = Assets::Settings<AudioData>("Payment Tick");
    auto* fanfare = Assets::Settings<AudioData>("Level Up");
    ASSERT_TRUE(tick && fanfare);
    SceneObject* host = SceneObject::Create("AudioManager");
    host->SetActive(false);
    AudioManager& audio = host->AddComponent<AudioManager>();
    AudioManager::ChannelData sfx;
    sfx.name = "SFX";
    sfx.maxAudioSources = 4;
    sfx.audioDataList = {tick, fanfare};
    audio.channelsData = {sfx};
    host->SetActive(true);
    // Lists the id of the sound held by each audio object of the only channel, skipping those that
    // hold none.
    const auto played = [&] {
        std::vector<std::string> ids;
        for (const auto& o : audio.ChannelList()[0].audioObjects)
            if (o->currentAudioData) ids.push_back(o->currentAudioData->ID());
        return ids;
    };

    auto& prices = MakeConditions({{{gold, 50}}});
    auto& zone = MakeZone("Shaft", &prices);
    SampleCharacter& devil = MakeCharacter("Devil", OUTSIDE, 30);
    Frames(1);
    devil.MoveTo({0, 0, 0});
    FramesFor(1.0);
    EXPECT_THAT(played(), ::testing::ElementsAre("Payment_Tick"));
    // The character still stands in the zone, so topping up its account is enough; 20 of the 25
    // complete the price.
    devil.Account()->Gain(gold, 25);
    FramesFor(1.0);
    EXPECT_EQ(zone.Level(), 1);
    EXPECT_THAT(played(), ::testing::ElementsAre("Payment_Tick", "Level_Up"));
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

// A hand-edited SaveZone.save: out-of-range levels are brought into the zone's table with
// one warning, and the file is written back corrected.
TEST_F(UnlockZoneTest, ASavedLevelOutOfRangeIsBroughtIntoTheTable) {
    // With two levels the stored number may run from 0 to 2. So 999 becomes 2 and -3 becomes 0,
    // each with a warning, while 1 and 2 are kept silently. The looping flow has no upper limit
    // and keeps 999, but still raises -3 to 0.
    const struct {
        int saved;
        ConditionsFlowType flow;
        int expected;
    } cases[] = {
        {-3, ConditionsFlowType::ByLevels, 0},
        {999, ConditionsFlowType::ByLevels, 2},  // two levels: 2 is fully upgraded
        {2, ConditionsFlowType::ByLevels, 2},
        {1, ConditionsFlowType::ByLevels, 1},
        {999, ConditionsFlowType::ByLevelsWithLoopOnLastCondition, 999},  // no end
        {-3, ConditionsFlowType::ByLevelsWithLoopOnLastCondition, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " flow " + std::to_string(int(c.flow)));
        ASSERT_TRUE(Storage::WriteFileAtomic(
            data->File("SaveZone.save"),
            R"({"zoneSaveDatas":[{"Id":"Edited","IsAvailable":true,"Level":)" +
                std::to_string(c.saved) + "}]}"));
        // The new run starts after the file is written, so the zone built below reads the edited
        // level.
        NextRun();
        log.Clear();
        auto& prices = MakeConditions({{{gold, 10}}, {{gold, 20}}}, c.flow);
        auto& zone = MakeZone("Edited", &prices);
        Frames(1);
        EXPECT_EQ(zone.Level(), c.expected);
        const bool fixed = c.expected != c.saved;
        EXPECT_EQ(log.Count(LogLevel::Warning), fixed ? 1u : 0u);
        if (fixed) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                     "Zone Edited: saved level " + std::to_string(c.saved) +
                                         " is out of range, level " + std::to_string(c.expected) +
                                         " is used"));
        }
        EXPECT_EQ(ZoneFile()["zoneSaveDatas"][0]["Level"], c.expected);
    }
}

}  // namespace
}  // namespace ih::test
