// tools/plot_report.py draws a bot report as a PNG, and refuses a file that is not one.
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <stb/stb_image.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ih::test {
namespace {

// The exit code stays -1 unless the script's shell exits normally.
struct PlotResult {
    int exitCode = -1;
    std::string out;
};

// The paths are put between single quotes as they are, so they must not contain one themselves.
// Both output streams end up in `out`, for the failure messages.
PlotResult Plot(const TempDir& dir, const std::string& report, const std::string& png) {
    const std::string out = dir.File("out");
    const std::string cmd = "/usr/bin/python3 '" IH_SOURCE_DIR "/tools/plot_report.py' '" + report +
                            "' '" + png + "' >'" + out + "' 2>&1";
    PlotResult r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Storage::ReadFile(out, r.out);
    return r;
}

// The small report includes edge cases too: a null banner, an empty goods list, a count that falls
// back to 0, and money that drops from 12 to 3 after the purchase.
TEST(PlotReport, DrawsMoneyGoodsStepsAndPurchases) {
    TempDir dir;
    const std::string report = dir.File("r.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(report, R"({
      "seed": 1, "until": "tutorial-finished",
      "tutorial": {"finished": true, "alreadyFinished": false, "finishedAt": 3},
      "steps": [{"step": 0, "time": 0.5, "banner": "COLLECT 6 ANGELS"},
                {"step": 10, "time": 3, "banner": null}],
      "samples": [{"time": 0, "money": 0, "goods": {}},
                  {"time": 1, "money": 5, "goods": {"AngelHuman": 2}},
                  {"time": 2, "money": 12, "goods": {"AngelHuman": 0}},
                  {"time": 3, "money": 3, "goods": {"AngelHuman": 1}}],
      "purchases": [{"time": 2.5, "upgrade": "bubble", "level": 1}],
      "levelUps": [{"time": 1.5, "zone": "Shaft_1", "level": 1}]})"));
    const std::string png = dir.File("r.png");
    const PlotResult r = Plot(dir, report, png);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels makes the loader convert to RGB, so the scan can move 3 bytes a pixel
    // whatever `n` says the file holds.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(pixels, nullptr) << "a PNG";
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 700);
    // The money line's gold shows somewhere in the picture.
    bool gold = false;
    for (int i = 0; i < w * h && !gold; ++i) {
        const unsigned char* p = pixels + i * 3;
        // Each channel may be off by up to 11, so red passes from 189 to 211. One such pixel is
        // enough and ends the loop.
        gold =
            std::abs(p[0] - 0xC8) < 12 && std::abs(p[1] - 0x9B) < 12 && std::abs(p[2] - 0x12) < 12;
    }
    stbi_image_free(pixels);
    EXPECT_TRUE(gold);
}

// One input is valid JSON of another shape, the other does not exist. Both must end with 2, and
// the first must leave no picture behind.
TEST(PlotReport, RefusesWhatIsNotABotReport) {
    TempDir dir;
    const std::string notReport = dir.File("state.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(notReport, R"({"frame": 3})"));
    const PlotResult a = Plot(dir, notReport, dir.File("a.png"));
    EXPECT_EQ(a.exitCode, 2);
    EXPECT_NE(a.out.find("not a bot report"), std::string::npos) << a.out;
    const PlotResult b = Plot(dir, dir.File("missing.json"), dir.File("b.png"));
    EXPECT_EQ(b.exitCode, 2);
    EXPECT_FALSE(Storage::FileExists(dir.File("a.png")));
}

}  // namespace
}  // namespace ih::test
