/*
 * Turns the goods a player carries into money while the player is held still at a stall.
 * SellZoneInteraction::Open hands the player to the Sellzone, which freezes them, shows the canvas
 * and starts the panels whose currency is held. A panel reads the player's account again at the
 * click, so its texts are only a display of that account. CloseCanvas releases whichever player
 * was remembered at opening, so an opening has to be followed by it.
 */
#include "zones/Sellzone.hpp"

#include "economy/Price.hpp"
#include "economy/Vault.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "player/Player.hpp"
#include "services/GameSounds.hpp"

#include <cmath>

using PallimorTools::Vault::Vault;

// Only set-up fields and button handlers are registered; _player, _convertValue and _warned are
// state filled in while running.
IH_TYPE(SellPanel) {
    t.Field("_sellCurency", &SellPanel::_sellCurency);
    t.Field("sellPriceByUnit", &SellPanel::sellPriceByUnit);
    t.Field("_currencyToSell", &SellPanel::_currencyToSell);
    t.Field("_valueToSell", &SellPanel::_valueToSell);
    t.Field("_MoneyText", &SellPanel::_MoneyText);
    t.Callable("OnClickSellButton", &SellPanel::OnClickSellButton);
    t.Callable("OnSellButton", &SellPanel::OnSellButton);
}

IH_TYPE(Sellzone) {
    t.Field("_sellCanvas", &Sellzone::_sellCanvas);
    t.Field("_sellpanels", &Sellzone::_sellpanels);
    t.Callable("OnSellAllClickButton", &Sellzone::OnSellAllClickButton);
    t.Callable("CloseCanvas", &Sellzone::CloseCanvas);
}

IH_TYPE(SellZoneInteraction) {}

namespace {
// The tutorial's step, when it is `step`, is reported done.
void CompleteTutorialStep(int step) {
    // The comparison keeps later sales from advancing the tutorial: once TutoStep has moved past
    // 4, a sale reporting step 4 changes nothing.
    PlayerSave* save = SaveMaster::PlayerSave();
    if (save && save->Ftue.TutoStep == step) save->Ftue.StepCompleted();
}
}  // namespace

// --- SellPanel ---------------------------------------------------------------------------

void SellPanel::Start() {
    if (auto* icon = _currencyToSell.Get(); icon && _sellCurency) icon->sprite = _sellCurency->icon;
}

bool SellPanel::IsSellable() {
    int index = 0;
    const bool known = _sellCurency && Vault::TryGetCurrencyIndex(_sellCurency, index);
    // Money for money would create it from nothing.
    const bool money = known && _sellCurency == Vault::MainCurrency();
    // NaN and infinity fail the finite test, and a price of 0 fails the second, so such a panel is
    // never offered.
    const bool priced = std::isfinite(sellPriceByUnit) && sellPriceByUnit > 0;
    if (known && !money && priced) return true;
    if (!_warned) {
        _warned = true;
        const std::string what = !known  ? "sells a currency the vault does not have"
                                 : money ? "sells the main currency"
                                         : "has a unit price that is not a positive number";
        ih::Log::Warning("SellPanel " + Owner().Name() + " " + what + "; it is hidden");
    }
    return false;
}

void SellPanel::Init(Player* player) {
    _player = player;
    Refresh();
}

// A missing player, account or currency counts as a holding of 0, so old numbers do not linger.
// Holding 12 units at 2.5 gives a _convertValue of 30.
void SellPanel::Refresh() {
    Player* player = _player.Get();
    auto* account = player ? player->Account() : nullptr;
    const float held = account && _sellCurency ? account->Get(_sellCurency) : 0.0f;
    _convertValue = held * sellPriceByUnit;
    if (auto* t = _valueToSell.Get()) t->text = PallimorTools::Vault::AmountText(held);
    if (auto* t = _MoneyText.Get()) t->text = PallimorTools::Vault::AmountText(_convertValue);
}

void SellPanel::OnClickSellButton() {
    Player* player = _player.Get();
    auto* account = player ? player->Account() : nullptr;
    PallimorTools::Vault::Currency* money = Vault::MainCurrency();
    // Neither OnSellButton nor the sell-all loop asks IsSellable, so it is asked here. Past this
    // line _sellCurency is a vault currency other than money; a return here leaves the panel open.
    if (!account || !money || !IsSellable()) return;
    // What is held now is what is sold: the holding may have changed since the panel was
    // shown, and only units that are handed over are paid for.
    const float held = account->Get(_sellCurency);
    if (held > 0) {
        const float pay = held * sellPriceByUnit;
        // A huge holding times a high price can overflow to infinity; then nothing is spent or
        // gained.
        if (std::isfinite(pay)) {
            CompleteTutorialStep(4);
            const ih::Vec3 at = player->GetTransform().Position();
            account->Spend(_sellCurency, held, at);
            account->Gain(money, pay, at);
            GameSounds::Play(GameSound::Sell);
            ih::Log::Info("[Sell] " + PallimorTools::Vault::AmountText(held) + " " +
                          _sellCurency->Name() + " for " + PallimorTools::Vault::AmountText(pay) +
                          " " + money->Name());
        }
    }
    // Also reached when nothing was held or the pay overflowed: the panel closes in those cases
    // too.
    Refresh();
    Owner().SetActive(false);
}

// --- Sellzone ----------------------------------------------------------------------------

void Sellzone::Start() {
    if (auto* canvas = _sellCanvas.Get()) canvas->SetActive(false);
}

// The canvas's own active flag is the only record of being open; a zone without a canvas reads as
// closed.
bool Sellzone::IsOpen() const {
    const ih::SceneObject* canvas = _sellCanvas.Get();
    return canvas && canvas->ActiveSelf();
}

void Sellzone::PlayerInteractWithZone(Player* player) {
    if (!player) return;
    // Without a canvas nothing could free the player again.
    if (!_sellCanvas) {
        ih::Log::Warning("Sellzone " + Owner().Name() + " has no sell canvas; it does not open");
        return;
    }
    _player = player;
    // StallSpot::OnTriggerExit ignores a player who cannot move, so this freeze also keeps the
    // spot taken while the canvas is open.
    player->SetCanMove(false);
    if (auto* canvas = _sellCanvas.Get()) canvas->SetActive(true);
    player->ShowVaultDrawer(false);
    auto* account = player->Account();
    for (const ih::Ref<SellPanel>& ref : _sellpanels) {
        SellPanel* panel = ref.Get();
        if (!panel) continue;
        // IsSellable comes first because it rules out a null currency before the account is asked
        // for it. Without an account every panel is hidden.
        const bool show = panel->IsSellable() && account && account->Get(panel->GetCurrency()) > 0;
        panel->Owner().SetActive(show);
        if (show) panel->Init(player);
    }
}

void Sellzone::OnSellAllClickButton() {
    for (const ih::Ref<SellPanel>& ref : _sellpanels) {
        SellPanel* panel = ref.Get();
        // A sale deactivates its panel, so this test skips goods already sold one by one as well
        // as those hidden at opening.
        if (!panel || !panel->Owner().ActiveSelf()) continue;
        CompleteTutorialStep(5);
        panel->OnClickSellButton();
    }
}

void Sellzone::CloseCanvas() {
    if (auto* canvas = _sellCanvas.Get()) canvas->SetActive(false);
    if (Player* player = _player.Get()) {
        player->ShowVaultDrawer(true);
        player->SetCanMove(true);
    }
}

// --- SellZoneInteraction -----------------------------------------------------------------

void SellZoneInteraction::Start() {
    _sellZone = GetComponentInParent<Sellzone>();
    if (!_sellZone)
        ih::Log::Warning("SellZoneInteraction " + Owner().Name() + " has no Sellzone above it");
}

void SellZoneInteraction::Open(Player& p) {
    if (Sellzone* zone = _sellZone.Get()) zone->PlayerInteractWithZone(&p);
}

// StallSpot turns the player toward this point after Open. Without a zone the spot's own position
// stands in.
ih::Vec3 SellZoneInteraction::StallPosition() const {
    const Sellzone* zone = _sellZone.Get();
    return zone ? zone->GetTransform().Position() : GetTransform().Position();
}

Player* SellPanel::GetPlayer() const {
    return _player.Get();
}

Player* Sellzone::GetPlayer() const {
    return _player.Get();
}
