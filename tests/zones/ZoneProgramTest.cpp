// The program with the sample zone scene (tests/fixtures/zones): a devil with 30 money
// walks into a zone priced 50 and pays; the next run it tops up to 30 again and completes
// the level. Headless through --state-out, and in a window under Xvfb for the label.
#include "platform/assets/Assets.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <filesystem>

namespace ih::test {
namespace {

// Runs the real program as a child process against a private copy of the content and judges it
// from outside: exit code, log text, state dump, save file and screenshot pixels. The fixture
// prepares a content folder whose only scene is the sample zone, and the tests start the program
// on it. Runs that share a data directory continue from each other's saves, while runs given
// different directories start independently. GoogleTest builds a new fixture for each test, so
// nothing carries over from one test to the other.
class ZoneProgram : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        content = dir.File("content");
        fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
        // Clears the copied scenes first, so the fixture scene is the only one the program can
        // load; the repository's own content stays untouched.
        for (const auto& f : fs::directory_iterator(content + "/scenes"))
            fs::remove(f.path());
        fs::copy_file(RepoPath("tests/fixtures/zones/scenes/0_Start.json"),
                      content + "/scenes/0_Start.json");
    }

    struct Run {
        int exitCode = -1;
        std::string output;
        Json state;
    };
    // Both calls in a test use the same "data" directory, which is what lets a second run pick up
    // the first one's progress.
    Run Headless(double seconds) {
        const std::string stateFile = dir.File("state.json");
        // Without this, a run that wrote no state would be judged by the file left from the run
        // before.
        std::filesystem::remove(stateFile);
        const ProgramResult r = RunInfernal({"--headless", "--log-plain", "--content", content,
                                             "--data-dir", dir.File("data"), "--seconds",
                                             std::to_string(seconds), "--state-out", stateFile});
        // Joins both output streams, so the log searches find a message whichever stream it went
        // to.
        Run run{r.exitCode, r.out + r.err, Json()};
        std::string error;
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, run.state, error);
        return run;
    }
    std::string DataFile(const std::string& name) {
        std::string text;
        Storage::ReadFile(dir.File("data/" + name), text);
        return text;
    }

    TempDir dir;
    std::string content;
};

TEST_F(ZoneProgram, TheSampleZoneTakesPartialPaymentsAcrossRuns) {
    Run first = Headless(6);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output.find("error:"), std::string::npos) << first.output;
    EXPECT_EQ(first.output.find("Upgrade Success"), std::string::npos) << first.output;
    EXPECT_EQ(first.state["accounts"]["SampleZone"]["Money"], 30.0) << first.state.dump();
    EXPECT_EQ(first.state["accounts"]["Devil"]["Money"], 0.0);
    EXPECT_EQ(first.state["zones"]["SampleZone"]["level"], 0);
    EXPECT_EQ(DataFile("SaveZone.save"),
              R"({"zoneSaveDatas":[{"Id":"SampleZone","IsAvailable":true,"Level":0}]})");

    // The zone already holds 30 of its 50, so of the new 30 it takes 20 to finish the level and 10
    // are left over.
    Run second = Headless(9);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("info: Upgrade Success"), std::string::npos) << second.output;
    EXPECT_EQ(second.state["zones"]["SampleZone"]["level"], 1) << second.state.dump();
    // 20 completed level 0; the devil's last 10 went toward level 1 (80 money and 5 eyes).
    EXPECT_EQ(second.state["accounts"]["SampleZone"]["Money"], 10.0);
    EXPECT_EQ(second.state["accounts"]["Devil"]["Money"], 0.0);
    EXPECT_EQ(DataFile("SaveZone.save"),
              R"({"zoneSaveDatas":[{"Id":"SampleZone","IsAvailable":true,"Level":1}]})");
}

TEST_F(ZoneProgram, ThePriceLabelShowsOverTheZoneInAWindow) {
    if (!CommandExists("xvfb-run"))
        GTEST_SKIP() << "xvfb-run is not installed; the windowed check is skipped";
    struct Shot {
        double at;
        std::string file;
        std::vector<unsigned char> label;  // the label's pixels
        int white = 0;
    };
    // Each shot is its own run with its own data directory (data25 and data45), so both start from
    // the same point and differ only in the moment captured.
    Shot shots[] = {{2.5, dir.File("early.png"), {}, 0}, {4.5, dir.File("late.png"), {}, 0}};
    for (Shot& s : shots) {
        // The run lasts 0.2 s past the capture time, so the screenshot is due before the program
        // ends.
        const ProgramResult r = RunInfernal(
            {"--log-plain", "--fixed-step", "--content", content, "--data-dir",
             dir.File("data" + std::to_string(int(s.at * 10))), "--screenshot",
             s.file + "@" + std::to_string(s.at), "--seconds", std::to_string(s.at + 0.2)},
            120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // Guards against a fallback to headless mode, which would make this check pointless.
        EXPECT_EQ(r.out.find("running headless"), std::string::npos) << r.out;
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load(s.file.c_str(), &w, &h, &n, 4);
        ASSERT_NE(px, nullptr) << r.out;
        ASSERT_EQ(w, 540);
        ASSERT_EQ(h, 960);
        // The label floats over the zone, right of the middle, in the upper half: white
        // digits on its dark plate.
        for (int y = 290; y < 400; ++y)
            for (int x = 250; x < 540; ++x) {
                // Four channels were requested from stb_image, so a pixel is 4 bytes; only its
                // first three, without alpha, are kept in the label.
                const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                s.white += p[0] > 225 && p[1] > 225 && p[2] > 225;
                s.label.insert(s.label.end(), p, p + 3);
            }
        stbi_image_free(px);
        EXPECT_GT(s.white, 300) << "no price label at " << s.at << " s";
    }
    // The label counted down in between: its pixels changed.
    size_t changed = 0;
    // Steps by 3 to compare just the red byte of each pixel, so a pixel counts at most once. Both
    // labels have equal length because the image size was asserted and the region is fixed.
    for (size_t i = 0; i < shots[0].label.size(); i += 3)
        changed += shots[0].label[i] != shots[1].label[i];
    EXPECT_GT(changed, 200u);
}

}  // namespace
}  // namespace ih::test
