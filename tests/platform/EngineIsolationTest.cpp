// Two engines in one process share nothing of what the game sets while one runs: the run's
// screen and configuration, the display settings, the preferences in memory, a fixed
// clock, the formula cache and a fatal content error all belong to the engine that set them.
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/expr/Formula.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/time/DateTime.hpp"
#include "support/EngineFixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ih::test {
namespace {

class EngineIsolationTest : public ::testing::Test {
protected:
    void SetUp() override { Storage::SetDataDir(data.Path()); }

    // What the first engine sets; none of it is a default.
    static void Dirty() {
        App::SetScreen(200, 300, 100.0f);
        AppConfig config;
        config.seed = 77;
        config.stateOut = "state.json";
        App::SetConfig(config);
        App::SetHeadless(false);
        App::SetTargetFrameRate(30);
        App::SetScreenSleepTimeout(App::SLEEP_NEVER);
        DateTime::SetNowForTests(*DateTime::FromFields(2030, 6, 1, 8, 30, 0));
        EvaluateFormula("Level * 2 + 1");
        Content::ReportFatal("content/scenes/0_Start.json: a fatal error of this run");
    }
    static void ExpectDirty() {
        EXPECT_EQ(App::ScreenWidth(), 200);
        EXPECT_EQ(App::ScreenHeight(), 300);
        EXPECT_EQ(App::ScreenDpi(), 100.0f);
        EXPECT_EQ(App::Config().seed, 77u);
        EXPECT_FALSE(App::IsHeadless());
        EXPECT_EQ(App::TargetFrameRate(), 30);
        EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_NEVER);
        EXPECT_EQ(DateTime::Now(), *DateTime::FromFields(2030, 6, 1, 8, 30, 0));
        EXPECT_EQ(FormulaEvaluator::Shared().CachedCount(), 1u);
        EXPECT_EQ(Content::FatalError(), "content/scenes/0_Start.json: a fatal error of this run");
    }
    static void ExpectFresh() {
        EXPECT_EQ(App::ScreenWidth(), 1080);
        EXPECT_EQ(App::ScreenHeight(), 1920);
        EXPECT_EQ(App::ScreenDpi(), 420.0f);
        EXPECT_EQ(App::Config().seed, 0u);
        EXPECT_EQ(App::Config().stateOut, "");
        EXPECT_TRUE(App::IsHeadless());
        EXPECT_EQ(App::TargetFrameRate(), App::FRAME_RATE_PLATFORM_DEFAULT);
        EXPECT_EQ(App::ScreenSleepTimeout(), App::SLEEP_SYSTEM_SETTING);
        EXPECT_NE(DateTime::Now().Year(), 2030);
        EXPECT_EQ(FormulaEvaluator::Shared().CachedCount(), 0u);
        EXPECT_FALSE(Content::HasFatalError());
    }

    TempDir data;
};

TEST_F(EngineIsolationTest, AnEngineAfterAnotherStartsFresh) {
    auto first = std::make_unique<Engine>(EngineConfig{1});
    Dirty();
    ExpectDirty();
    first.reset();
    Engine second(EngineConfig{1});
    ExpectFresh();
}

TEST_F(EngineIsolationTest, TwoEnginesSideBySideKeepTheirOwn) {
    Engine first(EngineConfig{1});
    Dirty();
    {
        Engine second(EngineConfig{1});  // current while it lives
        ExpectFresh();
        App::SetScreen(640, 480, 90.0f);
        EvaluateFormula("1 + 1");
        EvaluateFormula("2 + 2");
    }
    ExpectDirty();  // the first engine again, untouched by the second
}

TEST_F(EngineIsolationTest, PreferencesInMemoryStayWithTheirEngine) {
    auto first = std::make_unique<Engine>(EngineConfig{1});
    Prefs::SuspendWrites(true);
    Prefs::SetInt("Tierwork_speed", 5);  // held in the first engine's memory only
    {
        Engine second(EngineConfig{1});
        EXPECT_EQ(Prefs::GetInt("Tierwork_speed", -1), -1) << "the file does not have it yet";
    }
    EXPECT_EQ(Prefs::GetInt("Tierwork_speed", -1), 5);
    first.reset();  // its held-back change is written, not lost
    Engine third(EngineConfig{1});
    EXPECT_EQ(Prefs::GetInt("Tierwork_speed", -1), 5);
}

TEST_F(EngineIsolationTest, WithoutAnEngineTheSettersChangeNothingAndTheFileIsTheStore) {
    App::SetScreen(10, 10, 10.0f);
    App::SetTargetFrameRate(12);
    EXPECT_EQ(App::ScreenWidth(), 1080);
    EXPECT_EQ(App::TargetFrameRate(), App::FRAME_RATE_PLATFORM_DEFAULT);
    EXPECT_EQ(EvaluateFormula("3 * 4"), 12.0);

    Prefs::SetInt("k", 9);
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(Storage::JoinPath(data.Path(), Prefs::FILE_NAME), text));
    EXPECT_EQ(text, R"({"k":9})");
    Engine engine(EngineConfig{1});
    EXPECT_EQ(Prefs::GetInt("k"), 9);
}

}  // namespace
}  // namespace ih::test
