// The debug panel in the shipped game, through --input and --state-out: with --debug-panel
// a tap on its button opens it (freezing game time), and a tap on the player's GainMoney
// button credits the account; without the flag there is no panel. Where to tap comes from
// the panel's own report in --state-out, so new groups do not move the test's taps.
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

std::string TapAt(double t, const Json& point) {
    char at[32];
    std::snprintf(at, sizeof at, "%.2f", t);
    return std::string(R"({"t": )") + at + R"(, "tap": )" + point.dump() + "}";
}

// A screen of width × height: the main menu's tap, and the panel's button at the top left.
struct Screen {
    std::vector<std::string> flags;  // none: the headless default, 1080 × 1920
    std::string menu, panel;
};
const Screen FULL{{}, TapAt(3.0, Json::array({540, 900})), TapAt(3.5, Json::array({128, 1856}))};
const Screen HALF{{"--width", "540", "--height", "960"},
                  TapAt(3.0, Json::array({270, 450})),
                  TapAt(3.5, Json::array({64, 928}))};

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
        // Every run starts from a new save: money gained in one stays out of the next.
        const std::string data = dir.File("data" + std::to_string(++_runs));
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
    static double Money(Run& r) {
        Json& account = r.state["accounts"]["Player"];
        return account.contains("Money") ? account["Money"].get<double>() : -1;
    }
    // The panel's group of `name` in the state, or null.
    static Json Group(Run& r, const std::string& name) {
        const Json& panel = r.state["debugPanel"];
        if (panel.is_object())
            for (const Json& g : panel["groups"])
                if (g["name"] == name) return g;
        return nullptr;
    }
    static Json Button(const Json& group, const std::string& method) {
        if (group.is_object())
            for (const Json& m : group["methods"])
                if (m["name"] == method) return m["button"];
        return nullptr;
    }
    // The screen points of the player's group title and, once it is unfolded, of its
    // GainMoney button: two runs that open the panel and report it.
    void Locate(const std::string& content, const Screen& screen, Json& title, Json& gainMoney) {
        std::vector<std::string> args = {"--debug-panel", "--content", content, "--seconds", "4"};
        args.insert(args.end(), screen.flags.begin(), screen.flags.end());
        Run open = Headless({screen.menu, screen.panel}, args);
        ASSERT_EQ(open.result.exitCode, 0) << open.result.out << open.result.err;
        ASSERT_EQ(open.state["debugPanel"]["shown"], true) << open.state.dump();
        const Json player = Group(open, "Player");
        ASSERT_TRUE(player.is_object()) << open.state["debugPanel"].dump();
        EXPECT_EQ(player["folded"], true);
        EXPECT_TRUE(player["methods"].empty());  // folded: no buttons to tap
        title = player["title"];
        args[4] = "4.4";
        Run unfolded = Headless({screen.menu, screen.panel, TapAt(4.0, title)}, args);
        ASSERT_EQ(unfolded.result.exitCode, 0) << unfolded.result.out << unfolded.result.err;
        EXPECT_EQ(Group(unfolded, "Player")["folded"], false);
        gainMoney = Button(Group(unfolded, "Player"), "GainMoney");
        ASSERT_TRUE(gainMoney.is_array()) << unfolded.state["debugPanel"].dump();
    }

    TempDir dir;
    int _runs = 0;
};

TEST_F(DebugPanelProgram, ATapOnGainMoneyCreditsThePlayer150AndWithoutTheFlagThereIsNoPanel) {
    const std::string content = ContentWithoutFreeze();
    Json title, gainMoney;
    ASSERT_NO_FATAL_FAILURE(Locate(content, FULL, title, gainMoney));
    const std::vector<std::string> taps = {FULL.menu, FULL.panel, TapAt(4.0, title),
                                           TapAt(4.5, gainMoney)};
    Run r = Headless(taps, {"--debug-panel", "--content", content, "--seconds", "5"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    EXPECT_DOUBLE_EQ(Money(r), 150) << r.state["accounts"].dump();

    Run off = Headless(taps, {"--content", content, "--seconds", "5"});
    ASSERT_EQ(off.result.exitCode, 0) << off.result.out << off.result.err;
    EXPECT_DOUBLE_EQ(Money(off), 0) << off.state["accounts"].dump();
    EXPECT_TRUE(off.state["debugPanel"].is_null()) << off.state["debugPanel"].dump();
}

TEST_F(DebugPanelProgram, TheOpenPanelStopsGameTime) {
    // Shipped settings: opening freezes the game, so the run ends by frames, at the time
    // the panel opened (the tap's release, two frames after 3.5 s).
    Run r = Headless({FULL.menu, FULL.panel}, {"--debug-panel", "--frames", "400"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ASSERT_TRUE(r.state["time"].is_number()) << r.state.dump();
    const double t = r.state["time"].get<double>();
    EXPECT_GT(t, 3.5);
    EXPECT_LT(t, 3.6);
    EXPECT_EQ(r.state["frame"], 400);
    EXPECT_EQ(r.state["debugPanel"]["shown"], true);
}

TEST_F(DebugPanelProgram, TheOpenPanelWithThePlayersGroupInASmallWindow) {
    if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed: the windowed panel is not checked";
    const std::string content = ContentWithoutFreeze();
    Json title, gainMoney;
    ASSERT_NO_FATAL_FAILURE(Locate(content, HALF, title, gainMoney));
    const std::string script = dir.File("window.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(
        script, "[" + HALF.menu + ", " + HALF.panel + ", " + TapAt(4.0, title) + "]"));
    const std::string shot = dir.File("panel.png");
    // The GL driver keeps allocations until exit: no leak checks in the child.
    const ProgramResult r =
        RunInfernal({"--log-plain", "--width", "540", "--height", "960", "--fixed-step",
                     "--debug-panel", "--content", content, "--data-dir", dir.File("window"),
                     "--input", script, "--seconds", "4.6", "--screenshot", shot + "@4.5"},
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
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = 0; x < w; ++x) {
                const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                c += std::abs(p[0] - r0) < 20 && std::abs(p[1] - g0) < 20 &&
                     std::abs(p[2] - b0) < 20;
            }
        return c;
    };
    const int row = h - gainMoney[1].get<int>();       // GainMoney's button, from the top
    const int tab = count(68, 108, 0xDB, 0x45, 0x30);  // the selected Agents tab
    const int execute = count(row - 15, row + 15, 0xDB, 0x45, 0x30);
    const int backdrop = count(h - 300, h - 60, 0x12, 0x0D, 0x16);  // the panel over the game
    stbi_image_free(px);
    EXPECT_GT(tab, 3000);
    EXPECT_GT(execute, 12000);
    EXPECT_GT(backdrop, 100000);
}

}  // namespace
}  // namespace ih::test
