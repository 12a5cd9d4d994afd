// The debug panel in the shipped game, headless through --input and --state-out: with
// --debug-panel a tap on its button opens it (freezing game time), and a tap on the
// player's GainMoney button credits the account; without the flag the button is not there.
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>

namespace ih::test {
namespace {

// Screen points of a 1080 × 1920 headless run: the main menu, the panel's button (top
// left), the player's group title (the fourth group, after the advertising service, the
// upgrade service and the resource commands), and GainMoney's execute button once the
// group is unfolded.
constexpr const char* TAP_MENU = R"({"t": 3.0, "tap": [540, 900]})";
constexpr const char* TAP_PANEL = R"({"t": 3.5, "tap": [128, 1856]})";
constexpr const char* TAP_PLAYER = R"({"t": 4.0, "tap": [540, 1304]})";
constexpr const char* TAP_GAIN_MONEY = R"({"t": 4.5, "tap": [540, 1116]})";

class DebugPanelProgram : public ::testing::Test {
protected:
    struct Run {
        ProgramResult result;
        Json state;
    };
    Run Headless(const std::vector<std::string>& events, std::vector<std::string> extra) {
        std::string script = "[";
        for (size_t i = 0; i < events.size(); ++i)
            script += (i ? ", " : "") + events[i];
        script += "]";
        const std::string scriptFile = dir.File("input.json");
        EXPECT_TRUE(Storage::WriteFileAtomic(scriptFile, script));
        const std::string stateFile = dir.File("state.json");
        std::filesystem::remove(stateFile);
        std::vector<std::string> args = {"--headless", "--log-plain", "--data-dir",  data,
                                         "--input",    scriptFile,    "--state-out", stateFile};
        args.insert(args.end(), extra.begin(), extra.end());
        Run run{RunInfernal(args), Json()};
        std::string error;
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, run.state, error);
        return run;
    }
    // The shipped content with the panel's time freeze off, so the script (in game time)
    // goes on while the panel is open.
    std::string ContentWithoutFreeze() {
        const std::string copy = dir.File("content");
        std::filesystem::copy(RepoPath("content"), copy, std::filesystem::copy_options::recursive);
        const std::string settings = copy + "/settings/ZarboSettings.json";
        Json json;
        std::string error;
        EXPECT_TRUE(Assets::ReadJsonFile(settings, json, error)) << error;
        json["freezeTime"] = false;
        EXPECT_TRUE(Storage::WriteFileAtomic(settings, json.dump()));
        return copy;
    }
    static double Money(const Run& r) {
        const Json& account = r.state["accounts"]["Player"];
        return account.contains("Money") ? account["Money"].get<double>() : -1;
    }

    TempDir dir;
    std::string data = dir.File("data");
};

TEST_F(DebugPanelProgram, ATapOnGainMoneyCreditsThePlayer150) {
    const std::string content = ContentWithoutFreeze();
    const Run r = Headless({TAP_MENU, TAP_PANEL, TAP_PLAYER, TAP_GAIN_MONEY},
                           {"--debug-panel", "--content", content, "--seconds", "5"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    EXPECT_DOUBLE_EQ(Money(r), 150) << r.state["accounts"].dump();
}

TEST_F(DebugPanelProgram, WithoutTheFlagTheShippedGameHasNoPanel) {
    const std::string content = ContentWithoutFreeze();
    const Run r = Headless({TAP_MENU, TAP_PANEL, TAP_PLAYER, TAP_GAIN_MONEY},
                           {"--content", content, "--seconds", "5"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    EXPECT_DOUBLE_EQ(Money(r), 0) << r.state["accounts"].dump();
}

TEST_F(DebugPanelProgram, TheOpenPanelStopsGameTime) {
    // Shipped settings: opening freezes the game, so the run ends by frames, at the time
    // the panel opened (the tap's release, two frames after 3.5 s).
    const Run r = Headless({TAP_MENU, TAP_PANEL}, {"--debug-panel", "--frames", "400"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ASSERT_TRUE(r.state["time"].is_number()) << r.state.dump();
    const double t = r.state["time"].get<double>();
    EXPECT_GT(t, 3.5);
    EXPECT_LT(t, 3.6);
    EXPECT_EQ(r.state["frame"], 400);
}

TEST_F(DebugPanelProgram, TheOpenPanelWithThePlayersGroupInASmallWindow) {
    if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed: the windowed panel is not checked";
    const std::string content = ContentWithoutFreeze();
    const std::string script = dir.File("window.json");
    // The same taps at half the size.
    ASSERT_TRUE(Storage::WriteFileAtomic(
        script, R"([{"t": 3.0, "tap": [270, 450]}, {"t": 3.5, "tap": [64, 928]},)"
                R"( {"t": 4.0, "tap": [270, 652]}])"));
    const std::string shot = dir.File("panel.png");
    // The GL driver keeps allocations until exit: no leak checks in the child.
    const ProgramResult r =
        RunInfernal({"--log-plain", "--width", "540", "--height", "960", "--fixed-step",
                     "--debug-panel", "--content", content, "--data-dir", data, "--input", script,
                     "--seconds", "4.6", "--screenshot", shot + "@4.5"},
                    120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1080x1920x24'");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << r.out;
    ASSERT_EQ(w, 540);
    ASSERT_EQ(h, 960);
    // Pixels near a colour in rows [y0, y1) from the top.
    const auto count = [&](int y0, int y1, int r0, int g0, int b0) {
        int c = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                c += std::abs(p[0] - r0) < 20 && std::abs(p[1] - g0) < 20 &&
                     std::abs(p[2] - b0) < 20;
            }
        return c;
    };
    const int tab = count(68, 108, 0xDB, 0x45, 0x30);        // the selected Agents tab
    const int execute = count(385, 420, 0xDB, 0x45, 0x30);   // GainMoney's button
    const int backdrop = count(650, 900, 0x12, 0x0D, 0x16);  // the panel over the game
    stbi_image_free(px);
    EXPECT_GT(tab, 3000);
    EXPECT_GT(execute, 12000);
    EXPECT_GT(backdrop, 100000);
}

}  // namespace
}  // namespace ih::test
