/*
 * Stands in for an advert network: it draws placeholder banners and full-screen adverts and logs
 * requests and outcomes as JSON lines. The AdsClient functions are a thin front over
 * AdsClientState, an engine service that holds the settings, the scripts, the banner and at most
 * one full-screen advert. Its Advance, registered as a frame system, delivers postponed answers
 * and moves the advert on until it may be closed or its time is up. Requests that cannot be met
 * are answered through Later, not from inside the call. The client functions need a current
 * Engine.
 */
#include "platform/sdk/AdsSdk.hpp"

#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::sdk::AdWindow) {
    t.Field("from", &ih::sdk::AdWindow::from);
    t.Field("to", &ih::sdk::AdWindow::to);
}
IH_TYPE(ih::sdk::AdUnitSettings) {
    t.Field("availability", &ih::sdk::AdUnitSettings::availability);
    t.Field("schedule", &ih::sdk::AdUnitSettings::schedule);
    t.Field("repeatEvery", &ih::sdk::AdUnitSettings::repeatEvery);
}
IH_TYPE(ih::sdk::AdNetworkSettings) {
    t.Field("interstitial", &ih::sdk::AdNetworkSettings::interstitial);
    t.Field("rewarded", &ih::sdk::AdNetworkSettings::rewarded);
    t.Field("rewardedOutcome", &ih::sdk::AdNetworkSettings::rewardedOutcome);
    t.Field("interstitialCloseDelay", &ih::sdk::AdNetworkSettings::interstitialCloseDelay);
    t.Field("rewardedDuration", &ih::sdk::AdNetworkSettings::rewardedDuration);
}
IH_TYPE(ih::sdk::PallimorCustomConstants) {
    t.Field("InterstitialDelay", &ih::sdk::PallimorCustomConstants::InterstitialDelay);
    t.Field("BannerHeight", &ih::sdk::PallimorCustomConstants::BannerHeight);
}

namespace ih::sdk {

// Always and Never ignore the schedule. With Schedule, an empty list means not available.
bool AdUnitSettings::IsAvailable(double gameTime) const {
    switch (availability) {
        case AdAvailability::Always:
            return true;
        case AdAvailability::Never:
            return false;
        case AdAvailability::Schedule:
            break;
    }
    double t = gameTime;
    // A positive, finite repeatEvery folds the time into one period: with 60 and a window from 10
    // to 20, time 75 becomes 15 and is available. Window ends are exclusive, so time 80 becomes 20
    // and is not.
    if (repeatEvery > 0 && std::isfinite(repeatEvery)) t = std::fmod(t, double(repeatEvery));
    for (const AdWindow& w : schedule)
        if (t >= w.from && t < w.to) return true;
    return false;
}

namespace {

const char* KindName(AdKind kind) {
    return kind == AdKind::Interstitial ? "interstitial" : "rewarded";
}

// Writes one line for an event. An empty placement leaves its key out, while height is tested for
// presence, so a height of 0 is still written.
void Record(const char* type, const char* status, std::string_view placement = {},
            std::optional<float> height = std::nullopt) {
    Json record = Json::object();
    record["type"] = type;
    if (!placement.empty()) record["placement"] = std::string(placement);
    record["status"] = status;
    if (height) record["height"] = *height;
    AddGameTime(record);
    AppendJsonLine(ADS_FILE, record);
}

// Real seconds that content may ask for, held in a sane range.
float SaneDelay(float seconds, float fallback, const char* name) {
    // Both ends are accepted, so 0 means no wait. Not-a-number, infinite and out-of-range values
    // give the fallback, with a warning.
    if (std::isfinite(seconds) && seconds >= 0 && seconds <= 600) return seconds;
    Log::Warning(std::string("AdNetworkSettings: ") + name + " must be 0-600 seconds; using " +
                 std::to_string(int(fallback)));
    return fallback;
}

// State of one advert, filled by a Show call, moved into current by Open and moved out again by
// Close. The Refs are looked up at each use, since the scene objects can disappear before the
// advert ends.
struct FullScreenAd {
    AdKind kind = AdKind::Interstitial;
    std::string placement;
    float elapsed = 0;  // real seconds on screen
    int64_t openedFrame = 0;
    // -1 differs from any countdown value, so the first counted frame writes the text.
    int shownSeconds = -1;
    RewardedOutcome outcome = RewardedOutcome::Finished;
    std::function<void()> onClosed;
    std::function<void(bool)> onFinished;
    Ref<SceneObject> root;
    Ref<SceneObject> closeButton;
    Ref<Text> countdown;
    Subscription closeClick;
};

// The client's state for one run, with its placeholders.
class AdsClientState final : public EngineService {
public:
    AdsClientState() {
        SettingsAsset* asset = Assets::SettingsUntyped(AD_NETWORK_SETTINGS, false);
        // The settings are copied once here, so later edits of the asset do not reach this state.
        // Without an asset the defaults stay.
        if (auto* s = dynamic_cast<AdNetworkSettings*>(asset))
            settings = *s;
        else if (asset)
            Log::Warning(std::string("Settings asset ") + AD_NETWORK_SETTINGS +
                         " is not an AdNetworkSettings; both kinds of advert are available");
        closeDelay = SaneDelay(settings.interstitialCloseDelay, 2, "interstitialCloseDelay");
        rewardedDuration = SaneDelay(settings.rewardedDuration, 5, "rewardedDuration");
        // An unknown density counts as 160, where one dp is one pixel; at 320 the banner is twice
        // BANNER_DP pixels high.
        const float dpi = App::ScreenDpi() > 0 ? App::ScreenDpi() : 160.0f;
        bannerSize = BANNER_DP * dpi / 160.0f;
        _system = Engine::Current().AddSystem(FramePhase::AfterUpdate, -1000,
                                              [this](float) { Advance(); });
    }
    ~AdsClientState() override {
        // Answers still owed are dropped with the run: there is no game left to hear them.
        deferred.clear();
    }

    // A script, when set, replaces the settings. The result is logged only when it differs from
    // the last one for that kind; the last value starts empty, so the first question is always
    // logged. Answers true, true, false write available and then not_available.
    bool Available(AdKind kind) {
        const double now = Engine::Current().GetTime().time;
        const auto& script = kind == AdKind::Interstitial ? interstitialScript : rewardedScript;
        const AdUnitSettings& unit =
            kind == AdKind::Interstitial ? settings.interstitial : settings.rewarded;
        const bool answer = script ? script(now) : unit.IsAvailable(now);
        std::optional<bool>& last = kind == AdKind::Interstitial ? lastInterstitial : lastRewarded;
        if (last != answer) {
            last = answer;
            Record(KindName(kind), answer ? "available" : "not_available");
        }
        return answer;
    }

    // `fn` on the next frame (never inside the caller's own call).
    void Later(std::function<void()> fn) {
        // Stamped with the current frame; Advance runs entries with an older stamp. One queued in
        // frame 10 is held back by an Advance in frame 10 and runs in frame 11.
        deferred.push_back({Engine::Current().GetTime().frameCount, std::move(fn)});
    }

    void ShowBannerStrip() {
        EnsureBanner();
        if (SceneObject* b = banner.Get()) b->SetActive(true);
        ResizeBanner();
    }
    void HideBannerStrip() {
        if (SceneObject* b = banner.Get()) b->SetActive(false);
    }
    void ResizeBanner() {
        if (SceneObject* b = banner.Get())
            if (auto* rt = b->GetComponent<RectTransform>()) rt->sizeDelta = {0, bannerSize};
        // The label is half the strip's height but not below 8: height 50 gives 25, height 10
        // gives 8.
        if (Text* t = bannerLabel.Get()) t->fontSize = std::max(bannerSize * 0.5f, 8.0f);
    }

    void Open(FullScreenAd ad);
    void Close(bool invokeAnswer);
    void Advance();

    AdNetworkSettings settings;
    float closeDelay = 2, rewardedDuration = 5;
    bool bannerShown = false;
    float bannerSize = BANNER_DP;
    std::function<bool(double)> interstitialScript, rewardedScript;
    std::optional<RewardedOutcome> outcomeScript;
    std::optional<bool> lastInterstitial, lastRewarded;
    // Set while a full-screen advert of either kind is up, which makes the Show calls refuse a
    // second one.
    std::optional<FullScreenAd> current;

    struct Deferred {
        int64_t frame;
        std::function<void()> fn;
    };
    std::vector<Deferred> deferred;

private:
    SceneObject* MakeCanvas(const std::string& name, int sortingOrder) {
        SceneObject* o = SceneObject::Create(name);
        auto& c = o->AddComponent<Canvas>();
        c.sortingOrder = sortingOrder;
        o->AddComponent<RectTransform>();
        // Created as a root of the active scene, then handed over so that a scene load does not
        // take the advert with it.
        Engine::Current().Scenes().DontDestroyOnLoad(*o);
        return o;
    }
    static SceneObject* MakeRect(SceneObject& parent, const std::string& name, Vec2 anchorMin,
                                 Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta, Vec2 position = {}) {
        SceneObject* o = SceneObject::Create(name, parent.GetTransform());
        auto& rt = o->AddComponent<RectTransform>();
        rt.anchorMin = anchorMin;
        rt.anchorMax = anchorMax;
        rt.pivot = pivot;
        rt.sizeDelta = sizeDelta;
        rt.anchoredPosition = position;
        return o;
    }
    static Text& MakeLabel(SceneObject& parent, const std::string& name, const std::string& text,
                           float size, Vec2 anchorMin, Vec2 anchorMax, Color color) {
        SceneObject* o = MakeRect(parent, name, anchorMin, anchorMax, {0.5f, 0.5f}, {0, 0});
        Text& t = o->AddComponent<Text>();
        t.text = text;
        t.fontSize = size;
        t.alignment = TextAnchor::MiddleCenter;
        t.raycastTarget = false;
        t.color = color;
        return t;
    }
    void EnsureBanner() {
        if (banner) return;
        SceneObject* canvas = bannerCanvas.Get();
        if (!canvas) {
            canvas = MakeCanvas("[Ads Banner]", BANNER_SORTING_ORDER);
            bannerCanvas = canvas;
        }
        SceneObject* strip =
            MakeRect(*canvas, "Banner", {0, 0}, {1, 0}, {0.5f, 0}, {0, bannerSize});
        auto& back = strip->AddComponent<Image>();
        back.color = Color(0.16f, 0.16f, 0.18f, 1);
        SceneObject* edge = MakeRect(*strip, "Edge", {0, 1}, {1, 1}, {0.5f, 1}, {0, 4});
        auto& line = edge->AddComponent<Image>();
        line.color = Color(0.96f, 0.77f, 0.26f, 1);
        line.raycastTarget = false;
        bannerLabel = &MakeLabel(*strip, "Label", "<b>AD</b>", bannerSize * 0.5f, {0, 0}, {1, 1},
                                 Color(0.96f, 0.77f, 0.26f, 1));
        banner = strip;
    }

    Ref<SceneObject> bannerCanvas, banner;
    Ref<Text> bannerLabel;
    Subscription _system;

public:
    // The full-screen placeholder of `ad`.
    void BuildFullScreen(FullScreenAd& ad) {
        const float w = float(std::max(App::ScreenWidth(), 1));
        const float h = float(std::max(App::ScreenHeight(), 1));
        // Sizes follow the shorter side, so they fit both orientations: at 1080 x 1920 unit is
        // 1080 and the close button is 1080 * 0.14 = 151.2 wide.
        const float unit = std::min(w, h);
        SceneObject* canvas =
            MakeCanvas(ad.kind == AdKind::Interstitial ? "[Ads Interstitial]" : "[Ads Rewarded]",
                       FULLSCREEN_SORTING_ORDER);
        SceneObject* back = MakeRect(*canvas, "Background", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
        back->AddComponent<Image>().color = Color(0.07f, 0.07f, 0.09f, 1);  // takes every touch
        const Color gold(0.96f, 0.77f, 0.26f, 1);
        MakeLabel(*back, "Label", "<b>AD</b>", unit * 0.3f, {0, 0.5f}, {1, 0.75f}, gold);
        const std::string caption =
            std::string(ad.kind == AdKind::Interstitial ? "Interstitial" : "Rewarded video") +
            (ad.placement.empty() ? "" : "\n<size=70%>" + ad.placement + "</size>");
        MakeLabel(*back, "Caption", caption, unit * 0.06f, {0, 0.35f}, {1, 0.5f},
                  Color(0.85f, 0.85f, 0.9f, 1));
        if (ad.kind == AdKind::Rewarded) {
            ad.countdown = &MakeLabel(*back, "Countdown", "", unit * 0.12f, {0, 0.2f}, {1, 0.35f},
                                      Color::White());
        } else {
            const float side = unit * 0.14f;
            SceneObject* close = MakeRect(*back, "Close", {1, 1}, {1, 1}, {1, 1}, {side, side},
                                          {-unit * 0.04f, -unit * 0.04f});
            close->AddComponent<Image>().color = Color(0.3f, 0.3f, 0.34f, 1);
            Button& button = close->AddComponent<Button>();
            MakeLabel(*close, "X", "<b>X</b>", side * 0.6f, {0, 0}, {1, 1}, Color::White());
            // Hidden until Advance has counted closeDelay seconds. A rewarded advert has no close
            // button and ends by its duration.
            close->SetActive(false);
            ad.closeButton = close;
            // Captures the service, not ad, because ad is moved into current after this method
            // returns.
            ad.closeClick = button.onClick.Subscribe([this] { Close(true); });
        }
        ad.root = canvas;
    }
};

AdsClientState& State() {
    return Engine::Current().GetService<AdsClientState>();
}

// Expects no advert on screen, as the Show calls check; a running one would be overwritten without
// its answer. The frame stamp keeps Advance from counting time in the frame of the request.
void AdsClientState::Open(FullScreenAd ad) {
    BuildFullScreen(ad);
    ad.openedFrame = Engine::Current().GetTime().frameCount;
    Record(KindName(ad.kind), "shown", ad.placement);
    current = std::move(ad);
}

void AdsClientState::Close(bool invokeAnswer) {
    if (!current) return;
    // The advert is moved out and current cleared before any callback, so the callback finds
    // IsShowingAd false and may show the next advert at once.
    FullScreenAd ad = std::move(*current);
    current.reset();
    ad.closeClick.Unsubscribe();
    // Destroy is deferred, so the button whose click may have led here is still alive when its
    // handler goes on.
    if (SceneObject* r = ad.root.Get()) Destroy(r);
    if (ad.kind == AdKind::Interstitial) {
        Record("interstitial", "closed", ad.placement);
        if (invokeAnswer && ad.onClosed) ad.onClosed();
        return;
    }
    // NoCallback drops onFinished without calling it, whatever invokeAnswer says.
    switch (ad.outcome) {
        case RewardedOutcome::Finished:
            Record("rewarded", "finished", ad.placement);
            if (invokeAnswer && ad.onFinished) ad.onFinished(true);
            break;
        case RewardedOutcome::Failed:
            Record("rewarded", "failed", ad.placement);
            if (invokeAnswer && ad.onFinished) ad.onFinished(false);
            break;
        case RewardedOutcome::NoCallback:
            Record("rewarded", "no_callback", ad.placement);
            break;
    }
}

void AdsClientState::Advance() {
    const int64_t frame = Engine::Current().GetTime().frameCount;
    if (!deferred.empty()) {
        // Answers queued by these answers wait for the next frame.
        std::vector<Deferred> due;
        // Moves due entries to the back, keeping the order in both groups. In frame 11, [A from
        // 10, B from 10, C from 11] becomes [C, A, B]; A and B run and C stays.
        auto split = std::stable_partition(deferred.begin(), deferred.end(),
                                           [frame](const Deferred& d) { return d.frame >= frame; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(deferred.end()));
        deferred.erase(split, deferred.end());
        for (Deferred& d : due)
            if (d.fn) d.fn();
    }
    // Checked after the answers, since one of them may have opened an advert.
    if (!current) return;
    FullScreenAd& ad = *current;
    if (!ad.root) {  // its canvas went away with something else: the advert ends unanswered
        Log::Warning("An advert placeholder was destroyed while on screen");
        Close(true);
        return;
    }
    if (frame <= ad.openedFrame) return;  // answers come on a later frame than the request
    // Real time, so an advert goes on while the game's time scale is 0.
    ad.elapsed += Engine::Current().GetTime().unscaledDeltaTime;
    if (ad.kind == AdKind::Interstitial) {
        // The delay only reveals the button; the interstitial then waits for a click or
        // CloseInterstitial.
        if (ad.elapsed >= closeDelay)
            if (SceneObject* c = ad.closeButton.Get(); c && !c->ActiveSelf()) c->SetActive(true);
        return;
    }
    // Rounded up, so the display reaches 0 only at the end: with 5 seconds, 0.2 elapsed shows 5
    // and 4.1 shows 1. A long last frame can make the rest negative, which max turns into 0.
    const int left = std::max(0, int(std::ceil(rewardedDuration - ad.elapsed)));
    if (left != ad.shownSeconds) {
        ad.shownSeconds = left;
        if (Text* t = ad.countdown.Get()) t->text = std::to_string(left);
    }
    if (ad.elapsed >= rewardedDuration) Close(true);
}

}  // namespace

// --- AdsClient -------------------------------------------------------------------------

bool AdsClient::IsInterstitialAvailable() {
    return State().Available(AdKind::Interstitial);
}

bool AdsClient::IsRewardedVideoAvailable() {
    return State().Available(AdKind::Rewarded);
}

void AdsClient::ShowBanner(std::function<void()> onDone) {
    AdsClientState& s = State();
    Record("banner", "show", {}, s.bannerSize);
    s.bannerShown = true;
    s.ShowBannerStrip();
    if (onDone) s.Later(std::move(onDone));
}

void AdsClient::HideBanner() {
    AdsClientState& s = State();
    Record("banner", "hide");
    s.bannerShown = false;
    s.HideBannerStrip();
}

bool AdsClient::IsBannerShown() {
    return State().bannerShown;
}

float AdsClient::BannerBackgroundSize() {
    return State().bannerSize;
}

void AdsClient::SetBannerBackgroundSize(float pixels) {
    AdsClientState& s = State();
    // A rejected value keeps the old size; 0 is accepted. An accepted one is stored even without a
    // strip, and EnsureBanner uses it later.
    if (!std::isfinite(pixels) || pixels < 0) {
        Log::Warning("Banner background size must be a finite, non-negative number of pixels");
        return;
    }
    s.bannerSize = pixels;
    s.ResizeBanner();
}

void AdsClient::ShowInterstitial(std::string_view placement, std::function<void()> onClosed) {
    AdsClientState& s = State();
    const bool refused = s.current.has_value();
    // With an advert already up, Available is not asked, so no availability change is logged. Both
    // refusals still answer the caller on a later frame, so that a game waiting for onClosed can
    // go on.
    if (refused || !s.Available(AdKind::Interstitial)) {
        Record("interstitial", refused ? "refused" : "not_available", placement);
        if (onClosed) s.Later(std::move(onClosed));
        return;
    }
    FullScreenAd ad;
    ad.kind = AdKind::Interstitial;
    ad.placement = std::string(placement);
    ad.onClosed = std::move(onClosed);
    s.Open(std::move(ad));
}

void AdsClient::ShowRewardedVideo(std::string_view placement,
                                  std::function<void(bool)> rewardedFinished) {
    AdsClientState& s = State();
    const bool refused = s.current.has_value();
    if (refused || !s.Available(AdKind::Rewarded)) {
        Record("rewarded", refused ? "refused" : "not_available", placement);
        if (rewardedFinished) s.Later([cb = std::move(rewardedFinished)] { cb(false); });
        return;
    }
    FullScreenAd ad;
    ad.kind = AdKind::Rewarded;
    ad.placement = std::string(placement);
    // Fixed when the advert opens; a script set later affects only the next one.
    ad.outcome = s.outcomeScript.value_or(s.settings.rewardedOutcome);
    ad.onFinished = std::move(rewardedFinished);
    s.Open(std::move(ad));
}

void AdsClient::RecordDeclined(AdKind kind, std::string_view placement) {
    Record(KindName(kind), "declined", placement);
}

bool AdsClient::IsShowingAd() {
    return State().current.has_value();
}

bool AdsClient::CloseInterstitial() {
    AdsClientState& s = State();
    if (!s.current || s.current->kind != AdKind::Interstitial) return false;
    SceneObject* c = s.current->closeButton.Get();
    // No closing before the button shows, the same rule as for a player's click. On success
    // onClosed has already run when this returns.
    if (!c || !c->ActiveSelf()) return false;
    s.Close(true);
    return true;
}

// An empty function removes the script, and Available goes back to the settings.
void AdsClient::ScriptAvailability(AdKind kind, std::function<bool(double)> available) {
    AdsClientState& s = State();
    (kind == AdKind::Interstitial ? s.interstitialScript : s.rewardedScript) = std::move(available);
}

// nullopt hands the choice back to the settings.
void AdsClient::ScriptRewardedOutcome(std::optional<RewardedOutcome> outcome) {
    State().outcomeScript = outcome;
}

}  // namespace ih::sdk
