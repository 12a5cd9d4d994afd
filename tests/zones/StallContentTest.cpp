// The shipped level's shop and anvil: the stalls, their spots and canvases as authored, the
// unit prices of the game's goods, the buttons bound to the stalls, the stalls' cameras, and
// one sale through the authored buttons.
#include "StallFixture.hpp"
#include "camera/CameraManager.hpp"
#include "platform/ui/Graphics.hpp"

#include <map>
#include <set>

namespace ih::test {
namespace {

// Loads the real level on top of a loaded save and checks what was authored in it, not stalls
// built by hand. SetUp finds the shop, the anvil and the player once, and the tests then read the
// panels, button bindings, spot and cameras through them. One test plays a full visit, pressing
// buttons by invoking their bound calls, so a broken binding fails there even if the stall's own
// code works.
class StallContentTest : public PhysicsFrameTest {
protected:
    void SetUp() override {
        PhysicsFrameTest::SetUp();
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        std::string error;
        // The save is loaded first, so the level's objects start with it in place. A failed load
        // stops here with the loader's message.
        ASSERT_NE(Assets::LoadScene(1, Assets::LoadSceneMode::Single, error), nullptr) << error;
        // The stalls need frames to start; the anvil's rows, for example, get their link to it
        // only then.
        Frames(2);
        shop = FindObjectOfType<Sellzone>(true);
        anvil = FindObjectOfType<Blacksmith>(true);
        player = FindObjectOfType<Player>(true);
        ASSERT_TRUE(shop && anvil && player);
    }
    // Gives null both when the path does not exist under the canvas and when the object there has
    // no button, so the caller must check before using it.
    static Button* ButtonAt(SceneObject& canvas, const std::string& path) {
        Transform* t = canvas.GetTransform().Find(path);
        return t ? t->Owner().GetComponent<Button>() : nullptr;
    }
    SceneObject& ShopCanvas() { return *shop->_sellCanvas.Get(); }

    Sellzone* shop = nullptr;
    Blacksmith* anvil = nullptr;
    Player* player = nullptr;
};

TEST_F(StallContentTest, TheShopSellsEveryGoodAtItsPriceAndItsButtonsCallTheStall) {
    EXPECT_EQ(shop->Owner().Name(), "Shop");
    EXPECT_FALSE(shop->IsOpen());
    const std::map<std::string, float> prices{{"AngelHuman", 5}, {"AngelCat", 8}, {"AngelFish", 10},
                                              {"Blood", 12},     {"Wheat", 3},    {"Eye", 25}};
    std::map<std::string, float> authored;
    for (const auto& ref : shop->Panels()) {
        ASSERT_NE(ref.Get(), nullptr);
        ASSERT_TRUE(ref->IsSellable()) << ref->Owner().Name();
        authored[ref->GetCurrency()->Name()] = ref->sellPriceByUnit;
    }
    // Whole maps are compared, so a missing good, an extra one or a changed price each fails. The
    // prices are small whole numbers, which float holds exactly.
    EXPECT_EQ(authored, prices);
    for (const char* path : {"Body/SellAll", "Body/Close"}) {
        Button* b = ButtonAt(ShopCanvas(), path);
        ASSERT_NE(b, nullptr) << path;
        // Exactly one bound call: none would leave the button dead, and a second would act twice
        // on one press.
        ASSERT_EQ(b->onClick.Calls().Size(), 1u) << path;
        EXPECT_EQ(b->onClick.Calls().Calls()[0].receiver, shop->GetHandle()) << path;
    }
    auto* spot = shop->Owner().GetComponentInChildren<SellZoneInteraction>();
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->Zone(), shop);
    EXPECT_TRUE(spot->GetComponent<Collider>()->IsTrigger());
}

TEST_F(StallContentTest, StandingOnTheShopSpotOpensItAndTheAuthoredButtonsSellAndClose) {
    Currency* blood = Assets::Settings<Currency>("Blood");
    Currency* human = Assets::Settings<Currency>("AngelHuman");
    player->Account()->Gain(blood, 12);
    player->Account()->Gain(human, 2);
    auto* spot = shop->Owner().GetComponentInChildren<SellZoneInteraction>();
    player->GetTransform().SetPosition(spot->GetTransform().Position());
    // Waits by the delay authored on the spot itself, so the test still holds if the level's value
    // changes.
    FramesFor(spot->InteractTimer() + 0.1);
    ASSERT_TRUE(shop->IsOpen());
    int shown = 0;
    for (const auto& ref : shop->Panels()) {
        // Panels for goods not carried are inactive; only blood and humans should remain, hence
        // the count of 2.
        if (!ref->Owner().ActiveSelf()) continue;
        ++shown;
        if (ref->GetCurrency() == blood) {
            EXPECT_EQ(ref->_valueToSell->text, "12");
            EXPECT_EQ(ref->_MoneyText->text, "144");
        }
    }
    EXPECT_EQ(shown, 2);
    ButtonAt(ShopCanvas(), "Body/SellAll")->onClick.Invoke();
    // 12 blood at 12 give 144 and 2 humans at 5 give 10, so the account must end at 154.
    EXPECT_FLOAT_EQ(player->Account()->Get(Vault::MainCurrency()), 144 + 10);
    EXPECT_FLOAT_EQ(player->Account()->Get(blood), 0);
    ButtonAt(ShopCanvas(), "Body/Close")->onClick.Invoke();
    EXPECT_FALSE(shop->IsOpen());
    EXPECT_TRUE(player->CanMove());
}

TEST_F(StallContentTest, TheAnvilHasOneRowPerStatAndItsCloseButtonCallsTheStall) {
    EXPECT_EQ(anvil->Owner().Name(), "Anvil");
    EXPECT_FALSE(anvil->IsOpen());
    ASSERT_NE(anvil->Interact(), nullptr);
    std::set<UpgradeType> types;
    for (const auto& ref : anvil->Panels()) {
        ASSERT_NE(ref.Get(), nullptr);
        types.insert(ref->_type);
        // This back link is made at run time, so it also proves that the stall's start reached
        // every row.
        EXPECT_EQ(ref->_blacksmith.Get(), anvil);  // joined at the stall's start
        EXPECT_NE(ref->_upgradeButton.Get(), nullptr);
        EXPECT_NE(ref->_statValue.Get(), nullptr);
    }
    std::set<UpgradeType> stats;
    // Starts at 1, so value 0 is not an expected stat and a row left at 0 would make the sets
    // differ.
    for (int i = 1; i < UPGRADE_TYPE_COUNT; ++i)
        stats.insert(UpgradeType(i));
    EXPECT_EQ(types, stats);
    Button* close = ButtonAt(*anvil->_upgradeCanvas.Get(), "Body/Close");
    ASSERT_NE(close, nullptr);
    ASSERT_EQ(close->onClick.Calls().Size(), 1u);
    EXPECT_EQ(close->onClick.Calls().Calls()[0].receiver, anvil->GetHandle());
}

TEST_F(StallContentTest, EachStallHasAManagedCameraLookingAtIt) {
    using PallimorTools::CameraManager::ManagedVirtualCamera;
    std::map<std::string, Vec3> stalls{{"VCam_shop", shop->GetTransform().Position()},
                                       {"VCam_anvil", anvil->GetTransform().Position()}};
    int found = 0;
    for (ManagedVirtualCamera* cam : FindObjectsOfType<ManagedVirtualCamera>(true)) {
        auto it = stalls.find(cam->Owner().Name());
        // Other cameras in the level are passed over; the count at the end catches a missing or
        // renamed stall camera, which this loop alone would not notice.
        if (it == stalls.end()) continue;
        ++found;
        const Transform& t = cam->Owner().GetTransform();
        const Vec3 toStall = glm::normalize(it->second - t.Position());
        // A dot product above 0.9 keeps the stall within about 26 degrees of the camera's forward
        // axis.
        EXPECT_GT(glm::dot(t.Forward(), toStall), 0.9f) << cam->Owner().Name();
        EXPECT_LT(glm::length(it->second - t.Position()), 15.0f);
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace ih::test
