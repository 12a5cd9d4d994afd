// The look of an unlock zone: a world-space canvas over it with one price label per
// currency still to pay, an effect and a punch of the zone's model at every payment, and
// an effect when the zone's availability changes. It follows the zone's events and never
// changes the zone.
//
// Each label shows the whole part of its price minus the whole part of what the zone
// already holds of that currency (then, at every payment, the whole part of what is still
// missing), followed by the currency's icon.
#pragma once

#include "economy/Price.hpp"
#include "platform/event/Event.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/scene/Component.hpp"
#include "platform/tween/Tween.hpp"
#include "zones/CurrencyUnlockZone.hpp"

#include <vector>

namespace PallimorTools::UnlockZone {

class VisualZone : public ih::Component {
    IH_CLASS(VisualZone, ih::Component)

    ih::Ref<CurrencyUnlockZone> _unlockZone;
    ih::Ref<ih::Transform> _fireCampScale;       // punched at every payment
    ih::Ref<ih::SceneObject> _canvas;            // shown while the zone is visible
    ih::Ref<ih::ParticleSystem> _unlockFx;       // played when the availability changes
    ih::Ref<ih::ParticleSystem> _paidFX;         // played at every payment
    ih::Ref<Vault::PriceRender> _priceRenderer;  // template of one label
    ih::Ref<ih::Transform> _priceParent;         // holds the labels; shown while available
    // The zone's look on the ground (disc, ring, model): shown only while it is visible,
    // so a hidden zone draws nothing at all.
    std::vector<ih::Ref<ih::SceneObject>> _visibleLook;

public:
    // Rebuilds the labels for the zone's current level.
    void Refresh();
    // Canvas and label parent by visibility and availability; label texts again.
    void SimpleRefresh();
    void StartUpdate() { Refresh(); }

    // The labels, in price order.
    const std::vector<ih::Ref<Vault::PriceRender>>& PriceDisplays() const {
        return _priceDisplayList;
    }

    void Awake() override;
    void OnDestroy() override;

protected:
    void OnUpdatePrice(const Vault::Currency* currency, float value);
    void OnVisible(bool value);
    void OnUnlock(bool value);
    void OnConditionSuccess(int level, Vault::ICollecter* collecter);

private:
    void Subscribe();
    // Label `index` from the price and the zone's account.
    void ShowRemaining(Vault::PriceRender& label, UnlockConditionsByPriceData& conditions,
                       size_t index);
    void ClearLabels();

    std::vector<ih::Ref<Vault::PriceRender>> _priceDisplayList;
    std::vector<ih::Subscription> _subscriptions;
    ih::TweenHandle _punch;
};

}  // namespace PallimorTools::UnlockZone
