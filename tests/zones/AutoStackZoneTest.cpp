// The money generator over the shipped vault and money stack (5 money a bundle).
#include "economy/VaultFixture.hpp"
#include "zones/AutoStackZone.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::SimplePrice;
using PallimorTools::Vault::VaultCollectibleStack;

// Builds a money generator in code, lets time run in frames and compares the account's balance
// with the bundles on the stack. MakeZone wires the parts together, and Held and Stack read the
// two sides back. The account id is the same for each zone made, which lets a zone created after a
// restart find the earlier one's money.
class AutoStackZoneTest : public ContentVaultTest {
protected:
    AutoStackZone& MakeZone(float delay, float amount, float maxValue = 10000) {
        SceneObject* o = SceneObject::Create("Generator");
        // Kept inactive until the fields are set, so the zone doesn't start with an empty account
        // id or the wrong delay.
        o->SetActive(false);
        SceneObject* stack = Assets::InstantiateTemplate("MoneyStack", &o->GetTransform());
        SceneObject* from = SceneObject::Create("From", o->GetTransform());
        from->GetTransform().SetLocalPosition({0, 2, 0});
        auto& zone = o->AddComponent<AutoStackZone>();
        zone._accountId = "zone_Test";
        zone._collectibleStack = stack->GetComponent<VaultCollectibleStack>();
        zone._generatorLocation = &from->GetTransform();
        zone._reward = {SimplePrice(Vault::MainCurrency(), amount)};
        zone._delay = delay;
        zone.MAX_VALUE = maxValue;
        o->SetActive(true);
        return zone;
    }
    VaultCollectibleStack& Stack(AutoStackZone& z) { return *z._collectibleStack.Get(); }
    float Held(AutoStackZone& z) { return z.Account()->Get(Vault::MainCurrency()); }
};

TEST_F(AutoStackZoneTest, EveryPeriodAddsTheRewardAndTheStackShowsIt) {
    AutoStackZone& zone = MakeZone(2, 5);
    FramesFor(1.9);
    EXPECT_FLOAT_EQ(Held(zone), 0);
    FramesFor(0.2);
    EXPECT_FLOAT_EQ(Held(zone), 5);
    // At 2.7 s in all, the second reward, due at 4 s, has not come yet.
    FramesFor(0.6);  // landed
    EXPECT_EQ(Stack(zone).Slots().size(), 1u);
    FramesFor(2);
    EXPECT_FLOAT_EQ(Held(zone), 10);
    EXPECT_TRUE(zone.IsRunning());
    zone.Stop();
    // Long enough for two more periods, had Stop not ended them.
    FramesFor(5);
    EXPECT_FLOAT_EQ(Held(zone), 10);
}

TEST_F(AutoStackZoneTest, NoRewardIsAddedOnceTheAccountHoldsMaxValue) {
    AutoStackZone& zone = MakeZone(1, 5, 12);
    // Ten periods would give 50 without the cap.
    FramesFor(10.1);
    EXPECT_FLOAT_EQ(Held(zone), 15);  // 10 < 12 still took one more; 15 ≥ 12 takes none
    EXPECT_LT(Held(zone), 12 + 5);
}

TEST_F(AutoStackZoneTest, AfterARestartTheStoredItemsAreShownAtOnce) {
    AutoStackZone& zone = MakeZone(1, 5);
    FramesFor(3.1);
    ASSERT_FLOAT_EQ(Held(zone), 15);
    // The old engine must be gone before the new one is built; assigning directly would construct
    // the second while the first still lived.
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{1});
    ASSERT_NE(Assets::InstantiateTemplate("Vault"), nullptr);
    // With a 100 s period no new reward can fall due, so the 15 can only be the stored money.
    AutoStackZone& again = MakeZone(100, 5);
    Frames(2);  // the stack fills one frame after its link
    EXPECT_FLOAT_EQ(Held(again), 15);
    // 15 money at 5 a bundle makes 3 slots.
    EXPECT_EQ(Stack(again).Slots().size(), 3u);
}

TEST_F(AutoStackZoneTest, APeriodThatIsNotPositiveProducesNothing) {
    AutoStackZone& zone = MakeZone(0, 5);
    FramesFor(1);
    EXPECT_FALSE(zone.IsRunning());
    EXPECT_FLOAT_EQ(Held(zone), 0);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "is not a positive number of seconds"));
}

}  // namespace
}  // namespace ih::test
