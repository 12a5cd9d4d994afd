// The program in a real window (under Xvfb): its screenshot shows the lit stage and the menu.
#include "support/EngineFixture.hpp"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ih::test {
namespace {

bool HasProgram(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(WindowSmoke, ScreenshotAtTwoSecondsShowsTheSceneAndTheMenu) {
    if (!HasProgram("xvfb-run") || !HasProgram("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb xauth): the windowed smoke "
                        "test is skipped";
    TempDir dir;
    // The game's content with the demo stage and menu as the start scene.
    namespace fs = std::filesystem;
    const std::string content = dir.File("content");
    fs::copy(RepoPath("content"), content, fs::copy_options::recursive);
    fs::copy_file(RepoPath("tests/fixtures/ui/scenes/0_Start.json"),
                  content + "/scenes/0_Start.json", fs::copy_options::overwrite_existing);
    const std::string shot = dir.File("shot.png");
    const std::string logFile = dir.File("run.log");
    // Leak checking stays off in the child: the GL driver keeps allocations until exit.
    const std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1280x1024x24' '" +
        std::string(IH_INFERNAL_BIN) + "' --content '" + content + "' --data-dir '" +
        dir.File("data") + "' --screenshot '" + shot +
        "@2' --seconds 2.2 --fixed-step --log-plain > '" + logFile + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::stringstream log;
    log << std::ifstream(logFile).rdbuf();
    ASSERT_EQ(rc, 0) << log.str();
    EXPECT_EQ(log.str().find("running headless"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("error:"), std::string::npos) << log.str();

    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << "no screenshot: " << log.str();
    EXPECT_EQ(w, 540);
    EXPECT_EQ(h, 960);
    // Not a blank image: many colours, none covering almost everything.
    std::set<uint32_t> colours;
    std::map<uint32_t, int> counts;
    for (int i = 0; i < w * h; ++i) {
        const uint32_t c = (uint32_t(px[i * 4] >> 3) << 10) | (uint32_t(px[i * 4 + 1] >> 3) << 5) |
                           (px[i * 4 + 2] >> 3);
        colours.insert(c);
        ++counts[c];
    }
    int most = 0;
    for (auto& [c, k] : counts)
        most = std::max(most, k);
    EXPECT_GT(colours.size(), 50u);
    EXPECT_LT(most, w * h * 6 / 10);
    // The menu's banner text (near white) shows at the top; the lit hell ground (dark red) below.
    auto at = [&](int x, int y) { return px + (size_t(y) * size_t(w) + size_t(x)) * 4; };
    int bright = 0;
    for (int y = 60; y < 200; ++y)
        for (int x = 0; x < w; ++x)
            bright += at(x, y)[0] > 220 && at(x, y)[1] > 220 && at(x, y)[2] > 220;
    EXPECT_GT(bright, 500) << "no menu text at the top";
    const stbi_uc* ground = at(w / 2, h - 60);
    EXPECT_GT(int(ground[0]), int(ground[1]) + 20) << "no red ground at the bottom";
    stbi_image_free(px);
}

}  // namespace
}  // namespace ih::test
