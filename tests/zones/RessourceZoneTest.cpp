// Resource nodes with the shipped devil and the shipped human-angel cloud on a ground: the
// devil is placed on the cloud's harvesting spot and stands still (or is steered through
// its movement state). Frames are one physics step, so the spot hears the devil once per
// frame.
#include "core/ObjectPooler.hpp"
#include "economy/Collectible.hpp"
#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Time.hpp"
#include "player/Player.hpp"
#include "zones/RessourceZone.hpp"

#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Core::DesignPatterns::ObjectPooler;
using PallimorTools::Vault::Collectible;
using PallimorTools::Vault::CollectibleRessource;
using CCR =
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;

class RessourceZoneTest : public ContentVaultTest {
protected:
    static constexpr Vec3 NODE_AT{0, 0, 10};
    static constexpr Vec3 AWAY{0, 0, -10};

    void SetUp() override {
        ContentVaultTest::SetUp();
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        SceneObject* ground = SceneObject::Create("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
        angel = Assets::Settings<Currency>("AngelHuman");
        ASSERT_NE(angel, nullptr);

        SceneObject* o = Assets::InstantiateTemplate("CloudHuman");
        ASSERT_NE(o, nullptr);
        ASSERT_FALSE(Content::HasFatalError()) << Content::FatalError();
        o->GetTransform().SetPosition(NODE_AT);
        node = o->GetComponent<RessourceZone>();
        spot = o->GetComponentInChildren<RessourceInteractZone>();
        ASSERT_NE(node, nullptr);
        ASSERT_NE(spot, nullptr);
        SceneObject* d = Assets::InstantiateTemplate("Devil");
        ASSERT_NE(d, nullptr);
        d->GetTransform().SetPosition(AWAY);
        player = d->GetComponent<Player>();
        // The test steers the movement state itself.
        player->GetComponent<CCR>()->SetEnabled(false);
    }

    Vec3 SpotPosition() const { return spot->GetTransform().Position(); }
    void StandOnSpot() { player->GetTransform().SetPosition(SpotPosition()); }
    AnimationController& NodeAnim() { return *node->_hitAnimator.Get(); }
    AnimationController& DevilAnim() { return *player->_anim.Get(); }
    bool DevilHarvesting() {
        return DevilAnim().GetBool("HarvestingFork") && player->ShownTool() == Tools::FORK &&
               player->CurrentZone() == node;
    }
    bool DevilIdle() {
        return !DevilAnim().GetBool("HarvestingFork") && !player->ShownTool() &&
               player->CurrentZone() == nullptr;
    }
    SceneObject& PickupTemplate() { return *node->_ressourceData->PickupTemplate.Get(); }
    std::vector<CollectibleRessource*> Pickups() {
        std::vector<CollectibleRessource*> out;
        for (auto* p : FindObjectsOfType<CollectibleRessource>())
            if (p->Owner().ActiveInHierarchy()) out.push_back(p);
        return out;
    }

    Currency* angel = nullptr;
    RessourceZone* node = nullptr;
    RessourceInteractZone* spot = nullptr;
    Player* player = nullptr;
};

TEST_F(RessourceZoneTest, ShippedCloudStartsFullAndReportsItsCurrency) {
    Frames(1);
    EXPECT_EQ(node->StepsLeft(), 3);
    EXPECT_TRUE(node->EnableToCollect());
    EXPECT_EQ(node->_interactCollider.Get(), spot->GetComponent<Collider>());
    EXPECT_EQ(node->Data()->PickupCurrency(), angel);
    EXPECT_EQ(spot->ToolsType(), Tools::FORK);
    EXPECT_FLOAT_EQ(NodeAnim().GetFloat("Size"), 1);
}

TEST_F(RessourceZoneTest, StandingLessThanTheStopTimerThenWalkingAwayStartsNothing) {
    Frames(1);
    StandOnSpot();
    FramesFor(0.2);  // under the 0.3 s wait
    EXPECT_TRUE(spot->PlayerIsCollecting());
    EXPECT_FALSE(spot->IsHarvesting());
    auto* state = player->_simpleState.Get();
    state->UpdateInput({0, -1});  // walking: the pending start is cancelled
    Frames(1);
    EXPECT_FALSE(spot->PlayerIsCollecting());
    for (int i = 0; i < 50; ++i) {
        state->UpdateInput({0, -1});
        Frames(1);
        ASSERT_FALSE(DevilHarvesting()) << "frame " << i;
    }
    state->UpdateInput({0, 0});
    EXPECT_TRUE(DevilIdle());
    EXPECT_FALSE(NodeAnim().GetBool("Harvesting"));
    EXPECT_EQ(node->StepsLeft(), 3);

    // Teleported out of the volume while pending: the leave cancels it as well.
    player->GetTransform().SetPosition(SpotPosition());
    FramesFor(0.1);
    ASSERT_TRUE(spot->PlayerIsCollecting());
    player->GetTransform().SetPosition(AWAY);
    FramesFor(1.0);
    EXPECT_FALSE(spot->PlayerIsCollecting());
    EXPECT_TRUE(DevilIdle());
}

TEST_F(RessourceZoneTest, ThreeStrikesOfTwoPickupsEmptyTheNodeWhichRefillsAfterItsTimer) {
    node->_nbPickupsToCreate = 2;
    node->_resetTimer = 8;
    Frames(1);
    StandOnSpot();
    FramesFor(0.35);
    ASSERT_TRUE(DevilHarvesting());
    EXPECT_TRUE(NodeAnim().GetBool("Harvesting"));

    // Each strike of the fork clip takes one step and throws two pick-ups.
    // Thrown pick-ups are either in the air or on the ground, or already credited.
    auto thrown = [&] {
        return float(ObjectPooler::InUseCount(PickupTemplate())) + player->Account()->Get(angel);
    };
    std::vector<float> sizes;
    for (int i = 0; i < 400 && node->EnableToCollect(); ++i) {
        const int before = node->StepsLeft();
        const float thrownBefore = thrown();
        Frames(1);
        if (node->StepsLeft() != before) {
            ASSERT_EQ(node->StepsLeft(), before - 1);
            sizes.push_back(NodeAnim().GetFloat("Size"));
            EXPECT_FLOAT_EQ(thrown() - thrownBefore, 2);
        }
    }
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_NEAR(sizes[0], 2.0f / 3, 1e-5);
    EXPECT_NEAR(sizes[1], 1.0f / 3, 1e-5);
    EXPECT_FLOAT_EQ(sizes[2], 0);
    EXPECT_FLOAT_EQ(thrown(), 6);
    EXPECT_FALSE(node->EnableToCollect());

    // The next physics step stops the harvest; the devil stays on the spot.
    Frames(1);
    EXPECT_TRUE(DevilIdle());
    EXPECT_FALSE(NodeAnim().GetBool("Harvesting"));
    // No strike of an empty node: the clip is off, and a late one changes nothing.
    node->ChangeRessourceStep();
    EXPECT_EQ(node->StepsLeft(), 0);
    EXPECT_FLOAT_EQ(NodeAnim().GetFloat("Size"), 0);

    // All six land on the devil standing there.
    FramesFor(3);
    EXPECT_FLOAT_EQ(player->Account()->Get(angel), 6);
    EXPECT_TRUE(Pickups().empty());

    // Full again 8 s after the last strike (about 3 s have passed), and worked again.
    FramesFor(4.5);
    EXPECT_FALSE(node->EnableToCollect());
    EXPECT_TRUE(StepUntil([&] { return node->EnableToCollect(); }, 100));
    EXPECT_EQ(node->StepsLeft(), 3);
    EXPECT_FLOAT_EQ(NodeAnim().GetFloat("Size"), 1);
    EXPECT_TRUE(node->_interactCollider->IsEnabled());
    FramesFor(0.5);
    EXPECT_TRUE(DevilHarvesting());
}

TEST_F(RessourceZoneTest, PickupsLandAroundTheNodeWithinItsLimits) {
    node->_nbPickupsToCreate = 20;
    Frames(1);
    const int haptics = HapticFeedback::PlayCount(HapticPreset::LightImpact);
    node->ChangeRessourceStep();
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), haptics + 1);  // per strike
    EXPECT_TRUE(NodeAnim().GetBool("Interact") || NodeAnim().IsInTransition(1));
    FramesFor(0.6);  // mid-throw: in the air, above the landing height
    for (CollectibleRessource* p : Pickups())
        EXPECT_GT(p->GetTransform().Position().y, RessourceZone::PICKUP_HEIGHT + 0.5f);
    FramesFor(0.5);
    const std::vector<CollectibleRessource*> landed = Pickups();
    ASSERT_EQ(landed.size(), 20u);
    bool left = false, right = false;
    for (CollectibleRessource* p : landed) {
        const Vec3 d = p->GetTransform().Position() - NODE_AT;
        EXPECT_NEAR(d.y, RessourceZone::PICKUP_HEIGHT, 1e-4);
        EXPECT_GE(std::abs(d.x), node->_xPlacementLimit.min - 1e-4f);
        EXPECT_LE(std::abs(d.x), node->_xPlacementLimit.max + 1e-4f);
        EXPECT_GE(std::abs(d.z), node->_zPlacementLimit.min - 1e-4f);
        EXPECT_LE(std::abs(d.z), node->_zPlacementLimit.max + 1e-4f);
        EXPECT_EQ(p->GetTransform().Parent(), &node->GetTransform());
        left |= d.x < 0;
        right |= d.x > 0;
    }
    EXPECT_TRUE(left && right);  // both signs are drawn
}

// A pick-up given back to the pool in mid-air (a level reload) lands at once: its throw
// does not go on moving it in the pool, nor parent it to the node.
TEST_F(RessourceZoneTest, APickupReturnedMidThrowStopsItsThrow) {
    Frames(1);
    node->ChangeRessourceStep();
    FramesFor(0.4);
    std::vector<CollectibleRessource*> pickups = Pickups();
    ASSERT_EQ(pickups.size(), 1u);
    auto* item = pickups[0]->GetComponent<Collectible>();
    ASSERT_TRUE(item->MovingToStackTween.IsActive());
    SceneObject& o = item->Owner();
    ObjectPooler::Destroy(&o);
    EXPECT_FALSE(item->MovingToStackTween.IsActive());
    const Vec3 at = o.GetTransform().Position();
    FramesFor(1);
    EXPECT_EQ(o.GetTransform().Position(), at);
    EXPECT_NE(o.GetTransform().Parent(), &node->GetTransform());
    EXPECT_EQ(ObjectPooler::WaitingCount(PickupTemplate()), 1u);

    // Taken again, it is held for a fresh second.
    node->ChangeRessourceStep();
    Frames(1);
    ASSERT_EQ(Pickups().size(), 1u);
    EXPECT_EQ(&Pickups()[0]->Owner(), &o);
    EXPECT_FALSE(Pickups()[0]->Interact());
    EXPECT_TRUE(item->IsHeld());
}

TEST_F(RessourceZoneTest, PickupsCanBeTakenOnlyAfterOneSecondOfRealTime) {
    Frames(1);
    // The devil stands where the pick-ups land, off the spot, so no harvest runs.
    player->GetTransform().SetPosition(NODE_AT + Vec3(0, 0, 1.5f));
    Frames(2);
    node->ChangeRessourceStep();
    FramesFor(0.9);
    std::vector<CollectibleRessource*> pickups = Pickups();
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_FALSE(pickups[0]->Interact());
    EXPECT_FALSE(pickups[0]->GetComponent<SphereCollider>()->IsEnabled());
    EXPECT_FLOAT_EQ(player->Account()->Get(angel), 0);
    FramesFor(0.2);
    EXPECT_TRUE(pickups[0]->Interact());
    FramesFor(1.5);  // touched as soon as it opens, then the bump and the flight
    EXPECT_FLOAT_EQ(player->Account()->Get(angel), 1);
    EXPECT_TRUE(Pickups().empty());
    EXPECT_EQ(ObjectPooler::WaitingCount(PickupTemplate()), 1u);  // back in the pool

    // In slow motion the second passes in real time, but a pick-up in the air waits to land.
    Time::SetTimeScale(0.5f);
    node->ChangeRessourceStep();
    FramesFor(1.2);  // 1.2 real seconds, 0.6 of game time
    pickups = Pickups();
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_FALSE(pickups[0]->Interact());
    FramesFor(1.0);
    EXPECT_TRUE(pickups[0]->Interact());
    Time::SetTimeScale(1);
}

TEST_F(RessourceZoneTest, ExhaustingTheNodeCompletesOnlyTheHarvestTutorialSteps) {
    Frames(1);
    PlayerSave* save = SaveMaster::PlayerSave();
    ASSERT_NE(save, nullptr);
    struct Case {
        int step;
        int after;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{2, 2}, Case{3, 4}, Case{5, 5}, Case{7, 8}}) {
        save->Ftue.TutoStep = c.step;
        node->_stepBuffer = node->_ressourceStep;
        node->_enableToCollect = true;
        node->ChangeRessourceStep();
        node->ChangeRessourceStep();
        EXPECT_EQ(save->Ftue.TutoStep, c.step) << "before the last strike, step " << c.step;
        node->ChangeRessourceStep();
        EXPECT_EQ(save->Ftue.TutoStep, c.after) << "step " << c.step;
    }
}

TEST_F(RessourceZoneTest, AWeakDevilNeverStartsAndAnOngoingHarvestStops) {
    Frames(1);
    player->SetCanHarvest(false);
    StandOnSpot();
    FramesFor(1.5);
    EXPECT_TRUE(DevilIdle());
    EXPECT_FALSE(spot->PlayerIsCollecting());
    EXPECT_EQ(node->StepsLeft(), 3);

    player->SetCanHarvest(true);
    FramesFor(0.4);
    ASSERT_TRUE(DevilHarvesting());
    player->SetCanHarvest(false);
    Frames(1);
    EXPECT_TRUE(DevilIdle());
    EXPECT_FALSE(NodeAnim().GetBool("Harvesting"));
    const int left = node->StepsLeft();
    FramesFor(2);
    EXPECT_EQ(node->StepsLeft(), left);
}

TEST_F(RessourceZoneTest, TheDevilTurnsTowardTheNodeOnceTheHarvestStarts) {
    Frames(1);
    // Beside the spot's centre, so the node is ahead and to the right.
    player->GetTransform().SetPosition(SpotPosition() + Vec3(-1, 0, 0));
    FramesFor(0.6);
    ASSERT_TRUE(DevilHarvesting());
    const Transform& model = *player->GetComponent<OrientationController>()->_rotator.Get();
    Vec3 toNode = NODE_AT - player->GetTransform().Position();
    toNode.y = 0;
    const Vec3 facing = model.Rotation() * math::Forward();
    EXPECT_GT(glm::dot(glm::normalize(Vec3(facing.x, 0, facing.z)), glm::normalize(toNode)),
              0.999f);
}

// The fork's speed comes from the upgrade service: the shipped table's last level is 2.
TEST_F(RessourceZoneTest, TheToolSpeedStatSetsTheStrikeRate) {
    SaveMaster::PlayerSave()->ForkLevel = 4;
    SceneObject* m = SceneObject::Create("PlayerDataManager");
    m->SetActive(false);
    m->AddComponent<PlayerDataManager>()._playerData = Assets::Settings<PlayerData>("PlayerData");
    m->SetActive(true);
    Frames(1);
    ASSERT_FLOAT_EQ(player->CurrentForkSpeed(), 2);
    StandOnSpot();
    FramesFor(0.35);
    ASSERT_TRUE(DevilHarvesting());
    node->_ressourceStep = 100;
    node->_stepBuffer = 100;
    FramesFor(4);
    // 0.8-s clip at double speed: a strike every 0.4 s, about ten in four seconds.
    EXPECT_NEAR(100 - node->StepsLeft(), 10, 1);
}

}  // namespace
}  // namespace ih::test
