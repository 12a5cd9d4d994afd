/*
 * Starts the built program as a child process and judges it from outside, by its exit code, its
 * printed lines and the files it leaves. Exit code 0 stands for a finished run, 1 for an output
 * that could not be written and 2 for bad arguments or content, and a table of bad runs checks
 * that the last kind prints a single error. The headless tests need no display; those that need a
 * real window run under xvfb-run and are skipped where it is not installed. Saves go to a
 * temporary folder, so a run neither reads nor changes the player's own.
 */
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <regex>

namespace ih::test {
namespace {

// Sixty frames have to report a time of one second, which holds only if a headless frame advances
// the clock by 1/60 s, however long it really took.
TEST(Program, HeadlessRunPrintsOnlyPlainLogLinesAndReportsState) {
    TempDir dir;
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--frames", "60", "--log-plain", "--data-dir",
                                   dir.File("data"), "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // regex_match has to cover the whole line, so a colour code or a timestamp in front of the
    // level fails the check.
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

// Plays the same 15 s twice, without and with --log-debug. The flag may change only what the
// console shows: the analytics file must hold the event both times.
TEST(Program, TheFrameRateEventIsADebugLineAndStaysInTheAnalyticsFile) {
    // The event is logged over several lines every ten seconds of play: hidden on the
    // console unless asked for, then with the level on every line.
    const std::regex plain("^(info|warning|error|debug): .*");
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "--log-debug" : "default");
        TempDir dir;
        std::vector<std::string> args = {
            "--headless", "--seconds",
            "15",         "--log-plain",
            "--data-dir", dir.File("data"),
            "--input",    IH_SOURCE_DIR "/tests/fixtures/e2e/tap_after_menu.json"};
        if (debug) args.push_back("--log-debug");
        ProgramResult r = RunInfernal(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int eventLines = 0;
        for (const std::string& line : r.OutLines()) {
            EXPECT_TRUE(std::regex_match(line, plain)) << line;
            // The event is spread over several lines, so its heading and its average, min and max
            // entries are each recognised by their own text.
            if (line.find("DICT EVENT") != std::string::npos ||
                std::regex_search(line, std::regex(R"(\((average|min|max), )"))) {
                ++eventLines;
                EXPECT_EQ(line.rfind("debug: ", 0), 0u) << line;
            }
        }
        // One event falls into the 15 s: its heading and three entries make 4 lines. A longer run
        // could reach a second event and change this count.
        EXPECT_EQ(eventLines, debug ? 4 : 0) << r.out;
        std::string analytics;
        ASSERT_TRUE(Storage::ReadFile(dir.File("data/analytics.jsonl"), analytics));
        EXPECT_NE(analytics.find("fps_performance"), std::string::npos);
    }
}

// The program itself has to announce the temporary folder, and the test takes the path from that
// line to check that the folder is gone after exit.
TEST(Program, HeadlessWithoutADataFolderUsesATemporaryOneAndRemovesIt) {
    TempDir home;
    const std::string state = home.File("state.json");
    // HOME and XDG_DATA_HOME point at an empty folder: the real saves would land there.
    ProgramResult r =
        RunInfernal({"--headless", "--frames", "30", "--log-plain", "--state-out", state}, 120,
                    "env HOME='" + home.Path() + "' XDG_DATA_HOME='" + home.File("xdg") + "'");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // The group in brackets captures the folder's path. The line is matched in full, so a change
    // to its wording has to be made here too.
    const std::regex said(
        "^info: Headless run without --data-dir: saves go to (.+), removed at exit$");
    std::string folder;
    int lines = 0;
    for (const std::string& line : r.OutLines()) {
        std::smatch m;
        if (std::regex_match(line, m, said)) {
            folder = m[1];
            ++lines;
        }
    }
    // Without exactly one such line the path could be empty, and the check that the folder no
    // longer exists would then prove nothing.
    ASSERT_EQ(lines, 1) << r.out;
    EXPECT_FALSE(Storage::DirectoryExists(folder)) << folder << " is left behind";
    EXPECT_FALSE(Storage::DirectoryExists(home.File("xdg"))) << "the real data folder was used";
    // The place under HOME is checked as well as the one under XDG_DATA_HOME, so saves written to
    // either of them are noticed.
    EXPECT_FALSE(Storage::DirectoryExists(home.File(".local/share/infernal-harvest")));
    EXPECT_TRUE(Storage::FileExists(state)) << "outputs outside the folder stay";
}

TEST(Program, HelpAndVersionPrintAndExitWithCodeZero) {
    // The expected texts are fragments, searched in both output streams together, so the layout of
    // the help may change as long as they remain.
    const struct {
        const char* flag;
        std::vector<const char*> expected;  // in what is printed
    } cases[] = {
        {"--help",
         {"--headless", "--fixed-step", "--fullscreen", "540 x 960", "1080 x 1920 at 420 dpi",
          "600", ".local/share/infernal-harvest", "Exit codes:", "1  an output file",
          "2  bad arguments", "Escape", "F11", "WASD", "docs/INPUT.md"}},
        {"--version", {"Infernal Harvest 0.1.0"}},
    };
    for (const auto& c : cases) {
        ProgramResult r = RunInfernal({c.flag});
        EXPECT_EQ(r.exitCode, 0) << c.flag << ": " << r.err;
        for (const char* e : c.expected)
            EXPECT_NE((r.out + r.err).find(e), std::string::npos) << c.flag << ": " << e;
    }
}

// One refused command line. The test body adds --frames 5 and a data folder unless args has its
// own. headless is turned off for the late screenshots: with --headless a screenshot is already
// refused for lack of a window, and the check of its time would not be reached.
struct BadRun {
    std::vector<std::string> args;
    const char* expected;  // the one error line holds it
    bool headless = true;
};

class ProgramBadInput : public ::testing::TestWithParam<BadRun> {};

TEST_P(ProgramBadInput, ExitsWithCodeTwoAndOneClearError) {
    TempDir dir;
    std::vector<std::string> args;
    if (GetParam().headless) args.push_back("--headless");
    const auto& own = GetParam().args;
    // The defaults are left out when the case passes the flag itself, so that the value under test
    // is the only one on the command line.
    if (std::find(own.begin(), own.end(), "--frames") == own.end())
        args.insert(args.end(), {"--frames", "5"});
    if (std::find(own.begin(), own.end(), "--data-dir") == own.end())
        args.insert(args.end(), {"--data-dir", dir.File("data")});
    for (auto a : own) {
        // TMP/ stands for the test's folder, which is not known when the table is built:
        // TMP/shot.png@1 loses its first four characters and becomes shot.png@1 inside that
        // folder.
        if (a.rfind("TMP/", 0) == 0) a = dir.File(a.substr(4));
        args.push_back(a);
    }
    ProgramResult r = RunInfernal(args);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_NE(all.find(GetParam().expected), std::string::npos) << all;
    int errors = 0;
    // Counts the word wherever it stands in either stream, not lines that begin with it. A message
    // that used "error" twice would therefore fail, and so would a second message after the first.
    for (size_t at = all.find("error"); at != std::string::npos; at = all.find("error", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1) << "one error line:\n" << all;
}

// Each expected text is a part of the message, so some cases name only the piece that matters.
// 99999999999999999999 is beyond 64 bits, and nan and inf are texts that C's number parsing
// accepts, so they need a refusal of their own. The /proc paths rely on Linux, where not even root
// can create files there. With --fixed-step the 5 default frames last 5 / 60 = 0.0833333 s, which
// is why a shot at 1 s comes too late.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadInput,
    ::testing::Values(
        BadRun{{"--bogus"}, "--bogus"},
        BadRun{{"--frames", "-1"}, "--frames: expected a whole number \u2265 0, got \"-1\""},
        BadRun{{"--frames", "abc"}, "--frames: expected a whole number \u2265 0, got \"abc\""},
        BadRun{{"--frames", "2.5"}, "--frames: expected a whole number \u2265 0, got \"2.5\""},
        BadRun{{"--frames", "99999999999999999999"}, "--frames: expected a whole number"},
        BadRun{{"--seconds", "nan"},
               "--seconds: expected a number of seconds \u2265 0, got \"nan\""},
        BadRun{{"--seconds", "inf"}, "--seconds: expected a number of seconds"},
        BadRun{{"--seconds", "-2"}, "--seconds: expected a number of seconds"},
        BadRun{{"--width", "8"}, "--width: expected a whole number from 16 to 16384, got \"8\""},
        BadRun{{"--seed", "x"}, "--seed: expected a whole number"},
        BadRun{{"--data-dir", IH_SOURCE_DIR "/README.md"}, "README.md: it is a file, not a folder"},
        BadRun{{"--data-dir", "/proc/self/infernal"}, "the folder cannot be created"},
        BadRun{{"--data-dir", "/proc/self"}, "no file can be written in the folder"},
        BadRun{{"--screenshot", "shot.png"}, "--screenshot: expected FILE@SECONDS"},
        BadRun{{"--screenshot", "shot.png@soon"}, "expected a number of seconds"},
        BadRun{{"--screenshot", "TMP/shot.png@1"}, "--screenshot needs a window"},
        BadRun{{"--seconds", "1", "--screenshot", "TMP/late.png@2"},
               "late.png: 2 s is after the run's end at 1 s",
               false},
        BadRun{{"--fixed-step", "--screenshot", "TMP/late.png@1"},
               "late.png: 1 s is after the run's end at 0.0833333 s",
               false},
        BadRun{{"--input", IH_SOURCE_DIR "/tests/fixtures/input/misspelt.json"},
               "unknown key \"tapp\""},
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
    // The exit code alone would not show a run that went on without a window, so the log must not
    // speak of running headless.
    EXPECT_EQ(r.out.find("running headless"), std::string::npos)
        << "no window was opened: " << r.out;
}

// Both shots follow a single --screenshot flag, each with its own time, and both times lie inside
// the run of 0.5 s.
TEST(Program, SeveralScreenshotsAndOneThatCannotBeWritten) {
    if (!CommandExists("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed; the windowed check is skipped";
    TempDir dir;
    const std::string xvfb =
        "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'";
    ProgramResult r = RunInfernal(
        {"--fixed-step", "--seconds", "0.5", "--log-plain", "--data-dir", dir.File("data"),
         "--screenshot", dir.File("a.png") + "@0.2", dir.File("b.png") + "@0.4"},
        120, xvfb);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Storage::FileExists(dir.File("a.png"))) << r.out;
    EXPECT_TRUE(Storage::FileExists(dir.File("b.png"))) << r.out;

    // A folder that does not exist: the run ends with exit code 1, like other outputs.
    r = RunInfernal({"--fixed-step", "--seconds", "0.2", "--log-plain", "--data-dir",
                     dir.File("data"), "--screenshot", dir.File("no/such/folder.png") + "@0.1"},
                    120, xvfb);
    // The run itself goes well, so this is 1 and not the 2 of a bad argument: the missing folder
    // shows only when the picture is written.
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("error: Failed to write the screenshot"), std::string::npos) << r.out;
}

// The window's size on a display: the default fits a small screen keeping its shape, and
// --fullscreen covers the display.
TEST(Program, TheWindowFitsTheDisplayOrCoversItFullscreen) {
    if (!CommandExists("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed; the windowed check is skipped";
    // Each case pairs a virtual screen with the window size it should give. 396 x 704 keeps the
    // 9:16 shape of 540 x 960, since 704 * 9 / 16 = 396, and leaves 64 of the 768 rows free.
    const struct {
        const char* screen;
        std::vector<std::string> flags;
        int w, h;
    } cases[] = {
        {"1366x768x24", {}, 396, 704},   // 768 high: shrunk, same shape
        {"1024x1280x24", {}, 540, 960},  // room enough: the default
        {"1024x1280x24", {"--fullscreen"}, 1024, 1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        TempDir dir;
        const std::string shot = dir.File("shot.png");
        std::vector<std::string> args = {"--fixed-step", "--seconds",  "0.5",
                                         "--log-plain",  "--data-dir", dir.File("data"),
                                         "--screenshot", shot + "@0.4"};
        // Added behind the screenshot's value; the leading dashes make --fullscreen a flag of its
        // own and not one more screenshot.
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ProgramResult r = RunInfernal(args, 120,
                                      std::string("env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a "
                                                  "-s '-screen 0 ") +
                                          c.screen + "'");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        int w = 0, h = 0, n = 0;
        // The picture is as large as the window, so its header is enough. stbi_info decodes no
        // pixels and leaves nothing to free.
        ASSERT_TRUE(stbi_info(shot.c_str(), &w, &h, &n)) << r.out;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
}  // namespace ih::test
