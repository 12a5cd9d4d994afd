// The shop: standing still on its spot opens the sell canvas for the goods carried; panels
// sell whole holdings at their unit price, the sell-all button every open panel, and the
// tutorial hears of the first sales.
#include "StallFixture.hpp"
#include "services/AudioManager.hpp"
#include "zones/HellZone.hpp"

#include <cmath>
#include <limits>

namespace ih::test {
namespace {

// Takes a stall, its panels and a devil through whole visits, then checks holdings, canvas,
// freedom to move and tutorial step. Most tests keep one order: MakeShop first, because AddPanel
// writes into the shop and canvas it stored; then AddPanel; then MakeDevil, whose single frame
// starts the stall; then goods are gained and StandOn waits out the delay. Sales go through the
// button handlers of a panel or of the zone, and CloseCanvas ends a visit. Tests of unsellable
// panels also count warnings in the log. The yaw suite at the end needs no world and checks only
// the angle arithmetic.
class SellzoneTest : public StallTest {};

TEST_F(SellzoneTest, TwelveBloodAtFiveShowsTwelveAndSixtyAndSellsForSixty) {
    Sellzone& zone = MakeShop();
    ShopPanel blood = AddPanel(Blood(), 5);
    ShopPanel wheat = AddPanel(Wheat(), 3);
    Player& player = MakeDevil();
    // Gained before stepping on the spot, because the panels take their numbers and visibility
    // from the holdings at opening: 12 held at a price of 5 shows "12" and "60".
    player.Account()->Gain(Blood(), 12);
    ASSERT_FALSE(zone.IsOpen());
    StandOn(player, SHOP_SPOT);

    ASSERT_TRUE(zone.IsOpen());
    EXPECT_FALSE(player.CanMove());
    EXPECT_FALSE(player._draw->Owner().ActiveSelf());  // the drawer over the head is hidden
    EXPECT_TRUE(blood.panel->Owner().ActiveSelf());
    EXPECT_FALSE(wheat.panel->Owner().ActiveSelf());  // nothing of it carried
    EXPECT_EQ(blood.held->text, "12");
    EXPECT_EQ(blood.money->text, "60");
    EXPECT_EQ(blood.icon->sprite, Blood()->icon);
    EXPECT_EQ(blood.panel->GetPlayer(), &player);

    // The press sells the whole holding, 12 × 5 = 60, and the emptied panel hides itself while the
    // canvas stays up.
    blood.panel->OnClickSellButton();
    EXPECT_FLOAT_EQ(Held(player, Blood()), 0);
    EXPECT_FLOAT_EQ(Held(player, Money()), 60);
    EXPECT_FALSE(blood.panel->Owner().ActiveSelf());
    blood.panel->OnClickSellButton();  // a second press has nothing left to sell
    EXPECT_FLOAT_EQ(Held(player, Money()), 60);

    // Closing has to undo both effects of opening, the freeze and the hidden drawer; a sale alone
    // does not release the player.
    zone.CloseCanvas();
    EXPECT_FALSE(zone.IsOpen());
    EXPECT_TRUE(player.CanMove());
    EXPECT_TRUE(player._draw->Owner().ActiveSelf());
}

TEST_F(SellzoneTest, ASalePlaysTheSellSound) {
    using namespace PallimorTools::AudioManager;
    auto* sell = Assets::Settings<AudioData>("Sell");
    ASSERT_NE(sell, nullptr);
    SceneObject* host = SceneObject::Create("AudioManager");
    // The host stays inactive until channelsData is filled, so the manager wakes with its SFX
    // channel already described. Added to an active host, it would start with no channels and the
    // lookup of the first channel below would have nothing to find.
    host->SetActive(false);
    AudioManager& audio = host->AddComponent<AudioManager>();
    AudioManager::ChannelData sfx;
    sfx.name = "SFX";
    sfx.audioDataList = {sell};
    audio.channelsData = {sfx};
    host->SetActive(true);
    MakeShop();
    ShopPanel human = AddPanel(Human(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 3);
    StandOn(player, SHOP_SPOT);
    human.panel->OnClickSellButton();
    // The first audio object of the only channel is the one expected to carry the sound; comparing
    // its data by pointer proves it is the very asset loaded above.
    AudioObject* source = audio.ChannelList()[0].audioObjects[0].Get();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->currentAudioData, sell);
    EXPECT_TRUE(source->Source()->IsPlaying());
}

// Sell-all over two open panels from a tutorial step: both holdings become money; the step
// the tutorial goes on at.
struct SellAllCase {
    // Tutorial step set just before the visit; the holdings and prices are the same in every case.
    int step;
    // Step expected after one sell-all press. The difference from step is also the number of
    // completion reports expected.
    int stepAfter;
};

class SellAllTest : public SellzoneTest, public ::testing::WithParamInterface<SellAllCase> {};

// One press can complete two steps: from 4, the first sale moves the tutorial to 5 and the
// sell-all itself to 6, giving two reports. From 5 only the sell-all counts, giving one. At 2 and
// 6 the goods are still sold, but the step stays and nothing is reported.
TEST_P(SellAllTest, BothHoldingsBecomeMoneyAndTheTutorialGoesOn) {
    Sellzone& zone = MakeShop();
    AddPanel(Human(), 5);
    AddPanel(Blood(), 12);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 4);
    player.Account()->Gain(Blood(), 2);
    Save().Ftue.TutoStep = GetParam().step;
    std::vector<int> reported;
    auto sub = Save().Ftue.TutoStepCompleted.Subscribe([&](int s) { reported.push_back(s); });
    StandOn(player, SHOP_SPOT);
    ASSERT_TRUE(zone.IsOpen());

    zone.OnSellAllClickButton();
    EXPECT_FLOAT_EQ(Held(player, Human()), 0);
    EXPECT_FLOAT_EQ(Held(player, Blood()), 0);
    // 4 humans at 5 and 2 blood at 12 make 20 + 24 = 44, whatever the tutorial step.
    EXPECT_FLOAT_EQ(Held(player, Money()), 4 * 5 + 2 * 12);
    EXPECT_EQ(Save().Ftue.TutoStep, GetParam().stepAfter);
    EXPECT_EQ(int(reported.size()), GetParam().stepAfter - GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Steps, SellAllTest,
                         ::testing::Values(SellAllCase{4, 6},  // the first sale, then sell-all
                                           SellAllCase{5, 6},  // reported once
                                           SellAllCase{2, 2}, SellAllCase{6, 6}));

// Separates the two tutorial steps: a panel press may complete step 4 but not step 5, even when it
// sells the last goods carried. Only the zone's sell-all handler moves 5 to 6, as the cases above
// show.
TEST_F(SellzoneTest, OneSaleAtStepFourCompletesThatStepOnly) {
    MakeShop();
    ShopPanel human = AddPanel(Human(), 5);
    ShopPanel blood = AddPanel(Blood(), 12);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 1);
    player.Account()->Gain(Blood(), 1);
    Save().Ftue.TutoStep = 4;
    StandOn(player, SHOP_SPOT);
    human.panel->OnClickSellButton();
    EXPECT_EQ(Save().Ftue.TutoStep, 5);
    blood.panel->OnClickSellButton();  // a panel sale is not the sell-all step
    EXPECT_EQ(Save().Ftue.TutoStep, 5);
}

TEST_F(SellzoneTest, StandingOnAfterClosingDoesNotReopenSteppingOffAndOnDoes) {
    Sellzone& zone = MakeShop();
    AddPanel(Human(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 3);
    StandOn(player, SHOP_SPOT);
    ASSERT_TRUE(zone.IsOpen());
    zone.CloseCanvas();
    // Six times the delay, so a timer that started again after closing would have reopened the
    // canvas by now. The spot stays taken throughout, and that lasting visit is what blocks a
    // second opening.
    FramesFor(3);
    EXPECT_FALSE(zone.IsOpen());
    EXPECT_TRUE(shopSpot->IsTaken());
    EXPECT_TRUE(player.CanMove());

    // Leaving ends the visit and clears the taken flag; the next full delay on the spot may then
    // open the canvas again.
    MoveTo(player, AWAY);
    EXPECT_FALSE(shopSpot->IsTaken());
    StandOn(player, SHOP_SPOT);
    EXPECT_TRUE(zone.IsOpen());
    EXPECT_FALSE(player.CanMove());
}

TEST_F(SellzoneTest, WalkingOffBeforeTheDelayOpensNothing) {
    Sellzone& zone = MakeShop();
    AddPanel(Human(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 3);
    MoveTo(player, SHOP_SPOT);
    // 0.3 s of the 0.5 s delay: the spot already counts as taken, but the canvas is not due yet.
    // The second away from it that follows would reveal a timer that kept running after the player
    // left.
    FramesFor(DELAY * 0.6);
    EXPECT_TRUE(shopSpot->IsTaken());
    MoveTo(player, AWAY);
    FramesFor(DELAY * 2);
    EXPECT_FALSE(zone.IsOpen());
    EXPECT_TRUE(player.CanMove());
    EXPECT_FALSE(shopSpot->IsTaken());
}

TEST_F(SellzoneTest, APlayerStillSteeringOnTheSpotOpensNothingUntilItStops) {
    using CCR = PallimorTools::CharacterController::Scripts::Runtime::Controllers::
        SimpleCharacterController;
    Sellzone& zone = MakeShop();
    Player& player = MakeDevil();
    // Left enabled, the controller could write its own input over the value set on the state, and
    // the player would not count as moving.
    player.GetComponent<CCR>()->SetEnabled(false);  // the stick is held by hand below
    auto* state = player._simpleState.Get();
    ASSERT_NE(state, nullptr);
    state->_input = {0, 1};
    ASSERT_TRUE(player.IsMoving());
    // Each MoveTo runs one frame, so this covers about three delays, 1.5 s, and puts the player
    // back on the spot at every step. Being there is not enough: while it moves, the spot is not
    // even taken.
    for (int i = 0; i < int(DELAY * 3 / PHYSICS_FRAME); ++i)
        MoveTo(player, SHOP_SPOT);  // held on the spot while it walks
    EXPECT_FALSE(zone.IsOpen());
    EXPECT_FALSE(shopSpot->IsTaken());
    state->_input = {0, 0};
    // The delay counts from the stop, so a full 0.5 s plus a small margin is needed here; time
    // spent walking on the spot earns nothing.
    FramesFor(DELAY + 0.05);
    EXPECT_TRUE(zone.IsOpen());
}

TEST_F(SellzoneTest, WithNothingToSellTheCanvasStillOpensAndOnlyClosingFreesThePlayer) {
    Sellzone& zone = MakeShop();
    ShopPanel human = AddPanel(Human(), 5);
    Player& player = MakeDevil();
    StandOn(player, SHOP_SPOT);
    ASSERT_TRUE(zone.IsOpen());
    EXPECT_FALSE(human.panel->Owner().ActiveSelf());
    // With no open panel the sell-all pays nothing and must not close the canvas or free the
    // player either.
    zone.OnSellAllClickButton();
    EXPECT_FLOAT_EQ(Held(player, Money()), 0);
    EXPECT_FALSE(player.CanMove());
    zone.CloseCanvas();
    EXPECT_TRUE(player.CanMove());
}

// The holding changes between the panel's refresh and the press: exactly the units held at
// the press are sold and paid for.
struct HoldingCase {
    // Units held when the canvas opens, which fix the amount on the panel.
    float shown;
    // Units held when the button is pressed, the only amount that may be paid for.
    float atPress;
};

class HoldingChangeTest : public SellzoneTest, public ::testing::WithParamInterface<HoldingCase> {};

// For {12, 5} the panel reads 60, 7 units are then spent, and the press pays 5 × 5 = 25. For {5,
// 12} it reads 25 and pays 60. Paying by the text shown would create or lose money. With 0 left at
// the press nothing is paid and the tutorial stays at 4, while even a quarter unit, worth 1.25,
// counts as a sale.
TEST_P(HoldingChangeTest, OnlyTheUnitsHeldAtThePressArePaid) {
    MakeShop();
    ShopPanel blood = AddPanel(Blood(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Blood(), GetParam().shown);
    Save().Ftue.TutoStep = 4;
    StandOn(player, SHOP_SPOT);
    ASSERT_EQ(blood.money->text, PallimorTools::Vault::AmountText(GetParam().shown * 5));
    // Signed difference: a rise is gained, a fall is spent as a positive amount, hence the
    // negation.
    const float change = GetParam().atPress - GetParam().shown;
    if (change > 0) player.Account()->Gain(Blood(), change);
    if (change < 0) player.Account()->Spend(Blood(), -change);

    blood.panel->OnClickSellButton();
    EXPECT_FLOAT_EQ(Held(player, Blood()), 0);
    EXPECT_FLOAT_EQ(Held(player, Money()), GetParam().atPress * 5);
    EXPECT_GE(Held(player, Money()), 0);
    // Nothing sold is no tutorial sale.
    EXPECT_EQ(Save().Ftue.TutoStep, GetParam().atPress > 0 ? 5 : 4);
}

INSTANTIATE_TEST_SUITE_P(Amounts, HoldingChangeTest,
                         ::testing::Values(HoldingCase{12, 5}, HoldingCase{12, 0},
                                           HoldingCase{1, 0}, HoldingCase{5, 12},
                                           HoldingCase{0.5f, 0.25f}));

// A unit price that is not a positive number, or a currency the vault lacks: the panel is
// hidden with one warning, and the other panels still sell.
class BadPanelTest : public SellzoneTest, public ::testing::WithParamInterface<float> {};

TEST_P(BadPanelTest, APanelThatCannotSellIsHiddenWithOneWarning) {
    Sellzone& zone = MakeShop();
    ShopPanel bad = AddPanel(Blood(), GetParam());
    ShopPanel good = AddPanel(Human(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Blood(), 10);
    player.Account()->Gain(Human(), 2);
    // Two visits show that the warning belongs to the panel and not to each opening: the count at
    // the end must still be 1.
    for (int visit = 0; visit < 2; ++visit) {
        StandOn(player, SHOP_SPOT);
        ASSERT_TRUE(zone.IsOpen());
        EXPECT_FALSE(bad.panel->Owner().ActiveSelf());
        // The first sell-all takes both humans, so on the second visit the good panel has nothing
        // to offer and need not show.
        EXPECT_TRUE(good.panel->Owner().ActiveSelf() || visit == 1);
        zone.OnSellAllClickButton();
        bad.panel->OnClickSellButton();  // a press bound in content anyway
        zone.CloseCanvas();
        Frames(1);  // back on the spot, then off it
        MoveTo(player, AWAY);
    }
    // The blood is untouched by both the sell-all and the direct press; the 10 money comes from 2
    // humans at 5.
    EXPECT_FLOAT_EQ(Held(player, Blood()), 10);
    EXPECT_FLOAT_EQ(Held(player, Money()), 10);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "unit price that is not a positive"));
}

// NaN and infinity need their own cases: NaN is false in every ordered comparison, so a check for
// "<= 0" would let it through, and infinity is greater than zero.
INSTANTIATE_TEST_SUITE_P(Prices, BadPanelTest,
                         ::testing::Values(0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity()));

TEST_F(SellzoneTest, APanelForACurrencyOutsideTheVaultOrForMoneyIsHidden) {
    Sellzone& zone = MakeShop();
    // The local pointer owns this currency and the panel is given only its address, so it has to
    // live until the test is done with the shop.
    auto stray = std::make_unique<Currency>();  // not in the vault's list
    ShopPanel outside = AddPanel(stray.get(), 5);
    ShopPanel money = AddPanel(Money(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Money(), 10);
    StandOn(player, SHOP_SPOT);
    ASSERT_TRUE(zone.IsOpen());
    EXPECT_FALSE(outside.panel->Owner().ActiveSelf());
    EXPECT_FALSE(money.panel->Owner().ActiveSelf());
    // Money has a valid price and is in the vault, yet selling it for itself at 5 would turn 10
    // into 50; the press must leave 10.
    money.panel->OnClickSellButton();
    EXPECT_FLOAT_EQ(Held(player, Money()), 10);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "a currency the vault does not have"));
}

TEST_F(SellzoneTest, OpeningTurnsThePlayerTowardTheStallOncePerVisit) {
    MakeShop();
    Player& player = MakeDevil();
    auto* orientation = player.GetComponent<OrientationController>();
    ASSERT_NE(orientation, nullptr);
    Transform& model = *orientation->_rotator.Get();
    // From a spot beside the stall, so the turn is a quarter.
    StandOn(player, SHOP_SPOT + Vec3{-0.9f, 0, 0});
    // The turn takes time after the canvas opens, so the model is measured only once the full
    // rotation duration has passed.
    FramesFor(OrientationController::ROTATION_DURATION + 0.1);
    const Vec3 facing = model.Rotation() * Vec3{0, 0, 1};
    Vec3 toStall = SHOP_AT - player.GetTransform().Position();
    toStall.y = 0;
    toStall = glm::normalize(toStall);
    // Height is dropped from both vectors, so only the heading counts; 0.999 allows about 2.5
    // degrees of error.
    EXPECT_GT(glm::dot(glm::normalize(Vec3{facing.x, 0, facing.z}), toStall), 0.999f);
    EXPECT_TRUE(shopSpot->_startRotation);
}

// Freezing switches the devil's body off; standing at the shop in hell for longer than the
// bubble lasts must not count as leaving hell.
TEST_F(SellzoneTest, ShoppingInHellNeverStartsTheBubbleCountdown) {
    SceneObject* hell = SceneObject::Create("Hell");
    hell->GetTransform().SetPosition({0, 1, -8});
    auto& box = hell->AddComponent<BoxCollider>();
    // Centred at z = -8 with depth 16, the box spans z from -16 to 0. The shop spot at -7 and the
    // devil's start at -3 are inside, and the exit point at z = 5 is outside.
    box.size = {40, 4, 16};
    box.isTrigger = true;
    hell->AddComponent<HellZone>();
    Sellzone& zone = MakeShop();
    AddPanel(Human(), 5);
    Player& player = MakeDevil();
    player.Account()->Gain(Human(), 3);
    StandOn(player, SHOP_SPOT);
    ASSERT_TRUE(zone.IsOpen());
    ASSERT_EQ(player.InHellCom(), 1);
    FramesFor(player.CurrentBubbleTimer + 5);
    EXPECT_EQ(player.InHellCom(), 1);
    EXPECT_FALSE(player.InCountdown());
    EXPECT_FALSE(player.IsWeak());
    zone.CloseCanvas();
    // Closing switches the body back on inside the box; two frames give a repeated entry the
    // chance to show up as a count of 2.
    Frames(2);
    EXPECT_EQ(player.InHellCom(), 1);  // counted once
    MoveTo(player, {0, 0, 5});         // out of hell
    EXPECT_EQ(player.InHellCom(), 0);
    EXPECT_TRUE(player.InCountdown());
}

TEST_F(SellzoneTest, AStallWithoutItsCanvasNeverFreezesThePlayer) {
    Sellzone& zone = MakeShop();
    shopCanvas->SetActive(false);
    // Cleared before MakeDevil runs the first frame, so the stall starts without a canvas.
    // Freezing the player then would leave no close button to release it.
    zone._sellCanvas = nullptr;
    Player& player = MakeDevil();
    StandOn(player, SHOP_SPOT);
    EXPECT_TRUE(player.CanMove());
    EXPECT_TRUE(player._draw->Owner().ActiveSelf());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "has no sell canvas"));
}

struct YawCase {
    // Offset from the starting point, not a world position; its height must not affect the yaw.
    Vec3 to;
    // Degrees about the vertical axis, 0 along +z and 90 along +x, kept in 0 to 360: -x is 270,
    // not -90.
    float yaw;
};

class YawTowardTest : public ::testing::TestWithParam<YawCase> {};

// Starting away from the origin catches a yaw taken from the target alone. Turning +z by the
// expected angle then ties the number to the engine's rotation convention, so a flipped sign or
// swapped axes would fail.
TEST_P(YawTowardTest, TheYawTurnsForwardTowardTheTarget) {
    const Vec3 from{1, 0, 1};
    EXPECT_NEAR(StallSpot::YawToward(from, from + GetParam().to), GetParam().yaw, 1e-3);
    const Quat q = math::EulerDegrees({0, GetParam().yaw, 0});
    const Vec3 forward = q * Vec3{0, 0, 1};
    const Vec3 flat = glm::normalize(Vec3{GetParam().to.x, 0, GetParam().to.z});
    EXPECT_GT(glm::dot(forward, flat), 0.9999f);
}

INSTANTIATE_TEST_SUITE_P(Directions, YawTowardTest,
                         ::testing::Values(YawCase{{0, 0, 3}, 0}, YawCase{{2, 0, 0}, 90},
                                           YawCase{{0, 1, -1}, 180}, YawCase{{-4, 0, 0}, 270},
                                           YawCase{{1, 0, 1}, 45}, YawCase{{-1, 0, 1}, 315}));

}  // namespace
}  // namespace ih::test
