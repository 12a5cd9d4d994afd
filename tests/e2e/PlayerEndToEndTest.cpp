// The shipped game with the devil, headless through --state-out: leaving hell runs the
// bubble down and turns it weak, hell makes it strong again; a broken PlayerData asset
// stops the program with a content error; a saved level out of range is read in range.
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <filesystem>

namespace ih::test {
namespace {

// Runs the shipped game as a child process on a data folder of the test's own. GoogleTest builds a
// new fixture for each test, so no saves pass between tests, but Headless calls within one test
// share the folder and a later run starts from what an earlier one saved. The fixture only names
// that folder; a test that plants a save creates it first.
class PlayerProgram : public ::testing::Test {
protected:
    struct Run {
        ProgramResult result;
        Json state;
    };
    // The tap on the main menu at 3 s, then the script's events.
    Run Headless(double seconds, const std::string& events,
                 const std::vector<std::string>& extra = {}) {
        // The events are pasted in behind the tap, inside the same JSON array, so a string that is
        // not empty has to begin with a comma; an empty one leaves the tap alone.
        const std::string script = dir.File("input.json");
        EXPECT_TRUE(
            Storage::WriteFileAtomic(script, R"([{"t": 3.0, "tap": [540, 900]})" + events + "]"));
        const std::string stateFile = dir.File("state.json");
        // A test may call this several times with the same file name. Removing the old state first
        // means that a run which dies before writing one gives back a null state, not the numbers
        // of the run before.
        std::filesystem::remove(stateFile);
        std::vector<std::string> args = {"--headless", "--log-plain", "--data-dir",
                                         data,         "--seconds",   std::to_string(seconds),
                                         "--input",    script,        "--state-out",
                                         stateFile};
        args.insert(args.end(), extra.begin(), extra.end());
        // The state begins as null and is filled only if the program left a file, which is why
        // tests assert the exit code before they look into it.
        Run run{RunInfernal(args), Json()};
        std::string error;
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, run.state, error);
        return run;
    }
    // rfind with position 0 can match only at the start of a line, so this is a prefix test: a
    // warning or an error fails it and is printed with the failure.
    static void ExpectOnlyInfo(const ProgramResult& r) {
        for (const std::string& line : r.OutLines())
            EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    }

    // Has to stay above data: members are initialised in the order of their declaration, and
    // data's initialiser calls dir.File.
    TempDir dir;
    std::string data = dir.File("data");
};

// North out of hell (the hell zone ends at z = 0): the devil is in heaven from about 5.3 s.
constexpr const char* INTO_HEAVEN = R"(, {"t": 3.5, "stick": [0, 1], "duration": 2.6})";

// The run ends one second after the tap and no stick event is sent, so these are the values before
// any movement. bubbleLeft is null, not a full bubble, because nothing counts down in hell.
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
    // The whole account is compared, so a further currency in it would fail the test even at zero.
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
    // 5 / 1.5 is 3.333..., which has no exact binary form, so this speed gets a tolerance where
    // the strong speed of 5 is compared as a double.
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

// Level 12 comes back as 4, the top of the speed table with its speed of 7, and level -4 comes
// back as 0. AxeLevel 2 is in range and must stay silent, so the two bad levels give exactly two
// warnings.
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

// Text and null fall back to level 0, while 2.5 loses its fraction and becomes 2. Every bad value
// costs one warning and no error, and the run still ends with exit code 0.
TEST_F(PlayerProgram, ASavedLevelOfTheWrongTypeIsReadAsAWholeLevelWithOneWarning) {
    ASSERT_TRUE(Storage::CreateDirectories(data));
    ASSERT_TRUE(Storage::WriteFileAtomic(
        Storage::JoinPath(data, "PlayerSave.save"),
        R"({"LevelToLoad":0,"SpeedLevel":"fast","AxeLevel":2.5,"RodLevel":1,"BagLevel":null})"));
    const Run r = Headless(4, "");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out << r.result.err;
    EXPECT_DOUBLE_EQ(r.state["player"]["speed"].get<double>(), 5);
    EXPECT_EQ(r.state["upgrades"]["speed"], 0);
    EXPECT_EQ(r.state["upgrades"]["axe"], 2);
    EXPECT_EQ(r.state["upgrades"]["rod"], 1);  // the rest of the file is kept
    EXPECT_EQ(r.state["upgrades"]["bag"], 0);
    std::vector<std::string> warnings;
    for (const std::string& line : r.result.OutLines()) {
        EXPECT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
        if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
    }
    // Asserted, not expected, because the lines below index the list. They also fix the order of
    // the warnings: bag, speed, axe, which differs from the order of the keys in the save.
    ASSERT_EQ(warnings.size(), 3u) << r.result.out;
    EXPECT_EQ(warnings[0],
              "warning: [Save] PlayerSave BagLevel null is not a whole number: level 0 is used");
    EXPECT_NE(warnings[1].find("SpeedLevel \"fast\""), std::string::npos) << warnings[1];
    EXPECT_NE(warnings[2].find("AxeLevel 2.5 is not a whole number: level 2"), std::string::npos)
        << warnings[2];
}

// An unusable asset has to end the run with exit code 2 and a message that names it. The second
// case holds 1e39, a valid JSON number and a valid double but above the largest float, about
// 3.4e38.
TEST_F(PlayerProgram, ABrokenPlayerDataAssetIsAContentErrorNamingIt) {
    namespace fs = std::filesystem;
    const std::string content = dir.File("content");
    // The asset is broken in a copy of the content folder, so the repository stays as it is and
    // everything except PlayerData.json remains valid.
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

// --- in a window ------------------------------------------------------------------------

bool CommandExists(const std::string& name) {
    // The shell's command -v exits with 0 only when it finds the name; its output is thrown away
    // so that the test log stays readable.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Pixels of a screenshot's top third (the HUD) that `match`.
template <class F>
int CountTop(const std::string& file, F match) {
    // A file that cannot be read gives -1. That would slip through an upper limit such as "less
    // than 100", so the failure is recorded here as well.
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(file.c_str(), &w, &h, &n, 4);
    EXPECT_NE(px, nullptr) << file;
    if (!px) return -1;
    int count = 0;
    for (int y = 0; y < h / 3; ++y)
        for (int x = 0; x < w; ++x) {
            // stbi_load was asked for four channels, so a pixel is 4 bytes wide whatever the PNG
            // holds. Rows run from the top, so y below h / 3 is the top third.
            const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
            count += match(int(p[0]), int(p[1]), int(p[2]));
        }
    stbi_image_free(px);
    return count;
}
bool GaugeOrange(int r, int g, int b) {
    return r > 230 && g > 80 && g < 130 && b < 60;
}
// The green ranges of this colour and GaugeOrange do not meet (above 160 against below 130), so no
// pixel is counted as both.
bool CounterGold(int r, int g, int b) {
    return r > 200 && g > 160 && g < 215 && b < 110;
}
// The last condition drops greyish pixels that pass the single ranges: (145, 105, 150) fails, as
// 145 is not above 155.
bool WeakPurple(int r, int g, int b) {  // the feedback's edge over the heaven floor
    return r > 140 && r < 200 && g > 60 && g < 110 && b > 125 && b < 185 && r > g + 50;
}

TEST_F(PlayerProgram, InAWindowTheGaugeCountsUnderTheBannerThenTheWeakFeedbackShows) {
    if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed: the windowed HUD check is skipped";
    const std::string script = dir.File("walk.json");
    // The default window is 540 x 960, half the headless screen each way, so the tap at (540, 900)
    // becomes (270, 450) here.
    ASSERT_TRUE(
        Storage::WriteFileAtomic(script, std::string(R"([{"t": 3.0, "tap": [270, 450]})") +
                                             R"(, {"t": 3.5, "stick": [0, 1], "duration": 2.6}])"));
    // Each shot starts from a new save, since the data folder is wiped first. The run lasts 0.3 s
    // longer than the shot's time because a screenshot due after the end of the run is refused.
    auto shoot = [&](const std::string& name, double at) {
        std::filesystem::remove_all(data);
        const std::string file = dir.File(name);
        // The GL driver keeps allocations until exit: no leak checks in the child.
        const ProgramResult r = RunInfernal(
            {"--log-plain", "--data-dir", data, "--input", script, "--seconds",
             std::to_string(at + 0.3), "--screenshot", file + "@" + std::to_string(at)},
            120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'");
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return file;
    };
    // At 8 s the devil has been out of hell for about 2.7 s, so the bubble is still counting; at
    // 15.5 s it has been over for about 2 s.
    const std::string counting = shoot("counting.png", 8);
    EXPECT_GT(CountTop(counting, GaugeOrange), 3000) << "the gauge, about half full";
    EXPECT_GT(CountTop(counting, CounterGold), 300) << "the money counter and the banner";
    EXPECT_LT(CountTop(counting, WeakPurple), 100) << "no weak feedback yet";
    const std::string weak = shoot("weak.png", 15.5);
    EXPECT_LT(CountTop(weak, GaugeOrange), 500) << "the gauge is empty";
    EXPECT_GT(CountTop(weak, WeakPurple), 5000) << "the weak feedback's edge";
}

}  // namespace
}  // namespace ih::test
