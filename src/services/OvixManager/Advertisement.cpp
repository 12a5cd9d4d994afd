/*
 * Drives adverts from a per-frame loop on top of the publisher SDK. Awake takes the build type,
 * Initialize reads and clamps the delays and starts the clocks, and until it has run Update does
 * nothing. After that each Update polls availability when the interval is up, then steps the
 * automatic cycle, which is gated by the polled interstitial flag. Banner changes end in
 * UpdateSafeArea, which raises the banner events and passes the height on. The time the spacing
 * counts from is class-wide; the other flags belong to the instance.
 */
#include "services/OvixManager/Advertisement.hpp"

#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "_Game/Menus/AutoAdsMenu.hpp"
#include "debug/DeviceHelpers.hpp"
#include "debug/Zarbo.hpp"
#include "framework/BuildSetting.hpp"
#include "framework/CoroutineService.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/UserSave.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using PallimorTools::OvixManager::Advertisement;

IH_TYPE(PallimorTools::OvixManager::Advertisement) {
    t.Field("m_autoInitAtStart", &Advertisement::m_autoInitAtStart);
    t.Field("m_checkAdsAvailablityEvery", &Advertisement::m_checkAdsAvailablityEvery);
    t.Field("m_showBannerAtStart", &Advertisement::m_showBannerAtStart);
    t.Field("m_showBannerAtStartDelay", &Advertisement::m_showBannerAtStartDelay);
    t.Field("m_autoAdsEnable", &Advertisement::m_autoAdsEnable);
    t.Field("m_autoAdsMenuRef", &Advertisement::m_autoAdsMenuRef);
    t.Field("m_autoAdsPlacement", &Advertisement::m_autoAdsPlacement);
    t.Field("m_autoAdsEvery", &Advertisement::m_autoAdsEvery);
    t.Field("m_autoAdsPreview", &Advertisement::m_autoAdsPreview);
    t.Field("m_autoAdsCountdown", &Advertisement::m_autoAdsCountdown);
    t.Field("m_autoAdsForceNoSleep", &Advertisement::m_autoAdsForceNoSleep);
    t.Method("ShowBanner", &Advertisement::ShowBanner);
    t.Method("HideBanner", &Advertisement::HideBanner);
    t.Method("SetAutoAds", &Advertisement::SetAutoAds);
}

// The advertising layer as --state-out reports it (absent without the service).
IH_STATE_REPORT(90, "ads", []() -> ih::Json {
    const Advertisement* ads = Advertisement::Registered();
    if (!ads) return nullptr;
    ih::Json j = ih::Json::object();
    j["bannerDisplayed"] = ads->IsBannerDisplayed();
    j["adsHeight"] = PallimorTools::Menus::Utils::SafeArea::AdsHeight();
    j["interstitialAvailable"] = ads->IsInterstitialAvailable();
    j["rewardedVideoAvailable"] = ads->IsRewardedVideoAvailable();
    j["autoAds"] = ads->AutoAds();
    j["countdownStarted"] = ads->IsCountdownStarted();
    j["lastAdsAt"] = Advertisement::LastAdsAt();
    const Menus::AutoAdsMenu* menu = Menus::AutoAdsMenu::Created();
    // A number only while the countdown menu exists and is on screen, otherwise null, so a reader
    // can tell a hidden menu from a countdown at 0.
    j["countdown"] = menu && menu->IsDisplayed() ? ih::Json(menu->m_duration) : ih::Json(nullptr);
    return j;
})

namespace PallimorTools::OvixManager {
namespace {

// Class-wide state, fresh with every engine.
struct AdvertisementState final : ih::EngineService {
    // The moment the spacing counts from, in AdsTime seconds. Initialize, a return of focus and
    // the answer to an automatic request all move it, so it need not be the time of a real advert.
    float m_lastAdsAt = 0;
    bool autoAdsForceNoSleep = true;
    int showAdsEvery = 30;  // kept for callers; the cycle reads the instance's spacing
};

AdvertisementState& Shared() {
    return ih::Engine::Current().GetService<AdvertisementState>();
}

// Six significant digits without trailing zeros: 0.5 gives "0.5" and 2.0 gives "2". Non-finite
// values print as text too, which ClampDelays needs for its warning.
std::string PlainNumber(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v));
    return buf;
}

}  // namespace

float Advertisement::LastAdsAt() {
    return Shared().m_lastAdsAt;
}
bool Advertisement::AutoAdsForceNoSleep() {
    return Shared().autoAdsForceNoSleep;
}

// Either source is enough, and a missing save counts as not opted out. The answer is worked out on
// each call, so a changed option takes effect at the next check.
bool Advertisement::PlayerOptedOut() {
    if (ih::App::Config().noAds) return true;
    const ::UserSave* save = SaveMaster::UserSave();
    return save && save->GameOptions.NoAds;
}

// The longest of the three wins: 30 authored and 45 from the constants give 45, while 5 and 0 give
// 10. The floor is repeated here, so it holds even for values set after ClampDelays ran.
int Advertisement::AutoAdsSpacing() const {
    return std::max({m_autoAdsEvery, m_pallimorInterstitialDelay, MIN_AUTO_ADS_EVERY});
}

void Advertisement::DebugLog(const std::string& text) const {
    if (debugEnableLog) ih::Log::Info(LOG_PREFIX + text);
}

// --- lifecycle -------------------------------------------------------------------------

void Advertisement::Awake() {
    Super::Awake();
    if (Registered() != this) return;  // a second instance, on its way out
    // Written only past the registration check, so a duplicate cannot overwrite the class-wide
    // value SetAutoAds reads.
    Shared().autoAdsForceNoSleep = m_autoAdsForceNoSleep;
    using PallimorTools::Core::BuildHelpers::BuildSetting;
    const BuildSetting* build = BuildSetting::Instance();
    // Without a build setting the type counts as Development, which turns the debug log on. For
    // UA, debugNoAds makes ShowBanner and HideBanner return at once, with no events and no
    // safe-area change.
    const ::BuildTypes type = build ? build->BuildType() : ::BuildTypes::Development;
    debugEnableLog = type == ::BuildTypes::Development;
    debugNoAds = type == ::BuildTypes::UA;
}

void Advertisement::Start() {
    if (m_autoInitAtStart && Registered() == this) Initialize();
}

// Order matters: the interstitial delay must be read before ClampDelays judges the spacing, and
// the clocks must be set before SetAutoAds lets the cycle run.
void Advertisement::Initialize() {
    _initialized = true;
    Zarbo::Zarbo::Subscribe(this);
    ih::SettingsAsset* constants =
        ih::Assets::SettingsUntyped(ih::sdk::PallimorCustomConstants::RESOURCE_NAME, false);
    // The cast gives null both for a missing asset and for one of another type; the test of
    // `constants` below tells them apart. A missing asset is not reported, and in both cases the
    // delay keeps its current value, 30 by default.
    m_pallimorCustomConstants = dynamic_cast<ih::sdk::PallimorCustomConstants*>(constants);
    if (constants && !m_pallimorCustomConstants)  // say so rather than run on the default
        ih::Log::Error(std::string("The settings asset ") +
                       ih::sdk::PallimorCustomConstants::RESOURCE_NAME + " is a " +
                       constants->GetType().name + ", not a PallimorCustomConstants");
    if (m_pallimorCustomConstants)
        m_pallimorInterstitialDelay = m_pallimorCustomConstants->InterstitialDelay;
    ClampDelays();
    // Both clocks start from now, so the first timed poll comes one full check interval later and
    // the first automatic advert at least one full spacing later.
    const float now = AdsTime();
    Shared().m_lastAdsAt = now;
    m_lastCheckTime = now;
    m_isCountdownStarted = false;
    if (m_showBannerAtStart) {
        ih::Ref<Advertisement> self(this);
        // Runs after the delay, when the component may be gone, hence the test of self. ShowBanner
        // checks the opt-out again, so a choice made during the delay still counts.
        DelayedCall(m_showBannerAtStartDelay, [self] {
            if (self) self->ShowBanner(false);
        });
    }
    if (m_autoAdsEnable && !PlayerOptedOut()) SetAutoAds(true);
}

void Advertisement::ClampDelays() {
    std::string clamped;
    // Collects the changes into one line, such as "m_checkAdsAvailablityEvery 0 -> 0.5,
    // m_autoAdsCountdown -1 -> 0".
    auto note = [&clamped](const char* name, const std::string& from, const std::string& to) {
        clamped += std::string(clamped.empty() ? "" : ", ") + name + " " + from + " -> " + to;
    };
    // The finite test is needed because NaN compares false with everything: it would pass the
    // floor test, and then the elapsed-time test in Update would never be true and polling would
    // stop.
    if (!std::isfinite(m_checkAdsAvailablityEvery) ||
        m_checkAdsAvailablityEvery < MIN_CHECK_EVERY) {
        note("m_checkAdsAvailablityEvery", PlainNumber(m_checkAdsAvailablityEvery),
             PlainNumber(MIN_CHECK_EVERY));
        m_checkAdsAvailablityEvery = MIN_CHECK_EVERY;
    }
    if (!std::isfinite(m_showBannerAtStartDelay) || m_showBannerAtStartDelay < 0) {
        note("m_showBannerAtStartDelay", PlainNumber(m_showBannerAtStartDelay), "0");
        m_showBannerAtStartDelay = 0;
    }
    if (m_autoAdsCountdown < 0) {
        note("m_autoAdsCountdown", std::to_string(m_autoAdsCountdown), "0");
        m_autoAdsCountdown = 0;
    }
    // Only the larger of the two delays counts. With 5 authored and 30 from the constants nothing
    // changes, as the spacing is 30 anyway; with 5 and 0 the authored value becomes 10.
    if (std::max(m_autoAdsEvery, m_pallimorInterstitialDelay) < MIN_AUTO_ADS_EVERY) {
        note("automatic adverts spacing",
             std::to_string(std::max(m_autoAdsEvery, m_pallimorInterstitialDelay)),
             std::to_string(MIN_AUTO_ADS_EVERY));
        m_autoAdsEvery = MIN_AUTO_ADS_EVERY;
    }
    if (!clamped.empty()) ih::Log::Warning(std::string(LOG_PREFIX) + "Delays clamped: " + clamped);
}

void Advertisement::Update() {
    if (!_initialized) return;
    // The player may turn adverts off while the banner shows (the save's option).
    if (m_isBannerDisplayed && PlayerOptedOut()) HideBanner();
    const float now = AdsTime();
    // The poll comes before AutoAdsStep, so the cycle sees this frame's availability. The clock is
    // set to now rather than advanced by one interval, so a long frame causes one poll, not a
    // burst to catch up.
    if (now - m_lastCheckTime >= m_checkAdsAvailablityEvery) {
        CheckAdsAvailability();
        m_lastCheckTime = now;
    }
    AutoAdsStep();
}

void Advertisement::OnApplicationFocus(bool focused) {
    // Restarts the spacing on return: after five minutes away with a spacing of 30, the next
    // automatic advert is still at least 30 seconds off instead of due at once.
    if (focused) Shared().m_lastAdsAt = AdsTime();
}

// --- availability ----------------------------------------------------------------------

void Advertisement::CheckAdsAvailability() {
    // The m_b field takes the fresh answer and the m_is field holds the last announced one. Events
    // fire only when they differ, and the flag is stored first, so a listener that asks the getter
    // sees the new state. Both start false, so a first poll that finds nothing raises no event.
    m_bIsInterstitialAvailable = PallimorSDK::Advertisement::IsInterstitialAvailable();
    if (m_bIsInterstitialAvailable != m_isInterstitialAvailable) {
        m_isInterstitialAvailable = m_bIsInterstitialAvailable;
        DebugLog(m_isInterstitialAvailable ? "[Interstitial] Available"
                                           : "[Interstitial] Not Available");
        (m_isInterstitialAvailable ? OnInterstitialAvailable : OnInterstitialNotAvailable).Invoke();
    }
    m_bIsRewardedVideoAvailable = PallimorSDK::Advertisement::IsRewardedVideoAvailable();
    if (m_bIsRewardedVideoAvailable != m_isRewardedVideoAvailable) {
        m_isRewardedVideoAvailable = m_bIsRewardedVideoAvailable;
        DebugLog(m_isRewardedVideoAvailable ? "[Rewarded] Available" : "[Rewarded] Not Available");
        (m_isRewardedVideoAvailable ? OnRewardedVideoAvailable : OnRewardedVideoNotAvailable)
            .Invoke();
    }
}

// --- banner ----------------------------------------------------------------------------

void Advertisement::ShowBanner(bool _force) {
    if (debugNoAds) return;
    if (PlayerOptedOut()) {  // the placeholder never shows for a player who turned ads off
        // Goes through HideBanner even when no banner is up, because that also sets the reserved
        // height back to 0.
        HideBanner();
        return;
    }
    // With _force the SDK is asked again although the banner already counts as shown.
    // UpdateSafeArea runs in either case, so OnBannerDisplayed can fire repeatedly without a
    // change, and listeners must cope with that.
    if (!m_isBannerDisplayed || _force) {
        DebugLog("[Banner] Show");
        PallimorSDK::Advertisement::ShowBanner();
        m_isBannerDisplayed = true;
    }
    UpdateSafeArea();
}

void Advertisement::HideBanner() {
    if (debugNoAds) return;
    if (m_isBannerDisplayed) {
        DebugLog("[Banner] Hide");
        PallimorSDK::Advertisement::HideBanner();
        m_isBannerDisplayed = false;
    }
    UpdateSafeArea();
}

void Advertisement::UpdateSafeArea() {
    using PallimorTools::Menus::Utils::SafeArea;
    // Stays 0 when no banner is shown, so the last call below gives the space back.
    float h = 0;
    if (m_isBannerDisplayed) {
        DebugLog("[Banner] Shown");
        OnBannerDisplayed.Invoke();
        SafeArea::AdsHeightChanged(PallimorSDK::Advertisement::BannerBackgroundSize());
        // 90 density-independent pixels in screen pixels.
        h = PallimorTools::Core::Helpers::Device::ResolutionDpi() / 160.0f * 90.0f;
        // At 320 dpi the height is 320 / 160 * 90 = 180 pixels. The SDK's background and the safe
        // areas get this same number, so the reserved strip matches the backdrop.
        PallimorSDK::Advertisement::SetBannerBackgroundSize(h);
    } else {
        DebugLog("[Banner] Hidden");
        OnBannerNotDisplayed.Invoke();
    }
    SafeArea::AdsHeightChanged(h);
}

// --- requests --------------------------------------------------------------------------

void Advertisement::ShowInterstitial(const std::string& _placement,
                                     std::function<void(bool)> _callback) {
    ih::sdk::AdsClient::RecordDeclined(ih::sdk::AdKind::Interstitial, _placement);
    // The callback runs inside this call, before it returns, so a caller must set up its own state
    // before asking. An empty callback is allowed.
    if (_callback) _callback(false);
}

void Advertisement::ShowRewardedVideo(const std::string& _placement,
                                      std::function<void(bool)> _callback) {
    ih::sdk::AdsClient::RecordDeclined(ih::sdk::AdKind::Rewarded, _placement);
    if (_callback) _callback(false);
}

void Advertisement::ProposeRewardedVideo(const std::string&) {}
void Advertisement::ShowAdsIntegration() {}

void Advertisement::OnRemoteConfigsUpdatedExample() {
    ih::Log::Info("OnRemoteConfigsUpdatedExample Called");
}

float Advertisement::AdsTime() const {
    return ih::Time::GetTime();
}

ih::RoutineHandle Advertisement::DelayedCall(float _delay, std::function<void()> _callback) {
    // Delay and callback are passed as parameters because those are kept in the coroutine's frame.
    // Captures would live in the temporary lambda, which is gone by the time the wait ends.
    return StartRoutine([](float delay, std::function<void()> cb) -> ih::Routine {
        co_await ih::WaitSeconds(delay);
        if (cb) cb();
    }(_delay, std::move(_callback)));
}

// --- automatic adverts -----------------------------------------------------------------

void Advertisement::SetAutoAds(bool _value) {
    if (auto* manager = PallimorTools::Menus::MenuManager::Registered())
        manager->RegisterNewMenuPrefab(m_autoAdsMenuRef.Get());
    // AutoAdsStep needs both this switch and the authored m_autoAdsEnable. Switching off returns
    // the sleep timeout to the system setting; switching on without the no-sleep flag leaves it as
    // it is.
    autoAds = _value;
    if (!_value)
        ih::App::SetScreenSleepTimeout(ih::App::SLEEP_SYSTEM_SETTING);
    else if (Shared().autoAdsForceNoSleep)
        ih::App::SetScreenSleepTimeout(ih::App::SLEEP_NEVER);
}

void Advertisement::AutoAdsStep() {
    if (!m_autoAdsEnable || !autoAds || autoAdsDisplayed || !m_isInterstitialAvailable) return;
    if (PlayerOptedOut()) return;
    const float now = AdsTime();
    const float lastAdsAt = Shared().m_lastAdsAt;
    const int every = AutoAdsSpacing();
    if (m_autoAdsPreview && !m_isCountdownStarted) {
        // With the last advert at 100, a spacing of 30 and a countdown of 5, the menu opens once
        // the time passes 124.5, and the advert is requested once it passes 130.
        const float threshold = lastAdsAt + float(every) - float(m_autoAdsCountdown) - 0.5f;
        if (now > threshold) {
            ih::Log::Info(PlainNumber(now - threshold));
            // Set before the menu is looked up, so a missing menu is not looked for again each
            // frame. The answer to the request clears it for the next round.
            m_isCountdownStarted = true;
            if (::Menus::AutoAdsMenu* menu = ::Menus::AutoAdsMenu::Instance()) {
                menu->Init(m_autoAdsCountdown);
                menu->Show();
            }
        }
    }
    if (now > lastAdsAt + float(every)) {
        // Must be set before the request: the answer arrives inside ShowInterstitial and clears
        // it. Set afterwards, it would stay true and the cycle would stop for good.
        autoAdsDisplayed = true;
        ih::Ref<Advertisement> self(this);
        ShowInterstitial(m_autoAdsPlacement, [self](bool) {
            if (!self) return;
            self->autoAdsDisplayed = false;
            self->m_isCountdownStarted = false;
            // Any answer restarts the spacing, a refusal included; otherwise the request would be
            // repeated every frame. The time is read afresh in case the answer comes later than
            // the request.
            Shared().m_lastAdsAt = self->AdsTime();
        });
    }
}

}  // namespace PallimorTools::OvixManager
