// UI for buying the next level of an incremental stat: a button that shows the level and
// its cost and is interactable while the money it was last told about covers the cost,
// and a tint that greys a button's child graphics with it.
//
//   { "type": "IncrementalStatButton", "stat": "@settings/SpeedStat",
//     "levelIndexText": "#level", "costText": "#cost" }
#pragma once

#include "platform/event/Event.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/ui/Graphics.hpp"
#include "player/IncrementalStat.hpp"

#include <optional>
#include <vector>

namespace PallimorTools::Tierwork {

class IncrementalStatButton : public ih::Component {
    IH_CLASS(IncrementalStatButton, ih::Component)

public:
    IncrementalStat* stat = nullptr;
    ih::Ref<ih::Text> levelIndexText;
    ih::Ref<ih::Text> costText;
    std::vector<ih::Ref<ih::SceneObject>> activeWhenEnabled;
    std::vector<ih::Ref<ih::SceneObject>> activeWhenDisabled;
    // Copied beside the button for one run each, then destroyed.
    std::vector<ih::Ref<ih::ParticleSystem>> upgradeEffectsToInstantiate;
    std::vector<ih::Ref<ih::ParticleSystem>> upgradeEffectsToPlay;
    ih::Ref<ih::Button> button;  // none: the button on the same object
    float money = 0;             // the money available, as last told

    // With the cost spent, at the level before the increase.
    ih::Event<float> OnUpgrade;

    void Awake() override;

    void Refresh(float availableMoney);
    void OnClick();
    void Upgrade(float cost);

    // Empty until the first refresh.
    std::optional<bool> IsEnabled() const { return _isEnabled; }

private:
    std::optional<bool> _isEnabled;
    ih::Subscription _levelSubscription;
    ih::Subscription _clickSubscription;
};

// Keeps the graphics under a button in step with its interactable state: their alpha (or
// their whole colour) becomes that of the button's normal or disabled colour.
class ButtonTintChildren : public ih::Component {
    IH_CLASS(ButtonTintChildren, ih::Component)

public:
    bool alphaOnly = true;
    std::vector<ih::Ref<ih::Graphic>> ignored;
    ih::Ref<ih::Button> button;  // none: the button on the same object

    void Update() override;
    // Tints now, whatever the cached state.
    void Apply();

private:
    std::optional<bool> _wasButtonInteractable;
};

}  // namespace PallimorTools::Tierwork
