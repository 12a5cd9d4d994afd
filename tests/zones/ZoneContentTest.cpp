// The shipped zone content: the unlock-zone, price-label and vault-drawer templates with
// the game's vault, and the price assets of the three flows.
#include "economy/VaultDrawer.hpp"
#include "economy/VaultFixture.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/ui/Graphics.hpp"
#include "zones/SampleCharacter.hpp"
#include "zones/VisualZone.hpp"

namespace ih::test {
namespace {

using PallimorTools::UnlockZone::CurrencyUnlockZone;
using PallimorTools::UnlockZone::SampleCharacter;
using PallimorTools::UnlockZone::UnlockConditionsByPriceData;
using PallimorTools::UnlockZone::VisualZone;
using PallimorTools::Vault::VaultDrawer;

// Runs the shipped templates and price assets with the game's own vault, so the numbers expected
// below are tied to the content: a price changed there has to be changed here too.
class ZoneContentTest : public ContentVaultTest {
protected:
    void SetUp() override {
        ContentVaultTest::SetUp();
        // An ASSERT in the base SetUp() returns from that function only; without this check the
        // lines below would run on a vault that is not set up.
        if (HasFatalFailure()) return;
        ZoneMaster::LoadAllZoneData(false);
        money = Assets::Settings<Currency>("Money");
        eye = Assets::Settings<Currency>("Eye");
        ASSERT_NE(money, nullptr);
    }
    // at() throws on an index past the labels, so a missing label fails the test instead of
    // reading outside the list.
    static std::string LabelText(const VisualZone& v, size_t i) {
        return v.PriceDisplays().at(i)->_priceText->text;
    }
    Currency* money = nullptr;
    Currency* eye = nullptr;
};

TEST_F(ZoneContentTest, TheSampleZoneShowsItsPriceAndCountsDownWhilePaid) {
    SceneObject* zoneObject = Assets::InstantiateTemplate("UnlockZone");
    ASSERT_NE(zoneObject, nullptr) << Content::FatalError();
    auto* zone = zoneObject->GetComponent<CurrencyUnlockZone>();
    auto* visual = zoneObject->GetComponent<VisualZone>();
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(zone->Id(), "SampleZone");
    EXPECT_TRUE(zoneObject->GetComponent<Collider>()->IsTrigger());
    EXPECT_NE(visual->_paidFX.Get(), nullptr);
    EXPECT_NE(visual->_unlockFx.Get(), nullptr);
    EXPECT_NE(visual->_fireCampScale.Get(), nullptr);
    Frames(1);
    ASSERT_EQ(visual->PriceDisplays().size(), 1u);
    EXPECT_EQ(LabelText(*visual, 0), "50<sprite name=Money>");
    EXPECT_TRUE(visual->_canvas->ActiveInHierarchy());

    SceneObject* devil = SceneObject::Create("Devil");
    // With radius 0.5 the sphere spans heights 0.4 to 1.4; it must reach the template's trigger or
    // nothing is paid.
    devil->GetTransform().SetPosition({0, 0.9f, 0});
    devil->AddComponent<SphereCollider>().radius = 0.5f;
    auto& character = devil->AddComponent<SampleCharacter>();
    // Set before the first Account() call, so the 30 lands in the account of that name. The zone
    // then holds 30 of 50 and shows 20.
    character._accountId = "Devil";
    character.Account()->Gain(money, 30);
    Frames(50);
    EXPECT_EQ(LabelText(*visual, 0), "20<sprite name=Money>");
    EXPECT_FLOAT_EQ(zone->Account()->Get(money), 30);
    // At least one: the template's payment settings decide how many steps carry the 30.
    EXPECT_GE(visual->_paidFX->PlayCount(), 1);
}

TEST_F(ZoneContentTest, PriceAssetsOfTheThreeFlows) {
    struct Case {
        const char* asset;
        int level;
        size_t count;
        float amount;  // of the first price
    };
    // SampleZonePrices has nothing at level 2, just past its list, while the looping asset still
    // has a price at level 5. The formula asset gives 25 at level 0 and 100 at level 3 from a
    // single price.
    const Case cases[] = {
        {"SampleZonePrices", 0, 1, 50},
        {"SampleZonePrices", 1, 2, 80},
        {"SampleZonePrices", 2, 0, 0},
        {"Shaft1Prices", 0, 1, 6},
        {"Shaft1Prices", 2, 2, 120},
        {"Shaft2Prices", 1, 2, 200},
        {"SampleZoneLoopPrices", 5, 1, 40},
        {"SampleZoneFormulaPrices", 0, 1, 25},
        {"SampleZoneFormulaPrices", 3, 1, 100},
    };
    SceneObject* o = SceneObject::Create("Probe");
    // Inactive while it is built, so the zone wakes with its collider present. One probe serves
    // all rows and lends its level to the asset being asked.
    o->SetActive(false);
    o->AddComponent<BoxCollider>();
    auto& zone = o->AddComponent<PallimorTools::UnlockZone::SampleUnlockZone>();
    o->SetActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asset) + " level " + std::to_string(c.level));
        auto* prices = Assets::Settings<UnlockConditionsByPriceData>(c.asset);
        ASSERT_NE(prices, nullptr) << Content::FatalError();
        ZoneMaster::ZoneSaveData record;
        record.Id = "Probe";
        record.IsAvailable = true;
        record.Level = c.level;
        // Puts the level in directly, with no file and no payment, so a row can go from level 2
        // back to 0.
        zone.SetSave(record);
        EXPECT_EQ(prices->GetPriceCount(zone), c.count);
        EXPECT_FLOAT_EQ(prices->GetAmount(zone, 0), c.amount);
        if (c.count) {
            EXPECT_NE(prices->GetCurrency(zone, 0), nullptr);
            EXPECT_TRUE(prices->GetCurrency(zone, 0) == money ||
                        prices->GetCurrency(zone, 0)->Name() == "AngelHuman");
        }
    }
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
}

TEST_F(ZoneContentTest, TheVaultDrawerTemplateFollowsAnAccount) {
    SceneObject* o = Assets::InstantiateTemplate("VaultDrawer");
    ASSERT_NE(o, nullptr) << Content::FatalError();
    auto* drawer = o->GetComponent<VaultDrawer>();
    ASSERT_NE(drawer, nullptr);
    auto* account = Vault::OpenAccount("Devil");
    // The 30 is there before the link, so the drawer has to show an existing amount; the eyes
    // gained later check that it follows changes.
    account->Gain(money, 30);
    drawer->Link(account);
    ASSERT_EQ(drawer->Items().size(), Vault::Currencies().size());
    EXPECT_TRUE(drawer->Items()[0]->Owner().ActiveSelf());
    EXPECT_EQ(drawer->Items()[0]->Txt->text, "30");
    EXPECT_EQ(drawer->Items()[0]->Img->sprite, "Money");
    // There is one item per currency, but those with no amount stay hidden.
    for (size_t i = 1; i < drawer->Items().size(); ++i)
        EXPECT_FALSE(drawer->Items()[i]->Owner().ActiveSelf()) << i;
    account->Gain(eye, 2);
    // Item 6 is the eye's, so this index depends on the order of the vault's currencies.
    EXPECT_TRUE(drawer->Items()[6]->Owner().ActiveSelf());
    Frames(2);
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
}

// The level's devil: its goods on the back stack from the start, leaving it as they are spent.
TEST_F(ZoneContentTest, TheCharacterCarriesItsGoodsOnItsStack) {
    Currency* angel = Assets::Settings<Currency>("AngelHuman");
    ASSERT_NE(angel, nullptr);
    SceneObject* stackObject = Assets::InstantiateTemplate("PlayerStack");
    ASSERT_NE(stackObject, nullptr) << Content::FatalError();
    auto* stack = stackObject->GetComponent<PallimorTools::Vault::VaultVisualStack>();
    ASSERT_NE(stack, nullptr);
    SceneObject* devil = SceneObject::Create("Devil");
    // Inactive until the id, the start amounts and the stack are set, because the character needs
    // all three when it starts.
    devil->SetActive(false);
    auto& character = devil->AddComponent<SampleCharacter>();
    character._accountId = "Devil";
    character._startAmounts = {{angel, 6}, {money, 40}};
    character._vaultStack = Ref<PallimorTools::Vault::VaultStack>(stack);
    stackObject->GetTransform().SetParent(&devil->GetTransform(), false);
    devil->SetActive(true);
    Frames(1);
    EXPECT_EQ(stack->Items().size(), 6u);  // money is not carried on the back
    // The stack follows the spending at once, with no frame in between: 6 − 2 = 4.
    character.Account()->Spend(angel, 2);
    EXPECT_EQ(stack->Items().size(), 4u);
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
}

}  // namespace
}  // namespace ih::test
