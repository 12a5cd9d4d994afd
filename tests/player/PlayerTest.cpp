// The shipped devil in a small world: a ground, hell-zone boxes, the HUD from its template
// and the upgrade service over code-built or shipped tables. Frames are one physics step,
// so every teleport is noticed by the trigger volumes in the next frame.
#include "_Game/Menus/InGame.hpp"
#include "debug/Zarbo.hpp"
#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "player/Player.hpp"
#include "zones/HellZone.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::DataValue;
using CCR =
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;

// Builds an upgrade table in level order, so the first pair is the starting level and the second
// is what one upgrade gives. Callers write value then price, but DataValue takes the price first,
// hence the swap: {1.5, 10} becomes DataValue{10, 1.5}.
std::vector<DataValue> Table(std::vector<std::pair<float, float>> valuePrice) {
    std::vector<DataValue> out;
    for (auto [v, p] : valuePrice)
        out.push_back(DataValue{p, v});
    return out;
}

// Tests that need the whole scene call MakeWorld and then teleport the devil with MoveTo. Tests of
// a single component build just the objects they need.
class PlayerTest : public ContentVaultTest {
protected:
    // These points depend on the boxes that MakeWorld builds: A and B overlap for x from 3 to 5
    // and both end at z = 5. Moving or resizing a box means checking all four points again.
    static constexpr Vec3 IN_A{0, 0, 0};      // hell zone A only
    static constexpr Vec3 IN_BOTH{4, 0, 0};   // A and B
    static constexpr Vec3 IN_B{7, 0, 0};      // B only
    static constexpr Vec3 OUTSIDE{0, 0, 20};  // heaven

    void SetUp() override {
        ContentVaultTest::SetUp();
        // The saves are loaded before the test body runs, so a test can change PlayerSave or
        // UserSave first and build the devil on top of that.
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        MakeGround();
    }

    void MakeGround() {
        SceneObject* ground = SceneObject::Create("Ground");
        // The box is 1 high and centred at y = −0.5, which puts its top at y = 0, the height used
        // by all the devil's positions.
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
    }

    HellZone& MakeHellZone(const std::string& name, Vec3 center, Vec3 size) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(center);
        auto& box = o->AddComponent<BoxCollider>();
        box.size = size;
        // As a trigger the box reports overlaps without blocking, so the devil can stand inside
        // it.
        box.isTrigger = true;
        return o->AddComponent<HellZone>();
    }

    // Tables: speed 6, bubble 5 s (the edge case), tools 1 / 1.5, health 100, attack 2.
    PlayerData& MakeData() {
        auto owned = std::make_unique<PlayerData>();
        // The reference is taken before the pointer is moved into the asset store. The move hands
        // over ownership, not the object, so callers get the tables without owning them. No table
        // is filled for the bag, which the bag test relies on.
        PlayerData& d = *owned;
        d.PlayerSpeedData = Table({{6, 0}, {8, 100}});
        d.PlayerBubbleSizeData = Table({{5, 0}, {7, 50}});
        d.PlayerHealthData = Table({{100, 0}});
        // The fraction is deliberate: damage is expected as a whole number, and 2.7 tells
        // truncation (2) from rounding (3).
        d.PlayerAttackDamageData = Table({{2.7f, 0}});
        d.PlayerForkInteractTimerData = Table({{1, 0}, {1.5f, 10}});
        d.PlayerAxeInteractTimerData = Table({{1, 0}, {1.5f, 10}});
        d.PlayerRodInteractTimerData = Table({{1, 0}, {1.5f, 10}});
        d.PlayerSyctheInteractTimerData = Table({{1, 0}, {1.5f, 10}});
        engine->GetService<AssetStore>().Register("TestPlayerData", std::move(owned));
        return d;
    }

    PlayerDataManager& MakeManager(PlayerData* data) {
        SceneObject* o = SceneObject::Create("PlayerDataManager");
        auto& m = o->AddComponent<PlayerDataManager>();
        // The tables are set before any frame has run with this manager in the scene.
        m._playerData = data;
        return m;
    }

    Player& MakeDevil(Vec3 at) {
        SceneObject* o = Assets::InstantiateTemplate("Devil");
        EXPECT_NE(o, nullptr);
        o->GetTransform().SetPosition(at);
        return *o->GetComponent<Player>();
    }

    Menus::InGame& MakeHud() {
        SceneObject* o = Assets::InstantiateTemplate("InGame");
        EXPECT_NE(o, nullptr);
        return *o->GetComponent<Menus::InGame>();
    }

    // The usual world: zones A (x −5 … 5) and B (x 3 … 9), the HUD, the devil in A.
    void MakeWorld(PlayerData* data) {
        // Zones, HUD and upgrade service exist before the devil is created, and no frame runs
        // until all of them are in place. After the two frames the devil is already counted in
        // zone A, so tests begin with a hell count of 1.
        zoneA = &MakeHellZone("A", {0, 1, 0}, {10, 4, 10});
        zoneB = &MakeHellZone("B", {6, 1, 0}, {6, 4, 10});
        hud = &MakeHud();
        manager = &MakeManager(data);
        player = &MakeDevil(IN_A);
        Frames(2);
    }

    // The new position is visible to the zones after the one frame run here, so checks can follow
    // directly. That frame also counts as game time: a countdown started by the move may already
    // be slightly below its full length.
    void MoveTo(Vec3 at) {
        player->GetTransform().SetPosition(at);
        Frames(1);
    }

    ih::AnimationController& Anim() { return *player->_anim.Get(); }

    // These point at components of scene objects and own nothing. They stay null until MakeWorld
    // runs, except where a test sets one itself.
    HellZone* zoneA = nullptr;
    HellZone* zoneB = nullptr;
    Menus::InGame* hud = nullptr;
    PlayerDataManager* manager = nullptr;
    Player* player = nullptr;
};

TEST_F(PlayerTest, StatsComeFromTheTablesAtStart) {
    MakeWorld(&MakeData());
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 6);
    EXPECT_FLOAT_EQ(player->CurrentBubbleTimer, 5);
    EXPECT_EQ(player->CurrentHealth(), 100);
    EXPECT_EQ(player->CurrentDamage, 2);  // truncated
    EXPECT_FLOAT_EQ(player->CurrentAxeSpeed(), 1);
    EXPECT_EQ(player->InHellCom(), 1);
    EXPECT_TRUE(player->InHell());
    EXPECT_TRUE(player->CanMove());
    EXPECT_FALSE(player->ShownTool().has_value());  // every tool hidden
    EXPECT_TRUE(PallimorTools::Zarbo::Zarbo::IsSubscribed(player));
    EXPECT_TRUE(PallimorTools::Zarbo::Zarbo::IsSubscribed(manager));
}

TEST_F(PlayerTest, WithoutTheUpgradeServiceTheAuthoredSpeedIsKept) {
    MakeHellZone("A", {0, 1, 0}, {10, 4, 10});
    // The devil starts outside and walks in afterwards, so entering hell is covered too: it must
    // not replace the template's speed when there is no manager to supply a table value.
    player = &MakeDevil(OUTSIDE);
    Frames(2);
    MoveTo(IN_A);
    EXPECT_EQ(player->InHellCom(), 1);
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 5);  // the template's
}

TEST_F(PlayerTest, LeavingHellWithSpeedSixAndAFiveSecondBubbleTurnsWeakAtFour) {
    MakeWorld(&MakeData());
    MoveTo(OUTSIDE);
    EXPECT_EQ(player->InHellCom(), 0);
    EXPECT_FALSE(player->InHell());
    EXPECT_TRUE(player->InCountdown());
    ASSERT_TRUE(hud->_hellGaugePanel->ActiveSelf());
    ASSERT_TRUE(hud->CountdownLeft().has_value());
    // The tolerance absorbs the frame that MoveTo has already run.
    EXPECT_NEAR(*hud->CountdownLeft(), 5, 0.05);

    // The waits add up around the 5 s limit: 2.5 s is half the gauge, 4.9 s is still strong, 5.1 s
    // is weak. The speed then drops from 6 to 6 / 1.5 = 4.
    FramesFor(2.5);
    EXPECT_NEAR(hud->_hellGauge->fillAmount, 0.5f, 0.02f);  // linear
    FramesFor(2.4);
    EXPECT_FALSE(player->IsWeak());
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 6);
    FramesFor(0.2);
    EXPECT_TRUE(player->IsWeak());
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 4);
    EXPECT_FALSE(player->CanHarvest());
    EXPECT_TRUE(Anim().GetBool("Weak"));
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 1);
    EXPECT_FALSE(hud->CountdownLeft().has_value());

    // Going back in has to undo each effect of weakness: speed, harvesting, the animator flag, the
    // gauge panel and the feedback overlay.
    MoveTo(IN_A);
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 6);
    EXPECT_FALSE(player->IsWeak());
    EXPECT_TRUE(player->CanHarvest());
    EXPECT_FALSE(Anim().GetBool("Weak"));
    EXPECT_FALSE(hud->_hellGaugePanel->ActiveSelf());
    EXPECT_FLOAT_EQ(hud->_hellGauge->fillAmount, 1);
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 0);
}

TEST_F(PlayerTest, ReenteringDuringTheCountdownCancelsIt) {
    MakeWorld(&MakeData());
    MoveTo(OUTSIDE);
    FramesFor(3);
    MoveTo(IN_A);
    EXPECT_FALSE(player->InCountdown());
    EXPECT_FALSE(hud->_hellGaugePanel->ActiveSelf());
    EXPECT_FLOAT_EQ(hud->_hellGauge->fillAmount, 1);
    // Ten seconds is twice the bubble time, so a countdown that was merely hidden on re-entry
    // would have run out by now and made the devil weak.
    FramesFor(10);
    EXPECT_FALSE(player->IsWeak());
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 6);
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 0);
}

TEST_F(PlayerTest, OverlappingZonesEachCountAndOnlyLeavingTheLastStartsTheCountdown) {
    MakeWorld(&MakeData());
    // The devil goes from A into the overlap at x = 4, then to x = 7 in B alone, so the count runs
    // 1, 2, 1. A plain inside/outside flag would be cleared on leaving A although B still holds
    // the devil.
    MoveTo(IN_BOTH);
    EXPECT_EQ(player->InHellCom(), 2);
    EXPECT_TRUE(zoneA->PlayerInZone());
    EXPECT_TRUE(zoneB->PlayerInZone());
    MoveTo(IN_B);
    EXPECT_EQ(player->InHellCom(), 1);
    EXPECT_FALSE(player->InCountdown());
    EXPECT_FALSE(hud->_hellGaugePanel->ActiveSelf());
    MoveTo(OUTSIDE);
    EXPECT_EQ(player->InHellCom(), 0);
    EXPECT_TRUE(player->InCountdown());
}

TEST_F(PlayerTest, NothingMoreHappensWhenTheCountIsWrittenAgainWhileOutside) {
    MakeWorld(&MakeData());
    MoveTo(OUTSIDE);
    FramesFor(2);
    player->SetInHellCom(0);  // counting: the countdown goes on from where it is
    // Two of the five seconds have passed, so 3 are left. A restarted countdown would show about 5
    // here.
    EXPECT_NEAR(*hud->CountdownLeft(), 3, 0.05);
    FramesFor(3.2);
    ASSERT_TRUE(player->IsWeak());
    player->SetInHellCom(0);  // weak: it stays weak once, not weaker
    // Six seconds is longer than a full countdown, so one wrongly started by the second write
    // would have ended within the wait. Applying the penalty twice would give 4 / 1.5, about 2.67,
    // instead of 4.
    FramesFor(6);
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 4);
    EXPECT_FALSE(player->InCountdown());
}

TEST_F(PlayerTest, WeakWalkingIsSlowerByOnePointFive) {
    MakeWorld(&MakeData());
    auto* controller = player->GetComponent<CCR>();
    controller->SetEnabled(false);  // the test steers the state directly
    auto* state = player->_simpleState.Get();
    // Feeds "forward" before each frame and returns the average ground speed. Adding 0.5 rounds
    // the frame count to the nearest whole number instead of cutting one off. The distance is the
    // straight line from start to end with height ignored, so a turn during the walk would lower
    // the result.
    auto walked = [&](double seconds) {
        const Vec3 from = player->GetTransform().Position();
        for (int i = 0; i < int(seconds / PHYSICS_FRAME + 0.5); ++i) {
            state->UpdateInput({0, 1});
            Frames(1);
        }
        const Vec3 d = player->GetTransform().Position() - from;
        return glm::length(Vec2(d.x, d.z)) / float(seconds);
    };
    // The result is dropped because this stretch includes the turn, which would spoil the
    // measurement.
    walked(0.5);                     // turn toward +z
    EXPECT_NEAR(walked(1), 6, 0.1);  // leaves A at z = 5
    player->GetTransform().SetPosition(OUTSIDE);
    // Longer than the 5 s bubble, so the devil is weak before the second measurement whether the
    // countdown began during the walk or at this teleport.
    FramesFor(5.5);
    ASSERT_TRUE(player->IsWeak());
    EXPECT_NEAR(walked(1), 4, 0.1);
}

TEST_F(PlayerTest, HarvestedResourcesCountWholeUnitsAndMoneyIsNotHarvested) {
    MakeWorld(&MakeData());
    Currency* angel = Assets::Settings<Currency>("AngelHuman");
    Currency* money = Assets::Settings<Currency>("Money");
    // A harvest of 2.5 is booked as 3 whole units, where truncation would give 2.
    player->OnCollectRessource(angel, 2.5f);
    EXPECT_FLOAT_EQ(player->Account()->Get(angel), 3);
    player->OnCollectRessource(money, 4);
    EXPECT_FLOAT_EQ(player->Account()->Get(money), 0);
    // Zero, negative, NaN and infinite amounts must leave the account at 3. One NaN let through
    // would spoil the sum for good, since adding to NaN gives NaN.
    for (float bad : {0.0f, -2.0f, std::nanf(""), INFINITY})
        player->OnCollectRessource(angel, bad);
    EXPECT_FLOAT_EQ(player->Account()->Get(angel), 3);
    // There is nothing to compare afterwards: the test passes if the call with no currency returns
    // normally.
    player->OnCollectRessource(nullptr, 1);
}

TEST_F(PlayerTest, PositionIsTheTopOfThatCurrencyOnTheBackStackElseAboveTheDevil) {
    MakeWorld(&MakeData());
    Currency* angel = Assets::Settings<Currency>("AngelHuman");
    Currency* money = Assets::Settings<Currency>("Money");
    // The fallback point is 1.5 above the devil's origin. It is expected both for no currency and
    // for one that has no item on the back.
    const Vec3 above = player->GetTransform().Position() + Vec3(0, 1.5f, 0);
    EXPECT_EQ(player->Position(nullptr), above);
    EXPECT_EQ(player->Position(money), above);  // money is not on the back
    player->OnCollectRessource(angel, 4);
    FramesFor(1);  // the items have landed
    auto* stack = player->_visualStack.Get();
    ASSERT_EQ(stack->Items().size(), 4u);
    // The last item in the list is the top of the stack. The height check against the first item
    // below confirms that the list runs from bottom to top.
    const Vec3 top = stack->Items().back()->GetTransform().Position();
    EXPECT_NEAR(glm::distance(player->Position(angel), top), 0, 1e-4);
    EXPECT_GT(player->Position(angel).y, stack->Items().front()->GetTransform().Position().y);
}

TEST_F(PlayerTest, UpgradingAxeChangesOnlyItsFloatAndBagChangesNoStat) {
    MakeWorld(&MakeData());
    std::vector<UpgradeType> announced;
    auto sub = manager->OnUpgradePlayer.Subscribe([&](UpgradeType t) { announced.push_back(t); });
    // The order matters: index 5 is the axe speed, and the checks below address it by that number.
    auto snapshot = [&] {
        return std::vector<float>{player->CurrentSpeed(),         player->CurrentBubbleTimer,
                                  float(player->CurrentHealth()), float(player->CurrentDamage),
                                  player->CurrentForkSpeed(),     player->CurrentAxeSpeed(),
                                  player->CurrentRodSpeed(),      player->CurrentSyctheSpeed()};
    };
    std::vector<float> before = snapshot();
    manager->UpgradePlayer(UpgradeType::AXE);
    std::vector<float> after = snapshot();
    EXPECT_FLOAT_EQ(after[5], 1.5f);
    EXPECT_FLOAT_EQ(Anim().GetFloat("HarvestingAxeSpeed"), 1.5f);
    // With the one expected change put back, a single comparison shows that the other seven stats
    // did not move.
    after[5] = before[5];
    EXPECT_EQ(after, before);

    before = snapshot();
    manager->UpgradePlayer(UpgradeType::BAG);
    EXPECT_EQ(snapshot(), before);
    // The bag's level is kept in the save. The manager's general stat queries still answer 0 for
    // the bag, and not "max level", even after this upgrade.
    EXPECT_EQ(SaveMaster::PlayerSave()->BagLevel, 1);
    EXPECT_EQ(announced, (std::vector<UpgradeType>{UpgradeType::AXE, UpgradeType::BAG}));
    EXPECT_FLOAT_EQ(manager->GetPlayerStatValue(UpgradeType::BAG), 0);
    EXPECT_FLOAT_EQ(manager->GetPlayerNextLevelPrice(UpgradeType::BAG), 0);
    EXPECT_FALSE(manager->PlayerReachMaxLevel(UpgradeType::BAG));
    EXPECT_EQ(manager->GetPlayerStatLevel(UpgradeType::BAG), 0);
}

TEST_F(PlayerTest, AFingerDownWhileTheJoystickIsOffDoesNotCountAsTouch) {
    MakeWorld(&MakeData());
    SceneObject* stick = SceneObject::Create("Joystick");
    auto& joystick = stick->AddComponent<PallimorTools::VirtualJoysticks::VirtualJoystick>();
    // The devil gets a joystick made here, so the test can see SetCanMove switch it together with
    // the character body.
    player->_characterJoystick = &joystick;
    PallimorTools::TouchInput::FingerTouch finger;
    player->SetCanMove(false);
    EXPECT_FALSE(joystick.IsEnabled());
    EXPECT_FALSE(player->GetComponent<CharacterBody>()->IsEnabled());
    player->OnTouchDown(finger);
    EXPECT_FALSE(player->IsTouch());
    player->SetCanMove(true);
    EXPECT_TRUE(joystick.IsEnabled());
    EXPECT_TRUE(player->GetComponent<CharacterBody>()->IsEnabled());
    // The same finger is ignored while movement is off and accepted once it is back on, so the
    // difference comes from the joystick's state and not from the touch.
    player->OnTouchDown(finger);
    EXPECT_TRUE(player->IsTouch());
    player->OnTouchUp(finger);
    EXPECT_FALSE(player->IsTouch());
}

TEST_F(PlayerTest, HarvestAnimationShowsOneToolAndSetsItsBool) {
    MakeWorld(&MakeData());
    player->SetHarvestAnimation(Tools::SYCTHE, true);
    EXPECT_EQ(player->ShownTool(), Tools::SYCTHE);
    // The animator's parameter is spelled differently from the enum value SYCTHE. The names are
    // plain strings, so the compiler won't notice a mismatch.
    EXPECT_TRUE(Anim().GetBool("HarvestingScythe"));
    // The fork is requested without switching the scythe off first: showing one tool has to hide
    // the previous one.
    player->SetHarvestAnimation(Tools::FORK, true);
    EXPECT_EQ(player->ShownTool(), Tools::FORK);
    player->SetHarvestAnimation(Tools::FORK, false);
    EXPECT_FALSE(player->ShownTool().has_value());
    EXPECT_FALSE(Anim().GetBool("HarvestingFork"));

    // A node without pick-ups: only its strike count moves.
    SceneObject* node = SceneObject::Create("Node");
    auto& zone = node->AddComponent<RessourceZone>();
    // Set before the node's first frame. With strikes 0.8 s apart, 1.7 s holds two of them (a
    // third would need 2.4 s), so 10 steps become 8.
    zone._ressourceStep = 10;
    Frames(1);
    player->SetCurrentCollecter(&zone);
    player->SetHarvestAnimation(Tools::FORK, true);
    FramesFor(1.7);  // the fork clip strikes once per 0.8 s at speed 1
    EXPECT_EQ(zone.StepsLeft(), 8);
    player->SetCurrentCollecter(nullptr);
    // A strike may still arrive after the node has been let go. With no current collecter it must
    // not reach the earlier node, whose count stays at 8.
    player->GetRessource();
    EXPECT_EQ(zone.StepsLeft(), 8);
}

TEST_F(PlayerTest, DebugCommandsGiveMoneyAndSetTheSpeed) {
    MakeWorld(&MakeData());
    const TypeInfo& type = player->GetType();
    // The commands are looked up by name in the type information, so renaming a method breaks this
    // test even where the direct calls below still compile.
    ASSERT_NE(type.FindMethod("GainMoney"), nullptr);
    ASSERT_NE(type.FindMethod("SetSpeed"), nullptr);
    EXPECT_TRUE(type.FindMethod("GainMoney")->command.has_value());
    EXPECT_TRUE(type.FindMethod("SetSpeed")->command.has_value());
    player->GainMoney();
    EXPECT_FLOAT_EQ(player->Account()->Get(Vault::MainCurrency()), 150);
    // Nine is not in the speed table (6 and 8), which shows that the command sets the speed
    // directly and not through an upgrade level.
    player->SetSpeed(9);
    EXPECT_FLOAT_EQ(player->CurrentSpeed(), 9);
}

TEST_F(PlayerTest, TheFirstRunStartsTheProgressionOfUpgradeBought) {
    // Both values are written before MakeWorld because the report is made while the devil starts
    // up. The level in the report is upgradeBought, here 3, and the status is "start".
    SaveMaster::UserSave()->SessionCount = 1;
    SaveMaster::PlayerSave()->upgradeBought = 3;
    MakeWorld(&MakeData());
    // This data is a member inherited from the base fixture, not the PlayerData that MakeWorld
    // takes under the same name.
    std::vector<Json> lines = sdk::ReadJsonLines(data->File("progression.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["status"], "start");
    EXPECT_EQ(lines[0]["level"], 3);
}

TEST_F(PlayerTest, LaterRunsReportNoProgression) {
    // Differs from a first run in the session count, which is what decides whether a progression
    // is reported.
    SaveMaster::UserSave()->SessionCount = 2;
    MakeWorld(&MakeData());
    EXPECT_TRUE(sdk::ReadJsonLines(data->File("progression.jsonl")).empty());
}

TEST_F(PlayerTest, FollowKeepsItsOffsetFromTheTargetEveryFrame) {
    SceneObject* target = SceneObject::Create("Target");
    auto& follow = SceneObject::Create("Follower")->AddComponent<Follow>();
    follow._target = &target->GetTransform();
    follow._offset = {0, 4, -1};
    target->GetTransform().SetPosition({3, 0, 2});
    Frames(1);
    // Target plus offset: (3, 0, 2) + (0, 4, −1) = (3, 4, 1). Small whole numbers are exact in
    // float, so plain equality works.
    EXPECT_EQ(follow.GetTransform().Position(), Vec3(3, 4, 1));
    target->GetTransform().SetPosition({-2, 1, 0});
    Frames(1);
    EXPECT_EQ(follow.GetTransform().Position(), Vec3(-2, 5, -1));
}

TEST_F(PlayerTest, CopiesWithARandomAnimationStartDoNotAnimateInStep) {
    std::vector<float> times;
    for (int i = 0; i < 4; ++i) {
        SceneObject* o = SceneObject::Create("Copy");
        auto& anim = o->AddComponent<AnimationController>();
        anim.SetStateMachine(Assets::Settings<AnimationStateMachine>("DevilAnimation"));
        o->AddComponent<RandomAnimationStart>();
    }
    Frames(1);
    // MakeWorld is not called here, so the search finds the four copies and no devil. An extra
    // animator in the scene would break the count checked below.
    for (AnimationController* a : FindObjectsOfType<AnimationController>(false)) {
        EXPECT_EQ(a->CurrentStateHash(0), AnimationController::StringToHash("Idle"));
        // Normalized time counts finished loops in its whole part. The remainder is the phase
        // within the clip, which is what must differ between copies.
        times.push_back(std::fmod(a->NormalizedTime(0), 1.0f));
    }
    ASSERT_EQ(times.size(), 4u);
    std::sort(times.begin(), times.end());
    EXPECT_GT(times.back() - times.front(), 0.05f);  // spread, not one shared phase
}

// --- dual elements -----------------------------------------------------------------------

TEST_F(PlayerTest, ADualElementTurnsToHellOnceAndDoesNotAnimateInASecondZone) {
    // A covers x from −2 to 2 and B from 1 to 5. The element starts at z = 20, outside both, then
    // moves to x = −1 for A alone.
    MakeHellZone("A", {0, 1, 0}, {4, 4, 4});
    MakeHellZone("B", {3, 1, 0}, {4, 4, 4});
    SceneObject* o = Assets::InstantiateTemplate("DualBush");
    ASSERT_NE(o, nullptr);
    o->GetTransform().SetPosition({0, 0, 20});
    auto* dual = o->GetComponent<DualElement>();
    Frames(2);
    EXPECT_FALSE(dual->IsHell());
    EXPECT_TRUE(dual->_heavenElement->ActiveSelf());
    EXPECT_FALSE(dual->_hellElement->ActiveSelf());
    o->GetTransform().SetPosition({-1, 0, 0});
    Frames(1);
    EXPECT_TRUE(dual->IsHell());
    EXPECT_FALSE(dual->_heavenElement->ActiveSelf());
    Transform& hell = dual->_hellElement->GetTransform();
    // One frame after the change the hell half is still small. That makes the later scale check
    // meaningful, because a replayed pop would show up as a small scale again.
    EXPECT_LT(hell.LocalScale().x, 0.5f);  // popping in
    FramesFor(0.6);
    EXPECT_NEAR(hell.LocalScale().x, 1, 1e-4);
    o->GetTransform().SetPosition({2, 0, 0});  // into B as well
    Frames(1);
    // Checked one frame after touching B, when a restarted animation would be below half size.
    // Full scale means the second zone triggered nothing.
    EXPECT_NEAR(hell.LocalScale().x, 1, 1e-4);
    EXPECT_TRUE(dual->IsHell());
}

}  // namespace
}  // namespace ih::test
