// The splash screen and the loading screen, built in code.
#include "framework/BuildSetting.hpp"
#include "platform/core/Math.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "startup/AppStarter.hpp"
#include "startup/FrameworkSequence.hpp"
#include "startup/SceneLoadingScreen.hpp"
#include "startup/SplashScreen.hpp"

#include <cmath>

namespace ih::test {
namespace {

using namespace PallimorFramework;
using PallimorTools::Core::BuildHelpers::BuildSetting;

// Builds both screens in code on the test engine, with a `BuildSetting` registered so that a test
// can choose the platform by assigning `build->platform`. Work on the splash's platform rules
// starts there, before `Show` or `AppStarter::Initialise` runs.
class LoadingScreensTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RegisterBuild();
    }
    void RegisterBuild() {
        // The asset store takes over the settings object and `build` only points at it, so the
        // pointer is good for as long as this engine lives.
        build = static_cast<BuildSetting*>(engine->GetService<AssetStore>().Register(
            BuildSetting::RESOURCE_NAME, std::make_unique<BuildSetting>()));
        build->Initialize();
    }
    // The old engine is destroyed before the new one is made, so the two never exist side by side.
    // Registering again is needed because `build` pointed into the old engine's store.
    void Restart() {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        RegisterBuild();
    }

    // The object stays inactive until the flags and the visual are in place, so code that runs on
    // activation finds a complete splash.
    SplashScreen& MakeSplash(bool android, bool ios) {
        SceneObject* o = SceneObject::Create("SplashScreen");
        o->SetActive(false);
        auto& s = o->AddComponent<SplashScreen>();
        s._useForAndroid = android;
        s._useForIos = ios;
        SceneObject* visual = MakeCanvas("Splash", 300);
        visual->GetTransform().SetParent(&o->GetTransform(), false);
        // Starts hidden, so a later `ActiveSelf()` of true can only come from the splash showing
        // it.
        visual->SetActive(false);
        s._splash = visual;
        o->SetActive(true);
        return s;
    }

    // Passing false leaves `_progressBar` or `_infoTxt` unset, which is how the tests reach the
    // paths without them.
    SceneLoadingScreen& MakeLoading(bool withBar = true, bool withText = true) {
        SceneObject* o = MakeCanvas("SceneLoadingScreen", 100);
        o->SetActive(false);
        auto& group = o->AddComponent<CanvasGroup>();
        // Deliberately not 1: a test can then see that creation forces the group opaque.
        group.alpha = 0.25f;
        auto& s = o->AddComponent<SceneLoadingScreen>();
        s._group = &group;
        if (withBar) {
            Image& bar = MakeImage(o, "Bar", At({0.5f, 0.5f}, {600, 40}));
            bar.imageType = ImageType::Filled;
            // Half full, so that the reset to 0 by `Show` is a visible change.
            bar.fillAmount = 0.5f;
            s._progressBar = &bar;
        }
        if (withText) {
            SceneObject* label = MakeRect(o, "Info");
            s._infoTxt = &label->AddComponent<Text>();
        }
        o->SetActive(true);
        return s;
    }

    BuildSetting* build = nullptr;
};

// Each platform is tried with only its own flag set and with only the other's. Reading the wrong
// flag would therefore turn every result round.
TEST_F(LoadingScreensTest, TheSplashShowsOnlyOnThePlatformsItIsUsedFor) {
    struct Case {
        Platforms platform;
        bool android, ios;
        bool shows;
    } cases[] = {{Platforms::Android, false, true, false},
                 {Platforms::Android, true, false, true},
                 {Platforms::iOS, true, false, false},
                 {Platforms::iOS, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.platform)) + " android=" + std::to_string(c.android) +
                     " ios=" + std::to_string(c.ios));
        build->platform = c.platform;
        SplashScreen& splash = MakeSplash(c.android, c.ios);
        bool ended = false;
        bool visualSeen = false;
        splash.Show([&] { ended = true; });
        EXPECT_EQ(ended, !c.shows) << "unused: atEnd runs before Show returns";
        // 90 frames of 1/60 s make 1.5 s, longer than the splash's 1 s. The visual is looked at
        // before each step, so the first look sees the state `Show` left behind.
        for (int i = 0; i < 90; ++i) {
            visualSeen = visualSeen || splash._splash->ActiveSelf();
            Step();
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(visualSeen, c.shows);
        EXPECT_FALSE(splash._splash->ActiveSelf());
        // Removed at once, so the next case does not start with two splashes in the scene.
        DestroyImmediate(&splash.Owner());
    }
}

TEST_F(LoadingScreensTest, TheSplashStaysForItsDurationInGameTime) {
    build->platform = Platforms::iOS;
    SplashScreen& splash = MakeSplash(false, true);
    EXPECT_EQ(splash.splashDuration, 1.0f);
    // A negative time means the callback has not run; game time itself starts at 0 here, so the
    // end is expected near 1.0.
    double endedAt = -1;
    splash.Show([&] { endedAt = engine->GetTime().time; });
    EXPECT_TRUE(splash._splash->ActiveSelf());
    // The two waits bracket the end: at 0.9 s the splash must still be up, at 1.1 s it must be
    // gone. The callback may come one frame late, hence the tolerance of 1/60 s.
    StepSeconds(0.9);
    EXPECT_LT(endedAt, 0);
    EXPECT_TRUE(splash._splash->ActiveSelf());
    StepSeconds(0.2);
    EXPECT_NEAR(endedAt, 1.0, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(splash._splash->ActiveSelf());

    SplashScreen::Dispose();
    // A frame passes before the search, so a removal that waits for the end of the frame counts
    // too.
    Step();
    EXPECT_EQ(FindObjectOfType<SplashScreen>(true), nullptr);
    SplashScreen::Dispose();  // none left: nothing happens
}

TEST_F(LoadingScreensTest, TheStartUpChainWaitsForTheSplashOnlyWhereItShows) {
    for (const bool shows : {false, true}) {
        SCOPED_TRACE(shows ? "splash shown" : "splash unused");
        // A new engine for each pass keeps the first pass's splash and start-up state out of the
        // second.
        Restart();
        build->platform = Platforms::Android;
        MakeSplash(shows, true);
        AppStarter::Initialise(false);
        // No player context recorded: nothing to load, so the chain runs on to the first
        // touch at once.
        EXPECT_EQ(LastStage(), shows ? "" : "Ready to play");
        // Just past the splash's 1 s. In the pass without a splash the stage was reached earlier
        // and must simply stay.
        StepSeconds(1.05);
        EXPECT_EQ(LastStage(), "Ready to play");
    }
}

// The splash is set up to show on this platform, so only the argument `true` can be what lets the
// chain pass it.
TEST_F(LoadingScreensTest, SkippingTheSplashStartsTheChainAtOnce) {
    build->platform = Platforms::iOS;
    SplashScreen& splash = MakeSplash(false, true);
    AppStarter::Initialise(true);
    EXPECT_EQ(LastStage(), "Ready to play");
    EXPECT_FALSE(splash._splash->ActiveSelf());
}

TEST_F(LoadingScreensTest, ShowingEmptiesTheBarAndHidingDeactivates) {
    SceneLoadingScreen& loading = MakeLoading();
    EXPECT_EQ(loading._group->alpha, 1.0f) << "forced opaque at creation";
    loading.Hide();
    EXPECT_FALSE(loading.Owner().ActiveSelf());
    // Values other than 0 are planted here to prove that `Show` resets the bar but leaves the
    // smoothing state alone.
    loading._smoothProgress = 0.7f;
    loading._progressVelocity = 2.0f;
    loading.Show();
    EXPECT_TRUE(loading.Owner().ActiveSelf());
    EXPECT_EQ(loading._progressBar->fillAmount, 0.0f);
    EXPECT_EQ(loading._smoothProgress, 0.7f) << "a second load smooths on from there";
    EXPECT_EQ(loading._progressVelocity, 2.0f);

    loading.SetLoadingInfo("Summoning angels");
    EXPECT_EQ(loading._infoTxt->text, "Summoning angels");
}

// Feeds a target of 1 for 120 frames, or 2 s. The bar may never step back or go over 1, and must
// end within 0.001 of full.
TEST_F(LoadingScreensTest, ConstantFullProgressMovesTheBarUpWithoutPassingIt) {
    SceneLoadingScreen& loading = MakeLoading();
    Step();  // a frame time for the smoothing
    float previous = loading._progressBar->fillAmount = 0;
    loading._smoothProgress = 0;
    for (int i = 0; i < 120; ++i) {
        SceneLoadingScreen::UpdateProgress(1.0f);
        const float now = loading._progressBar->fillAmount;
        EXPECT_GE(now, previous) << "frame " << i;
        EXPECT_LE(now, 1.0f) << "frame " << i;
        previous = now;
        Step();
    }
    EXPECT_NEAR(previous, 1.0f, 1e-3);
}

// Recomputes each step by hand and compares. The targets cover a rise from rest, a second step
// with speed already built up, a turn downwards and a jump up again.
TEST_F(LoadingScreensTest, SmoothingIsTheCriticallyDampedStep) {
    SceneLoadingScreen& loading = MakeLoading();
    Step();
    const float dt = Time::DeltaTime();
    // The damped step written out: ω = 2 / T, x = ω dt, k = 1 / (1 + x + 0.48 x² + 0.235 x³).
    float current = 0.2f, velocity = 0;
    loading._smoothProgress = current;
    for (float target : {0.6f, 0.6f, 0.3f, 0.9f}) {
        const float T = loading._progressBarSmoothing, w = 2 / T, x = w * dt;
        const float k = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
        const float change = current - target, temp = (velocity + w * change) * dt;
        velocity = (velocity - w * temp) * k;
        float expected = target + (change + temp) * k;
        // True when the step went past its target in either direction. Rising from 0.2 to 0.6, a
        // result of 0.61 is cut to 0.6 and the speed dropped to 0; falling, a result at or below
        // the target is treated the same way.
        if ((target - current > 0) == (expected > target)) {
            expected = target;
            velocity = 0;
        }
        const float viaGet = loading.GetSmoothLoadProgress(target);
        EXPECT_NEAR(viaGet, expected, 1e-5);
        EXPECT_EQ(loading._smoothProgress, current) << "GetSmoothLoadProgress leaves the state";
        // The position is handed back by the test, since the getter does not store it. The
        // velocity is not handed back, so the results match only if the component carries it from
        // call to call.
        loading._smoothProgress = current = expected;
    }
}

// Covers two gaps: a static call before a screen exists, and a screen with neither bar nor label.
// In the second the smoothing state must stay at 0 as well, and no error may be logged.
TEST_F(LoadingScreensTest, WithoutBarOrInstanceProgressDoesNothing) {
    SceneLoadingScreen::UpdateProgress(0.5f);  // no instance yet
    SceneLoadingScreen& loading = MakeLoading(false, false);
    Step();
    SceneLoadingScreen::UpdateProgress(0.5f);
    EXPECT_EQ(loading._smoothProgress, 0.0f);
    loading.SetLoadingInfo("ignored");
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace ih::test
