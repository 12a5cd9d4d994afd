// The program's start-up as a player sees it: headless runs read through their log lines,
// --state-out, the saves and the analytics file; windowed runs under Xvfb read through
// screenshots of the splash, the loading bar, the transition, the main menu and play.
#include "platform/json/Json.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"
#include "support/Program.hpp"

#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ih::test {
namespace {

Json ReadJson(const std::string& path) {
    Json j;
    std::string text, error;
    if (Storage::ReadFile(path, text)) ParseJson(text, j, error);
    return j;
}

class StartupEndToEnd : public ::testing::Test {
protected:
    std::string Script(const std::string& json) {
        const std::string file = dir.File("tap.json");
        EXPECT_TRUE(Storage::WriteFileAtomic(file, json));
        return file;
    }
    ProgramResult Headless(double seconds, const std::string& script = "") {
        std::vector<std::string> args = {
            "--headless", "--log-plain", "--seconds",   std::to_string(seconds),
            "--data-dir", data,          "--state-out", state};
        if (!script.empty()) args.insert(args.end(), {"--input", script});
        return RunInfernal(args);
    }
    // Index of the first line equal to `line` at or after `from`, or -1.
    static int Find(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
        for (size_t i = size_t(std::max(from, 0)); i < lines.size(); ++i)
            if (lines[i] == line) return int(i);
        return -1;
    }

    TempDir dir;
    std::string data = dir.File("data");
    std::string state = dir.File("state.json");
};

TEST_F(StartupEndToEnd, ATapAfterTheMainMenuStartsPlayAndPlayReportsTheFrameRate) {
    const ProgramResult r = Headless(14, Script(R"([{"t": 3.0, "tap": [540, 900]}])"));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> lines = r.OutLines();
    int at = -1;
    for (const char* stage : {"App start", "Game Load", "Level Loaded", "Transition open",
                              "Ready to play", "Start playing"}) {
        const int next = Find(lines, std::string("info: ") + stage, at + 1);
        EXPECT_GT(next, at) << stage << " missing or out of order:\n" << r.out;
        at = std::max(at, next);
    }
    EXPECT_EQ(r.out.find("error: "), std::string::npos) << r.out;

    const Json s = ReadJson(state);
    EXPECT_EQ(s["stage"], "Start playing") << s.dump();
    EXPECT_EQ(s["gameState"], "GAME");
    EXPECT_EQ(s["menus"]["InGame"], "Shown");
    EXPECT_EQ(s["menus"]["MainMenu"], "Hidden");
    EXPECT_EQ(ReadJson(data + "/UserSave.save")["SessionCount"], 1);

    // One frame-rate event, ten seconds of game time after play started.
    std::string analytics;
    ASSERT_TRUE(Storage::ReadFile(data + "/analytics.jsonl", analytics));
    std::istringstream in(analytics);
    int events = 0;
    for (std::string line; std::getline(in, line);) {
        Json e;
        std::string error;
        ASSERT_TRUE(ParseJson(line, e, error)) << error;
        if (e["event"] != "fps_performance") continue;
        ++events;
        for (const char* field : {"average", "min", "max"})
            EXPECT_TRUE(e["fields"].contains(field)) << line;
        EXPECT_GT(std::stoi(e["fields"]["average"].get<std::string>()), 0) << line;
    }
    EXPECT_EQ(events, 1) << analytics;
}

TEST_F(StartupEndToEnd, WithoutATapTheRunWaitsAtTheMainMenuAndEachRunCountsASession) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const ProgramResult r = Headless(5);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::vector<std::string> lines = r.OutLines();
        EXPECT_GE(Find(lines, "info: Ready to play"), 0) << r.out;
        EXPECT_EQ(Find(lines, "info: Start playing"), -1) << r.out;
        const Json s = ReadJson(state);
        EXPECT_EQ(s["stage"], "Ready to play") << s.dump();
        EXPECT_EQ(s["menus"]["MainMenu"], "Shown");
        EXPECT_FALSE(s["menus"].contains("InGame"));
        EXPECT_EQ(ReadJson(data + "/UserSave.save")["SessionCount"], run);
    }
    EXPECT_FALSE(Storage::FileExists(data + "/analytics.jsonl")) << "no play, no frame-rate events";
}

// --- in a window ------------------------------------------------------------------------

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA, top row first
    const uint8_t* At(int x, int y) const {
        return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    }
    // Pixels in rows [y0, y1) that `match`.
    template <class F>
    int Count(int y0, int y1, F match) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = At(x, y);
                n += match(int(p[0]), int(p[1]), int(p[2]));
            }
        return n;
    }
    // Pixels in the rectangle [x0, x1) × [y0, y1) that `match`.
    template <class F>
    int CountIn(int x0, int x1, int y0, int y1, F match) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                const uint8_t* p = At(x, y);
                n += match(int(p[0]), int(p[1]), int(p[2]));
            }
        return n;
    }
    double MeanLuminance() const {
        double sum = 0;
        for (int i = 0; i < w * h; ++i)
            sum += 0.2126 * px[size_t(i) * 4] + 0.7152 * px[size_t(i) * 4 + 1] +
                   0.0722 * px[size_t(i) * 4 + 2];
        return sum / double(w * h);
    }
};

bool Gold(int r, int g, int b) {
    return r > 200 && g > 150 && g < 230 && b < 120;
}
bool TitleRed(int r, int g, int b) {
    return r > 150 && g < 70 && b < 70;
}
bool BarOrange(int r, int g, int b) {
    return r > 230 && g > 110 && g < 170 && b < 70;
}
bool White(int r, int g, int b) {
    return r > 235 && g > 235 && b > 235;
}
bool HellGround(int r, int g, int b) {
    return r > g + 20 && r > b + 20 && r < 160;
}

class StartupWindow : public StartupEndToEnd {
protected:
    void SetUp() override {
        if (!CommandExists("xvfb-run") || !CommandExists("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb xauth): the windowed "
                            "start-up check is skipped";
    }
    // A window run of `seconds` with a screenshot at `at`; the run's state in `state`.
    // `vault`: the vault save the run starts from (empty: a new save).
    Shot Screenshot(double at, double seconds, const std::string& script = "",
                    const std::string& vault = "") {
        const std::string file = dir.File("shot.png");
        std::filesystem::remove(file);
        std::filesystem::remove_all(data);
        if (!vault.empty()) {
            EXPECT_TRUE(Storage::CreateDirectories(data));
            EXPECT_TRUE(Storage::WriteFileAtomic(Storage::JoinPath(data, "vault.save"), vault));
        }
        // A fixed step: the picture at a game time is the same on a busy machine.
        std::vector<std::string> args = {"--log-plain",  "--fixed-step",
                                         "--data-dir",   data,
                                         "--state-out",  state,
                                         "--seconds",    std::to_string(seconds),
                                         "--screenshot", file + "@" + std::to_string(at)};
        if (!script.empty()) args.insert(args.end(), {"--input", script});
        // The GL driver keeps allocations until exit: no leak checks in the child.
        const ProgramResult r = RunInfernal(
            args, 120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'");
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("running headless"), std::string::npos) << r.out;
        Shot shot;
        int n = 0;
        stbi_uc* px = stbi_load(file.c_str(), &shot.w, &shot.h, &n, 4);
        EXPECT_NE(px, nullptr) << "no screenshot at " << at << ":\n" << r.out;
        if (px) {
            shot.px.assign(px, px + size_t(shot.w) * size_t(shot.h) * 4);
            stbi_image_free(px);
        }
        return shot;
    }
};

TEST_F(StartupWindow, SplashLoadingBarTransitionMainMenuThenPlay) {
    const Shot splash = Screenshot(0.5, 0.6);
    ASSERT_EQ(splash.w, 540);
    ASSERT_EQ(splash.h, 960);
    EXPECT_GT(splash.Count(0, 960, Gold), 1000) << "the splash title";
    EXPECT_GT(splash.Count(0, 960, TitleRed), 1000);
    EXPECT_EQ(splash.Count(0, 960, BarOrange), 0) << "no loading bar under the splash";

    const Shot loading = Screenshot(1.25, 1.35);
    const int bar = loading.Count(480, 600, BarOrange);
    EXPECT_GT(bar, 1500) << "the loading bar fills";
    EXPECT_EQ(loading.Count(700, 960, HellGround), 0) << "the level is not shown yet";

    const Shot menu = Screenshot(3.0, 3.1);
    EXPECT_GT(menu.Count(600, 860, White), 300) << "TAP TO PLAY";
    EXPECT_GT(menu.Count(0, 320, Gold), 500) << "the title over the level";
    EXPECT_GT(menu.Count(700, 960, HellGround), 50000) << "the hell ground";

    // Halfway through uncovering: the level shows, dimmed, and no loading bar.
    const Shot transition = Screenshot(2.07, 2.15);
    EXPECT_EQ(transition.Count(480, 600, BarOrange), 0);
    EXPECT_LT(transition.MeanLuminance(), 0.8 * menu.MeanLuminance());
    EXPECT_GT(transition.MeanLuminance(), 0.1 * menu.MeanLuminance());

    const Shot play = Screenshot(3.6, 3.7, Script(R"([{"t": 3.0, "tap": [270, 480]}])"));
    EXPECT_LT(play.Count(600, 860, White), 50) << "the main menu is gone";
    EXPECT_GT(play.Count(700, 960, HellGround), 50000);
    const Json s = ReadJson(state);
    EXPECT_EQ(s["menus"]["InGame"], "Shown") << s.dump();
    EXPECT_EQ(s["gameState"], "GAME");
}

// The devil's account floats over its head in play, where the main menu puts its title: the
// menu hides it, play shows it (its white amounts, beside the title's gold letters).
TEST_F(StartupWindow, TheMainMenuTitleHasNoAccountDrawnOverIt) {
    const std::string vault = R"({"accounts":[{"id":"Player","currencies":[40.0,6.0]}]})";
    // White digits, or grey ones under the menu's dimming.
    const auto digit = [](int r, int g, int b) {
        return r > 100 && std::abs(r - g) < 25 && std::abs(g - b) < 25;
    };
    const auto amounts = [&](const Shot& s) { return s.CountIn(228, 300, 140, 215, digit); };
    const Shot menu = Screenshot(3.0, 3.1, "", vault);
    EXPECT_GT(menu.CountIn(0, 540, 130, 210, Gold), 1500) << "HARVEST";
    EXPECT_LT(amounts(menu), 20) << "no amount over the title";
    const Shot play = Screenshot(3.6, 3.7, Script(R"([{"t": 3.0, "tap": [270, 480]}])"), vault);
    EXPECT_GT(amounts(play), 300) << "the account's 40 over the devil";
}

// A data folder that takes no saves: play goes on and the foot of the screen says why.
TEST_F(StartupWindow, AFailedSaveShowsTheNoticeAtTheFootOfTheScreen) {
    auto noticeText = [](int r, int g, int b) {
        return r > 225 && g > 185 && g < 235 && b > 130 && b < 200;
    };
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "blocked" : "normal");
        std::filesystem::remove_all(data);
        // A folder where the user save should be: its write fails whoever runs the test.
        if (blocked) std::filesystem::create_directories(data + "/UserSave.save/blocked");
        const std::string file = dir.File("notice.png");
        std::filesystem::remove(file);
        const ProgramResult r = RunInfernal(
            {"--fixed-step", "--log-plain", "--data-dir", data, "--seconds", "3", "--screenshot",
             file + "@2.9"},
            120, "env ASAN_OPTIONS=detect_leaks=0 xvfb-run -a -s '-screen 0 1024x1280x24'");
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        Shot shot;
        int n = 0;
        stbi_uc* px = stbi_load(file.c_str(), &shot.w, &shot.h, &n, 4);
        ASSERT_NE(px, nullptr) << r.out;
        shot.px.assign(px, px + size_t(shot.w) * size_t(shot.h) * 4);
        stbi_image_free(px);
        const int text = shot.Count(shot.h - 140, shot.h, noticeText);
        if (blocked) {
            EXPECT_GT(text, 150) << "the notice's words";
            EXPECT_GT(shot.Count(600, 860, White), 300) << "the main menu is still there";
        } else {
            EXPECT_LT(text, 20);
        }
    }
}

}  // namespace
}  // namespace ih::test
