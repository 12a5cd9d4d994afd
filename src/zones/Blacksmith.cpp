/*
 * Holds the player at the anvil while the upgrade canvas is open. BlacksmithInteractZone finds its
 * stall among its parents and hands the player to PlayerInteractWithZone, which keeps a reference;
 * CloseCanvas uses that reference to give back movement and the drawer. Each opening therefore
 * needs a CloseCanvas call, or the player stays frozen.
 */
#include "zones/Blacksmith.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "player/Player.hpp"
#include "player/PlayerDataManager.hpp"

IH_TYPE(Blacksmith) {
    t.Field("_upgradeCanvas", &Blacksmith::_upgradeCanvas);
    t.Field("_panels", &Blacksmith::_panels);
    t.Callable("CloseCanvas", &Blacksmith::CloseCanvas);
}

IH_TYPE(BlacksmithInteractZone) {}

void Blacksmith::Start() {
    if (auto* canvas = _upgradeCanvas.Get()) canvas->SetActive(false);
    _interact = GetComponentInChildren<BlacksmithInteractZone>(true);
    for (const ih::Ref<UpgradePanel>& panel : _panels)
        if (UpgradePanel* p = panel.Get()) p->Init(*this);
}

bool Blacksmith::IsOpen() const {
    const ih::SceneObject* canvas = _upgradeCanvas.Get();
    return canvas && canvas->ActiveSelf();
}

void Blacksmith::PlayerInteractWithZone(Player* player) {
    if (!player) return;
    // Without a canvas nothing could free the player again.
    if (!_upgradeCanvas) {
        ih::Log::Warning("Blacksmith " + Owner().Name() +
                         " has no upgrade canvas; it does not open");
        return;
    }
    // Stored before the event fires, so a listener that calls GetPlayer() already gets this
    // player.
    _player = player;
    player->SetCanMove(false);
    OnShowUpgradeCanvas.Invoke(player);
    if (auto* canvas = _upgradeCanvas.Get()) canvas->SetActive(true);
    player->ShowVaultDrawer(false);
}

void Blacksmith::CloseCanvas() {
    if (auto* canvas = _upgradeCanvas.Get()) canvas->SetActive(false);
    // The reference outlives the closing: GetPlayer() still returns the last visitor, and a call
    // before the first visit merely hides the canvas.
    if (Player* player = _player.Get()) {
        player->ShowVaultDrawer(true);
        player->SetCanMove(true);
    }
}

void BlacksmithInteractZone::Start() {
    _blacksmith = GetComponentInParent<Blacksmith>();
    if (!_blacksmith)
        ih::Log::Warning("BlacksmithInteractZone " + Owner().Name() +
                         " has no Blacksmith above it");
}

void BlacksmithInteractZone::Open(Player& p) {
    if (Blacksmith* stall = _blacksmith.Get()) stall->PlayerInteractWithZone(&p);
}

ih::Vec3 BlacksmithInteractZone::StallPosition() const {
    // Without a stall above it the spot reports its own position.
    const Blacksmith* stall = _blacksmith.Get();
    return stall ? stall->GetTransform().Position() : GetTransform().Position();
}

Player* Blacksmith::GetPlayer() const {
    return _player.Get();
}
