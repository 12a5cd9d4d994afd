#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

namespace ih::test {
namespace {

Json ReadState(const std::string& path) {
    std::string text, error;
    Json j;
    EXPECT_TRUE(Storage::ReadFile(path, text)) << path;
    EXPECT_TRUE(ParseJson(text, j, error)) << path << ": " << error;
    return j;
}

// The shipped game, headless at 1080 × 1920: the devil starts with three human angels,
// walks onto the shop's spot, sells them and closes the canvas; the next run walks to the
// anvil, presses the speed row it cannot pay (20) and the bubble row it can (15); a third
// run starts with what the second left. Screen points are the canvases' rows as laid out
// at that size (the shop's first row 1560 px up, the anvil's rows 1606 and 1462, buttons 875–885
// px across, the close button 389 px up above the 236 px advert banner).
TEST(Shop, SellingAtTheShopAndBuyingAtTheAnvilAreKeptAcrossRuns) {
    TempDir dir;
    const std::string data = dir.File("data");
    ASSERT_TRUE(Storage::CreateDirectories(data));
    ASSERT_TRUE(
        Storage::WriteFileAtomic(Storage::JoinPath(data, "vault.save"),
                                 R"({"accounts":[{"id":"Player","currencies":[0.0,3.0]}]})"));
    const std::string toShop = dir.File("shop.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(toShop, R"([{"t": 5.0, "tap": [540, 960]},
        {"t": 5.5, "stick": [0.83, -0.56], "duration": 1.0},
        {"t": 8.5, "tap": [885, 1560]}, {"t": 9.0, "tap": [540, 389]}])"));
    const std::string state1 = dir.File("state1.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "10", "--log-plain", "--data-dir",
                                   data, "--input", toShop, "--state-out", state1});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    Json j = ReadState(state1);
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
    j = ReadState(state2);
    EXPECT_EQ(j["zones"]["Anvil"]["open"], true) << j.dump();
    EXPECT_EQ(j["upgrades"]["speed"], 0);  // 15 money does not pay 20
    EXPECT_EQ(j["upgrades"]["bubble"], 1);
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 0.0);

    const std::string state3 = dir.File("state3.json");
    r = RunInfernal(
        {"--headless", "--seconds", "3", "--log-plain", "--data-dir", data, "--state-out", state3});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    j = ReadState(state3);
    EXPECT_EQ(j["upgrades"]["bubble"], 1);
    EXPECT_EQ(j["upgrades"]["speed"], 0);
    EXPECT_EQ(j["accounts"]["Player"]["Money"], 0.0);
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 0.0);
    EXPECT_EQ(j["zones"]["Shop"]["open"], false);
    EXPECT_EQ(j["zones"]["Anvil"]["open"], false);
}

}  // namespace
}  // namespace ih::test
