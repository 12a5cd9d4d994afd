// The shipped game, headless and scripted: the devil (seeded with angels through a prepared
// data folder) feeds the cauldron, or pays the first shaft. Runs are deterministic, so the
// same script stopped at different game times shows the state along the way.
#include "platform/json/Json.hpp"
#include "platform/sdk/JsonLines.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <filesystem>

namespace ih::test {
namespace {

// What `--state-out` shows of a currency in an account (0 when it is not listed).
double Amount(const Json& state, const char* account, const char* currency) {
    if (!state.contains("accounts") || !state["accounts"].contains(account)) return 0;
    const Json& a = state["accounts"][account];
    return a.contains(currency) ? a[currency].get<double>() : 0.0;
}

class ConvertEndToEnd : public ::testing::Test {
protected:
    // A fresh data folder whose vault gives the devil `angels` human angels.
    std::string Seed(const std::string& name, int angels) {
        const std::string data = dir.File(name);
        EXPECT_TRUE(Storage::CreateDirectories(data));
        EXPECT_TRUE(Storage::WriteFileAtomic(
            Storage::JoinPath(data, "vault.save"),
            R"({"accounts":[{"id":"Player","currencies":[0.0,)" + std::to_string(angels) + "]}]}"));
        return data;
    }
    std::string Script(const std::string& name, const std::string& json) {
        const std::string path = dir.File(name);
        EXPECT_TRUE(Storage::WriteFileAtomic(path, json));
        return path;
    }
    // One run to `seconds` of game time; its state at exit.
    Json Run(const std::string& data, double seconds, const std::string& script = "") {
        const std::string state = dir.File("state.json");
        std::filesystem::remove(state);
        std::vector<std::string> args = {"--headless",  "--seconds",  std::to_string(seconds),
                                         "--log-plain", "--data-dir", data,
                                         "--state-out", state};
        if (!script.empty()) args.insert(args.end(), {"--input", script});
        const ProgramResult r = RunInfernal(args);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        for (const std::string& line : r.OutLines())
            EXPECT_EQ(line.rfind("error: ", 0), std::string::npos) << line;
        std::string text, error;
        Json j;
        EXPECT_TRUE(Storage::ReadFile(state, text));
        EXPECT_TRUE(ParseJson(text, j, error)) << error;
        return j;
    }
    // A copy of a data folder, to run on from the same saves.
    std::string Copy(const std::string& from, const std::string& name) {
        const std::string to = dir.File(name);
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
        return to;
    }

    TempDir dir;
};

// Tap the menu away, then walk from the start onto the cauldron's feeding spot and stand.
constexpr const char* TO_CAULDRON =
    R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [0.6, 0.8], "duration": 0.4}])";

TEST_F(ConvertEndToEnd, ThreeAngelsFedAreBoiledIntoThreeEyesOneEveryTwoSeconds) {
    const std::string walk = Script("walk.json", TO_CAULDRON);
    // The queue at 2-s intervals once the three are in the pot.
    const std::pair<double, int> samples[] = {{6, 3}, {8, 2}, {10, 1}, {12, 0}};
    for (auto [at, queue] : samples) {
        SCOPED_TRACE(at);
        const Json j = Run(Seed("feed" + std::to_string(int(at)), 3), at, walk);
        EXPECT_EQ(j["cauldron"]["queue"], queue) << j["cauldron"].dump();
        EXPECT_EQ(j["cauldron"]["output"].get<double>(), 3.0 - queue);
        EXPECT_EQ(Amount(j, "Player", "AngelHuman"), 0.0);
        EXPECT_EQ(Amount(j, "ConvertZone_Buffer", "AngelHuman"), queue);
        EXPECT_EQ(Amount(j, "ConvertZone", "Eye"), 3.0 - queue);
        ASSERT_TRUE(j.contains("cauldron") && j.contains("player")) << j.dump();
        const Json& spot = j["cauldron"]["position"];
        const Json& devil = j["player"]["position"];
        EXPECT_NEAR(devil[0].get<double>(), spot[0].get<double>(), 0.8);
        EXPECT_NEAR(devil[2].get<double>(), spot[2].get<double>(), 0.8);
    }
}

TEST_F(ConvertEndToEnd, AGameStoppedWithTwoQueuedConvertsThemAtOnceOnTheNextStart) {
    const std::string data = Seed("stopped", 3);
    const Json first = Run(data, 8, Script("walk.json", TO_CAULDRON));
    ASSERT_EQ(first["cauldron"]["queue"], 2) << first.dump();
    ASSERT_EQ(first["cauldron"]["output"], 1.0);
    // The next start, no input: still in the menu, the pot boils what it held.
    const Json early = Run(Copy(data, "early"), 2);
    EXPECT_EQ(early["cauldron"]["queue"], 2) << early["cauldron"].dump();
    const Json later = Run(Copy(data, "later"), 6.5);
    EXPECT_EQ(later["cauldron"]["queue"], 0) << later["cauldron"].dump();
    EXPECT_EQ(later["cauldron"]["output"], 3.0);
    EXPECT_EQ(Amount(later, "ConvertZone_Buffer", "AngelHuman"), 0.0);
}

TEST_F(ConvertEndToEnd, PayingTheFirstShaftGrowsItsBubbleWithItsCameraAndFreezesTheDevil) {
    // Walk to the shaft and pay; from 5.6 s push the stick again: the frozen devil stays.
    const std::string walk =
        Script("shaft.json",
               R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [-0.6, 0.8], "duration": 1.3},
            {"t": 5.6, "stick": [1.0, 0.0], "duration": 1.8}])");
    struct Sample {
        double at;
        int level;
        const char* camera;
        bool canMove;
        double scale;  // < 0: between 6 and 9
    };
    // The six angels are paid by about 5 s; the sequence then lasts 3 s.
    const Sample samples[] = {{4.5, 0, "VCam_main", true, 6},
                              {5.5, 1, "VCam_shaft1", false, 6},
                              {6.6, 1, "VCam_shaft1", false, -1},
                              {7.5, 1, "VCam_shaft1", false, 9},
                              {9.0, 1, "VCam_main", true, 9}};
    Json frozenAt;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.at);
        const std::string data = Seed("shaft" + std::to_string(int(s.at * 10)), 6);
        const Json j = Run(data, s.at, walk);
        ASSERT_TRUE(j.contains("zones") && j["zones"].contains("Shaft_1")) << j.dump();
        const Json& shaft = j["zones"]["Shaft_1"];
        EXPECT_EQ(shaft["level"], s.level) << shaft.dump();
        EXPECT_EQ(j["camera"], s.camera);
        EXPECT_EQ(j["player"]["canMove"], s.canMove);
        EXPECT_EQ(j["player"]["inHell"], true);  // frozen where he stands, in hell
        const double scale = shaft["bubbleScale"].get<double>();
        if (s.scale > 0) {
            EXPECT_NEAR(scale, s.scale, 1e-4);
        } else {
            EXPECT_GT(scale, 6.0);
            EXPECT_LT(scale, 9.0);
        }
        if (s.at == 5.5) frozenAt = j["player"]["position"];
        if (s.at == 7.5) {
            EXPECT_EQ(j["player"]["position"], frozenAt);
        }
        if (s.at == 9.0) {
            // complete(n) then start(n + 1) at the level-up, after the session's start.
            const std::vector<Json> lines =
                sdk::ReadJsonLines(Storage::JoinPath(data, "progression.jsonl"));
            ASSERT_GE(lines.size(), 2u);
            const Json& complete = lines[lines.size() - 2];
            const Json& start = lines.back();
            EXPECT_EQ(complete["status"], "complete");
            EXPECT_EQ(start["status"], "start");
            EXPECT_EQ(start["level"].get<int>(), complete["level"].get<int>() + 1);
        }
    }
}

}  // namespace
}  // namespace ih::test
