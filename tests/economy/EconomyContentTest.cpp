// The shipped economy content: currencies with their looks and pick-ups, and the stacks.
#include "economy/EconomyFixture.hpp"
#include "economy/VaultStack.hpp"
#include "platform/render/Renderers.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Vault::VaultCollectibleStack;
using PallimorTools::Vault::VaultVisualStack;

// Checks the content the base fixture provides, not made-up test currencies. One test walks the
// vault's currencies, builds a display and a pick-up for each, and then looks for named parts in
// the angel templates. The other links a carried stack and a heap to two accounts and lets physics
// steps move money from the heap to a character. Both finish by requiring that no error was
// logged.
class EconomyContentTest : public ContentVaultTest {
protected:
    // Matches the exact name and returns the first hit, or nullptr when no currency has it.
    Currency* Find(const std::string& name) {
        for (Currency* c : Vault::Currencies())
            if (c->Name() == name) return c;
        return nullptr;
    }
    // A pick-up is taken to wear its currency's look when this count equals the count of the
    // display.
    static size_t Meshes(const SceneObject& o) {
        return o.GetComponentsInChildren<MeshRenderer>().size();
    }
};

TEST_F(EconomyContentTest, EveryCurrencyHasALookAndAPickUpThatBouncesAndShrinks) {
    // Pins the size of the content: adding or removing a currency means changing this number too.
    ASSERT_EQ(Vault::Currencies().size(), 7u);
    for (Currency* c : Vault::Currencies()) {
        // The same checks run for each currency, so the trace tells which one failed.
        SCOPED_TRACE(c->Name());
        SceneObject* display = Vault::CreateCurrencyDisplay(c, Vec3(0));
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->Name(), c->Name() + "Display");
        EXPECT_GE(Meshes(*display), 1u);

        CurrencyCollectible* item = Vault::CreateCurrencyCollectible(c, 1, Vec3(0), false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->CollectMode, Collectible::Mode::Bump);
        EXPECT_TRUE(item->_addScaleDown);
        EXPECT_TRUE(item->Collider().isTrigger);
        // Fatal on failure, because the next lines dereference _visuals.
        ASSERT_TRUE(item->_visuals);
        EXPECT_TRUE(item->_visuals->GetTransform().IsChildOf(item->GetTransform()));
        EXPECT_EQ(Meshes(*item->_visuals), Meshes(*display));
    }
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);

    // Angels: a white sphere with a halo and two wings; cats add ears, fish a tail fin.
    auto parts = [](const Currency* c) {
        // Reads direct children of the template only; a part nested deeper would not be found.
        SceneObject* look = c->displayTemplate.Get();
        std::vector<std::string> names;
        for (size_t i = 0; i < look->GetTransform().ChildCount(); ++i)
            names.push_back(look->GetTransform().GetChild(i).Owner().Name());
        return names;
    };
    auto has = [&parts](const Currency* c, const std::string& part) {
        const auto names = parts(c);
        return std::find(names.begin(), names.end(), part) != names.end();
    };
    for (const char* angel : {"AngelHuman", "AngelCat", "AngelFish"})
        for (const char* part : {"Body", "Halo", "Wing L", "Wing R"})
            EXPECT_TRUE(has(Find(angel), part)) << angel << " " << part;
    EXPECT_TRUE(has(Find("AngelCat"), "Ear L"));
    EXPECT_TRUE(has(Find("AngelCat"), "Ear R"));
    EXPECT_TRUE(has(Find("AngelFish"), "Tail Fin"));
    // The ears must be the cat's own, not a part shared by the angels.
    EXPECT_FALSE(has(Find("AngelHuman"), "Ear L"));
}

TEST_F(EconomyContentTest, BackStackShowsGoodsAndTheMoneyStackIsPickedUpByBouncingItems) {
    Currency* money = Find("Money");
    Currency* angel = Find("AngelHuman");
    SceneObject* back = Assets::InstantiateTemplate("PlayerStack");
    SceneObject* heap = Assets::InstantiateTemplate("MoneyStack");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(heap, nullptr);
    auto* goods = back->GetComponent<VaultVisualStack>();
    auto* cash = heap->GetComponent<VaultCollectibleStack>();
    ASSERT_NE(goods, nullptr);
    ASSERT_NE(cash, nullptr);
    Step(1);

    Account* player = Vault::OpenAccount("player");
    goods->Link(player);
    player->Gain(angel, 3, {0, 0, 6});
    // Adds no item to the back, yet leaves 100 in the balance, which the final sum builds on.
    player->Gain(money, 100);  // money is not carried on the back
    // One item per angel gained.
    EXPECT_EQ(goods->Items().size(), 3u);
    EXPECT_EQ(goods->Max(), 30);

    heap->GetTransform().SetPosition({8, 0, 0});
    Account* shop = Vault::OpenAccount("shop");
    cash->Link(shop);
    shop->Gain(money, 20, {8, 0, 5});  // four bundles of 5
    StepSeconds(1.0);
    ASSERT_EQ(cash->Items().size(), 4u);

    // A character walks onto the heap: the bundles hop, fly to it and credit it.
    SceneObject* hero = SceneObject::Create("Hero");
    hero->GetTransform().SetPosition({8, 0, 0});
    hero->AddComponent<SphereCollider>().radius = 0.5f;
    auto& collecter = hero->AddComponent<TestCollecter>();
    // The hero pays into the account that already holds 100 money.
    collecter.account = player;
    StepSeconds(2.0);
    EXPECT_TRUE(cash->Items().empty());
    // 100 held before plus four bundles of 5 gives 120, and the shop drops to 0: the money moves
    // and is not doubled.
    EXPECT_FLOAT_EQ(player->Get(money), 120);
    EXPECT_FLOAT_EQ(shop->Get(money), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace ih::test
