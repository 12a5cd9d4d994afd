/*
 * Registers the resource debug component for reflection and credits the player's account. The Add
 * commands differ only in the currency they hand to Gain.
 */
#include "player/ZarboScript.hpp"

#include "platform/reflect/TypeBuilder.hpp"

using PallimorTools::Zarbo::ZarboScript;

IH_TYPE(PallimorTools::Zarbo::ZarboScript) {
    t.Field("_human", &ZarboScript::_human);
    t.Field("_cat", &ZarboScript::_cat);
    t.Field("_blood", &ZarboScript::_blood);
    t.Field("_eyes", &ZarboScript::_eyes);
    t.Field("_player", &ZarboScript::_player);
    t.Method("AddHumanRessource", &ZarboScript::AddHumanRessource);
    t.Method("AddCatRessource", &ZarboScript::AddCatRessource);
    t.Method("AddEyeRessource", &ZarboScript::AddEyeRessource);
    t.Method("AddBloodRessource", &ZarboScript::AddBloodRessource);
}

namespace PallimorTools::Zarbo {

void ZarboScript::Gain(const PallimorTools::Vault::Currency* currency) {
    ::Player* player = _player.Get();
    // An unset player or currency makes the command do nothing, as does a player without an
    // account below. The amount is fixed at 1 and is credited at the player's position.
    if (!player || !currency) return;
    if (auto* account = player->Account())
        account->Gain(currency, 1, player->GetTransform().Position());
}

}  // namespace PallimorTools::Zarbo
