// The publisher SDK's local advertising client. No ad network is reached: availability
// follows the settings asset "AdNetworkSettings" (or a test's script), adverts are
// placeholders drawn on a canvas of their own, and every call is appended as a JSON line to
// "ads.jsonl" in the data folder:
//   {"type":"banner","status":"show","height":236.25,"gameTime":5.0}
//   {"type":"interstitial","status":"available","gameTime":2.0}
//   {"type":"interstitial","placement":"AutoAds","status":"declined","gameTime":30.0}
//   {"type":"rewarded","placement":"Sample","status":"finished","gameTime":41.0}
// Statuses: banner "show" / "hide"; availability "available" / "not_available" (written when
// an answer differs from the previous one of its kind); interstitial "shown", "closed",
// "declined", "not_available", "refused"; rewarded "shown", "finished", "failed",
// "no_callback", "declined", "not_available", "refused".
//
// Answers to a show request (closed, finished, failed) always come on a later frame than the
// request, exactly once, except in the scripted "NoCallback" outcome, which never answers.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/reflect/Enum.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ih::sdk {

inline constexpr const char* ADS_FILE = "ads.jsonl";
inline constexpr const char* AD_NETWORK_SETTINGS = "AdNetworkSettings";
// The banner's height in density-independent pixels (160 dpi).
inline constexpr float BANNER_DP = 90;
// Sorting orders of the placeholder canvases: the banner over the menus, full-screen
// adverts over everything, the menus' input blocker included.
inline constexpr int BANNER_SORTING_ORDER = 30000;
inline constexpr int FULLSCREEN_SORTING_ORDER = 2000000;

enum class AdKind { Interstitial = 0, Rewarded = 1 };
enum class AdAvailability { Always = 0, Never = 1, Schedule = 2 };
// What a rewarded video reports when its countdown ends; NoCallback reports nothing (a
// network that loses the answer).
enum class RewardedOutcome { Finished = 0, Failed = 1, NoCallback = 2 };

// Game seconds [from, to) during which an advert is available.
struct AdWindow {
    IH_RECORD(AdWindow)
public:
    float from = 0;
    float to = 0;
};

struct AdUnitSettings {
    IH_RECORD(AdUnitSettings)
public:
    AdAvailability availability = AdAvailability::Always;
    std::vector<AdWindow> schedule;  // Schedule: the windows of availability
    float repeatEvery = 0;           // > 0: the schedule starts again every that many seconds

    bool IsAvailable(double gameTime) const;
};

class AdNetworkSettings final : public SettingsAsset {
    IH_CLASS(AdNetworkSettings, SettingsAsset)
public:
    AdUnitSettings interstitial;
    AdUnitSettings rewarded;
    RewardedOutcome rewardedOutcome = RewardedOutcome::Finished;
    float interstitialCloseDelay = 2;  // real seconds before the close button shows
    float rewardedDuration = 5;        // real seconds of the rewarded countdown
};

// The publisher's constants ("PallimorConstants").
class PallimorCustomConstants final : public SettingsAsset {
    IH_CLASS(PallimorCustomConstants, SettingsAsset)
public:
    static constexpr const char* RESOURCE_NAME = "PallimorConstants";
    int InterstitialDelay = 30;  // seconds
    int BannerHeight = 90;
};

namespace AdsClient {

bool IsInterstitialAvailable();
bool IsRewardedVideoAvailable();

// Shows the placeholder strip at the bottom of the screen, BannerBackgroundSize() pixels
// high; `onDone` on a later frame. A second call while shown only records itself.
void ShowBanner(std::function<void()> onDone = {});
void HideBanner();
bool IsBannerShown();
// The strip's height in screen pixels (90 density-independent pixels until written).
float BannerBackgroundSize();
void SetBannerBackgroundSize(float pixels);

// A full-screen placeholder whose close button shows after the settings' delay;
// `onClosed` once it is closed (or at once, on a later frame, when none is available or
// another advert is on screen).
void ShowInterstitial(std::string_view placement, std::function<void()> onClosed = {});
// A full-screen placeholder counting down; `rewardedFinished(success)` when it ends (false
// on a later frame when none is available or another advert is on screen).
void ShowRewardedVideo(std::string_view placement, std::function<void(bool)> rewardedFinished);
// Records a request the game answered itself without showing an advert.
void RecordDeclined(AdKind kind, std::string_view placement);
// A full-screen advert is on screen.
bool IsShowingAd();
// Closes the interstitial on screen as its close button would (false when there is none or
// its button does not show yet).
bool CloseInterstitial();

// --- scripting (tests, tools) ---
// Availability from `available(gameTime)` instead of the settings; empty: the settings.
void ScriptAvailability(AdKind kind, std::function<bool(double gameTime)> available);
// The rewarded outcome instead of the settings'; none: the settings.
void ScriptRewardedOutcome(std::optional<RewardedOutcome> outcome);

}  // namespace AdsClient

}  // namespace ih::sdk

IH_ENUM(ih::sdk::AdKind, Interstitial, Rewarded)
IH_ENUM(ih::sdk::AdAvailability, Always, Never, Schedule)
IH_ENUM(ih::sdk::RewardedOutcome, Finished, Failed, NoCallback)
