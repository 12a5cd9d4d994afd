// The program with a walker, its camera and the joystick on the HUD: scripted sticks walk it,
// read back through --state-out.
#include "platform/assets/Assets.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <filesystem>

namespace ih::test {
namespace {

class WalkerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's content with the motion scene as scene 0.
        namespace fs = std::filesystem;
        content = dir.File("content");
        fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
        for (const auto& e : fs::directory_iterator(content + "/scenes"))
            if (e.path().filename().string().rfind("0_", 0) == 0) fs::remove(e.path());
        fs::copy_file(RepoPath("tests/fixtures/motion/scenes/0_Motion.json"),
                      content + "/scenes/0_Motion.json");
    }

    Json Run(const std::string& script, int frames) {
        const std::string scriptFile = dir.File("script.json");
        const std::string stateFile = dir.File("state.json");
        std::filesystem::remove(stateFile);
        EXPECT_TRUE(Storage::WriteFileAtomic(scriptFile, script));
        const ProgramResult r = RunInfernal(
            {"--headless", "--log-plain", "--content", content, "--data-dir", dir.File("data"),
             "--input", scriptFile, "--frames", std::to_string(frames), "--state-out", stateFile});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;
        Json state;
        std::string error;
        if (Storage::FileExists(stateFile)) Assets::ReadJsonFile(stateFile, state, error);
        return state;
    }
    static Vec3 Position(const Json& state) {
        const Json& p = state["player"]["position"];
        return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
    }

    TempDir dir;
    std::string content;
};

TEST_F(WalkerEndToEnd, HoldingTheStickUpWalksSpeedTimesTwoAlongTheCamerasForward) {
    const Json state = Run(R"([{"t": 0.5, "stick": [0.0, 1.0], "duration": 2.0}])", 240);
    ASSERT_TRUE(state.contains("player")) << state.dump();
    const float speed = state["player"]["speed"].get<float>();
    EXPECT_FLOAT_EQ(speed, 5.0f);
    const Vec3 p = Position(state);
    // The gameplay camera looks down toward +z: up on the stick is +z on the ground.
    EXPECT_NEAR(p.z, speed * 2, 0.3f);
    EXPECT_NEAR(p.x, 0.0f, 0.05f);
    EXPECT_NEAR(p.y, 0.0f, 0.02f);
}

TEST_F(WalkerEndToEnd, AWallStopsTheWalkerAndItSlidesAlongIt) {
    // Up and right, into the wall whose near face is at z = 4.5 (from x = 1 on).
    const Json state = Run(R"([{"t": 0.5, "stick": [0.7071, 0.7071], "duration": 2.0}])", 240);
    ASSERT_TRUE(state.contains("player")) << state.dump();
    const Vec3 p = Position(state);
    EXPECT_LE(p.z, 4.5f - 0.4f);  // the capsule's radius from the wall
    EXPECT_GT(p.z, 4.0f);
    EXPECT_GT(p.x, 6.0f);  // it went on along the wall
}

TEST_F(WalkerEndToEnd, WithoutInputTheWalkerStaysWhereItStands) {
    const Json state = Run("[]", 120);
    ASSERT_TRUE(state.contains("player")) << state.dump();
    const Vec3 p = Position(state);
    EXPECT_LT(glm::length(p), 1e-4f);
}

}  // namespace
}  // namespace ih::test
