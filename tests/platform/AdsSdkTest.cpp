// The publisher SDK's local ad client: availability from settings or a script, the
// placeholders, answers on a later frame exactly once, and the ads.jsonl records.
#include "platform/sdk/AdsSdk.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <filesystem>
#include <limits>

namespace ih::test {
namespace {

using sdk::AdKind;
using sdk::AdsClient::ShowInterstitial;
using sdk::AdsClient::ShowRewardedVideo;

// The helpers read the record file afresh on each call, so a test sees the lines written so far,
// and they find placeholder screens by the name of their root object.
class AdsSdkTest : public UiTest {
protected:
    std::vector<Json> Records() const { return sdk::ReadJsonLines(data->File("ads.jsonl")); }
    // Keeps the order of the file, so a test can compare a whole course of events for one kind of
    // ad.
    std::vector<std::string> Statuses(const std::string& type) const {
        std::vector<std::string> out;
        for (const Json& r : Records())
            if (r["type"] == type) out.push_back(r["status"].get<std::string>());
        return out;
    }
    static SceneObject* Find(const std::string& name) {
        return Engine::Current().Scenes().Persistent().FindRoot(name);
    }
    // Passes null through, for a missing object as well as a missing path, so callers check only
    // the end result.
    static SceneObject* Child(SceneObject* o, std::string_view path) {
        Transform* t = o ? o->GetTransform().Find(path) : nullptr;
        return t ? &t->Owner() : nullptr;
    }
};

TEST(AdUnitSettings, AvailabilityFollowsTheModeAndTheSchedule) {
    sdk::AdUnitSettings unit;
    struct Case {
        sdk::AdAvailability mode;
        float repeat;
        double time;
        bool available;
    } cases[] = {
        {sdk::AdAvailability::Always, 0, 0, true},
        {sdk::AdAvailability::Always, 0, 1e6, true},
        {sdk::AdAvailability::Never, 0, 0, false},
        {sdk::AdAvailability::Never, 0, 50, false},
        {sdk::AdAvailability::Schedule, 0, 5, false},
        {sdk::AdAvailability::Schedule, 0, 10, true},
        {sdk::AdAvailability::Schedule, 0, 19.9, true},
        {sdk::AdAvailability::Schedule, 0, 20, false},
        {sdk::AdAvailability::Schedule, 0, 70, false},
        {sdk::AdAvailability::Schedule, 60, 70, true},
        {sdk::AdAvailability::Schedule, 60, 85, false},
    };
    // A window includes its start and excludes its end: 10 is available, 20 is not. With a repeat
    // of 60, time 70 counts as 10 and falls in the first window, while 85 counts as 25 and falls
    // between the two. The list stays set for the Always and Never cases too, which must ignore
    // it.
    unit.schedule = {{10, 20}, {30, 31}};
    for (const Case& c : cases) {
        unit.availability = c.mode;
        unit.repeatEvery = c.repeat;
        EXPECT_EQ(unit.IsAvailable(c.time), c.available)
            << "mode " << int(c.mode) << " repeat " << c.repeat << " at " << c.time;
    }
}

TEST_F(AdsSdkTest, TheShippedSettingsMakeBothKindsAvailable) {
    EXPECT_TRUE(sdk::AdsClient::IsInterstitialAvailable());
    EXPECT_TRUE(sdk::AdsClient::IsRewardedVideoAvailable());
}

TEST_F(AdsSdkTest, AvailabilityIsRecordedOnlyWhenTheAnswerChanges) {
    bool open = true;
    // The script holds a reference to the flag, so changing the flag changes the next answer
    // without a new script.
    sdk::AdsClient::ScriptAvailability(AdKind::Interstitial, [&open](double) { return open; });
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sdk::AdsClient::IsInterstitialAvailable());
    open = false;
    EXPECT_FALSE(sdk::AdsClient::IsInterstitialAvailable());
    EXPECT_FALSE(sdk::AdsClient::IsInterstitialAvailable());
    // Five questions leave two records, because only the first answer and the switch to false
    // differ from what was known before.
    EXPECT_EQ(Statuses("interstitial"), (std::vector<std::string>{"available", "not_available"}));
    sdk::AdsClient::ScriptAvailability(AdKind::Interstitial, {});  // back to the settings
    EXPECT_TRUE(sdk::AdsClient::IsInterstitialAvailable());
}

TEST_F(AdsSdkTest, TheBannerIsAStripOfItsBackgroundSizeAtTheBottom) {
    // The default works out as 90 × 420 / 160 = 236.25, so the 270 set below can't be mistaken for
    // it.
    EXPECT_FLOAT_EQ(sdk::AdsClient::BannerBackgroundSize(), 90.0f * 420 / 160);
    sdk::AdsClient::SetBannerBackgroundSize(270);
    bool done = false;
    sdk::AdsClient::ShowBanner([&done] { done = true; });
    EXPECT_FALSE(done) << "the answer comes on a later frame";
    Step(2);
    EXPECT_TRUE(done);
    SceneObject* canvas = Find("[Ads Banner]");
    ASSERT_NE(canvas, nullptr);
    SceneObject* strip = Child(canvas, "Banner");
    ASSERT_NE(strip, nullptr);
    const UiRect r = strip->GetComponent<RectTransform>()->rect();
    EXPECT_FLOAT_EQ(r.height, 270);
    EXPECT_FLOAT_EQ(r.width, 1080);
    EXPECT_FLOAT_EQ(strip->GetComponent<RectTransform>()->WorldRect().y, 0) << "at the bottom";
    Text* label = Child(strip, "Label")->GetComponent<Text>();
    EXPECT_EQ(label->text, "<b>AD</b>");

    sdk::AdsClient::HideBanner();
    Step();
    // Hiding switches the strip off and keeps the object, which is why the pointer taken earlier
    // can still be used.
    EXPECT_FALSE(strip->ActiveSelf());
    EXPECT_FALSE(sdk::AdsClient::IsBannerShown());
    const std::vector<Json> records = Records();
    // Neither setting the size nor asking for the banner adds a line of its own: one show and one
    // hide are all there is.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["status"], "show");
    EXPECT_EQ(records[0]["height"], 270);
    EXPECT_EQ(records[1]["status"], "hide");
    EXPECT_TRUE(records[1].contains("gameTime"));
}

TEST_F(AdsSdkTest, ABadBannerSizeIsRefused) {
    // Each refused value leaves the earlier size in place and logs one warning, hence two in the
    // log.
    sdk::AdsClient::SetBannerBackgroundSize(-5);
    sdk::AdsClient::SetBannerBackgroundSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(sdk::AdsClient::BannerBackgroundSize(), 90.0f * 420 / 160);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
}

TEST_F(AdsSdkTest, BadPlaceholderDurationsFallBackWithAWarningEach) {
    auto settings = std::make_unique<sdk::AdNetworkSettings>();
    settings->rewardedDuration = -1;
    settings->interstitialCloseDelay = std::numeric_limits<float>::infinity();
    // The settings must be registered before the request that reads them. The store takes
    // ownership, so the local pointer is empty from here on.
    engine->GetService<AssetStore>().Register(sdk::AD_NETWORK_SETTINGS, std::move(settings));
    int answers = 0;
    ShowRewardedVideo("Sample", [&answers](bool) { ++answers; });
    // Both values have been reported by now, although only a rewarded video was requested and one
    // of them belongs to interstitials.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    // 4.9 seconds and then 0.2 more, 5.1 in all, enclose the five-second default from both sides.
    StepSeconds(4.9);
    EXPECT_EQ(answers, 0) << "the default five seconds";
    StepSeconds(0.2);
    EXPECT_EQ(answers, 1);
}

TEST_F(AdsSdkTest, ARewardedVideoCountsDownFiveSecondsThenAnswersOnce) {
    struct Case {
        sdk::RewardedOutcome outcome;
        int finished, failed;
        const char* status;
    } cases[] = {{sdk::RewardedOutcome::Finished, 1, 0, "finished"},
                 {sdk::RewardedOutcome::Failed, 0, 1, "failed"},
                 {sdk::RewardedOutcome::NoCallback, 0, 0, "no_callback"}};
    for (const Case& c : cases) {
        // The old engine is destroyed before the next is built. Assigning the new one directly
        // would construct it while the old one still existed.
        engine.reset();
        engine = std::make_unique<Engine>();
        // Each case must start without records, or the statuses of the case before would be
        // counted in the comparison at the end.
        std::filesystem::remove(data->File("ads.jsonl"));
        sdk::AdsClient::ScriptRewardedOutcome(c.outcome);
        int finished = 0, failed = 0;
        // The answer picks the counter to raise, so an outcome without a callback leaves both at
        // zero.
        ShowRewardedVideo("Sample", [&](bool ok) { ++(ok ? finished : failed); });
        EXPECT_TRUE(sdk::AdsClient::IsShowingAd());
        SceneObject* screen = Find("[Ads Rewarded]");
        ASSERT_NE(screen, nullptr);
        Step();
        Text* countdown = Child(screen, "Background/Countdown")->GetComponent<Text>();
        // The countdown rounds up: one frame in, slightly less than five seconds remain and it
        // still reads 5. After 4.5 seconds more, about half a second remains and it reads 1.
        EXPECT_EQ(countdown->text, "5");
        StepSeconds(4.5);
        EXPECT_EQ(countdown->text, "1");
        EXPECT_EQ(finished + failed, 0) << "not before five seconds";
        StepSeconds(1);
        EXPECT_EQ(finished, c.finished) << c.status;
        EXPECT_EQ(failed, c.failed) << c.status;
        EXPECT_FALSE(sdk::AdsClient::IsShowingAd()) << "the screen is freed in every case";
        // Ten further seconds give a second answer every chance to arrive.
        StepSeconds(10);
        EXPECT_EQ(finished, c.finished) << "exactly once";
        EXPECT_EQ(failed, c.failed);
        // The outcome without a callback still leaves its own status, so the records tell it apart
        // from an ad that is still running.
        EXPECT_EQ(Statuses("rewarded"), (std::vector<std::string>{"available", "shown", c.status}));
    }
}

TEST_F(AdsSdkTest, AnInterstitialClosesOnlyOnceItsCloseButtonShows) {
    int closed = 0;
    ShowInterstitial("Menu", [&closed] { ++closed; });
    SceneObject* screen = Find("[Ads Interstitial]");
    ASSERT_NE(screen, nullptr);
    SceneObject& close = *Child(screen, "Background/Close");
    StepSeconds(1.9);
    EXPECT_FALSE(close.ActiveSelf());
    // The call obeys the same delay as the button: it returns false and leaves the screen open.
    EXPECT_FALSE(sdk::AdsClient::CloseInterstitial());
    StepSeconds(0.2);
    ASSERT_TRUE(close.ActiveSelf()) << "the close button after 2 s";
    close.GetComponent<Button>()->Click();
    // The callback runs inside the click, with no frame in between, unlike the answer to a refused
    // request.
    EXPECT_EQ(closed, 1);
    Step(3);
    EXPECT_EQ(closed, 1);
    // The screen is gone after those frames, so `close` must not be used from here on.
    EXPECT_EQ(Find("[Ads Interstitial]"), nullptr);
    EXPECT_EQ(Statuses("interstitial"), (std::vector<std::string>{"available", "shown", "closed"}));
}

TEST_F(AdsSdkTest, RequestsThatCannotShowFailOnALaterFrame) {
    sdk::AdsClient::ScriptAvailability(AdKind::Rewarded, [](double) { return false; });
    int failed = 0, closed = 0;
    // Only a false answer is counted, so an answer of true would leave the counter at zero and
    // fail the check below.
    ShowRewardedVideo("None", [&failed](bool ok) { failed += ok ? 0 : 1; });
    EXPECT_EQ(failed, 0) << "never inside the request";
    Step();
    EXPECT_EQ(failed, 1);

    ShowInterstitial("First", [&closed] { ++closed; });
    // The refused request still gets its closed callback, so code waiting for the ad to end goes
    // on. The first ad stays open and has not answered.
    ShowInterstitial("Second", [&closed] { ++closed; });  // one is already on screen
    ShowRewardedVideo("Third", [&failed](bool ok) { failed += ok ? 0 : 1; });
    Step();
    EXPECT_EQ(closed, 1) << "the refused one";
    EXPECT_EQ(failed, 2);
    // Five more frames show that no refusal is answered twice and that the first interstitial
    // hasn't closed by itself.
    Step(5);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(failed, 2);
    // There is one "available" for two requests, since the answer was the same both times.
    EXPECT_EQ(Statuses("interstitial"),
              (std::vector<std::string>{"available", "shown", "refused"}));
}

}  // namespace
}  // namespace ih::test
