#include "platform/app/AppInfo.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/sdk/AnalyticsSdk.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/sdk/PallimorSDK.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <fstream>

namespace ih::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(DisplayTest, SettingsAreRecordedHeadless) {
    Engine engine(EngineConfig{1});  // the settings are the engine's
    App::SetTargetFrameRate(30);
    EXPECT_EQ(App::TargetFrameRate(), 30);
    // A rate of 0 is taken as a request for the platform default and reads back as that constant,
    // not as 0.
    App::SetTargetFrameRate(0);
    EXPECT_EQ(App::TargetFrameRate(), App::FRAME_RATE_PLATFORM_DEFAULT);
    App::SetScreenSleepTimeout(App::SLEEP_NEVER);
    EXPECT_EQ(App::ScreenSleepTimeout(), -1);
    App::SetScreenSleepTimeout(App::SLEEP_SYSTEM_SETTING);
    EXPECT_EQ(App::ScreenSleepTimeout(), -2);
    App::SetTargetFrameRate(App::FRAME_RATE_PLATFORM_DEFAULT);
    App::detail::WindowPace pace;
    App::detail::PaceWindowFrame(pace);  // no window: nothing to apply, no wait
    // 0 is neither of the two sleep constants (-1 and -2), so it shows that no timeout was
    // applied.
    EXPECT_EQ(pace.appliedSleepTimeout, 0);
    EXPECT_EQ(App::NativeDisplayWidth(), App::ScreenWidth());
    EXPECT_EQ(App::NativeDisplayHeight(), App::ScreenHeight());
    EXPECT_EQ(App::ResolutionScalingFixedDpiFactor(), 1.0f);
}

TEST(DisplayTest, FramePacerHoldsAGridOfSteps) {
    App::detail::FramePacer pacer;
    const Clock::time_point t0{};
    // The expected times are compared exactly, so the step is first cut to whole clock ticks.
    const auto step =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30));
    // At 30 frames a second a step is about 33.3 ms. The second frame comes at 10 ms and waits for
    // 33.3. The third comes at 73.3 ms, past its slot at 66.7, and goes ahead at once.
    EXPECT_EQ(pacer.WakeTime(t0, 30), t0) << "the first frame starts the grid";
    EXPECT_EQ(pacer.WakeTime(t0 + milliseconds(10), 30), t0 + step) << "a quick frame waits";
    EXPECT_EQ(pacer.WakeTime(t0 + step + milliseconds(40), 30), t0 + step + milliseconds(40))
        << "a slow frame does not wait";
    EXPECT_EQ(pacer.WakeTime(t0 + 10 * step, 30), t0 + 10 * step)
        << "more than a step behind: a new grid, no catching up";
    // Shows that the late frame really restarted the grid: the next slot is one step after 10,
    // where a grid still catching up would have let this frame through without waiting.
    EXPECT_EQ(pacer.WakeTime(t0 + 10 * step + milliseconds(5), 30), t0 + 11 * step);
    EXPECT_EQ(pacer.WakeTime(t0 + 20 * step, 0), t0 + 20 * step) << "no cap";
    EXPECT_EQ(pacer.WakeTime(t0 + 21 * step, 60), t0 + 21 * step) << "a new rate, a new grid";
}

TEST(AppInfoTest, VersionDataFolderAndEditor) {
    const std::string v = App::Version();
    // Two dots mean a version of three parts.
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2) << v;
    EXPECT_NE(v, "0.0.0");
    EXPECT_EQ(App::ApplicationDataDir(), Content::Root());
    EXPECT_FALSE(App::IsEditor());
}

class SdkTest : public EngineTest {};

TEST_F(SdkTest, JsonLinesAppendAndSurviveAnUnfinishedLine) {
    ASSERT_TRUE(sdk::AppendJsonLine("events.jsonl", Json{{"a", 1}}));
    // Imitates a write that was cut off: a fragment with no newline at its end.
    std::ofstream(data->File("events.jsonl"), std::ios::app) << R"({"cut":)";
    ASSERT_TRUE(sdk::AppendJsonLine("events.jsonl", Json{{"b", 2}}));
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(data->File("events.jsonl"), text));
    // The next append first closes the fragment with a newline. Otherwise {"b":2} would be glued
    // to it and lost as well.
    EXPECT_EQ(text, "{\"a\":1}\n{\"cut\":\n{\"b\":2}\n");
    const auto lines = sdk::ReadJsonLines(data->File("events.jsonl"));
    // The reader skips the broken line, so the file's three lines give two values.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["b"], 2);
    // A missing folder is not created; the call returns false and logs the path.
    EXPECT_FALSE(sdk::AppendJsonLine("missing/folder.jsonl", Json::object()));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "missing/folder.jsonl"));
}

TEST_F(SdkTest, AFullJsonLinesFileIsRotatedKeepingOneOldFile) {
    const std::string path = data->File("events.jsonl");
    const size_t limit = 50;  // bytes: two lines of {"n":N,"pad":"xxxxxx"} (23 each)
    // A failed ASSERT inside the lambda leaves only the lambda, so the loop below would go on with
    // the next number.
    auto add = [&](int n) {
        ASSERT_TRUE(sdk::AppendJsonLine("events.jsonl", Json{{"n", n}, {"pad", "xxxxxx"}}, limit));
    };
    for (int n = 1; n <= 5; ++n)
        add(n);
    // 1 2 | 3 4 | 5: the current file has the newest line, the one old file the two before.
    const auto current = sdk::ReadJsonLines(path), old = sdk::ReadJsonLines(path + ".1");
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0]["n"], 5);
    ASSERT_EQ(old.size(), 2u);
    EXPECT_EQ(old[0]["n"], 3);
    EXPECT_EQ(old[1]["n"], 4);
    EXPECT_FALSE(Storage::FileExists(path + ".2"));
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(path, text));
    EXPECT_LE(text.size(), limit);
}

TEST_F(SdkTest, DesignEventsAndProgressionReports) {
    // Moves the game time away from zero, so that the gameTime field below is a real check.
    StepSeconds(2);
    sdk::AnalyticsSdk::NewDesignEvent("fps_performance", 0,
                                      {{"average", "58"}, {"min", "31"}, {"max", "61"}}, false);
    auto lines = sdk::ReadJsonLines(data->File("analytics.jsonl"));
    ASSERT_EQ(lines.size(), 1u);
    // The whole line is compared, so the order of the keys counts too. The time is dumped from the
    // engine's own value, because a number written by hand might differ in its last digits.
    EXPECT_EQ(lines[0].dump(), R"({"type":"design","event":"fps_performance","value":0.0,)"
                               R"("fields":{"average":"58","min":"31","max":"61"},"merge":false,)"
                               R"("gameTime":)" +
                                   Json(engine->GetTime().time).dump() + "}");

    auto level = PallimorSDK::Analytics::GetLevel(3);
    EXPECT_EQ(level->Number(), 3);
    level->ProgressionStart();
    level->ProgressionComplete();
    PallimorSDK::Analytics::GetLevel(4)->ProgressionFailed();
    // Progression reports have a file of their own, and each call adds one line to it.
    lines = sdk::ReadJsonLines(data->File("progression.jsonl"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["status"], "start");
    EXPECT_EQ(lines[1]["status"], "complete");
    EXPECT_EQ(lines[2]["status"], "fail");
    EXPECT_EQ(lines[2]["level"], 4);
    EXPECT_EQ(lines[0]["type"], "progression");
}

}  // namespace
}  // namespace ih::test
