// The game's advertising layer over the publisher SDK: shows the banner after start-up and
// makes room for it in every safe area, polls interstitial and rewarded-video availability,
// and runs the automatic adverts cycle with its countdown menu (AutoAdsMenu). The game
// grants nothing through adverts: its own interstitial and rewarded requests answer false
// at once.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/sdk/PallimorSDK.hpp"

#include <functional>
#include <string>

namespace PallimorTools::OvixManager {

class Advertisement : public Core::DesignPatterns::Singleton<Advertisement> {
    IH_CLASS(Advertisement, Core::DesignPatterns::Singleton<Advertisement>)
public:
    // Lives in the start scene; widgets without one see no adverts rather than make one.
    static constexpr Core::DesignPatterns::SingletonAttribute SINGLETON{
        Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        Core::DesignPatterns::MultipleInstanceMode::Ignore,
        Core::DesignPatterns::AutoCreateMode::Disable,
        Core::DesignPatterns::DestroyMode::SceneObject};

    static constexpr const char* LOG_PREFIX = "[OvixManager.Advertisement] ";
    // Floors for authored delays: a zero or negative one would poll or cycle every frame.
    static constexpr float MIN_CHECK_EVERY = 0.5f;
    static constexpr int MIN_AUTO_ADS_EVERY = 10;

    // --- authored ---
    bool m_autoInitAtStart = true;
    float m_checkAdsAvailablityEvery = 2;
    bool m_showBannerAtStart = true;
    float m_showBannerAtStartDelay = 5;
    bool m_autoAdsEnable = true;
    ih::Ref<ih::SceneObject> m_autoAdsMenuRef;
    std::string m_autoAdsPlacement = "AutoAds";
    int m_autoAdsEvery = 30;
    bool m_autoAdsPreview = true;
    int m_autoAdsCountdown = 5;
    bool m_autoAdsForceNoSleep = true;

    // --- events ---
    ih::Event<> OnBannerDisplayed;
    ih::Event<> OnBannerNotDisplayed;
    ih::Event<> OnInterstitialAvailable;
    ih::Event<> OnInterstitialNotAvailable;
    ih::Event<> OnRewardedVideoAvailable;
    ih::Event<> OnRewardedVideoNotAvailable;
    // Declared for screens that follow adverts; this layer never raises them.
    ih::Event<> OnInterstitialShow;
    ih::Event<> OnInterstitialHide;
    ih::Event<> OnRewardedShow;
    ih::Event<> OnRewardedHide;

    bool IsBannerDisplayed() const { return m_isBannerDisplayed; }
    bool IsInterstitialAvailable() const { return m_isInterstitialAvailable; }
    bool IsRewardedVideoAvailable() const { return m_isRewardedVideoAvailable; }
    bool DebugNoAds() const { return debugNoAds; }
    bool DebugEnableLog() const { return debugEnableLog; }
    bool AutoAds() const { return autoAds; }
    bool AutoAdsDisplayed() const { return autoAdsDisplayed; }
    bool IsCountdownStarted() const { return m_isCountdownStarted; }
    int InterstitialDelay() const { return m_pallimorInterstitialDelay; }
    // The spacing of automatic adverts in whole seconds (floored at MIN_AUTO_ADS_EVERY).
    int AutoAdsSpacing() const;
    static float LastAdsAt();
    static bool AutoAdsForceNoSleep();

    // The player turned adverts off: the --no-ads flag or the user save's NoAds option.
    static bool PlayerOptedOut();

    void Initialize();
    void ShowBanner(bool _force = false);
    void HideBanner();
    void ShowInterstitial(const std::string& _placement, std::function<void(bool)> _callback = {});
    void ShowRewardedVideo(const std::string& _placement, std::function<void(bool)> _callback = {});
    void ProposeRewardedVideo(const std::string& _placement);
    void ShowAdsIntegration();
    void SetAutoAds(bool _value);
    float AdsTime() const;
    ih::RoutineHandle DelayedCall(float _delay, std::function<void()> _callback);
    static void OnRemoteConfigsUpdatedExample();

    // The availability poll (normally every m_checkAdsAvailablityEvery seconds).
    void CheckAdsAvailability();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;

private:
    void DebugLog(const std::string& text) const;
    void UpdateSafeArea();
    void AutoAdsStep();
    // Holds authored delays at their floors, one warning for all of them.
    void ClampDelays();

    bool m_isBannerDisplayed = false;
    bool m_isInterstitialAvailable = false;
    bool m_isRewardedVideoAvailable = false;
    bool m_bIsInterstitialAvailable = false;
    bool m_bIsRewardedVideoAvailable = false;
    bool m_isCountdownStarted = false;
    float m_lastCheckTime = 0;
    bool autoAds = false;
    bool autoAdsDisplayed = false;
    bool debugEnableLog = false;
    bool debugNoAds = false;
    ih::sdk::PallimorCustomConstants* m_pallimorCustomConstants = nullptr;
    int m_pallimorInterstitialDelay = 30;
    bool _initialized = false;
};

}  // namespace PallimorTools::OvixManager
