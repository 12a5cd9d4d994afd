// The test screen of the advert widgets (content/templates/RewardedSample.json): a rewarded
// button through the service, one straight to the SDK behind the loading backdrop, and a
// yes/no offer. It only reports what came back: the game grants nothing through adverts.
#pragma once

#include "services/OvixManager/AdWidgets.hpp"

namespace PallimorTools::OvixManager {

class RewardedSampleScreen : public ih::Component {
    IH_CLASS(RewardedSampleScreen, ih::Component)
public:
    static constexpr const char* SAMPLE_PLACEMENT = "SampleYesNo";

    const std::string& LastResult() const { return _last; }

    // After every widget's own OnEnable, so the video button has taken its click first.
    void Start() override;
    void OnDestroy() override;

private:
    ih::Ref<Advertisements::RewardedButtons::RewardedButtonSwitchSprite> _serviceButton;
    ih::Ref<PallimorTools::Menus::Utils::RewardedVideoButton> _videoButton;
    ih::Ref<ButtonYesNoRewarded> _yesNo;
    ih::Ref<ih::Button> _yesButton;
    ih::Ref<ih::Button> _noButton;
    ih::Ref<LoadingAdsBackground> _backdrop;
    ih::Ref<ih::Text> _result;

    void Report(const std::string& text);
    std::vector<ih::Subscription> _subs;
    std::string _last;
};

}  // namespace PallimorTools::OvixManager
