// The program's run: flags, the window or headless backend, the frame loop, and what it
// reports at exit (--state-out, --perf-out).
#pragma once

#include "platform/json/Json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ih {

// A PNG of the window at a game time (--screenshot FILE@SECONDS).
struct ScreenshotRequest {
    std::string file;
    double seconds = 0;
};

struct AppConfig {
    bool headless = false;
    std::optional<int64_t> frames;
    std::optional<double> seconds;
    std::string dataDir;
    bool temporaryDataDir = false;  // a headless run's own folder, removed at exit
    std::string contentDir;
    std::string inputFile;
    uint64_t seed = 0;
    std::string stateOut;
    std::vector<ScreenshotRequest> screenshots;
    bool logPlain = false;
    bool logDebug = false;
    bool fixedStep = false;
    bool fullscreen = false;
    int width = 0;  // 0: the default for the backend
    int height = 0;
    std::string perfOut;
    bool noAds = false;       // no placeholder banner and no automatic adverts
    bool debugPanel = false;  // keep the debug panel in a build that removes it
    std::string executable;
};

namespace App {
// The running program's configuration (defaults in tests).
const AppConfig& Config();
void SetConfig(const AppConfig& config);
// These belong to the running engine; without one the getters give the defaults and the
// setters do nothing.
// True while the program runs without a window.
bool IsHeadless();
void SetHeadless(bool headless);
// Screen size in pixels and density, from the backend (headless: 1080 × 1920 at 420 dpi).
int ScreenWidth();
int ScreenHeight();
float ScreenDpi();
void SetScreen(int width, int height, float dpi);

// Hooks run once per engine, after the engine exists and before the first scene loads,
// by `order`. Register from static initialisers with IH_BEFORE_SCENE_LOAD.
void AddBeforeSceneLoad(int order, std::function<void()> hook);
void RunBeforeSceneLoad();

// Pieces of --state-out: `key` with the JSON its function returns (null: left out), in
// `order`. Register from static initialisers with IH_STATE_REPORT. Pieces under one key
// whose JSON are objects merge member by member (deeply; the later order wins a leaf).
void AddStateReport(int order, std::string key, std::function<Json()> report);
Json BuildStateReport();
}  // namespace App

// Headless runs stop after this many frames when neither --frames nor --seconds is given.
inline constexpr int64_t HEADLESS_DEFAULT_FRAMES = 600;

// Parses flags and runs the program; the exit code: 0 success, 1 an output file (state,
// perf, screenshot) could not be written, 2 bad arguments or bad content.
int RunApplication(int argc, char** argv);

}  // namespace ih

#define IH_APP_DETAIL_CAT(a, b) IH_APP_DETAIL_CAT_(a, b)
#define IH_APP_DETAIL_CAT_(a, b) a##b
#define IH_BEFORE_SCENE_LOAD(order, fn)                                              \
    namespace {                                                                      \
    [[maybe_unused]] const bool IH_APP_DETAIL_CAT(ih_before_scene_load_, __LINE__) = \
        (::ih::App::AddBeforeSceneLoad(order, fn), true);                            \
    }
#define IH_STATE_REPORT(order, key, fn)                                         \
    namespace {                                                                 \
    [[maybe_unused]] const bool IH_APP_DETAIL_CAT(ih_state_report_, __LINE__) = \
        (::ih::App::AddStateReport(order, key, fn), true);                      \
    }
