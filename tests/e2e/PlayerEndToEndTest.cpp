// The shipped game with the devil, headless through --state-out: leaving hell runs the
// bubble down and turns it weak, hell makes it strong again; a broken PlayerData asset
// stops the program with a content error; a saved level out of range is read in range.
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <filesystem>

namespace ih::test {
namespace {

class PlayerProgram : public ::testing::Test {
protected:
    struct Run {
        ProgramResult result;
        Json state;
    };
    // The tap on the main menu at 3 s, then the script's events.
    Run Headless(double seconds, const std::string& events,
                 const std::vector<std::string>& extra = {}) {
        const std::string script = dir.File("input.json");
        EXPECT_TRUE(
            Storage::WriteFileAtomic(script, R"([{"t": 3.0, "tap": [540, 900]})" + events + "]"));
        const std::string stateFile = dir.File("state.json");
        std::filesystem::remove(stateFile);
        std::vector<std::string> args = {"--headless", "--log-plain", "--data-dir",
                                         data,         "--seconds",   std::to_string(seconds),
                                         "--input",    script,        "--state-out",
                                         stateFile};
        args.insert(args.end(), extra.begin(), extra.end());
        Run run{RunInfernal(args), Json()};
        std::string error;
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, run.state, error);
        return run;
    }
    static void ExpectOnlyInfo(const ProgramResult& r) {
        for (const std::string& line : r.OutLines())
            EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    }

    TempDir dir;
    std::string data = dir.File("data");
};

// North out of hell (the hell zone ends at z = 0): the devil is in heaven from about 5.3 s.
constexpr const char* INTO_HEAVEN = R"(, {"t": 3.5, "stick": [0, 1], "duration": 2.6})";

TEST_F(PlayerProgram, FromANewSaveTheDevilStartsInHellWithNothing) {
    const Run r = Headless(4, "");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ExpectOnlyInfo(r.result);
    const Json& p = r.state["player"];
    EXPECT_EQ(p["inHell"], true) << p.dump();
    EXPECT_EQ(p["weak"], false);
    EXPECT_EQ(p["canMove"], true);
    EXPECT_TRUE(p["bubbleLeft"].is_null());
    EXPECT_TRUE(p["tool"].is_null());
    EXPECT_DOUBLE_EQ(p["speed"].get<double>(), 5);
    EXPECT_EQ(r.state["accounts"]["Player"], Json({{"Money", 0.0}})) << r.state["accounts"].dump();
    for (const char* stat :
         {"bag", "speed", "bubble", "health", "attack", "fork", "axe", "rod", "sycthe"})
        EXPECT_EQ(r.state["upgrades"][stat], 0) << stat;
}

TEST_F(PlayerProgram, OutsideHellTheBubbleRunsDownAndTheDevilTurnsWeakUntilBackInHell) {
    // Counting: a little over 4 s into the 8 s bubble.
    Run r = Headless(9.5, INTO_HEAVEN);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    const Json& counting = r.state["player"];
    EXPECT_EQ(counting["inHell"], false) << counting.dump();
    EXPECT_EQ(counting["weak"], false);
    EXPECT_DOUBLE_EQ(counting["speed"].get<double>(), 5);
    ASSERT_TRUE(counting["bubbleLeft"].is_number()) << counting.dump();
    EXPECT_GT(counting["bubbleLeft"].get<double>(), 3);
    EXPECT_LT(counting["bubbleLeft"].get<double>(), 5);
    EXPECT_GT(counting["position"][2].get<double>(), 0.5);

    // Past the bubble: weak, at 5 / 1.5.
    r = Headless(14.5, INTO_HEAVEN);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ExpectOnlyInfo(r.result);
    const Json& weak = r.state["player"];
    EXPECT_EQ(weak["weak"], true) << weak.dump();
    EXPECT_EQ(weak["inHell"], false);
    EXPECT_NEAR(weak["speed"].get<double>(), 5 / 1.5, 1e-5);
    EXPECT_TRUE(weak["bubbleLeft"].is_null());

    // Back south into hell: strong again.
    r = Headless(19,
                 std::string(INTO_HEAVEN) + R"(, {"t": 14.5, "stick": [0, -1], "duration": 3})");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    ExpectOnlyInfo(r.result);
    const Json& back = r.state["player"];
    EXPECT_EQ(back["weak"], false) << back.dump();
    EXPECT_EQ(back["inHell"], true);
    EXPECT_DOUBLE_EQ(back["speed"].get<double>(), 5);
    EXPECT_LT(back["position"][2].get<double>(), 0);
}

TEST_F(PlayerProgram, ASavedLevelOutOfItsTableIsReadInRangeWithOneWarning) {
    ASSERT_TRUE(Storage::CreateDirectories(data));
    ASSERT_TRUE(Storage::WriteFileAtomic(Storage::JoinPath(data, "PlayerSave.save"),
                                         R"({"SpeedLevel":12,"BubbleLevel":-4,"AxeLevel":2})"));
    const Run r = Headless(4, "");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    EXPECT_DOUBLE_EQ(r.state["player"]["speed"].get<double>(), 7);
    EXPECT_EQ(r.state["upgrades"]["speed"], 4);
    EXPECT_EQ(r.state["upgrades"]["bubble"], 0);
    EXPECT_EQ(r.state["upgrades"]["axe"], 2);
    int warnings = 0;
    for (const std::string& line : r.result.OutLines())
        if (line.rfind("warning: ", 0) == 0) {
            ++warnings;
            EXPECT_NE(line.find("[Upgrade] saved level"), std::string::npos) << line;
        }
    EXPECT_EQ(warnings, 2) << r.result.out;
}

TEST_F(PlayerProgram, ABrokenPlayerDataAssetIsAContentErrorNamingIt) {
    namespace fs = std::filesystem;
    const std::string content = dir.File("content");
    fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
    struct Case {
        const char* json;
        const char* fault;
    };
    for (const Case& c :
         {Case{R"({"type": "PlayerData", "PlayerSpeedData": []})", "PlayerSpeedData is empty"},
          Case{R"({"type": "PlayerData", "PlayerSpeedData": [{"PriceValue": 0, "StatValue": 5},
                  {"PriceValue": 1e39, "StatValue": 6}]})",
               "PlayerData"}}) {
        SCOPED_TRACE(c.json);
        ASSERT_TRUE(Storage::WriteFileAtomic(content + "/settings/PlayerData.json", c.json));
        const Run r = Headless(4, "", {"--content", content});
        EXPECT_EQ(r.result.exitCode, 2) << r.result.out << r.result.err;
        EXPECT_NE(r.result.out.find("PlayerData"), std::string::npos) << r.result.out;
        EXPECT_NE(r.result.out.find(c.fault), std::string::npos) << r.result.out;
    }
}

}  // namespace
}  // namespace ih::test
