// The shop: the player stands still on the stall's spot, the devil is frozen, its drawer
// hidden, and the sell canvas opens with one panel per good it carries. A panel turns the
// whole holding of its currency into money at a fixed unit price; the sell-all button
// sells every open panel; closing the canvas frees the devil.
#pragma once

#include "platform/scene/Component.hpp"
#include "platform/ui/Graphics.hpp"
#include "zones/StallSpot.hpp"

#include <vector>

class Player;
class Sellzone;

namespace PallimorTools::Vault {
class Currency;
}

// One good's panel: its icon, how many units the player carries and what they fetch.
class SellPanel : public ih::Component {
    IH_CLASS(SellPanel, ih::Component)

private:
    PallimorTools::Vault::Currency* _sellCurency = nullptr;
    ih::Ref<ih::Image> _currencyToSell;
    ih::Ref<ih::Text> _valueToSell;
    ih::Ref<ih::Text> _MoneyText;

public:
    float sellPriceByUnit = 1;  // money per unit

    PallimorTools::Vault::Currency* GetCurrency() const { return _sellCurency; }
    float ConvertValue() const { return _convertValue; }
    Player* GetPlayer() const;

    // A positive finite unit price and a currency of the vault; otherwise the panel stays
    // hidden (warned once).
    bool IsSellable();
    void Init(Player* player);
    // Shows the player's holding and the money it fetches.
    void Refresh();
    // Sells the whole holding, as it is at the click, for money.
    void OnClickSellButton();
    void OnSellButton() { OnClickSellButton(); }

    void Start() override;

private:
    float _convertValue = 0;
    ih::Ref<Player> _player;
    bool _warned = false;
};

class Sellzone : public ih::Component {
    IH_CLASS(Sellzone, ih::Component)

private:
    ih::Ref<ih::SceneObject> _sellCanvas;
    std::vector<ih::Ref<SellPanel>> _sellpanels;  // in display order
    ih::Ref<Player> _player;

public:
    bool IsOpen() const;
    Player* GetPlayer() const;
    const std::vector<ih::Ref<SellPanel>>& Panels() const { return _sellpanels; }

    void PlayerInteractWithZone(Player* player);
    void OnSellAllClickButton();
    void CloseCanvas();

    void Start() override;
};

// The shop's spot: a trigger volume in front of the stall, under the Sellzone's object.
class SellZoneInteraction : public StallSpot {
    IH_CLASS(SellZoneInteraction, StallSpot)

    ih::Ref<Sellzone> _sellZone;  // found among the parents at start

public:
    Sellzone* Zone() const { return _sellZone.Get(); }
    void Start() override;

protected:
    void Open(Player& player) override;
    ih::Vec3 StallPosition() const override;
};
