/*
 * Checks the static calls by which the vault puts currency into the scene: collectibles, display
 * objects and the jumps that carry either from one point to another. A call takes its object from
 * the pool; a jump moves it over the following frames, calls back on landing and then may return
 * it, so the tests count pooled objects and step frames between checks. A currency the vault does
 * not list yields nothing, without an error.
 */
#include "economy/EconomyFixture.hpp"
#include "platform/render/Renderers.hpp"

#include <algorithm>
#include <cmath>

namespace ih::test {
namespace {

class VaultObjectsTest : public EconomyTest {};

TEST_F(VaultObjectsTest, CollectiblesNeedARegisteredCurrencyWithATemplate) {
    EXPECT_EQ(Vault::CreateCurrencyCollectible(stray, 1, Vec3(0), Quat(1, 0, 0, 0)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    // Gem is listed but has no template yet, which is a setup mistake and gets an error, unlike
    // the silent null for stray.
    EXPECT_EQ(Vault::CreateCurrencyCollectible(gem, 1, Vec3(0), Quat(1, 0, 0, 0)), nullptr);
    EXPECT_TRUE(log.Contains(
        LogLevel::Error, "Cant create currency collectible since no collectible prefab is set"));

    CurrencyCollectible& model = MakeCollectibleTemplate(gem);
    model.Currency = nullptr;  // a template shared by goods: the vault says what it is worth
    // The last argument, false, asks for no random turn, hence the identity rotation expected
    // below.
    CurrencyCollectible* item = Vault::CreateCurrencyCollectible(gem, 7, {1, 2, 3}, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Currency, gem);
    EXPECT_FLOAT_EQ(item->Amount, 7);
    EXPECT_EQ(Where(*item), Vec3(1, 2, 3));
    EXPECT_EQ(item->GetTransform().Rotation(), Quat(1, 0, 0, 0));
    EXPECT_EQ(ObjectPooler::InUseCount(model.Owner()), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);  // no complaint about the unset currency
}

TEST_F(VaultObjectsTest, RandomizedRotationTurnsOnlyAboutTheVerticalAxis) {
    MakeCollectibleTemplate(gold);
    float minYaw = 360, maxYaw = 0;
    for (int i = 0; i < 20; ++i) {
        CurrencyCollectible* item = Vault::CreateCurrencyCollectible(gold, 1, Vec3(0), true);
        const Quat q = item->GetTransform().Rotation();
        const Vec3 up = q * math::Up();
        EXPECT_NEAR(up.y, 1, 1e-5f);
        const float yaw = math::ToEulerDegrees(q).y;
        minYaw = std::min(minYaw, yaw);
        maxYaw = std::max(maxYaw, yaw);
    }
    // A fixed turn would give a spread of 0. Twenty draws are enough to expect more than 30
    // degrees without relying on the exact range.
    EXPECT_GT(maxYaw - minYaw, 30);
}

TEST_F(VaultObjectsTest, DisplayObjectsComeFromTheTemplateOrAreStandInCubesBothPooled) {
    SceneObject* bar = SceneObject::Create("GoldBar", &engine->Scenes().Prototypes());
    bar->GetTransform().SetLocalRotation(math::EulerDegrees({0, 90, 0}));
    gold->displayTemplate = bar;
    gem->color = Color(0.2f, 0.4f, 0.6f, 1);

    SceneObject* display = Vault::CreateCurrencyDisplay(gold, {1, 0, 1});
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetTransform().Position(), Vec3(1, 0, 1));
    // The bar's own turn of 90 degrees is not carried over: a display starts unrotated.
    EXPECT_EQ(display->GetTransform().Rotation(), Quat(1, 0, 0, 0));
    EXPECT_EQ(ObjectPooler::InUseCount(*bar), 1u);

    SceneObject* cube = Vault::CreateCurrencyDisplay(gem, {0, 2, 0});
    ASSERT_NE(cube, nullptr);
    auto* renderer = cube->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->mesh, MeshShape::Box);
    EXPECT_EQ(renderer->color, gem->color);
    EXPECT_EQ(cube->GetTransform().LocalScale(), Vec3(0.5f));
    EXPECT_EQ(cube->GetComponent<Collider>(), nullptr);
    ObjectPooler::Destroy(cube);
    // The count is taken after the cube went back; the same pointer and an unchanged count then
    // mean that nothing new was built.
    const uint64_t made = ObjectPooler::CreatedCount();
    EXPECT_EQ(Vault::CreateCurrencyDisplay(gem, Vec3(0)), cube);  // reused
    EXPECT_EQ(ObjectPooler::CreatedCount(), made);

    EXPECT_EQ(Vault::CreateCurrencyDisplay(stray, Vec3(0)), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(VaultObjectsTest, JumpAnimationArcsToTheTargetThenCallsBackAndReturnsTheObject) {
    int calls = 0;
    // Shares the counter with the gold jump, so a callback for stray would show up as a wrong
    // count later.
    Vault::CurrencyJumpAnimation(stray, Vec3(0), Vec3(4, 0, 0), 0.5f, [&calls] { ++calls; });
    EXPECT_EQ(engine->Scenes().ActiveScene()->RootCount(), 1u);  // the vault only

    Vault::CurrencyJumpAnimation(gold, Vec3(0), Vec3(4, 0, 0), 0.5f, [&calls] { ++calls; });
    std::vector<SceneObject*> flying;
    engine->Scenes().ForEachObject(
        [&](SceneObject& o) {
            if (o.Name().starts_with("Gold_Cube")) flying.push_back(&o);
        },
        false);
    ASSERT_EQ(flying.size(), 1u);
    SceneObject* display = flying.front();
    float highest = 0;
    // 24 frames of 0.02 s are 0.48 s, just short of the 0.5 s flight; the two frames after the
    // loop pass its end.
    for (int i = 0; i < 24; ++i) {
        Frames(1);
        highest = std::max(highest, display->GetTransform().Position().y);
    }
    EXPECT_EQ(calls, 0);
    Frames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(display->ActiveSelf());
    // One arc of a height drawn within the vault's interval (2, 3).
    EXPECT_GE(highest, 1.9f);
    // The height is sampled once a frame and can miss the very top, hence the slack below 2; above
    // 3 none is needed.
    EXPECT_LE(highest, 3.0f);
}

TEST_F(VaultObjectsTest, JumpIntoCollectibleFliesWithItsVolumeOffAndCanBeKept) {
    CurrencyCollectible& model = MakeCollectibleTemplate(gold);
    std::vector<CurrencyCollectible*> landed;
    // The volume is still off when this runs, so the item cannot be touched by a trigger before it
    // has landed.
    auto land = [&landed](CurrencyCollectible& c) {
        landed.push_back(&c);
        EXPECT_FALSE(c.Collider().IsEnabled());  // turned on right after this call
    };
    Vault::CurrencyJumpIntoCollectible(gold, 5, Vec3(0), {3, 0, 0}, 0.4f, land, false);
    Vault::CurrencyJumpIntoCollectible(gold, 6, Vec3(0), {0, 0, 3}, 0.4f, land, true);
    EXPECT_EQ(ObjectPooler::InUseCount(model.Owner()), 2u);
    Frames(25);
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_NEAR(glm::distance(Where(*landed[0]), Vec3(3, 0, 0)), 0, 1e-4f);
    EXPECT_TRUE(landed[0]->Collider().IsEnabled());
    EXPECT_TRUE(landed[0]->Owner().ActiveSelf());
    EXPECT_FLOAT_EQ(landed[0]->Amount, 5);
    EXPECT_FALSE(landed[1]->Owner().ActiveSelf());  // destroyed at the end
    EXPECT_EQ(ObjectPooler::InUseCount(model.Owner()), 1u);
}

}  // namespace
}  // namespace ih::test
