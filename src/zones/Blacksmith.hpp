// The anvil: standing still on its spot freezes the devil, hides its drawer and opens the
// upgrade canvas, one row (UpgradePanel) per stat. Every row learns the player before the
// canvas shows; after each purchase every row lays itself out again, so rows the money
// left can no longer buy turn their buttons off. Closing the canvas frees the devil.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/scene/Component.hpp"
#include "zones/StallSpot.hpp"

#include <vector>

class Player;
class UpgradePanel;
class BlacksmithInteractZone;

class Blacksmith : public ih::Component {
    IH_CLASS(Blacksmith, ih::Component)

private:
    ih::Ref<ih::SceneObject> _upgradeCanvas;
    std::vector<ih::Ref<UpgradePanel>> _panels;
    ih::Ref<BlacksmithInteractZone> _interact;  // the spot among the children, found at start
    ih::Ref<Player> _player;

public:
    ih::Event<Player*> OnShowUpgradeCanvas;
    ih::Event<> OnUpdatePanel;

    bool IsOpen() const;
    Player* GetPlayer() const;
    BlacksmithInteractZone* Interact() const { return _interact.Get(); }
    const std::vector<ih::Ref<UpgradePanel>>& Panels() const { return _panels; }

    void PlayerInteractWithZone(Player* player);
    void CloseCanvas();
    // A row bought a level: every row re-checks its price and affordability.
    void OnUpgrade() { OnUpdatePanel.Invoke(); }

    void Start() override;
};

// The anvil's spot: a trigger volume in front of the stall, under the Blacksmith's object.
class BlacksmithInteractZone : public StallSpot {
    IH_CLASS(BlacksmithInteractZone, StallSpot)

    ih::Ref<Blacksmith> _blacksmith;  // found among the parents at start

public:
    Blacksmith* Stall() const { return _blacksmith.Get(); }
    void Start() override;

protected:
    void Open(Player& player) override;
    ih::Vec3 StallPosition() const override;
};
