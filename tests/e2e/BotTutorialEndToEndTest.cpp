// The bot plays the shipped tutorial headless from a new save, for the first ten seeds:
// the steps in order, each within six game minutes. All of them need the tutorial in the
// shipped level (enable them once it is); the runs to step 10 also need the second shaft
// shown at step 9: nothing makes Shaft_2 available yet, so the tutorial stops at
// "ACTIVATE SECOND SHAFT".
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

namespace ih::test {
namespace {

constexpr double SIX_GAME_MINUTES = 6 * 60;

Json ReadReport(const std::string& file) {
    Json j;
    std::string error;
    EXPECT_TRUE(Assets::ReadJsonFile(file, j, error)) << error;
    return j;
}

ProgramResult RunBot(const std::string& data, const std::string& report, int seed,
                     const std::string& until) {
    return RunInfernal({"--headless", "--log-plain", "--bot", "--until", until, "--seed",
                        std::to_string(seed), "--report", report, "--data-dir", data},
                       280);
}

// Steps 0 … last, once each, in order, with the banners the tutorial shows.
void ExpectStepsInOrder(const Json& steps, int last) {
    ASSERT_EQ(steps.size(), size_t(last + 1)) << steps.dump();
    for (int i = 0; i <= last; ++i) {
        EXPECT_EQ(steps[i]["step"], i);
        EXPECT_LE(steps[i]["time"].get<double>(), SIX_GAME_MINUTES) << "step " << i;
        if (i > 0) {
            EXPECT_GE(steps[i]["time"].get<double>(), steps[i - 1]["time"].get<double>());
        }
    }
    EXPECT_EQ(steps[0]["banner"], "COLLECT 6 ANGELS");
    if (last >= 4) {
        EXPECT_EQ(steps[4]["banner"], "TRADE ANGELS FOR MONEY");
    }
    if (last >= 9) {
        EXPECT_EQ(steps[9]["banner"], "ACTIVATE SECOND SHAFT");
    }
    if (last >= 10) {
        EXPECT_TRUE(steps[10]["banner"].is_null());
    }
}

// With a time limit instead of the tutorial as the goal, the bot plays the tutorial through
// and goes on playing to the limit. One seed: the ten below cover the tutorial itself.
TEST(BotTutorial, WithGameMinutesItPlaysOnPastTheTutorialToTheLimit) {
    TempDir dir;
    const ProgramResult r = RunBot(dir.File("data"), dir.File("r.json"), 1, "game-minutes:3");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Json report = ReadReport(dir.File("r.json"));
    ASSERT_EQ(report["tutorial"]["seen"], true);
    ExpectStepsInOrder(report["steps"], 10);
    EXPECT_GE(report["endTime"].get<double>(), 179.9) << "it stops at the limit, not the tutorial";
}

class BotTutorialSeeds : public ::testing::TestWithParam<int> {};

TEST_P(BotTutorialSeeds, FinishesTheTutorialWithinSixMinutes) {
    TempDir dir;
    const ProgramResult r =
        RunBot(dir.File("data"), dir.File("r.json"), GetParam(), "tutorial-finished");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const Json report = ReadReport(dir.File("r.json"));
    EXPECT_EQ(report["goalReached"], true);
    EXPECT_EQ(report["tutorial"]["finished"], true);
    ExpectStepsInOrder(report["steps"], 10);
}

INSTANTIATE_TEST_SUITE_P(OneToTen, BotTutorialSeeds, ::testing::Range(1, 11));

TEST(BotTutorial, TheNextRunOnTheSameDataFindsItFinished) {
    TempDir dir;
    const std::string data = dir.File("data");
    const ProgramResult first = RunBot(data, dir.File("first.json"), 1, "tutorial-finished");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    ExpectStepsInOrder(ReadReport(dir.File("first.json"))["steps"], 10);
    const ProgramResult second = RunBot(data, dir.File("second.json"), 1, "tutorial-finished");
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    const Json again = ReadReport(dir.File("second.json"));
    EXPECT_EQ(again["tutorial"]["alreadyFinished"], true);
    EXPECT_TRUE(again["steps"].empty());
    EXPECT_LT(again["endTime"].get<double>(), 10.0) << "it stops as soon as it sees the game";
}

}  // namespace
}  // namespace ih::test
