// The advertising service: the banner and the room made for it, availability polls, the
// automatic adverts cycle with its countdown menu, build types, opting out, bad delays.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "_Game/Menus/AutoAdsMenu.hpp"
#include "debug/Zarbo.hpp"
#include "framework/BuildSetting.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/UserSave.hpp"
#include "platform/app/Display.hpp"
#include "platform/sdk/AdsSdk.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "services/OvixManager/Advertisement.hpp"

#include <cmath>
#include <filesystem>

namespace ih::test {
namespace {

using Menus::AutoAdsMenu;
using PallimorTools::Menus::MenuManager;
using PallimorTools::Menus::Utils::SafeArea;
using PallimorTools::OvixManager::Advertisement;

// Start of the service's own log lines, used both to find one and to prove that there are none.
constexpr const char* PREFIX = "[OvixManager.Advertisement] ";

// Runs the service on a simulated clock and judges it mostly by ads.jsonl, where each request is
// written with its type, status and game time. Adverts asked for through the service are declined
// at once here, so the "declined" lines show when the cycle fired.
class AdvertisementTest : public UiTest {
protected:
    void SetUp() override {
        // The app configuration outlives a single test, so it is copied here and put back in
        // TearDown(). Without that, a test that turns adverts off would change the ones after it.
        UiTest::SetUp();
        _config = App::Config();
    }
    void TearDown() override {
        App::SetConfig(_config);
        UiTest::TearDown();
    }

    // The start scene's pieces: the menu manager with the game's fades, then the service.
    Advertisement& MakeAds(const std::function<void(Advertisement&)>& configure = {}) {
        SceneObject* m = SceneObject::Create("MenuManager");
        // Both objects are built inactive and switched on last, so the transitions, the menu
        // template and the caller's settings are in place before the components become active.
        m->SetActive(false);
        auto& manager = m->AddComponent<MenuManager>();
        using PallimorTools::Menus::Transitions::Transition;
        manager._defaultTransitionIn = Assets::Settings<Transition>("MenuFadeIn");
        manager._defaultTransitionOut = Assets::Settings<Transition>("MenuFadeOut");
        m->SetActive(true);
        SceneObject* o = SceneObject::Create("Advertisement");
        o->SetActive(false);
        auto& ads = o->AddComponent<Advertisement>();
        ads.m_autoAdsMenuRef = Assets::Template("AutoAdsMenu");
        // Runs after the defaults and before activation, so a test can override any field set so
        // far, and the service starts with the changed values.
        if (configure) configure(ads);
        o->SetActive(true);
        return ads;
    }
    void BuildType(::BuildTypes type) {
        using PallimorTools::Core::BuildHelpers::BuildSetting;
        // Call this before MakeAds(), so that the build type is in the store when the service
        // starts. The setting belongs to the current engine and has to be registered again after a
        // test replaces it.
        auto* b = static_cast<BuildSetting*>(engine->GetService<AssetStore>().Register(
            BuildSetting::RESOURCE_NAME, std::make_unique<BuildSetting>()));
        b->buildType = type;
        b->Initialize();
    }
    void InterstitialDelay(int seconds) {
        // Call before MakeAds() and after any change of engine, because the constants live in that
        // engine's asset store.
        auto c = std::make_unique<sdk::PallimorCustomConstants>();
        c->InterstitialDelay = seconds;
        engine->GetService<AssetStore>().Register("PallimorConstants", std::move(c));
    }
    // Game times of the refused requests of one type, in file order. The whole file is read on
    // each call, so lines left by an earlier engine count too unless the test removes the file.
    std::vector<double> Declined(const std::string& type) const {
        std::vector<double> at;
        for (const Json& r : sdk::ReadJsonLines(data->File("ads.jsonl")))
            if (r["type"] == type && r["status"] == "declined") at.push_back(r["gameTime"]);
        return at;
    }
    int Count(const std::string& type, const std::string& status) const {
        int n = 0;
        // Each comparison yields a bool that is added as 0 or 1.
        for (const Json& r : sdk::ReadJsonLines(data->File("ads.jsonl")))
            n += r["type"] == type && r["status"] == status;
        return n;
    }
    static bool CountdownShown() {
        // There may be no menu yet, in which case Created() is null and the countdown counts as
        // hidden.
        const AutoAdsMenu* m = AutoAdsMenu::Created();
        return m && m->IsDisplayed();
    }
    // Game time at which the countdown menu first shows, stepping from now.
    double StepUntilCountdown(double maxSeconds) {
        // The limit keeps a missing countdown from looping forever. The current time is returned
        // in that case as well, so a caller must check CountdownShown() or the returned time
        // itself.
        const double until = engine->GetTime().time + maxSeconds;
        while (!CountdownShown() && engine->GetTime().time < until)
            Step();
        return engine->GetTime().time;
    }

private:
    AppConfig _config;
};

TEST_F(AdvertisementTest, TheCountdownShowsAt24AndAHalfCountsFiveToZeroAndTheCycleRestarts) {
    Advertisement& ads = MakeAds();
    Step();  // Initialize: the spacing starts now
    // The zero point for the times below, read after the first frame because the spacing begins
    // there.
    const double start = Advertisement::LastAdsAt();
    const double shown = StepUntilCountdown(40);
    ASSERT_TRUE(CountdownShown());
    EXPECT_NEAR(shown - start, 24.5, 0.05) << "30 - 5 - 0.5";
    EXPECT_TRUE(ads.IsCountdownStarted());

    // The label reads 5, 4, 3, 2, 1, 0, one second of game time apart once the show ended.
    AutoAdsMenu* menu = AutoAdsMenu::Created();
    std::vector<std::string> labels;
    // The time limit ends the loop even if the menu stays up, so a stuck countdown shows as a
    // failed check and not as a hang.
    while (menu->IsDisplayed() && engine->GetTime().time < start + 32) {
        const std::string text = menu->m_timer->text;
        // A label is stored only when it differs from the last one, which turns many frames of the
        // same digit into a single entry.
        if (labels.empty() || labels.back() != text) labels.push_back(text);
        Step();
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
    EXPECT_FALSE(menu->IsShownOrAlmost()) << "hidden at 0";

    // Steps to an absolute moment, 30.2 s after the start. The countdown loop has already used up
    // part of that time, so a fixed duration would overshoot.
    StepSeconds(start + 30.2 - engine->GetTime().time);
    const std::vector<double> first = Declined("interstitial");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(first[0] - start, 30, 0.05);
    EXPECT_FALSE(ads.AutoAdsDisplayed()) << "the service answers at once";
    // A refused advert still moves the time of the last one. The next spacing counts from it,
    // which is why the second countdown is due 24.5 s after the first request.
    EXPECT_NEAR(Advertisement::LastAdsAt(), first[0], 0.02);

    const double again = StepUntilCountdown(40);
    EXPECT_NEAR(again - first[0], 24.5, 0.05);
    StepSeconds(first[0] + 30.2 - engine->GetTime().time);
    const std::vector<double> both = Declined("interstitial");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[1] - both[0], 30, 0.05) << "30 s after the previous one";
}

TEST_F(AdvertisementTest, TheSpacingIsTheLongerOfTheAuthoredOneAndThePublishersDelay) {
    // The larger value wins: 45 against 30 gives 45, 30 against 40 gives 40, and 20 against 30
    // gives 30.
    struct Case {
        int interstitialDelay, every;
        double spacing;
    } cases[] = {{45, 30, 45}, {30, 40, 40}, {20, 30, 30}};
    for (const Case& c : cases) {
        // Each row needs a service that has not run yet. The old engine is destroyed before the
        // new one is made, and the advert log goes too because it lies on disk and would add the
        // last row's request to this row's count.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        std::filesystem::remove(data->File("ads.jsonl"));
        InterstitialDelay(c.interstitialDelay);
        Advertisement& ads = MakeAds([&c](Advertisement& a) { a.m_autoAdsEvery = c.every; });
        Step();
        EXPECT_EQ(ads.InterstitialDelay(), c.interstitialDelay);
        const double start = Advertisement::LastAdsAt();
        // The countdown leads the advert by 5.5 s, so the three rows expect it at 39.5, 34.5 and
        // 24.5 s.
        EXPECT_NEAR(StepUntilCountdown(80) - start, c.spacing - 5.5, 0.05) << c.spacing;
        StepSeconds(start + c.spacing + 0.2 - engine->GetTime().time);
        const std::vector<double> at = Declined("interstitial");
        ASSERT_EQ(at.size(), 1u) << c.spacing;
        EXPECT_NEAR(at[0] - start, c.spacing, 0.05);
    }
}

TEST_F(AdvertisementTest, ConstantsOfAnotherClassAreReportedAndTheDefaultDelayStays) {
    // An asset of the wrong class under the name the service looks up. It must be rejected with an
    // error naming both classes, and the delay falls back to 30.
    engine->GetService<AssetStore>().Register("PallimorConstants",
                                              std::make_unique<sdk::AdNetworkSettings>());
    Advertisement& ads = MakeAds();
    Step();
    EXPECT_EQ(ads.InterstitialDelay(), 30);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "The settings asset PallimorConstants is a AdNetworkSettings, not a "
                             "PallimorCustomConstants"));
}

TEST_F(AdvertisementTest, NoCycleWithoutAnInterstitial) {
    sdk::AdsClient::ScriptAvailability(sdk::AdKind::Interstitial, [](double) { return false; });
    MakeAds();
    // Covers two full spacings of 30 s, so a cycle that merely skipped its first turn would be
    // caught as well.
    StepSeconds(65);
    EXPECT_FALSE(CountdownShown());
    EXPECT_TRUE(Declined("interstitial").empty());
}

TEST_F(AdvertisementTest, PollsRaiseEventsAndDebugLinesOnlyOnChange) {
    bool open = true;
    sdk::AdsClient::ScriptAvailability(sdk::AdKind::Interstitial, [&open](double) { return open; });
    // With the automatic cycle off, nothing but the polls acts on the interstitial's availability.
    Advertisement& ads = MakeAds([](Advertisement& a) { a.m_autoAdsEnable = false; });
    int available = 0, notAvailable = 0;
    Subscription s1 = ads.OnInterstitialAvailable.Subscribe([&] { ++available; });
    Subscription s2 = ads.OnInterstitialNotAvailable.Subscribe([&] { ++notAvailable; });
    // Long enough for one poll. The state begins as not available, so the first positive answer
    // counts as a change and raises the event.
    StepSeconds(2.1);
    EXPECT_TRUE(ads.IsInterstitialAvailable());
    EXPECT_EQ(available, 1);
    StepSeconds(6);  // three more polls with the same answer
    EXPECT_EQ(available, 1);
    EXPECT_EQ(notAvailable, 0);
    int lines = 0;
    for (const auto& l : log.Lines())
        lines += l.text == std::string(PREFIX) + "[Interstitial] Available";
    EXPECT_EQ(lines, 1) << "a development build logs the change once";

    open = false;
    // One more poll sees the flipped flag and raises the opposite event once.
    StepSeconds(2.1);
    EXPECT_FALSE(ads.IsInterstitialAvailable());
    EXPECT_EQ(notAvailable, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Info, std::string(PREFIX) + "[Interstitial] Not Available"));
}

TEST_F(AdvertisementTest, DebugLinesAreSilentOutsideDevelopmentBuilds) {
    // Set before the service is made, since the build type decides whether its debug lines are
    // written.
    BuildType(::BuildTypes::Launch);
    Advertisement& ads = MakeAds();
    EXPECT_FALSE(ads.DebugEnableLog());
    // Six seconds include several polls and the banner's appearance, events that a development
    // build would log. The banner check proves that the service was really running.
    StepSeconds(6);
    EXPECT_TRUE(ads.IsBannerDisplayed());
    // Searching backwards from position 0 can match only at the very start, so npos means that the
    // line does not begin with the prefix.
    for (const auto& l : log.Lines())
        EXPECT_EQ(l.text.rfind(PREFIX, 0), std::string::npos) << l.text;
}

TEST_F(AdvertisementTest, TheBannerShowsAfterItsDelayAndLiftsEverySafeArea) {
    SceneObject* canvas = MakeCanvas("Menu", 0, RenderMode::ScreenSpaceOverlay, true);
    SceneObject* safe = MakeRect(canvas, "Safe", Stretch());
    safe->AddComponent<SafeArea>();
    Advertisement& ads = MakeAds();
    int displayed = 0;
    Subscription s = ads.OnBannerDisplayed.Subscribe([&] { ++displayed; });
    // The two waits, 4.9 s and then 0.2 s, enclose the 5 s banner delay from both sides.
    StepSeconds(4.9);
    EXPECT_FALSE(ads.IsBannerDisplayed());
    StepSeconds(0.2);
    EXPECT_TRUE(ads.IsBannerDisplayed());
    EXPECT_EQ(displayed, 1);
    // One more frame lets the safe area lay itself out with the new height before its rectangle is
    // measured.
    Step();
    const float h = 420.0f / 160 * 90;  // 236.25 screen pixels
    EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), h);
    EXPECT_FLOAT_EQ(sdk::AdsClient::BannerBackgroundSize(), h);
    const UiRect r = safe->GetComponent<RectTransform>()->WorldRect();
    EXPECT_NEAR(r.y, h, 0.01) << "the bottom lifted by the banner";
    EXPECT_NEAR(r.height, 1920 - h, 0.01);

    // Hiding the banner must give the room back, or the menus would keep an empty strip at the
    // bottom.
    ads.HideBanner();
    Step();
    EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), 0);
    EXPECT_NEAR(safe->GetComponent<RectTransform>()->WorldRect().y, 0, 0.01);
}

// A repeated call in the same state does not reach the SDK. The force argument skips that check,
// so the shows go from 1 to 2, while two hides in a row still give one line.
TEST_F(AdvertisementTest, ShowBannerTwiceCallsTheSdkOnceAndForcingCallsItAgain) {
    Advertisement& ads = MakeAds([](Advertisement& a) { a.m_showBannerAtStart = false; });
    Step();
    ads.ShowBanner();
    ads.ShowBanner();
    EXPECT_EQ(Count("banner", "show"), 1);
    ads.ShowBanner(true);
    EXPECT_EQ(Count("banner", "show"), 2);
    ads.HideBanner();
    ads.HideBanner();
    EXPECT_EQ(Count("banner", "hide"), 1);
}

TEST_F(AdvertisementTest, TheBannerSpaceIsNinetyDensityIndependentPixels) {
    struct Case {
        float dpi;
        // Pixels are 90 * dpi / 160, so 480 dpi gives 270. A screen that reports 0 dpi is treated
        // as 160, which gives 90 instead of a banner without height.
        float pixels;
    } cases[] = {{480, 270}, {0, 90}, {160, 90}, {320, 180}};
    for (const Case& c : cases) {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        // The density is set before the banner is shown, because the height is worked out from it.
        App::SetScreen(1080, 1920, c.dpi);
        Advertisement& ads = MakeAds([](Advertisement& a) { a.m_showBannerAtStart = false; });
        Step();
        ads.ShowBanner();
        EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), c.pixels) << c.dpi << " dpi";
        EXPECT_FLOAT_EQ(sdk::AdsClient::BannerBackgroundSize(), c.pixels);
    }
}

TEST_F(AdvertisementTest, AUaBuildLeavesTheBannerAndTheSafeAreasAlone) {
    BuildType(::BuildTypes::UA);
    // The start banner is off so that the calls below are the only ones that could show or hide
    // one.
    Advertisement& ads = MakeAds([](Advertisement& a) { a.m_showBannerAtStart = false; });
    Step();
    EXPECT_TRUE(ads.DebugNoAds());
    // Twelve is neither zero nor a height that this screen's banner would produce, so any write by
    // the service would be noticed.
    SafeArea::AdsHeightChanged(12);  // whatever was there stays
    int events = 0;
    Subscription s1 = ads.OnBannerDisplayed.Subscribe([&] { ++events; });
    Subscription s2 = ads.OnBannerNotDisplayed.Subscribe([&] { ++events; });
    ads.ShowBanner();
    // Even a forced show is ignored in this build type: no event, no SDK line and no change of
    // height.
    ads.ShowBanner(true);
    ads.HideBanner();
    EXPECT_EQ(events, 0);
    EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), 12);
    EXPECT_FALSE(ads.IsBannerDisplayed());
    EXPECT_EQ(Count("banner", "show") + Count("banner", "hide"), 0);
}

TEST_F(AdvertisementTest, TheServicesOwnRequestsFailAtOnce) {
    Advertisement& ads = MakeAds([](Advertisement& a) { a.m_autoAdsEnable = false; });
    Step();
    EXPECT_TRUE(PallimorTools::Zarbo::Zarbo::IsSubscribed(&ads)) << "its debug commands";
    std::vector<bool> answers;
    // The callbacks run before the request returns, so the list is complete by the comparison
    // without stepping a frame.
    ads.ShowInterstitial("Menu", [&](bool ok) { answers.push_back(ok); });
    ads.ShowRewardedVideo("Shop", [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, (std::vector<bool>{false, false})) << "inside the call";
    // The callback is optional. The request is still logged, which makes two interstitial lines
    // against one rewarded line.
    ads.ShowInterstitial("NoCallback");
    EXPECT_EQ(Declined("interstitial").size(), 2u);
    EXPECT_EQ(Declined("rewarded").size(), 1u);
    EXPECT_FALSE(sdk::AdsClient::IsShowingAd()) << "nothing is shown";
}

TEST_F(AdvertisementTest, BadDelaysAreClampedWithOneWarningAndNeverCycleEveryFrame) {
    // The longer delay sets the spacing, so the publisher's value has to be small too. Left at its
    // default of 30, it would hide whether the authored -4 is raised to the minimum.
    InterstitialDelay(0);
    Advertisement& ads = MakeAds([](Advertisement& a) {
        a.m_checkAdsAvailablityEvery = 0;
        a.m_autoAdsEvery = -4;
        a.m_autoAdsCountdown = -1;
        a.m_showBannerAtStartDelay = -3;
    });
    StepSeconds(61);
    // Four fields are out of range, yet they are reported together in a single warning.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "m_checkAdsAvailablityEvery 0 -> 0.5"));
    EXPECT_EQ(ads.AutoAdsSpacing(), Advertisement::MIN_AUTO_ADS_EVERY);
    // At 10 s apart, 61 s hold six adverts at most. Five is accepted as well, since small delays
    // in each round can push the last one past the end.
    const std::vector<double> at = Declined("interstitial");
    EXPECT_GE(at.size(), 5u);
    EXPECT_LE(at.size(), 6u) << "one every 10 s, not every frame";
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(at[i] - at[i - 1], 10, 0.05);
    EXPECT_TRUE(ads.IsBannerDisplayed()) << "a negative banner delay shows it at once";
}

TEST_F(AdvertisementTest, RegainingFocusRestartsTheSpacing) {
    MakeAds();
    // Twenty seconds is still short of the 24.5 s countdown. Without the restart it would show
    // about 4.5 s after the focus returns, not 24.5 s.
    StepSeconds(20);
    engine->NotifyFocus(false);
    engine->NotifyFocus(true);
    const double back = engine->GetTime().time;
    EXPECT_NEAR(Advertisement::LastAdsAt(), back, 0.02);
    EXPECT_NEAR(StepUntilCountdown(40) - back, 24.5, 0.05);
}

TEST_F(AdvertisementTest, APlayerWhoTurnedAdsOffSeesNoBannerAndNoAutomaticAdverts) {
    // Two independent ways to opt out, each tested with the other one switched off: the
    // configuration on pass 0 and the save on pass 1.
    for (int way = 0; way < 2; ++way) {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        AppConfig config = App::Config();
        // Assigned on both passes, so the opt-out of pass 0 is cleared again before pass 1.
        config.noAds = way == 0;  // --no-ads
        App::SetConfig(config);
        // The save has to be loaded before its options can be changed, and both come before the
        // service so that it starts opted out.
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::UserSave()->GameOptions.NoAds = way == 1;  // the user save's option
        Advertisement& ads = MakeAds();
        // Past both the 5 s banner delay and the first 30 s spacing, so either one would have
        // shown by now.
        StepSeconds(35);
        EXPECT_TRUE(Advertisement::PlayerOptedOut()) << way;
        EXPECT_FALSE(ads.IsBannerDisplayed()) << way;
        EXPECT_FALSE(ads.AutoAds()) << way;
        EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), 0);
        EXPECT_FALSE(CountdownShown());
        EXPECT_EQ(Count("banner", "show"), 0) << way;
        EXPECT_TRUE(Declined("interstitial").empty()) << way;
        // Empties the advert log for the next pass, whose counts must start from zero.
        std::filesystem::remove(data->File("ads.jsonl"));
    }
}

TEST_F(AdvertisementTest, TurningAdsOffInTheSaveTakesTheShownBannerAway) {
    SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
    Advertisement& ads = MakeAds();
    // One second past the banner delay, so there is a banner to take away.
    StepSeconds(6);
    ASSERT_TRUE(ads.IsBannerDisplayed());
    SaveMaster::UserSave()->GameOptions.NoAds = true;
    // A single frame is enough: the running service notices the changed option by itself, without
    // being told to hide the banner.
    Step();
    EXPECT_FALSE(ads.IsBannerDisplayed());
    EXPECT_FALSE(sdk::AdsClient::IsBannerShown());
    EXPECT_FLOAT_EQ(SafeArea::AdsHeight(), 0);
    // Brings the total to 36 s, beyond the moment when the first automatic advert would have been
    // due.
    StepSeconds(30);
    EXPECT_TRUE(Declined("interstitial").empty());
}

TEST_F(AdvertisementTest, AutomaticAdvertsKeepTheScreenAwakeUntilSwitchedOff) {
    Advertisement& ads = MakeAds();
    Step();
    EXPECT_TRUE(ads.AutoAds());
    EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_NEVER);
    // Switching the cycle off hands the sleep timeout back to the system setting. It also ends the
    // countdown, so the 35 s that follow pass without a menu or a request.
    ads.SetAutoAds(false);
    EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_SYSTEM_SETTING);
    StepSeconds(35);
    EXPECT_FALSE(CountdownShown());
    EXPECT_TRUE(Declined("interstitial").empty());
}

}  // namespace
}  // namespace ih::test
