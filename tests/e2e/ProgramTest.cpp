#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <regex>

namespace ih::test {
namespace {

TEST(Program, HeadlessRunPrintsOnlyPlainLogLinesAndReportsState) {
    TempDir dir;
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--frames", "60", "--log-plain", "--data-dir",
                                   dir.File("data"), "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::regex plain("^(info|warning|error): .*");
    for (const std::string& line : r.OutLines())
        EXPECT_TRUE(std::regex_match(line, plain)) << line;
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(state, text));
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(text, j, error)) << error;
    EXPECT_EQ(j["frame"], 60);
    EXPECT_NEAR(j["time"].get<double>(), 1.0, 1e-6);
}

TEST(Program, MultiLineMessagesKeepTheLevelOnEveryLine) {
    // The analytics client logs its events over several lines; a run long enough to send
    // one must still print only plain log lines.
    TempDir dir;
    ProgramResult r =
        RunInfernal({"--headless", "--seconds", "15", "--log-plain", "--data-dir", dir.File("data"),
                     "--input", IH_SOURCE_DIR "/tests/fixtures/e2e/tap_after_menu.json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::regex plain("^(info|warning|error): .*");
    bool sawEvent = false;
    for (const std::string& line : r.OutLines()) {
        EXPECT_TRUE(std::regex_match(line, plain)) << line;
        sawEvent = sawEvent || line.find("DICT EVENT") != std::string::npos;
    }
    EXPECT_TRUE(sawEvent) << r.out;
}

TEST(Program, HelpAndVersionPrintAndExitWithCodeZero) {
    const struct {
        const char* flag;
        const char* expected;  // in what is printed
    } cases[] = {
        {"--help", "--headless"},
        {"--version", "Infernal Harvest 0.1.0"},
    };
    for (const auto& c : cases) {
        ProgramResult r = RunInfernal({c.flag});
        EXPECT_EQ(r.exitCode, 0) << c.flag << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.expected), std::string::npos) << c.flag << ": " << r.out;
    }
}

struct BadRun {
    std::vector<std::string> args;
    const char* expected;  // in the one error line
};

class ProgramBadInput : public ::testing::TestWithParam<BadRun> {};

TEST_P(ProgramBadInput, ExitsWithCodeTwoAndOneClearError) {
    TempDir dir;
    std::vector<std::string> args = {"--headless", "--frames", "5", "--data-dir", dir.File("data")};
    for (auto& a : GetParam().args)
        args.push_back(a);
    ProgramResult r = RunInfernal(args);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(GetParam().expected), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadInput,
    ::testing::Values(
        BadRun{{"--bogus"}, "--bogus"}, BadRun{{"--frames", "-3"}, "--frames"},
        BadRun{{"--screenshot", "shot.png"}, "FILE@SECONDS"},
        BadRun{{"--content", IH_SOURCE_DIR "/tests/fixtures/badcontent"},
               "0_Broken.json: at objects[0].components[1].type: unknown component class"},
        BadRun{{"--content", IH_SOURCE_DIR "/tests/fixtures/badcontent/scenes"}, "no scene"},
        BadRun{{"--content", IH_SOURCE_DIR "/tests/fixtures/typo"},
               "0_Start.json: at objects[0].children[1].components[1]: unknown key \"colour\" (did "
               "you mean \"color\"?)"},
        BadRun{{"--content", IH_SOURCE_DIR "/tests/fixtures/badevent"},
               "0_Start.json: at objects[1].children[0].components[2].onClick[0].method: no "
               "method \"Hide\" on object \"Panel\" (it has: SetActive)"}));

TEST(Program, WindowOpensAndClosesUnderXvfb) {
    if (!CommandExists("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed; the windowed check is skipped";
    TempDir dir;
    // The GL driver is unloaded at exit, so its allocations look like leaks of an unknown
    // module; leak checking stays on for every headless run.
    ProgramResult r =
        RunInfernal({"--frames", "30", "--log-plain", "--data-dir", dir.File("data")}, 120,
                    "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("running headless"), std::string::npos)
        << "no window was opened: " << r.out;
}

}  // namespace
}  // namespace ih::test
