#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

namespace ih::test {
namespace {

// The shipped game, headless: start, tap the main menu, walk the devil (it starts facing the
// camera) to the first shaft with the joystick and stand there until it has paid. A new
// save holds nothing, so the run starts from a vault with the shaft's six angels.
TEST(Gameplay, WalkingToTheFirstShaftPaysItAndTheLevelIsSavedAcrossRuns) {
    TempDir dir;
    const std::string data = dir.File("data");
    ASSERT_TRUE(Storage::CreateDirectories(data));
    ASSERT_TRUE(
        Storage::WriteFileAtomic(Storage::JoinPath(data, "vault.save"),
                                 R"({"accounts":[{"id":"Player","currencies":[0.0,6.0]}]})"));
    const std::string script = dir.File("walk.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(
        script,
        R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [-0.6, 0.8], "duration": 1.3}])"));
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "12", "--log-plain", "--data-dir",
                                   data, "--input", script, "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("info: Upgrade Success"), std::string::npos) << r.out;
    // The shipped content starts and plays without a single complaint.
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    Json j = ReadOutputJson(state);
    EXPECT_EQ(j["gameState"], "GAME");
    EXPECT_GE(j["zones"]["Shaft_1"]["level"].get<int>(), 1);
    EXPECT_EQ(j["zones"]["Shaft_2"]["available"], false);
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 0.0);
    const auto pos = j["player"]["position"];
    EXPECT_NEAR(pos[0].get<double>(), -3, 1.5);  // standing in the shaft's zone
    EXPECT_NEAR(pos[2].get<double>(), -5, 1.5);
    const int level = j["zones"]["Shaft_1"]["level"].get<int>();

    // A second run starts where the first stopped.
    const std::string state2 = dir.File("state2.json");
    r = RunInfernal(
        {"--headless", "--seconds", "4", "--log-plain", "--data-dir", data, "--state-out", state2});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    Json j2 = ReadOutputJson(state2);
    EXPECT_EQ(j2["zones"]["Shaft_1"]["level"].get<int>(), level);
    EXPECT_EQ(j2["accounts"]["Shaft_1"], j["accounts"]["Shaft_1"]);
    EXPECT_TRUE(Storage::FileExists(Storage::JoinPath(data, "SaveZone.save")));
    EXPECT_TRUE(Storage::FileExists(Storage::JoinPath(data, "vault.save")));
}

}  // namespace
}  // namespace ih::test
