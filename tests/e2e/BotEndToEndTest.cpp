// The program with --bot: flags it refuses with exit code 2, a timed run's report (the
// same for the same seed), and the report of a tutorial-finished run.
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

namespace ih::test {
namespace {

// Runs the program with the bot's flags and checks three things against each other: the exit code,
// the console text and the JSON report. The codes tell the outcomes apart: 0 for a goal reached, 1
// for a report that could not be written, 2 for refused flags and 3 for a goal missed. Scripts and
// reports go into the fixture's temporary folder, so two runs in one test need different file
// names.
class BotProgram : public ::testing::Test {
protected:
    Json ReadReport(const std::string& file) {
        Json j;
        std::string error;
        EXPECT_TRUE(Assets::ReadJsonFile(file, j, error)) << error;
        return j;
    }
    TempDir dir;
};

TEST_F(BotProgram, RefusesFlagsThatCannotWorkTogether) {
    // A real file with an empty event list, so a missing script cannot be the reason for the
    // refusal.
    const std::string script = dir.File("touches.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(script, "[]"));
    // The error is searched for as a part of stderr, so text around it may change freely.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The last two rows give --until a well-formed value and drop --headless or --bot, so the
    // message must be about the combination.
    const Case cases[] = {
        {{"--headless", "--bot", "--input", script}, "--bot and --input both drive the touches"},
        {{"--headless", "--bot", "--until", "lunch"},
         "--until: expected one of tutorial-finished, game-minutes:N (N > 0), got \"lunch\""},
        {{"--bot", "--until", "game-minutes:1"}, "--bot plays headless only"},
        {{"--headless", "--until", "game-minutes:1"}, "--until needs --bot"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = RunInfernal(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        // Refusals are looked for on stderr, while the failures of started runs below are looked
        // for on stdout.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST_F(BotProgram, ATimedRunReportsEveryGameSecondAndRepeatsWithItsSeed) {
    // Both runs differ in nothing but the report's path, so a difference in content comes from the
    // run itself.
    auto run = [&](const std::string& name) {
        const std::string report = dir.File(name);
        const ProgramResult r =
            RunInfernal({"--headless", "--log-plain", "--bot", "--until", "game-minutes:0.5",
                         "--seed", "7", "--report", report});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("info: Bot report written to " + report), std::string::npos) << r.out;
        return ReadReport(report);
    };
    Json a = run("a.json");
    Json b = run("b.json");
    EXPECT_EQ(a["seed"], 7);
    EXPECT_EQ(a["until"], "game-minutes:0.5");
    EXPECT_EQ(a["goalReached"], true);
    // 0.5 game minutes * 60 = 30 s.
    EXPECT_NEAR(a["endTime"].get<double>(), 30.0, 0.02);
    // One sample at 0 and one for each second up to 30 makes 31; fatal, because index 30 is read
    // next.
    ASSERT_EQ(a["samples"].size(), 31u) << "0 … 30 s";
    EXPECT_EQ(a["samples"][30]["time"], 30.0);
    EXPECT_TRUE(a["samples"][30]["money"].is_number());
    for (const char* k : {"mean", "p50", "p95", "p99", "max"})
        EXPECT_TRUE(a["frameTimes"]["frameMs"][k].is_number()) << k;
    // Frame times are the machine's; everything the game did is the seed's.
    a.erase("frameTimes");
    b.erase("frameTimes");
    // Compares the whole documents: a new report field must repeat with the seed or be erased
    // above too.
    EXPECT_EQ(a, b);
}

TEST_F(BotProgram, AnUnwritableReportFailsTheRunWithCodeOne) {
    const ProgramResult r =
        RunInfernal({"--headless", "--log-plain", "--bot", "--until", "game-minutes:0.05",
                     "--report", dir.File("missing/folder/r.json")});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("error: Failed to write the bot report"), std::string::npos) << r.out;
}

TEST_F(BotProgram, ARuleNotReachedBeforeTheRunEndsExitsWithCodeThree) {
    const std::string report = dir.File("r.json");
    const ProgramResult r =
        RunInfernal({"--headless", "--log-plain", "--bot", "--until", "tutorial-finished",
                     "--seconds", "2", "--report", report});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    // The 2 s run is 2 / 60 = 0.033 game minutes, which the message shows as 0.0.
    EXPECT_NE(
        r.out.find("error: Bot: --until tutorial-finished was not reached in 0.0 game minutes"),
        std::string::npos)
        << r.out;
    const Json j = ReadReport(report);
    EXPECT_EQ(j["goalReached"], false) << "the report is written all the same";
    EXPECT_EQ(j["tutorial"]["finished"], false);
}

}  // namespace
}  // namespace ih::test
