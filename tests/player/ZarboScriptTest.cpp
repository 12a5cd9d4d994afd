// The resource debug commands over the shipped devil and currencies.
#include "economy/VaultFixture.hpp"
#include "player/ZarboScript.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::Currency;
using PallimorTools::Zarbo::Zarbo;
using PallimorTools::Zarbo::ZarboScript;

class ZarboScriptTest : public ContentVaultTest {};

// Each table row pairs a command with the currency asset held in the matching script field, so a
// command that credits the wrong currency leaves its own balance flat and fails on that row.
TEST_F(ZarboScriptTest, EachCommandGainsOneOfItsCurrencyInThePlayersAccount) {
    SceneObject* devil = Assets::InstantiateTemplate("Devil");
    ASSERT_NE(devil, nullptr);
    Player* player = devil->GetComponent<Player>();
    auto& script = SceneObject::Create("ZarboScript")->AddComponent<ZarboScript>();
    const auto currency = [](const char* name) { return Assets::Settings<Currency>(name); };
    script._human = currency("AngelHuman");
    script._cat = currency("AngelCat");
    script._blood = currency("Blood");
    script._eyes = currency("Eye");
    script._player = Ref<Player>(player);
    Step();
    EXPECT_TRUE(Zarbo::IsSubscribed(&script));  // before its first frame

    // Built after the fields are assigned, because each row copies the pointer held at that
    // moment.
    const struct {
        void (ZarboScript::*command)();
        const Currency* currency;
    } cases[] = {{&ZarboScript::AddHumanRessource, script._human},
                 {&ZarboScript::AddCatRessource, script._cat},
                 {&ZarboScript::AddEyeRessource, script._eyes},
                 {&ZarboScript::AddBloodRessource, script._blood}};
    for (const auto& c : cases) {
        ASSERT_NE(c.currency, nullptr);
        // The balance is read again for each row and compared as a difference, so whatever the
        // account held beforehand does not matter.
        const float before = player->Account()->Get(c.currency);
        (script.*c.command)();
        EXPECT_FLOAT_EQ(player->Account()->Get(c.currency), before + 1) << c.currency->Name();
    }
    // Without a player nothing is gained.
    const float humans = player->Account()->Get(script._human);
    // This clears the script's reference alone. The local pointer still reaches the same account,
    // which is how the unchanged balance can be read afterwards.
    script._player = {};
    script.AddHumanRessource();
    EXPECT_FLOAT_EQ(player->Account()->Get(script._human), humans);
}

}  // namespace
}  // namespace ih::test
