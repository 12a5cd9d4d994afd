// The debug panel in the shipped game, headless through --input and --state-out: with
// --debug-panel a tap on its button opens it (freezing game time), and a tap on the
// player's GainMoney button credits the account; without the flag the button is not there.
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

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

}  // namespace
}  // namespace ih::test
