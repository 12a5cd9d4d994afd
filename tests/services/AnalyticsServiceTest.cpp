/*
 * Drives the static analytics service on a simulated clock and checks what it writes to two files,
 * analytics.jsonl for events and progression.jsonl for level progress. Frame-rate samples are
 * gathered between a start and a stop call and sent as average, minimum and maximum every ten
 * seconds of game time. The level timer and the level number come from separate calls, and the
 * number needs a loaded save. Both files outlive an engine, so a test that makes a new engine must
 * remove the file it counts.
 */
#include "debug/FPS.hpp"
#include "framework/FrameworkSettings.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/storage/Storage.hpp"
#include "services/AnalyticsService.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

using PallimorTools::Core::Helpers::FPS;

class AnalyticsServiceTest : public EngineTest {
protected:
    // Reads the file afresh on each call, so a stored result is a snapshot and later events need
    // another call.
    std::vector<Json> Events() const { return sdk::ReadJsonLines(data->File("analytics.jsonl")); }
    std::vector<Json> Progression() const {
        return sdk::ReadJsonLines(data->File("progression.jsonl"));
    }
    // Framework settings whose analytics settings send frame-rate events or not.
    void SendFpsEvents(bool send) {
        // The cast is valid because the object handed over in the same statement is a
        // FrameworkSettings.
        auto* f = static_cast<PallimorFramework::FrameworkSettings*>(
            engine->GetService<AssetStore>().Register(
                "PallimorFrameworkSettings",
                std::make_unique<PallimorFramework::FrameworkSettings>()));
        JsonReader r;
        // The "type" entry names the class to create for the nested settings, and the remaining
        // entry sets its field.
        const Json fields = {
            {"_analyticsSettings", {{"type", "AnalyticsSettings"}, {"_sendFpsEvents", send}}}};
        ASSERT_TRUE(FromJson(*f, fields, r)) << r.Error();
        // Initialize() follows the reading of the fields, so it works on the filled-in settings.
        f->Initialize();
    }
};

TEST_F(AnalyticsServiceTest, StartingIsRememberedOnce) {
    EXPECT_FALSE(AnalyticsService::IsAnalyticsStarted());
    AnalyticsService::StartAnalytics();
    AnalyticsService::StartAnalytics();
    EXPECT_TRUE(AnalyticsService::IsAnalyticsStarted());
}

TEST_F(AnalyticsServiceTest, TurnedOffFrameRateEventsDoNothing) {
    SendFpsEvents(false);
    AnalyticsService::StartRegisterFps();
    EXPECT_FALSE(AnalyticsService::IsRegisteringFps());
    EXPECT_EQ(FPS::Instance(), nullptr) << "no monitor made";
    // Long enough for two sends if the setting were ignored.
    StepSeconds(25);
    EXPECT_TRUE(Events().empty());
}

TEST_F(AnalyticsServiceTest, StatisticsOfTheSamples) {
    struct Case {
        std::vector<int> samples;
        // Values are sent as text. With no samples the minimum keeps its starting value of 300,
        // and the average is 0 instead of a division by zero. For 30 and 31 the sum of 61 halves
        // to 30.5 and is cut to 30.
        const char *average, *min, *max;
    } cases[] = {{{60, 59, 61}, "60", "59", "61"},
                 {{}, "0", "300", "0"},
                 {{30, 31}, "30", "30", "31"},  // the average truncates
                 {{58}, "58", "58", "58"}};
    for (const Case& c : cases) {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        Storage::RemoveFile(data->File("analytics.jsonl"));
        AnalyticsService::StartRegisterFps();
        for (int s : c.samples)
            AnalyticsService::GetFps(s);
        // Cleared so that the log check below can match only the line written by this send.
        log.Clear();
        AnalyticsService::SendFpsEvent();
        const auto events = Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["event"], "fps_performance");
        EXPECT_EQ(events[0]["value"], 0);
        EXPECT_EQ(events[0]["merge"], false);
        EXPECT_EQ(events[0]["fields"].dump(),
                  Json({{"average", c.average}, {"min", c.min}, {"max", c.max}}).dump());
        EXPECT_TRUE(log.Contains(
            LogLevel::Debug, std::string("DICT EVENT : fps_performance\n(average, ") + c.average +
                                 ")\n(min, " + c.min + ")\n(max, " + c.max + ")\n"));
    }
}

TEST_F(AnalyticsServiceTest, OnlyTheFirst500SamplesCount) {
    AnalyticsService::StartRegisterFps();
    for (int i = 0; i < 500; ++i)
        AnalyticsService::GetFps(50 + i % 3);
    AnalyticsService::GetFps(5);
    AnalyticsService::GetFps(250);
    EXPECT_EQ(AnalyticsService::RegisteredFps().size(), 500u);
    EXPECT_EQ(AnalyticsService::MinFps(), 50);
    EXPECT_EQ(AnalyticsService::MaxFps(), 52);
    AnalyticsService::SendFpsEvent();
    // Sending does not reset the statistics, so a second event carries the same fields.
    AnalyticsService::SendFpsEvent();
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["fields"], events[1]["fields"]);
    EXPECT_EQ(events[1]["fields"]["min"], "50");
}

TEST_F(AnalyticsServiceTest, PlaySendsAnEventEveryTenSecondsOfGameTime) {
    AnalyticsService::StartRegisterFps();
    EXPECT_TRUE(AnalyticsService::IsRegisteringFps());
    // Sends fall at 10, 20 and 30 s, which makes three. The next one would be due at 40 s.
    StepSeconds(35);
    auto events = Events();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_NEAR(events[i]["gameTime"].get<double>(), 10.0 * double(i + 1), 0.05);
        EXPECT_EQ(events[i]["fields"]["min"], "60") << "headless frames: 60 per second";
        EXPECT_EQ(events[i]["fields"]["max"], "60");
        EXPECT_EQ(events[i]["fields"]["average"], "60");
    }
    // No game time, no events.
    Time::SetTimeScale(0);
    // At 60 frames per second this is 20 s of frames, enough for two sends if they were counted in
    // frames instead of game time.
    Step(1200);
    EXPECT_EQ(Events().size(), 3u);
    Time::SetTimeScale(1);

    // A restart begins with empty statistics.
    AnalyticsService::StartRegisterFps();
    EXPECT_TRUE(AnalyticsService::RegisteredFps().empty());
    EXPECT_EQ(AnalyticsService::MinFps(), 300);
    // The restart came about 35 s in. A sender left over from the first start would fire at 40 s
    // and the new one at 45 s, giving five events instead of four.
    StepSeconds(10.5);
    EXPECT_EQ(Events().size(), 4u) << "one sender, not two";

    AnalyticsService::StopRegisterFps();
    // Stopping twice is allowed, and the second call changes nothing.
    AnalyticsService::StopRegisterFps();
    EXPECT_FALSE(AnalyticsService::IsRegisteringFps());
    const size_t samples = AnalyticsService::RegisteredFps().size();
    StepSeconds(25);
    EXPECT_EQ(Events().size(), 4u);
    EXPECT_EQ(AnalyticsService::RegisteredFps().size(), samples) << "no more samples";
}

TEST_F(AnalyticsServiceTest, LevelStringsAndTimer) {
    SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
    EXPECT_EQ(AnalyticsService::LevelAsString(), "0001");
    // The saved level counts from zero, while the strings count from one and are padded to four
    // digits: 6 becomes "0007".
    SaveMaster::PlayerSave()->LevelToLoad = 6;
    EXPECT_EQ(AnalyticsService::CumulatedLevel(), 6);
    EXPECT_EQ(AnalyticsService::LevelAsString(), "0007");
    EXPECT_EQ(AnalyticsService::CumulatedLevelAsString(), "0007");

    // Moves the clock off zero first, so a timer that measured from the start of the game would
    // read 3 s and not 2.
    StepSeconds(1);
    AnalyticsService::StartTimer();
    StepSeconds(2);
    EXPECT_NEAR(AnalyticsService::GetCurrentLevelTime(), 2.0f, 1e-3f);
    EXPECT_NEAR(AnalyticsService::GetLevelDuration(), 2.0f, 1e-3f) << "stops the timer now";
    StepSeconds(3);
    // The first GetLevelDuration() fixed the duration at 2 s and later calls repeat it.
    // GetCurrentLevelTime() runs on from the start of the timer, so it reads 2 + 3 = 5.
    EXPECT_NEAR(AnalyticsService::GetLevelDuration(), 2.0f, 1e-3f);
    EXPECT_NEAR(AnalyticsService::GetCurrentLevelTime(), 5.0f, 1e-3f);

    // The event's reload time is the running level time, hence "5.00" and not the stopped 2 s.
    AnalyticsService::DictionnaryEventExample(true);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "custom_reload_tap");
    EXPECT_EQ(
        events[0]["fields"].dump(),
        R"({"round_index":"0007","level_id":"0007","reload_time":"5.00","reload_result":"True"})");
}

TEST_F(AnalyticsServiceTest, LevelProgressionGoesThroughThePublisherSdk) {
    // Called before any save is loaded, so there is no level number to report and no line is
    // written.
    AnalyticsService::OnLevelSuccess();  // no level yet: only the timer
    EXPECT_TRUE(Progression().empty());
    SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
    SaveMaster::PlayerSave()->LevelToLoad = 2;
    AnalyticsService::OnLevelStart();
    StepSeconds(4);
    AnalyticsService::OnLevelSuccess();
    EXPECT_NEAR(AnalyticsService::GetLevelDuration(), 4.0f, 1e-3f);
    // Nothing ties a fail to an earlier success, so this adds its own third line.
    AnalyticsService::OnLevelFail();
    const auto lines = Progression();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["status"], "start");
    EXPECT_EQ(lines[1]["status"], "complete");
    EXPECT_EQ(lines[2]["status"], "fail");
    // Progress lines carry the saved number as it is, 2, without the added one that the level
    // strings have.
    for (const Json& l : lines)
        EXPECT_EQ(l["level"], 2);
}

}  // namespace
}  // namespace ih::test
