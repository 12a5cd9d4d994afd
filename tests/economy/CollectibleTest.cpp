/*
 * Steps a small scene frame by frame and checks what the collecter's account, the object pool and
 * the count of running animations hold afterwards. A test makes a template, places a collecter,
 * drops an item and moves the collecter to cause or end a touch. The template's mode decides
 * whether a touch credits at once, after a flight, or after a hop and a flight; the item then goes
 * back to its pool. Items share the animation count and the random generator, so a flight has to
 * give its slot back and the generator's state decides where a hop lands. The last fixture covers
 * a pickup that is destroyed instead of pooled.
 */
#include "economy/EconomyFixture.hpp"
#include "economy/Price.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "services/AudioManager.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Vault::AmountText;
using PallimorTools::Vault::CollectibleRessource;
using Mode = Collectible::Mode;
using Strings = std::vector<std::string>;

class CollectibleTest : public EconomyTest {};

TEST_F(CollectibleTest, CreationMakesATriggerVolumeAnEaseInOutCurveAndFixesTheSharedGenerator) {
    CurrencyCollectible& model = MakeCollectibleTemplate(gold);
    // The radius must reach the item's collider. The linear curve and the state 12345 differ from
    // what is expected, so the checks below pass only if creating the item replaces both.
    model._radius = 2;
    model._lerpCurve = AnimationCurve::Linear(0, 0, 1, 1);
    Collectible::SharedRandom().state = 12345;

    CurrencyCollectible* first = Drop(gold, 5, {0, 0, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Collectible::SharedRandom().state, Collectible::RANDOM_SEED);
    EXPECT_TRUE(first->Collider().isTrigger);
    EXPECT_FLOAT_EQ(first->Collider().radius, 2);
    EXPECT_EQ(first->_lerpCurve, AnimationCurve::EaseInOut(0, 0, 1, 1));
    EXPECT_EQ(first->Currency, gold);
    EXPECT_FLOAT_EQ(first->Amount, 5);

    // Only the first creation of the run sets the state.
    Collectible::SharedRandom().Next();
    // Next() has moved the state off the seed, so a second creation that set it again would show
    // up here.
    Drop(gold, 5, {10, 0, 0});
    EXPECT_NE(Collectible::SharedRandom().state, Collectible::RANDOM_SEED);
}

TEST_F(CollectibleTest, InstantItemCreditsTheCollecterInTheFrameItIsTouched) {
    CurrencyCollectible& model = MakeCollectibleTemplate(gold, Mode::Instant);
    TestCollecter& hero = MakeCollecter("Hero", {10, 0, 0});
    // The collecter, its account and the item all write to this one list, which is how the test
    // can check their order and not just that each was called.
    Strings journal;
    hero.journal = &journal;
    hero.account->Changed.Add([&journal](const Currency* c, float amount, Vec3 at) {
        journal.push_back("Changed " + c->Name() + " " + AmountText(amount) + " @" +
                          AmountText(glm::length(at)));
    });
    CurrencyCollectible* item = Drop(gold, 50, {0, 0, 0});
    ASSERT_NE(item, nullptr);
    const std::string name = item->Owner().Name();
    item->Collected.Add([&journal](ICollecter& who, Collectible& c) {
        journal.push_back("Collected " + who.SceneObject().Name() + " " + c.Owner().Name());
    });

    Frames(3);  // 10 units away: no touch
    EXPECT_TRUE(journal.empty());

    hero.GetTransform().SetPosition({3, 0, 0});  // 3 + 0.5 reaches the item's volume
    Frames(1);
    // The collecter hears first, then the account changes, then the item's own event fires. "@0"
    // is the length of the position passed to Changed: it is the origin, where the item lies, not
    // the hero's place 3 units away.
    EXPECT_EQ(journal,
              (Strings{"OnCollect " + name, "Changed Gold 50 @0", "Collected Hero " + name}));
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 50);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), 1);
    EXPECT_FALSE(item->Owner().ActiveSelf());  // back in the pool
    EXPECT_EQ(ObjectPooler::WaitingCount(model.Owner()), 1u);
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 0);
}

// The pick-up sound plays on arrival, through the audio manager with the shipped asset.
TEST_F(CollectibleTest, AnArrivalPlaysThePickUpSound) {
    using namespace PallimorTools::AudioManager;
    auto* pickUp = Assets::Settings<AudioData>("PickUp");
    ASSERT_NE(pickUp, nullptr);
    SceneObject* host = SceneObject::Create("AudioManager");
    // The object stays inactive until channelsData is filled, so the manager comes to life with
    // its SFX channel already described.
    host->SetActive(false);
    AudioManager& audio = host->AddComponent<AudioManager>();
    AudioManager::ChannelData sfx;
    sfx.name = "SFX";
    sfx.maxAudioSources = 2;
    sfx.audioDataList = {pickUp};
    audio.channelsData = {sfx};
    host->SetActive(true);
    MakeCollectibleTemplate(gold, Mode::Instant);
    TestCollecter& hero = MakeCollecter("Hero", {10, 0, 0});
    ASSERT_NE(Drop(gold, 5, {0, 0, 0}), nullptr);
    Frames(1);
    // The item exists but is untouched here. An audio object without data shows that the sound
    // checked below comes from the arrival, not from the drop.
    AudioObject* first = audio.ChannelList()[0].audioObjects[0].Get();
    EXPECT_EQ(first->currentAudioData, nullptr);
    hero.GetTransform().SetPosition({3, 0, 0});
    Frames(1);
    EXPECT_EQ(first->currentAudioData, pickUp);
    EXPECT_TRUE(first->Source()->IsPlaying());
}

TEST_F(CollectibleTest, LerpItemHomesInOnAMovingCollecterShrinksAndArrivesAtTheThreshold) {
    MakeCollectibleTemplate(gold, Mode::Lerp);
    TestCollecter& hero = MakeCollecter("Hero", {2, 0, 0});
    CurrencyCollectible* item = Drop(gold, 10, {0, 0, 0});

    Frames(1);  // touched in this frame's physics step
    EXPECT_TRUE(item->IsFlying());
    // With its collider off, an item in flight cannot be touched again by this collecter or
    // another.
    EXPECT_FALSE(item->Collider().IsEnabled());
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 1);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 0);

    int frames = 1;
    float lastScale = item->GetTransform().LocalScale().x;
    float lastScaleSeen = lastScale;
    Vec3 lastPosition = Where(*item);
    // Position and scale are noted before each frame because the item is back in the pool after
    // the arriving one. The limit of 100 frames ends the loop if the item never arrives; frames
    // starts at 1 for the touching frame already run.
    while (hero.account->Get(gold) == 0 && frames < 100) {
        // An item still aiming at the place of the touch would end near (2, 0, 0), 2 units from
        // the hero's new place, and fail the 0.3 check below.
        if (frames == 10) hero.GetTransform().SetPosition({2, 0, 2});  // the target is re-read
        lastPosition = Where(*item);
        lastScaleSeen = item->GetTransform().LocalScale().x;
        EXPECT_LE(lastScaleSeen, lastScale);
        lastScale = lastScaleSeen;
        Frames(1);
        ++frames;
    }
    // Smoothstep passes 0.9 at 0.8045 of 0.8 s: the item arrives about 0.64 s in.
    const double seconds = frames * PHYSICS_FRAME;
    // 0.8045 × 0.8 s is 0.6436 s, and the next whole step of 0.02 s ends at 0.66 s. The range
    // allows one step less and two more.
    EXPECT_GE(seconds, 0.64);
    EXPECT_LE(seconds, 0.70);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 10);
    EXPECT_EQ(hero.collects, 1);
    EXPECT_LT(glm::distance(lastPosition, Vec3(2, 0, 2)), 0.3f);
    // The scale follows the eased progress: at 0.9 it has gone nine tenths of the way from 1 to
    // SCALE_DOWN. The tolerance is there because the last scale seen is from the frame before
    // arrival.
    EXPECT_NEAR(lastScaleSeen, 1 - (1 - Collectible::SCALE_DOWN) * 0.9f, 0.05f);
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 0);
    EXPECT_FALSE(item->Owner().ActiveSelf());
}

TEST_F(CollectibleTest, ThirtyItemsTouchedInOneFrameFlyTwentyFiveAndCollectFiveAtOnce) {
    MakeCollectibleTemplate(gold, Mode::Lerp);
    TestCollecter& hero = MakeCollecter("Hero", {20, 0, 0});
    std::vector<CurrencyCollectible*> items;
    // The items lie within 0.29 units of each other, so one move of the hero touches all thirty in
    // the same physics step.
    for (int i = 0; i < 30; ++i)
        items.push_back(Drop(gold, 1, {0.01f * float(i), 0, 0}));
    Frames(1);

    hero.GetTransform().SetPosition({1, 0, 0});
    Frames(1);
    EXPECT_EQ(Collectible::ActiveAnimationCount(), Collectible::MAX_COLLECTIBLE_ANIMATION_COUNT);
    // 30 touches less 25 flights leave 5 items of amount 1, credited without a flight. The 25 in
    // the air add nothing until they arrive, which brings the account to 30.
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 5);
    for (int i = 0; i < 30; ++i)  // touched in creation order: the last five found the cap
        EXPECT_EQ(items[size_t(i)]->Owner().ActiveSelf(), i < 25) << i;

    FramesFor(1.0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 30);
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 0);

    // With the flights over, a new touch animates again.
    CurrencyCollectible* late = Drop(gold, 1, {0, 0, 0});
    Frames(1);
    EXPECT_TRUE(late->IsFlying());
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 1);
}

// The offset is read in the hop's own axes: x is the largest sideways shift, y scales the height
// and z is the distance away from the collecter. The name becomes the test's suffix.
struct BumpCase {
    const char* name;
    Vec3 offset;
};

class CollectibleBumpTest : public CollectibleTest,
                            public ::testing::WithParamInterface<BumpCase> {};

TEST_P(CollectibleBumpTest, HopsAwayFromTheCollecterAndUpBeforeFlyingIn) {
    const Vec3 offset = GetParam().offset;
    MakeCollectibleTemplate(gold, Mode::Bump)._bumpLocalOffset = offset;
    TestCollecter& hero = MakeCollecter("Hero", {10, 0, 0});
    hero.collectOffset = {0, 1.5f, 0};  // the height is ignored: "away" lies on the ground
    const Vec3 start{8, 0, 0};
    CurrencyCollectible* item = Drop(gold, 1, start);

    // This is a copy, taken after the drop has set the shared state and before the touch uses it.
    // It foretells the item's five draws without using them up, so the order matters: height,
    // sideways shift, then the three rotation angles.
    XorShift32 draws = Collectible::SharedRandom();
    const float r1 = draws.NextFloat(), r2 = draws.NextFloat();
    const float r3 = draws.NextFloat(), r4 = draws.NextFloat(), r5 = draws.NextFloat();
    const Vec3 rotation = 360.0f * Vec3(r3, r4, r5);
    // The item at x = 8 is touched by a hero at x = 10, so away points along -x.
    const Vec3 away{-1, 0, 0};
    const Vec3 side{0, 0, 1};  // up × away
    // The height factor runs from 0.5 to 2 and the sideways factor from 1 to -1. An offset of (0,
    // 0.5, 1) thus rises 0.25 to 1 unit, and (0, 0, 2) lands on (6, 0, 0) whatever the draws are.
    const Vec3 bump = start + away * offset.z + Vec3(0, offset.y * (0.5f + 1.5f * r1), 0) +
                      side * (offset.x * (1 - 2 * r2));

    // The bump runs one step a frame from the touching frame on: 25 steps of 0.02 s.
    Frames(25);
    const Vec3 at = Where(*item);
    EXPECT_NEAR(at.x, bump.x, 1e-4f);
    EXPECT_NEAR(at.y, bump.y, 1e-4f);
    EXPECT_NEAR(at.z, bump.z, 1e-4f);
    // A quaternion and its negative are the same rotation, so only the size of the dot product
    // counts.
    EXPECT_GT(std::fabs(glm::dot(item->GetTransform().Rotation(), math::EulerDegrees(rotation))),
              0.9999f);
    if (offset == Vec3(0, 0.5f, 1)) {  // the default: 1 unit away, 0.25 to 1 unit up
        EXPECT_NEAR(glm::distance(Vec3(at.x, 0, at.z), start), 1.0f, 1e-4f);
        EXPECT_GE(at.y, 0.25f);
        EXPECT_LE(at.y, 1.0f);
    }
    // The hop alone pays nothing. The credit comes with the flight that follows, for which the
    // next second is long enough.
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 0);

    FramesFor(1.0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 1);
}

// Sideways is the one case where the second draw moves the item, and FlatAndFar the one where the
// height draw has no effect.
INSTANTIATE_TEST_SUITE_P(Offsets, CollectibleBumpTest,
                         ::testing::Values(BumpCase{"Default", {0, 0.5f, 1}},
                                           BumpCase{"Sideways", {1, 0.5f, 1}},
                                           BumpCase{"FlatAndFar", {0, 0, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectibleTest, FullBagKeepsTheItemUntilTheCollecterLeavesAndComesBackWithRoom) {
    MakeCollectibleTemplate(gold, Mode::Lerp);
    TestCollecter& hero = MakeCollecter("Hero", {2, 0, 0});
    hero.bagFull = true;
    CurrencyCollectible* item = Drop(gold, 1, {0, 0, 0});
    Frames(3);
    EXPECT_FALSE(item->IsFlying());
    EXPECT_TRUE(item->Collider().IsEnabled());
    // The refused collecter is still remembered, and that is why staying does not try again:
    // leaving has to clear it before a return counts as a new touch.
    EXPECT_EQ(item->CurrentCollecter(), &hero);

    // Room in the bag is not noticed while the collecter stays.
    hero.bagFull = false;
    Frames(3);
    EXPECT_FALSE(item->IsFlying());

    hero.GetTransform().SetPosition({20, 0, 0});
    Frames(1);
    EXPECT_EQ(item->CurrentCollecter(), nullptr);
    hero.GetTransform().SetPosition({2, 0, 0});
    Frames(1);
    EXPECT_TRUE(item->IsFlying());
    FramesFor(1.0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 1);
}

// Unlike a full bag, which is asked only on a new touch, an inactive collecter is looked at again
// on each stay.
TEST_F(CollectibleTest, InactiveCollecterIsRememberedWhileTouchingAndServedOnceActive) {
    MakeCollectibleTemplate(gold, Mode::Instant);
    TestCollecter& hero = MakeCollecter("Hero", {2, 0, 0});
    hero.active = false;
    Drop(gold, 3, {0, 0, 0});
    Frames(3);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 0);
    hero.active = true;
    Frames(1);  // the next stay serves it
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 3);

    // One that leaves while inactive is forgotten.
    hero.active = false;
    CurrencyCollectible* second = Drop(gold, 3, {0, 0, 0});
    Frames(1);
    hero.GetTransform().SetPosition({20, 0, 0});
    Frames(1);
    hero.active = true;
    Frames(3);
    // Still the 3 from the first item: becoming active at a distance must not deliver the second
    // one.
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 3);
    EXPECT_TRUE(second->Owner().ActiveSelf());
}

TEST_F(CollectibleTest, TargetThatTurnsInactiveBeforeArrivalGetsNothing) {
    CurrencyCollectible& model = MakeCollectibleTemplate(gold, Mode::Lerp);
    TestCollecter& hero = MakeCollecter("Hero", {2, 0, 0});
    CurrencyCollectible* item = Drop(gold, 10, {0, 0, 0});
    // Five frames are about 0.1 s, well before the arrival at about 0.64 s, so the hero turns
    // inactive in mid-flight.
    Frames(5);
    ASSERT_TRUE(item->IsFlying());
    hero.active = false;
    FramesFor(1.0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 0);
    EXPECT_EQ(hero.collects, 0);
    // The item is used up all the same: it returns to the pool and its amount of 10 goes to
    // nobody.
    EXPECT_FALSE(item->Owner().ActiveSelf());
    EXPECT_EQ(ObjectPooler::WaitingCount(model.Owner()), 1u);
}

TEST_F(CollectibleTest, ItemOfACurrencyTheVaultLacksLogsAndCreditsNothing) {
    CurrencyCollectible& model = MakeCollectibleTemplate(stray, Mode::Instant);
    TestCollecter& hero = MakeCollecter("Hero", {20, 0, 0});
    // The vault refuses to make an item of a currency it does not hold, so the test takes one
    // straight from the pool to reach the collecting code.
    EXPECT_EQ(Vault::CreateCurrencyCollectible(stray, 5, Vec3(0), Quat(1, 0, 0, 0)), nullptr);

    CurrencyCollectible* item = ObjectPooler::Instantiate(model, Vec3(0), Quat(1, 0, 0, 0));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "Cant find currency linked in vault for Stray "
                             "(PallimorTools.Vault.Currency)"));
    hero.GetTransform().SetPosition({2, 0, 0});
    Frames(1);
    // The collecter is still told of the pick-up and the item is still used up; only the credit is
    // left out, and the account gains no entry for the currency.
    EXPECT_EQ(hero.collects, 1);
    EXPECT_EQ(hero.account->currencies, std::vector<float>{});
    EXPECT_FALSE(item->Owner().ActiveSelf());
}

TEST_F(CollectibleTest, FlightCutShortGivesItsSlotBack) {
    MakeCollectibleTemplate(gold, Mode::Lerp);
    MakeCollecter("Hero", {2, 0, 0});
    CurrencyCollectible* item = Drop(gold, 1, {0, 0, 0});
    Frames(2);
    ASSERT_EQ(Collectible::ActiveAnimationCount(), 1);
    // If a slot were lost here, 25 flights cut short would fill the cap, and later items would be
    // collected without an animation.
    ObjectPooler::Destroy(item);  // e.g. its stack was cleared
    Frames(1);
    EXPECT_EQ(Collectible::ActiveAnimationCount(), 0);
}

TEST_F(CollectibleTest, PooledItemComesBackPickableAndOwnedByNobody) {
    MakeCollectibleTemplate(gold, Mode::Lerp);
    TestCollecter& hero = MakeCollecter("Hero", {2, 0, 0});
    CurrencyCollectible* item = Drop(gold, 1, {0, 0, 0});
    FramesFor(1.0);
    ASSERT_FLOAT_EQ(hero.account->Get(gold), 1);
    // The hero has to be away before the next drop, or the item would be touched at once and its
    // fresh state could not be checked.
    hero.GetTransform().SetPosition({20, 0, 0});
    Frames(1);

    CurrencyCollectible* again = Drop(gold, 4, {0, 0, 0});
    EXPECT_EQ(again, item);  // the same pooled object
    EXPECT_TRUE(again->Collider().IsEnabled());
    EXPECT_EQ(again->CurrentCollecter(), nullptr);
    // The first flight shrank the object and turned its collider off, so both must be restored
    // when it is used again.
    EXPECT_FLOAT_EQ(again->GetTransform().LocalScale().x, 1);
    hero.GetTransform().SetPosition({2, 0, 0});
    FramesFor(1.0);
    EXPECT_FLOAT_EQ(hero.account->Get(gold), 5);
}

class CollectibleRessourceTest : public EconomyTest {
protected:
    // Built by hand, without a template or the pool. The trigger volume is in place before the
    // pickup component is added.
    CollectibleRessource& MakePickup(Vec3 at) {
        SceneObject* o = SceneObject::Create("Pickup");
        o->GetTransform().SetPosition(at);
        auto& volume = o->AddComponent<SphereCollider>();
        volume.isTrigger = true;
        volume.radius = 0.5f;
        auto& pickup = o->AddComponent<CollectibleRessource>();
        pickup._currencyType = gem;
        return pickup;
    }
};

TEST_F(CollectibleRessourceTest, TouchesInTheFirstSecondAreIgnoredThenOneTouchTakesOneUnit) {
    TestCollecter& hero = MakeCollecter("Hero", {0.5f, 0, 0});
    TestCollecter& other = MakeCollecter("Other", {0.5f, 0, 0.2f});
    // A Ref turns false when its object is destroyed, so the last check can ask about the pickup
    // where a plain pointer would dangle.
    Ref<CollectibleRessource> pickup = &MakePickup({0, 0, 0});
    Frames(1);
    FramesFor(1.2);  // staying is not touching again
    EXPECT_FLOAT_EQ(hero.account->Get(gem), 0);
    // The pickup has become ready, yet the two collecters standing in it since the first frame got
    // nothing: a new touch is needed, hence the move out and back below.
    EXPECT_TRUE(pickup->_interact);

    for (TestCollecter* c : {&hero, &other})
        c->GetTransform().SetPosition(c->GetTransform().Position() + Vec3(5, 0, 0));
    Frames(1);
    for (TestCollecter* c : {&hero, &other})
        c->GetTransform().SetPosition(c->GetTransform().Position() - Vec3(5, 0, 0));
    Frames(1);  // both touch in the same step: one unit, to the first
    // The sum is compared so that the test does not depend on which of the two is reached first.
    EXPECT_FLOAT_EQ(hero.account->Get(gem) + other.account->Get(gem), 1);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), 1);
    EXPECT_FALSE(pickup);  // destroyed, not pooled
}

}  // namespace
}  // namespace ih::test
