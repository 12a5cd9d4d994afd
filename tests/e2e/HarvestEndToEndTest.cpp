#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

namespace ih::test {
namespace {

// The shipped game from a new save, headless: tap the main menu away, walk the devil up to
// the nearest human-angel cloud's spot and stand there until the cloud is empty. Its three
// angels land on the devil's back and in its account; the other nodes are untouched.
TEST(Harvest, StandingAtTheNearestHumanCloudUntilItEmptiesPutsThreeAngelsOnTheBack) {
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string script = dir.File("walk.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(
        script,
        R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [0.08, 0.997], "duration": 2.4}])"));
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "13", "--log-plain", "--data-dir",
                                   data, "--input", script, "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    Json j = ReadOutputJson(state);
    EXPECT_EQ(j["accounts"]["Player"]["AngelHuman"], 3.0);
    EXPECT_EQ(j["player"]["stack"], 3);
    EXPECT_EQ(j["player"]["tool"], nullptr);  // the harvest stopped with the empty node

    const Json& cloud = j["zones"]["Cloud_Human_2"];
    EXPECT_EQ(cloud["strikesLeft"], 0);
    EXPECT_EQ(cloud["collectable"], false);
    EXPECT_EQ(cloud["currency"], "AngelHuman");
    EXPECT_EQ(cloud["tool"], "FORK");
    const Json& pos = j["player"]["position"];
    EXPECT_NEAR(pos[0].get<double>(), cloud["position"][0].get<double>(), 1.5);
    EXPECT_NEAR(pos[2].get<double>(), cloud["position"][2].get<double>(), 1.2);

    // Ten nodes, the rest still full; the two human clouds are the nearest to hell.
    int nodes = 0;
    double farthestHuman = 0, nearestOther = 1e9;
    for (auto& [name, zone] : j["zones"].items()) {
        if (!zone.contains("strikesLeft")) continue;
        ++nodes;
        if (name != "Cloud_Human_2") {
            EXPECT_EQ(zone["collectable"], true) << name;
        }
        const double z = zone["position"][2].get<double>();
        if (name == "Cloud_Human_1" || name == "Cloud_Human_2")
            farthestHuman = std::max(farthestHuman, z);
        else
            nearestOther = std::min(nearestOther, z);
    }
    EXPECT_EQ(nodes, 10);
    EXPECT_LT(farthestHuman, nearestOther);
}

}  // namespace
}  // namespace ih::test
