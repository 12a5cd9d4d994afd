// The publisher SDK as the game calls it: PallimorSDK::Analytics::GetLevel(n) returns a
// level handle whose ProgressionStart / ProgressionComplete / ProgressionFailed report
// level progression; PallimorSDK::Advertisement is the advertising manager (banner,
// interstitial and rewarded-video availability, rewarded videos).
#pragma once

#include "platform/sdk/AdsSdk.hpp"
#include "platform/sdk/PublisherSdk.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace PallimorSDK {

using ILevel = ih::sdk::ILevel;

class Analytics {
public:
    static std::shared_ptr<ILevel> GetLevel(int levelNumber) {
        return ih::sdk::PublisherAnalytics::GetLevel(levelNumber);
    }
};

using PallimorCustomConstants = ih::sdk::PallimorCustomConstants;

class Advertisement {
public:
    static bool IsInterstitialAvailable() { return ih::sdk::AdsClient::IsInterstitialAvailable(); }
    static bool IsRewardedVideoAvailable() {
        return ih::sdk::AdsClient::IsRewardedVideoAvailable();
    }
    static void ShowBanner(std::function<void()> onDone = {}) {
        ih::sdk::AdsClient::ShowBanner(std::move(onDone));
    }
    static void HideBanner() { ih::sdk::AdsClient::HideBanner(); }
    static float BannerBackgroundSize() { return ih::sdk::AdsClient::BannerBackgroundSize(); }
    static void SetBannerBackgroundSize(float pixels) {
        ih::sdk::AdsClient::SetBannerBackgroundSize(pixels);
    }
    static void ShowRewardedVideo(std::string_view placementName,
                                  std::function<void(bool)> rewardedFinished) {
        ih::sdk::AdsClient::ShowRewardedVideo(placementName, std::move(rewardedFinished));
    }
};

}  // namespace PallimorSDK
