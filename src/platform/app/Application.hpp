// The program's run: flags, the window or headless backend, the frame loop, and what it
// reports at exit (--state-out, --perf-out).
#pragma once

#include "platform/json/Json.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    // Flags registered by the floors above the platform (App::AddOption): name → the value
    // given, "" for a switch; absent when not given.
    std::map<std::string, std::string, std::less<>> options;

    const std::string* Option(std::string_view name) const {
        auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second;
    }
};

// A flag that a floor above the platform adds to the program (the bot's --bot, --until):
// the platform parses it with the others and lists it in --help.
struct AppOption {
    std::string name;      // "--bot"
    std::string typeName;  // "FILE"; empty: a switch without a value
    std::string help;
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

// Flags of the floors above (register from static initialisers). After parsing, every
// check runs in registration order on the configuration, which it may complete (a bound
// of the run); a non-empty result is the error line and the program exits with code 2.
void AddOption(AppOption option);
void AddConfigCheck(std::function<std::string(AppConfig&)> check);
// Run at the end of a run, after --state-out and --perf-out, by `order`; each returns an
// exit code (0: fine) and the first non-zero one is the program's when it had none yet.
void AddExitHook(int order, std::function<int()> hook);
// The running program's frame-time figures so far (what --perf-out writes); null
// outside the program's run.
Json PerfReport();
}  // namespace App

// Headless runs stop after this many frames when neither --frames nor --seconds is given.
inline constexpr int64_t HEADLESS_DEFAULT_FRAMES = 600;

// Parses flags and runs the program; the exit code: 0 success, 1 an output file (state,
// perf, screenshot) could not be written, 2 bad arguments or bad content, 3 the run's goal
// (an exit hook's) was not reached.
int RunApplication(int argc, char** argv);

}  // namespace ih

#define IH_APP_DETAIL_CAT(a, b) IH_APP_DETAIL_CAT_(a, b)
#define IH_APP_DETAIL_CAT_(a, b) a##b
#define IH_BEFORE_SCENE_LOAD(order, fn)                                              \
    namespace {                                                                      \
    [[maybe_unused]] const bool IH_APP_DETAIL_CAT(ih_before_scene_load_, __LINE__) = \
        (::ih::App::AddBeforeSceneLoad(order, fn), true);                            \
    }
#define IH_APP_OPTION(...)                                                                        \
    namespace {                                                                                   \
    [[maybe_unused]] const bool IH_APP_DETAIL_CAT(ih_app_option_,                                 \
                                                  __LINE__) = (::ih::App::AddOption(__VA_ARGS__), \
                                                               true);                             \
    }
#define IH_STATE_REPORT(order, key, fn)                                         \
    namespace {                                                                 \
    [[maybe_unused]] const bool IH_APP_DETAIL_CAT(ih_state_report_, __LINE__) = \
        (::ih::App::AddStateReport(order, key, fn), true);                      \
    }
