// The program in a real window (under Xvfb): a mouse drag (xdotool) walks the walker, and
// the joystick is drawn under the finger.
#include "platform/assets/Assets.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ih::test {
namespace {

bool HasProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(WalkerWindow, AMouseDragWalksTheWalkerAndTheJoystickIsDrawnUnderTheFinger) {
    if (!HasProgram("xvfb-run") || !HasProgram("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed: the windowed drag test is skipped";
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string content = dir.File("content");
    fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(content + "/scenes"))
        if (e.path().filename().string().rfind("0_", 0) == 0) fs::remove(e.path());
    fs::copy_file(RepoPath("tests/fixtures/motion/scenes/0_Motion.json"),
                  content + "/scenes/0_Motion.json");
    const std::string shot = dir.File("shot.png"), state = dir.File("state.json");
    const std::string logFile = dir.File("run.log"), script = dir.File("drag.sh");
    // The window opens at 540 × 960; the finger goes down in its lower part, moves up by 96
    // pixels (past the joystick's radius) and holds until the screenshot (game time 3 s) is
    // written. Game time never runs ahead of real time, so the finger is down for most of it.
    std::ofstream(script) << "set -e\n"
                          << "'" << IH_INFERNAL_BIN << "' --content '" << content
                          << "' --data-dir '" << dir.File("data") << "' --screenshot '" << shot
                          << "@3' --seconds 5 --state-out '" << state << "' --log-plain &\n"
                          << "app=$!\n"
                          << "win=$(xdotool search --sync --name 'Infernal Harvest' | head -1)\n"
                          << "sleep 0.5\n"
                          << "xdotool mousemove --window $win 270 760 mousedown 1\n"
                          << "for i in $(seq 1 12); do\n"
                          << "  xdotool mousemove --window $win 270 $((760 - i * 8)); sleep 0.04\n"
                          << "done\n"
                          // Held until the picture is taken, however slowly the game
                          // runs on a busy machine.
                          << "for i in $(seq 1 1200); do [ -e '" << shot
                          << "' ] && break; sleep 0.05; done\n"
                          << "xdotool mouseup 1\n"
                          << "wait $app\n";
    const std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 timeout 60 xvfb-run -a -s '-screen 0 "
        "1280x1024x24' sh '" +
        script + "' > '" + logFile + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::stringstream log;
    log << std::ifstream(logFile).rdbuf();
    ASSERT_EQ(rc, 0) << log.str();
    EXPECT_EQ(log.str().find("error:"), std::string::npos) << log.str();

    Json j;
    std::string error;
    ASSERT_TRUE(Assets::ReadJsonFile(state, j, error)) << error << log.str();
    ASSERT_TRUE(j.contains("player")) << j.dump();
    EXPECT_GT(j["player"]["position"][2].get<float>(), 5.0f) << j.dump();  // up the screen: +z
    EXPECT_NEAR(j["player"]["position"][0].get<float>(), 0.0f, 0.5f) << j.dump();

    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << "no screenshot: " << log.str();
    ASSERT_EQ(w, 540);
    ASSERT_EQ(h, 960);
    // The stick (a light disc) sits under the finger, 96 pixels above where it went down; the
    // image's rows run from the top.
    auto bright = [&](int x0, int y0, int x1, int y1) {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                count += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
        return count;
    };
    EXPECT_GT(bright(240, 634, 300, 694), 150) << "no stick under the finger";
    EXPECT_LT(bright(0, 860, 180, 960), 10) << "light pixels where nothing should be";
    stbi_image_free(px);
}

}  // namespace
}  // namespace ih::test
