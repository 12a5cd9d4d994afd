// A campfire (a shaft): an unlock zone whose levels grow its bubble of hell. The bubble's
// local scale follows `_bubbleScaleByLevel` (its length fixes the number of levels; at the
// last one the zone is hidden for good). A level-up reports the progression, hides the
// zone, freezes the paying player and runs a short camera sequence on the camera named
// after `_objCam`: cut to it, grow the bubble, back to "VCam_main", the player free again.
#pragma once

#include "platform/tween/Tween.hpp"
#include "zones/CurrencyUnlockZone.hpp"

#include <string>
#include <vector>

class Player;

class CampFire : public PallimorTools::UnlockZone::CurrencyUnlockZone {
    IH_CLASS(CampFire, PallimorTools::UnlockZone::CurrencyUnlockZone)

public:
    static constexpr const char* MAIN_CAMERA = "VCam_main";
    static constexpr float LOAD_DELAY = 0.1f;     // real seconds after the start step
    static constexpr float CAMERA_HOLD = 1.0f;    // on the shaft camera before the growth
    static constexpr float GROW_DURATION = 1.0f;  // the bubble's tween
    static constexpr float GROW_HOLD = 2.0f;      // from the growth's start to the way back

private:
    std::string _Id;
    ih::Ref<ih::Transform> _bubbleScale;
    std::vector<float> _bubbleScaleByLevel;
    ih::Ref<ih::SceneObject> _objCam;

public:
    int currentLevel = 0;

    std::string Id() const override { return _Id; }
    void SetId(std::string id) override { _Id = std::move(id); }

    // The table's entry for `level`, the last one past its end; 0 for an empty table.
    float BubbleScaleFor(int level) const;
    // The bubble's current local scale (x), 0 without a bubble.
    float BubbleScale() const;
    bool IsLoaded() const { return _loaded; }
    // The level-up sequence is running (the player is frozen).
    bool InSequence() const { return _sequence.IsActive(); }

    // For the tutorial.
    void ShowVisualZoneFTUE(bool value) { ShowVisualZone(value); }

    void Start() override;
    void OnDestroy() override;

private:
    void Load();
    void ShowBubble();
    void CheckContent();
    void OnUpgrade(int level, PallimorTools::Vault::ICollecter* collecter);
    void EndSequence();
    int LastLevel() const { return int(_bubbleScaleByLevel.size()) - 1; }

    bool _loaded = false;
    ih::Subscription _upgrade, _visible;
    ih::TweenHandle _sequence;
    ih::TweenHandle _grow;
    ih::Ref<Player> _frozen;
};
