// The options screen as a player uses it: the gear on the main menu opens it, a tap on
// SOUND mutes the sound effects, and the choice is in the user save and the next run.
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <filesystem>

namespace ih::test {
namespace {

Json ReadJson(const std::string& path) {
    Json j;
    std::string text, error;
    if (Storage::ReadFile(path, text)) ParseJson(text, j, error);
    return j;
}

// Screen points (origin bottom-left) on a 1080 × 1920 screen: the main menu's gear, the
// options screen's SOUND switch.
constexpr const char* OPEN_AND_TAP_SOUND =
    R"([{"t": 5.0, "tap": [970, 1811]}, {"t": 6.0, "tap": [540, 1221]}])";

TEST(OptionsEndToEnd, ATapOnSoundMutesItInTheStateTheSaveAndTheNextRun) {
    TempDir dir;
    const std::string script = dir.File("options.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(script, OPEN_AND_TAP_SOUND));
    const std::string data = dir.File("data");
    const std::string state = dir.File("state.json");
    ProgramResult r = RunInfernal({"--headless", "--seconds", "7", "--log-plain", "--data-dir",
                                   data, "--input", script, "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string& line : r.OutLines())
        EXPECT_EQ(line.rfind("info: ", 0), 0u) << line;
    Json j = ReadJson(state);
    EXPECT_EQ(j["menus"]["OptionsMenu"], "Shown");
    EXPECT_EQ(j["stage"], "Ready to play");  // the taps were the buttons', not the start's
    EXPECT_EQ(j["options"], Json::parse(R"({"sound": false, "music": true, "haptics": true})"));
    const Json save = ReadJson(Storage::JoinPath(data, "UserSave.save"));
    EXPECT_EQ(save["GameOptions"]["IsSoundMuted"], true) << save.dump();
    EXPECT_EQ(save["GameOptions"]["IsMusicMuted"], false);

    // The next run starts muted, without touching anything.
    r = RunInfernal(
        {"--headless", "--seconds", "2", "--log-plain", "--data-dir", data, "--state-out", state});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadJson(state)["options"]["sound"], false);
}

TEST(OptionsEndToEnd, TheOptionsScreenOverTheMainMenuInAWindow) {
    if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed: the windowed options screen is not checked";
    TempDir dir;
    const std::string script = dir.File("options.json");
    ASSERT_TRUE(Storage::WriteFileAtomic(script, OPEN_AND_TAP_SOUND));
    const std::string shot = dir.File("options.png");
    // The GL driver keeps allocations until exit: no leak checks in the child.
    const ProgramResult r = RunInfernal(
        {"--log-plain", "--width", "1080", "--height", "1920", "--data-dir", dir.File("data"),
         "--input", script, "--seconds", "6.6", "--screenshot", shot + "@6.5"},
        120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1080x1920x24'");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << r.out;
    ASSERT_EQ(w, 1080);
    ASSERT_EQ(h, 1920);
    // Counts pixels near a colour in rows [y0, y1) (from the top).
    const auto count = [&](int y0, int y1, int r0, int g0, int b0) {
        int c = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const stbi_uc* p = px + (size_t(y) * size_t(w) + size_t(x)) * 4;
                c += std::abs(p[0] - r0) < 24 && std::abs(p[1] - g0) < 24 &&
                     std::abs(p[2] - b0) < 24;
            }
        return c;
    };
    const int gold = count(420, 560, 0xF5, 0xC5, 0x42);  // "OPTIONS"
    const int music = count(820, 990, 41, 140, 61);      // MUSIC ON: green
    const int sound = count(614, 782, 89, 84, 92);       // SOUND OFF after the tap: grey
    const int soundGreen = count(614, 782, 41, 140, 61);
    stbi_image_free(px);
    EXPECT_GT(gold, 3000) << "the title";
    EXPECT_GT(music, 50000) << "the music switch, on";
    EXPECT_GT(sound, 50000) << "the sound switch, off";
    EXPECT_LT(soundGreen, 1000);
}

}  // namespace
}  // namespace ih::test
