#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace ih::test {
namespace {

// The first money loop of the shipped game, headless at 1080 × 1920, from a new save: the
// devil walks to the nearest human-angel cloud and stands there until it is empty (three
// angels); the next run walks onto the shop's spot, sells them and closes the canvas; the
// next walks to the anvil, presses the speed row it cannot pay (20) and the bubble row it can
// (15); a last run starts with what that one left. The log says what happened in each run.
// Screen points are the canvases' rows as laid out at that size (the shop's first row 1560
// px up, the anvil's rows 1606 and 1462, buttons 875–885 px across, the close button 389 px
// up above the 236 px advert banner).
TEST(Shop, FromANewSaveHarvestingSellingAndBuyingAreKeptAcrossRuns) {
    TempDir dir;
    const std::string data = dir.File("data");
    const auto logged = [](const ProgramResult& r, const std::string& line) {
        const std::vector<std::string> lines = r.OutLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const std::string toCloud = dir.File("cloud.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(
        toCloud,
        R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [0.08, 0.997], "duration": 2.4}])"));
    const std::string state0 = dir.File("state0.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "13", "--log-plain", "--data-dir",
                                   data, "--input", toCloud, "--state-out", state0});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(logged(r, "info: [Ressource] Cloud_Human_2 is empty; it refills in 8 s")) << r.out;
    Json j = ReadOutputJson(state0);
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 3.0) << j.dump();
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 0.0);

    const std::string toShop = dir.File("shop.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(toShop, R"([{"t": 5.0, "tap": [540, 960]},
        {"t": 5.5, "stick": [0.83, -0.56], "duration": 1.0},
        {"t": 8.5, "tap": [885, 1560]}, {"t": 9.0, "tap": [540, 389]}])"));
    const std::string state1 = dir.File("state1.json");
    r = RunInfernal({"--headless", "--seconds", "10", "--log-plain", "--data-dir", data, "--input",
                     toShop, "--state-out", state1});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    EXPECT_TRUE(logged(r, "info: [Sell] 3 AngelHuman for 15 Money")) << r.out;
    j = ReadOutputJson(state1);
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 15.0) << j.dump();
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 0.0);
    EXPECT_EQ(j["zones"]["Shop"]["open"], false);  // closed again
    const Json shopSpot = j["zones"]["Shop"]["position"];
    const Json pos = j["player"]["position"];
    EXPECT_NEAR(pos[0].get<double>(), shopSpot[0].get<double>(), 1.0);
    EXPECT_NEAR(pos[2].get<double>(), shopSpot[2].get<double>(), 1.0);

    const std::string toAnvil = dir.File("anvil.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(toAnvil, R"([{"t": 5.0, "tap": [540, 960]},
        {"t": 5.5, "stick": [-0.963, -0.269], "duration": 1.85},
        {"t": 9.0, "tap": [875, 1606]}, {"t": 9.5, "tap": [875, 1462]}])"));
    const std::string state2 = dir.File("state2.json");
    r = RunInfernal({"--headless", "--seconds", "10.5", "--log-plain", "--data-dir", data,
                     "--input", toAnvil, "--state-out", state2});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(logged(r, "info: [Upgrade] BUBBLE bought for 15 Money")) << r.out;
    EXPECT_FALSE(logged(r, "info: [Upgrade] SPEED bought for 20 Money")) << r.out;
    j = ReadOutputJson(state2);
    EXPECT_EQ(j["zones"]["Anvil"]["open"], true) << j.dump();
    EXPECT_EQ(j["upgrades"]["speed"], 0);  // 15 money does not pay 20
    EXPECT_EQ(j["upgrades"]["bubble"], 1);
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 0.0);

    const std::string state3 = dir.File("state3.json");
    r = RunInfernal(
        {"--headless", "--seconds", "3", "--log-plain", "--data-dir", data, "--state-out", state3});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    j = ReadOutputJson(state3);
    EXPECT_EQ(j["upgrades"]["bubble"], 1);
    EXPECT_EQ(j["upgrades"]["speed"], 0);
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 0.0);
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 0.0);
    EXPECT_EQ(j["zones"]["Shop"]["open"], false);
    EXPECT_EQ(j["zones"]["Anvil"]["open"], false);
}

}  // namespace
}  // namespace ih::test
