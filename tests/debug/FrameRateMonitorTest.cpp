/*
 * Tests the frame rate monitor, the device's screen measures and the check for an updated app
 * version. The frame rate tests feed frames of a fixed length and collect the published values
 * through a subscription. The device tests change the reported screen size and density, and the
 * version test restarts the engine while the stored version stays in Prefs.
 */
#include "debug/DeviceHelpers.hpp"
#include "debug/FPS.hpp"
#include "platform/app/Application.hpp"
#include "platform/storage/Prefs.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using namespace PallimorTools::Core::Helpers;

class FrameRateMonitorTest : public EngineTest {
protected:
    std::vector<int> updates;
    // Declared after updates and so destroyed before it: the callback writes to that vector
    // through this.
    Subscription sub;
    void Watch() {
        sub = FPS::Updated().Subscribe([this](int f) { updates.push_back(f); });
    }
};

TEST_F(FrameRateMonitorTest, FirstUseCreatesAPersistentMonitorReading60) {
    // Has to come before GetFPS, which creates the monitor.
    EXPECT_EQ(FPS::Instance(), nullptr);
    EXPECT_EQ(FPS::GetFPS(), 60);
    ASSERT_NE(FPS::Instance(), nullptr);
    EXPECT_EQ(FPS::Instance()->Owner().Name(), "[FPS]");
    EXPECT_EQ(FPS::Instance()->Owner().GetScene(), &engine->Scenes().Persistent());
    FPS::GetFPS();
    EXPECT_EQ(engine->Scenes().Persistent().RootCount(), 1u) << "only one monitor";
}

TEST_F(FrameRateMonitorTest, EachPeriodPublishesTheFramesCountedInIt) {
    // A frame length and the number of such frames in one second: 0.25 gives 4.
    struct Case {
        double dt;
        int expected;
    } cases[] = {{1.0 / 30, 30}, {1.0 / 60, 60}, {1.0 / 45, 45}, {0.25, 4}};
    for (const Case& c : cases) {
        // The old engine is destroyed before the new one is built. Assigning make_unique directly
        // would construct the second while the first was still alive.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        updates.clear();
        Watch();
        FPS::GetFPS();
        Step(1, c.dt);  // Start
        // Rounded rather than cut: a reciprocal landing just under 45 would become 44 frames, too
        // few to fill the period.
        Step(int(std::lround(1.0 / c.dt)), c.dt);
        EXPECT_EQ(updates, std::vector<int>{c.expected}) << c.dt;
        EXPECT_EQ(FPS::GetFPS(), c.expected);
    }
}

TEST_F(FrameRateMonitorTest, RealTimeCountsNotGameTime) {
    Watch();
    FPS::GetFPS();
    Time::SetTimeScale(0);
    // One starting frame and 60 counted ones. Game time stands still at scale 0, so the published
    // 60 can only come from real time.
    for (int i = 0; i < 61; ++i)
        engine->Step(1.0 / 60, 1.0 / 60);
    EXPECT_EQ(updates, std::vector<int>{60});
}

TEST_F(FrameRateMonitorTest, TextFromTheReadyMadeStrings) {
    FPS::GetFPS();
    Step(1, 1.0 / 400);
    Step(400, 1.0 / 400);
    EXPECT_EQ(FPS::GetFPS(), 400);
    // The number itself is not capped, only its text: 400 reads as the last ready-made string, at
    // index 299.
    EXPECT_EQ(FPS::GetFPSToTstring(), "299+");
    // Comparing addresses shows that the returned reference is the table's own entry.
    EXPECT_EQ(&FPS::GetFPSToTstring(), &FPS::FpsStringMap()[299]) << "no string built";
    EXPECT_EQ(FPS::FpsStringMap()[0], "0");
    EXPECT_EQ(FPS::FpsStringMap()[298], "298");
}

TEST_F(FrameRateMonitorTest, RegainingFocusRestartsAt60) {
    Watch();
    FPS::GetFPS();
    Step(1, 1.0 / 30);
    Step(30, 1.0 / 30);
    EXPECT_EQ(FPS::GetFPS(), 30);
    engine->NotifyFocus(false);
    // At 30 frames a second this is two full periods, yet nothing is added to the one value
    // published before.
    Step(60, 1.0 / 30);
    EXPECT_EQ(updates.size(), 1u) << "no counting without focus";
    engine->NotifyFocus(true);
    EXPECT_EQ(FPS::GetFPS(), 60);
    // 29 of the 30 frames of a new period, so the reading stays at 60 until the next step
    // completes it.
    Step(29, 1.0 / 30);
    EXPECT_EQ(FPS::GetFPS(), 60) << "until the next full period";
    Step(1, 1.0 / 30);
    EXPECT_EQ(FPS::GetFPS(), 30);
    // The reset to 60 on regaining focus is not published, hence no 60 between the two values.
    EXPECT_EQ(updates, (std::vector<int>{30, 30}));
}

class DeviceHelpersTest : public EngineTest {
protected:
    void TearDown() override {
        // The screen is set through a static call, so it is put back for whatever test runs next.
        App::SetScreen(1080, 1920, 420.0f);
        EngineTest::TearDown();
    }
};

TEST_F(DeviceHelpersTest, ScreenQuestions) {
    App::SetScreen(1080, 1920, 420.0f);
    SceneObject::Create("Device")->AddComponent<Device>();
    EXPECT_FLOAT_EQ(Device::Ratio(), 1080.0f / 1920.0f);
    EXPECT_FLOAT_EQ(Device::ResolutionDownScale(), 1.0f);  // headless: the screen is the display
    EXPECT_FLOAT_EQ(Device::ResolutionDpi(), 420.0f);
    EXPECT_FLOAT_EQ(Device::PxPerCm(), 420.0f / 2.54f);
    EXPECT_FLOAT_EQ(Device::FixedTargetDpi(), 420.0f);
    // In pixels: the square root of 1080² + 1920² is about 2202.9.
    EXPECT_NEAR(Device::DeviceDiagonal(), 2202.9f, 0.1f);
    EXPECT_TRUE(Device::IsPhone());
    EXPECT_FALSE(Device::IsTablet());
    App::SetScreen(2048, 2732, 264.0f);  // a large tablet
    // The diagonal is about 3414 pixels, 12.9 inches at 264 dpi, against 5.2 inches for the phone
    // above.
    EXPECT_TRUE(Device::IsTablet());
    App::SetScreen(1080, 1920, 0.0f);  // no density reported
    EXPECT_FLOAT_EQ(Device::ResolutionDpi(), 160.0f * Device::ResolutionDownScale());
}

TEST_F(DeviceHelpersTest, RatioChangesAreAnnounced) {
    App::SetScreen(1080, 1920, 420.0f);
    SceneObject::Create("Device")->AddComponent<Device>();
    int changes = 0;
    Device::OnRatioChanged().Add([&] { ++changes; });
    Step(3);
    EXPECT_EQ(changes, 0);
    App::SetScreen(1920, 1080, 420.0f);
    Step();
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(Device::Ratio(), 1920.0f / 1080.0f);
    // The new ratio is announced once, not on each frame that it lasts.
    Step(3);
    EXPECT_EQ(changes, 1);
}

TEST_F(DeviceHelpersTest, AnUpdateIsNoticedOnceAndTheVersionIsKept) {
    std::vector<std::pair<std::string, std::string>> told;
    // Registered before the component exists, so the callback is kept until AppVersion has
    // compared versions.
    AppVersion::WhenUpdated([&](const std::string& a, const std::string& b) {
        told.push_back({a, b});
    });
    SceneObject::Create("AppVersion")->AddComponent<AppVersion>();
    // No step is needed in between: the comparison is done by the time AddComponent returns.
    const std::string current = AppVersion::CurrentVersion();
    EXPECT_FALSE(current.empty());
    EXPECT_TRUE(AppVersion::IsInitialized());
    EXPECT_TRUE(AppVersion::HasBeenUpdated()) << "a first install counts as an update";
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::string>>{{"0.0.0", current}}));
    EXPECT_EQ(Prefs::GetString("AppVersion"), current);
    // Asking after the fact is answered at once.
    int late = 0;
    AppVersion::WhenUpdated([&](const std::string&, const std::string&) { ++late; });
    EXPECT_EQ(late, 1);

    // The next start of the same version: no update.
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{1});
    int again = 0;
    AppVersion::WhenUpdated([&](const std::string&, const std::string&) { ++again; });
    SceneObject::Create("AppVersion")->AddComponent<AppVersion>();
    EXPECT_FALSE(AppVersion::HasBeenUpdated());
    EXPECT_EQ(AppVersion::PreviousVersion(), current);
    EXPECT_EQ(again, 0);

    // A start after an older version was seen.
    Prefs::SetString("AppVersion", "0.0.9");
    // The older version is stored before this restart, so the next AppVersion finds 0.0.9 as the
    // previous one.
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{1});
    SceneObject::Create("AppVersion")->AddComponent<AppVersion>();
    EXPECT_TRUE(AppVersion::HasBeenUpdated());
    EXPECT_EQ(AppVersion::PreviousVersion(), "0.0.9");
}

}  // namespace
}  // namespace ih::test
