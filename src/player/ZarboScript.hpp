// The resource debug commands: each gains one of its currency in the player's account.
#pragma once

#include "debug/Zarbo.hpp"
#include "economy/Currency.hpp"
#include "player/Player.hpp"

namespace PallimorTools::Zarbo {

// Debug commands that gain one of a resource in the player's account.
class ZarboScript : public ih::Component {
    IH_CLASS(ZarboScript, ih::Component)

public:
    const PallimorTools::Vault::Currency* _human = nullptr;
    const PallimorTools::Vault::Currency* _cat = nullptr;
    const PallimorTools::Vault::Currency* _blood = nullptr;
    const PallimorTools::Vault::Currency* _eyes = nullptr;
    ih::Ref<::Player> _player;

    void AddHumanRessource() { Gain(_human); }
    void AddCatRessource() { Gain(_cat); }
    void AddEyeRessource() { Gain(_eyes); }
    void AddBloodRessource() { Gain(_blood); }

    void Start() override { Zarbo::Subscribe(this); }

private:
    void Gain(const PallimorTools::Vault::Currency* currency);
};

}  // namespace PallimorTools::Zarbo
