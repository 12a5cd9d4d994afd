/*
 * Turns a command line into one run of the game and an exit code. RunApplication parses and checks
 * the flags into an AppConfig and hands it to Run, which prepares the data folder, builds the
 * engine and then the backend, steps frames until a limit, a quit or a fatal error, and writes the
 * reports. Hooks, state reports, options and checks collect in function-local lists, filled by
 * registration before they are used. Screen size, configuration and the performance callback live
 * in RunState, a service of the engine, so they can be set only while an engine exists.
 */
#include "platform/app/Application.hpp"

#include "platform/app/Backend.hpp"
#include "platform/app/Screenshot.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/core/Ordered.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/SaveService.hpp"
#include "platform/storage/Storage.hpp"

#include <stb_image_write.h>
#include <sys/resource.h>
#include <CLI/CLI.hpp>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>

namespace ih {

// --- configuration and hooks -----------------------------------------------------------

namespace App {
namespace {
// What the program's run sets for its engine (a new engine, a test, starts from the
// defaults).
struct RunState final : EngineService {
    AppConfig config;
    int width = 1080, height = 1920;
    float dpi = 420.0f;
    bool headless = true;
    std::function<Json()> perfReport;  // the program's run sets it
};
// What the getters read when no RunState is found; being const, it cannot carry a setting from one
// engine to the next.
const RunState DEFAULT_RUN;

// Looks the state up on every call, so the getters follow whichever engine is current. Not to be
// confused with ih::Run(AppConfig) below, which performs the whole run.
const RunState& Run() {
    const RunState* s = Engine::FindCurrentService<RunState>();
    return s ? *s : DEFAULT_RUN;
}
// None without an engine: there is nothing to set, the next engine starts from the
// defaults.
RunState* MutableRun() {
    Engine* e = Engine::TryCurrent();
    return e ? &e->GetService<RunState>() : nullptr;
}

struct Hook {
    int order;
    std::function<void()> fn;
};
// A function-local static, like the lists below: registrations come from static initialisers in
// other source files, whose order is not defined, and the vector is built on first use whichever
// of them runs first.
std::vector<Hook>& Hooks() {
    static std::vector<Hook> hooks;
    return hooks;
}
struct Report {
    int order;
    std::string key;
    std::function<Json()> fn;
};
std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}
std::vector<AppOption>& Options() {
    static std::vector<AppOption> options;
    return options;
}
std::vector<std::function<std::string(AppConfig&)>>& ConfigChecks() {
    static std::vector<std::function<std::string(AppConfig&)>> checks;
    return checks;
}
struct ExitHook {
    int order;
    std::function<int()> fn;
};
std::vector<ExitHook>& ExitHooks() {
    static std::vector<ExitHook> hooks;
    return hooks;
}
}  // namespace

// The reference points into the current engine's RunState (or DEFAULT_RUN), so it should not be
// kept beyond that engine.
const AppConfig& Config() {
    return Run().config;
}
void SetConfig(const AppConfig& config) {
    if (RunState* s = MutableRun()) s->config = config;
}
bool IsHeadless() {
    return Run().headless;
}
void SetHeadless(bool headless) {
    if (RunState* s = MutableRun()) s->headless = headless;
}
int ScreenWidth() {
    return Run().width;
}
int ScreenHeight() {
    return Run().height;
}
float ScreenDpi() {
    return Run().dpi;
}
void SetScreen(int width, int height, float dpi) {
    if (RunState* s = MutableRun()) {
        s->width = width;
        s->height = height;
        s->dpi = dpi;
    }
}

void AddBeforeSceneLoad(int order, std::function<void()> hook) {
    InsertByOrder(Hooks(), Hook{order, std::move(hook)});
}

// The list is walked but not emptied, so a further engine in the same process gets the same hooks
// again. A hook must not register another one from here, since inserting into the vector would
// invalidate this loop.
void RunBeforeSceneLoad() {
    for (auto& h : Hooks())
        h.fn();
}

void AddStateReport(int order, std::string key, std::function<Json()> report) {
    InsertByOrder(Reports(), Report{order, std::move(key), std::move(report)});
}

namespace {
// Several pieces may report under one key (the zones: levels from the saves, then each
// kind of zone its own fields): objects merge member by member, later pieces winning.
void MergeInto(Json& into, Json&& v) {
    // Unless both sides are objects the new value replaces the old one whole, so arrays are not
    // joined. With two objects the recursion goes on: {"a":{"x":1}} and then {"a":{"y":2}} give
    // {"a":{"x":1,"y":2}}.
    if (!into.is_object() || !v.is_object()) {
        into = std::move(v);
        return;
    }
    for (auto& [k, member] : v.items()) {
        auto it = into.find(k);
        if (it == into.end())
            into[k] = std::move(member);
        else
            MergeInto(*it, std::move(member));
    }
}
}  // namespace

void AddOption(AppOption option) {
    Options().push_back(std::move(option));
}
void AddConfigCheck(std::function<std::string(AppConfig&)> check) {
    ConfigChecks().push_back(std::move(check));
}
void AddExitHook(int order, std::function<int()> hook) {
    InsertByOrder(ExitHooks(), ExitHook{order, std::move(hook)});
}
// An empty function gives a null Json: that is the case before Run installs the callback and after
// it clears it.
Json PerfReport() {
    const RunState& run = Run();
    return run.perfReport ? run.perfReport() : Json();
}

Json BuildStateReport() {
    Json out = Json::object();
    for (auto& r : Reports()) {
        Json v = r.fn();
        // Skipped before the merge: a null passed to MergeInto would replace what earlier pieces
        // put under the same key.
        if (v.is_null()) continue;
        auto it = out.find(r.key);
        if (it == out.end())
            out[r.key] = std::move(v);
        else
            MergeInto(*it, std::move(v));
    }
    return out;
}
}  // namespace App

// Both functions use Engine::Current(), so the report has to be built while the engine is alive.
// The registering variables are named after __LINE__, so two registrations in one file need
// separate lines.
IH_STATE_REPORT(0, "frame", [] { return Json(Engine::Current().GetTime().frameCount); })
IH_STATE_REPORT(1, "time", [] { return Json(Engine::Current().GetTime().time); })

// --- measurements ----------------------------------------------------------------------

namespace {

// One entry per completed frame in each vector, so the same index means the same frame in both.
struct FrameStats {
    std::vector<double> simulationMs;
    std::vector<double> frameMs;

    // Takes its own copy because it sorts; the recorded samples keep their frame order, and it can
    // be called in the middle of a run.
    static Json Summary(std::vector<double> v) {
        Json j = Json::object();
        // The same keys with zeros when no frame ran (--frames 0), so a reader finds the same
        // shape. The early return also keeps size() - 1 below from wrapping round.
        if (v.empty()) {
            for (const char* k : {"mean", "p50", "p95", "p99", "max"})
                j[k] = 0;
            return j;
        }
        double sum = 0;
        for (double x : v)
            sum += x;
        std::sort(v.begin(), v.end());
        // Picks the sample at the nearest rank, without interpolating. With 10 samples p50 gives
        // 0.5 * 9 + 0.5 = 5, so v[5], and p95 gives 9.05, cut to v[9]; with one sample every
        // percentile is v[0].
        auto pct = [&](double p) {
            return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
        };
        j["mean"] = sum / double(v.size());
        j["p50"] = pct(0.50);
        j["p95"] = pct(0.95);
        j["p99"] = pct(0.99);
        j["max"] = v.back();
        return j;
    }

    Json ToJson() const {
        Json j = Json::object();
        j["frames"] = frameMs.size();
        j["simulationMs"] = Summary(simulationMs);
        j["frameMs"] = Summary(frameMs);
        j["framesOver16_7ms"] =
            std::count_if(frameMs.begin(), frameMs.end(), [](double x) { return x > 16.7; });
        j["framesOver700ms"] =
            std::count_if(frameMs.begin(), frameMs.end(), [](double x) { return x > 700.0; });
        // The peak of the whole process since it started, not of the frames alone. Linux gives
        // ru_maxrss in kilobytes, hence the division by 1024.
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        j["peakResidentMB"] = double(ru.ru_maxrss) / 1024.0;
        return j;
    }
};

// The picture in the window as a PNG at `file`; false and why otherwise.
bool CaptureWindow(Backend& backend, const std::string& file, std::string& error) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!backend.ReadPixels(rgba, w, h)) {
        // WriteScreenshot compares against this exact text to choose its log line, so the two must
        // change together.
        error = "no window";
        return false;
    }
    // Encoded in memory and replaced atomically, so whoever reads the file finds it whole.
    std::string png;
    // Makes the last row of the buffer the first row of the PNG, for pixels read bottom row first.
    // The setting is global in stb and stays on for later writes.
    stbi_flip_vertically_on_write(1);
    const auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size_t(size));
    };
    // Four bytes per pixel and w * 4 bytes per row, without padding. If encoding fails, the file
    // is not touched.
    if (!stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4) ||
        !Storage::WriteFileAtomic(file, png)) {
        error = "the file could not be written";
        return false;
    }
    return true;
}

// `now` is the game time the picture stands for. The frame loop passes the requested time itself,
// so the warning below can come only from the shots left over at the run's end.
bool WriteScreenshot(Backend& backend, const ScreenshotRequest& shot, double now) {
    std::string error;
    if (!CaptureWindow(backend, shot.file, error)) {
        if (error == "no window")
            Log::Error("Screenshot " + shot.file + " not written: there is no window to capture");
        else
            Log::Error("Failed to write the screenshot " + shot.file);
        return false;
    }
    // A shot asked for at 5 s in a run that ended at 3.2 s is still written and counts as a
    // success, with the warning "3.20 s, before 5.00 s".
    if (now + 1e-9 < shot.seconds) {
        char at[64];
        std::snprintf(at, sizeof at, "%.2f s, before %.2f s", now, shot.seconds);
        Log::Warning("Screenshot " + shot.file + " taken at the run's end, " + at);
    }
    Log::Info("Screenshot written to " + shot.file);
    return true;
}

// An empty path means the report was not asked for, which counts as success.
bool WriteReport(const std::string& path, const Json& j) {
    if (path.empty()) return true;
    return Storage::WriteFileAtomic(path, DumpJsonPretty(j) + "\n");
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

// --- the run ---------------------------------------------------------------------------

namespace {

// A headless run's data folder when none is given: the player's real saves stay untouched.
class TemporaryDataDir {
public:
    bool Make(std::string& error) {
        std::error_code ec;
        // Without a usable temporary folder (TMPDIR naming nothing), one in the working folder.
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = ".";
        // mkdtemp needs the six X at the end and overwrites them in place with the name it chose,
        // so it gets the string's own buffer.
        std::string pattern = (base / "infernal-data-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error = std::string("no temporary data folder could be made (") + std::strerror(errno) +
                    ")";
            return false;
        }
        // Set only once the folder exists: an empty _path tells the destructor that there is
        // nothing to remove.
        _path = pattern;
        return true;
    }
    ~TemporaryDataDir() {
        // The overload with an error code does not throw on a file it cannot remove; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

}  // namespace

// Takes the configuration by value because it fills in the data folder and may switch to headless.
// Failures before the engine exists return 2 at once; after that control reaches the single return
// at the end, so reports, exit hooks and shutdown still happen.
static int Run(AppConfig config) {
    Log::Configure({config.logPlain, false, config.logDebug});
    // Declared first so that it is destroyed last: the folder must still be there when the
    // engine's shutdown saves into it. The early returns below remove it as well.
    TemporaryDataDir temporary;
    if (config.dataDir.empty() && config.headless) {
        std::string error;
        if (!temporary.Make(error)) {
            Log::Error(error);
            return 2;
        }
        config.dataDir = temporary.Path();
        config.temporaryDataDir = true;
        Log::Info("Headless run without --data-dir: saves go to " + config.dataDir +
                  ", removed at exit");
    }
    const std::string dataDir = config.dataDir.empty() ? Storage::DefaultDataDir() : config.dataDir;
    if (const std::string why = Storage::CheckWritableDirectory(dataDir); !why.empty()) {
        Log::Error((config.dataDir.empty() ? "Data folder " : "--data-dir ") +
                   Log::Printable(dataDir) + ": " + why);
        return 2;
    }
    Storage::SetDataDir(dataDir);
    // One process per data folder: a second one would write over the first one's saves.
    std::string lockError;
    if (!Storage::LockDataDir(Storage::DataDir(), lockError)) {
        Log::Error("The data folder is in use: " + lockError + "; quit the other game first");
        Log::Flush();
        return 2;
    }
    // Both steps work on the files in the folder, so they wait for the lock, and they come before
    // the engine so that its services start from the recovered state.
    Storage::RemoveLeftoverTemporaryFiles(Storage::DataDir());
    Storage::RecoverJournal(Storage::DataDir());
    Content::SetRoot(config.contentDir.empty() ? Content::FindDefaultRoot(config.executable)
                                               : config.contentDir);
    if (!Storage::DirectoryExists(Content::Root())) {
        Log::Error("Content folder not found: " + Content::Root());
        return 2;
    }
    // Saves leave the frame thread: a writer thread commits them (stopped at the end).
    SaveService::SetMode(SaveService::Mode::Deferred);

    // The engine first: the backend reports the screen to it. It goes before the backend
    // too (the renderer among its services needs the window's context).
    auto running = std::make_unique<Engine>(EngineConfig{config.seed});
    std::unique_ptr<Backend> backend;
    if (!config.headless) {
        std::string error;
        backend = MakeWindowBackend(
            WindowOptions{config.width, config.height, config.fixedStep, config.fullscreen}, error);
        if (!backend) {
            Log::Warning("No window could be opened (" + error + "); running headless");
            // The data folder was chosen above from the flag, so a run that ends up headless here
            // keeps the folder of a window run. It also keeps its seed, as RunApplication replaces
            // 0 by 1 only for --headless.
            config.headless = true;
        }
    }
    if (!backend) backend = MakeHeadlessBackend(config.width, config.height);
    // Needs the engine, since without one the setters do nothing. Coming after the backend, it
    // also records a fallback to headless.
    App::SetConfig(config);
    App::SetHeadless(backend->Headless());

    // The first failure decides the code: later steps set it only while it is still 0.
    int exitCode = 0;
    {
        // This block ends before the engine is reset. The two subscriptions are declared after the
        // locals their lambdas refer to, so they are destroyed before those locals.
        Engine& engine = *running;
        FrameStats stats;
        std::chrono::steady_clock::time_point renderStart{};
        double renderMs = 0;
        // The two extreme orders bracket the other Render systems, so their time can be taken out
        // of the step. A step of 9 ms with 6 ms of rendering counts as 3 ms of simulation.
        Subscription before = engine.AddSystem(FramePhase::Render, -1000000, [&](float) {
            renderStart = std::chrono::steady_clock::now();
        });
        Subscription after = engine.AddSystem(FramePhase::Render, 1000000, [&](float) {
            renderMs = Ms(std::chrono::steady_clock::now() - renderStart);
        });

        // Refers to the local `stats`, so it is cleared below before this block ends. Until then
        // PerfReport() works, in the exit hooks too.
        if (App::RunState* run = App::MutableRun())
            run->perfReport = [&stats] { return stats.ToJson(); };
        Screenshots::SetCapturer(engine, [&backend](const std::string& path, std::string& error) {
            return CaptureWindow(*backend, path, error);
        });
        App::RunBeforeSceneLoad();
        // A hook may already have reported bad content, in which case no scene is loaded. A failed
        // load is reported the same way, so the check below covers both.
        if (!Content::HasFatalError()) {
            std::string error;
            if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error))
                Content::ReportFatal(error);
        }
        if (Content::HasFatalError()) {
            exitCode = 2;
        } else {
            // Taken in the order of their times.
            std::vector<ScreenshotRequest> shots = config.screenshots;
            // The loop below walks the shots with one index and relies on this order; shots with
            // equal times stay in command-line order.
            std::stable_sort(shots.begin(), shots.end(),
                             [](auto& a, auto& b) { return a.seconds < b.seconds; });
            size_t nextShot = 0;
            bool shotFailed = false;
            const bool limited = config.frames.has_value() || config.seconds.has_value();
            // The limits are tested before stepping, so --frames 0 runs no frame. With both limits
            // given, the one reached first ends the run.
            while (true) {
                if (config.frames && engine.GetTime().frameCount >= *config.frames) break;
                // Steps of 1/60 s may add up to slightly less than the target; the tolerance
                // avoids one frame too many.
                if (config.seconds && engine.GetTime().time >= *config.seconds - 1e-9) break;
                // Asks the backend, not the flag, so a run that fell back to headless stops as
                // well instead of going on for ever.
                if (!limited && backend->Headless() &&
                    engine.GetTime().frameCount >= HEADLESS_DEFAULT_FRAMES)
                    break;
                const auto frameStart = std::chrono::steady_clock::now();
                backend->PumpEvents(engine);
                // Tested right after the events are read, so closing the window ends the run
                // without another step and without a sample in the statistics.
                if (backend->QuitRequested() || engine.QuitRequested()) break;
                const double dt = backend->FrameSeconds();
                // Cleared for each frame, so a step that reaches no Render system does not
                // subtract the previous frame's time.
                renderMs = 0;
                const auto simStart = std::chrono::steady_clock::now();
                engine.Step(dt, dt);
                const double stepMs = Ms(std::chrono::steady_clock::now() - simStart);
                // A loop, not a single test, because one long frame can pass the times of several
                // shots. It runs before Present, and its cost goes into frameMs but not into
                // simulationMs.
                while (nextShot < shots.size() &&
                       engine.GetTime().time >= shots[nextShot].seconds - 1e-9) {
                    shotFailed |=
                        !WriteScreenshot(*backend, shots[nextShot], shots[nextShot].seconds);
                    ++nextShot;
                }
                backend->Present();
                stats.simulationMs.push_back(stepMs - renderMs);
                // Counted from frameStart, so it covers reading events, the step, screenshots and
                // Present, including any wait in there.
                stats.frameMs.push_back(Ms(std::chrono::steady_clock::now() - frameStart));
                if (Content::HasFatalError()) {
                    exitCode = 2;
                    break;
                }
            }
            // The run ended first (the window was closed, or frames ran out): the last
            // frame, and a warning saying so.
            for (; nextShot < shots.size(); ++nextShot)
                shotFailed |= !WriteScreenshot(*backend, shots[nextShot], engine.GetTime().time);
            // A missing picture must not hide a fatal content error, which has already set 2.
            if (shotFailed && exitCode == 0) exitCode = 1;
        }
        // Comes before the state report, so the report includes what the quit handlers change.
        engine.NotifyQuit();
        if (!WriteReport(config.stateOut, App::BuildStateReport()))
            exitCode = exitCode ? exitCode : 1;
        if (!WriteReport(config.perfOut, stats.ToJson())) exitCode = exitCode ? exitCode : 1;
        // Every hook runs even after a failure. Hooks returning 0, 3 and 1 make the exit code 3,
        // unless an earlier step had already set one.
        for (auto& hook : App::ExitHooks()) {
            const int code = hook.fn();
            if (code != 0 && exitCode == 0) exitCode = code;
        }
        if (App::RunState* run = App::MutableRun()) run->perfReport = nullptr;
    }
    // Everything written and the writer stopped while the records are alive; what the
    // engine's shutdown still saves is written at once.
    SaveService::SetMode(SaveService::Mode::Immediate);
    // Reset by hand because the end of the scope would destroy them the other way round: the
    // backend is declared later and would go first.
    running.reset();
    backend.reset();
    Log::Flush();
    return exitCode;
}

namespace {

// Flag values are checked here rather than by the parser, so that each bad value gets one
// short line: what was expected and what was given.
std::string Got(const std::string& flag, const std::string& expected, const std::string& text) {
    return flag + ": expected " + expected + ", got \"" + Log::Printable(text) + "\"";
}

// The whole text must be a number in range; `out` is left alone otherwise. from_chars skips no
// spaces and takes no plus sign, so " 5" and "+5" fail, "12x" stops before the end, and a number
// too large for 64 bits comes back as an error.
bool ParseWhole(const std::string& flag, const std::string& text, int64_t min, int64_t max,
                int64_t& out, std::string& error) {
    // The largest int64_t as `max` stands for no upper limit, and the message then names just the
    // lower one.
    const std::string expected =
        max == std::numeric_limits<int64_t>::max()
            ? "a whole number \u2265 " + std::to_string(min)
            : "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) {
        error = Got(flag, expected, text);
        return false;
    }
    out = v;
    return true;
}

bool ParseSeconds(const std::string& flag, const std::string& text, double& out,
                  std::string& error) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars also reads "inf" and "nan", which isfinite turns away; an exponent is accepted,
    // so "1e3" is 1000 seconds.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v) || v < 0) {
        error = Got(flag, "a number of seconds \u2265 0", text);
        return false;
    }
    out = v;
    return true;
}

bool ParseScreenshot(const std::string& text, ScreenshotRequest& out, std::string& error) {
    const auto at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
        error = Got("--screenshot", "FILE@SECONDS", text);
        return false;
    }
    if (!ParseSeconds("--screenshot " + Log::Printable(text.substr(0, at)), text.substr(at + 1),
                      out.seconds, error))
        return false;
    out.file = text.substr(0, at);
    return true;
}

// Written by hand: the sizes, the 600 frames of HEADLESS_DEFAULT_FRAMES and the exit codes have to
// be kept in step with the code.
const char* HELP_FOOTER = R"(Defaults:
  window         540 x 960, shrunk to fit the display; real time, vsync
  headless       1080 x 1920 at 420 dpi, 1/60 s per frame, seed 1, stops after 600
                 frames without --frames or --seconds
  data folder    ~/.local/share/infernal-harvest/infernal/ in a window; headless runs
                 without --data-dir use a temporary folder removed at exit
  content        content/ of the checkout

Exit codes:
  0  success
  1  an output file (--state-out, --perf-out, --screenshot, --report) could not be written
  2  bad arguments or bad content (one error line)
  3  the run's goal (--until) was not reached

Controls:
  mouse or touch  press and drag to steer; tap buttons
  WASD, arrows    steer; a game controller's left stick steers too
  Escape          pause menu in play; quits from the main menu
  F11             fullscreen on and off

Input scripts (--input): docs/INPUT.md describes the format, with an example.
)";

}  // namespace

// Nothing is started until every flag has been checked, so a bad command line returns 2 before the
// data folder is touched.
int RunApplication(int argc, char** argv) {
    AppConfig config;
    config.executable = argc > 0 ? argv[0] : "";
    CLI::App cli{"Infernal Harvest: harvest heaven, carry it home to hell."};
    cli.set_version_flag("--version", "Infernal Harvest 0.1.0");
    cli.footer(HELP_FOOTER);
    cli.add_flag("--headless", config.headless, "Run without a window");
    // Kept as text so that ParseWhole and ParseSeconds, not the parser, judge the values and word
    // the errors.
    std::string frames, seconds, seed, width, height;
    cli.add_option("--frames", frames, "Stop after N frames")->type_name("N");
    cli.add_option("--seconds", seconds, "Stop after S seconds of game time")->type_name("S");
    cli.add_option("--data-dir", config.dataDir, "Folder for saves and preferences")
        ->type_name("DIR");
    cli.add_option("--content", config.contentDir, "Content folder")->check(CLI::ExistingDirectory);
    cli.add_option("--input", config.inputFile,
                   "Input script: a JSON array of timed touches (docs/INPUT.md)")
        ->check(CLI::ExistingFile);
    cli.add_option("--seed", seed, "Random seed (headless runs default to 1)")->type_name("N");
    cli.add_option("--state-out", config.stateOut, "Write the observable state as JSON at exit")
        ->type_name("FILE");
    std::vector<std::string> screenshots;
    cli.add_option("--screenshot", screenshots,
                   "A PNG of the window at that game time (several allowed)")
        ->type_name("FILE@SECONDS");
    cli.add_flag("--fixed-step", config.fixedStep,
                 "Window runs advance 1/60 s of game and real time per frame, without vsync "
                 "(repeatable screenshots)");
    cli.add_flag("--fullscreen", config.fullscreen, "Start fullscreen (F11 toggles)");
    cli.add_flag("--log-plain", config.logPlain,
                 "Log lines on stdout as '<level>: <message>' and nothing else");
    cli.add_flag("--log-debug", config.logDebug, "Debug lines on the console too");
    cli.add_option("--width", width, "Screen width in pixels, 16 to 16384")->type_name("PX");
    cli.add_option("--height", height, "Screen height in pixels, 16 to 16384")->type_name("PX");
    cli.add_option("--perf-out", config.perfOut, "Write frame-time figures as JSON at exit")
        ->type_name("FILE");
    cli.add_flag("--no-ads", config.noAds, "No advert banner and no automatic adverts");
    cli.add_flag("--debug-panel", config.debugPanel,
                 "Keep the debug panel (its button opens it; development builds always do)");
    // The floors above add theirs; values are kept as given and checked by their owners.
    std::map<std::string, std::string> optionValues;
    // The parser keeps a reference to each value until parse() fills it in; entries of a std::map
    // do not move when others are added. An option must be registered before this loop to be
    // recognised.
    for (const AppOption& o : App::Options()) {
        if (o.typeName.empty())
            cli.add_flag(o.name, o.help);
        else
            cli.add_option(o.name, optionValues[o.name], o.help)->type_name(o.typeName);
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        // CLI::Success derives from ParseError, so it has to be caught first; exit() prints the
        // help or version text and gives 0.
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "error: %s (see --help)\n", Log::Printable(e.what()).c_str());
        return 2;
    }
    std::string error;
    auto bad = [&] {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    };
    int64_t n = 0;
    // The count catches a value given as an empty string, which is then refused instead of passing
    // for a flag not given.
    if (!frames.empty() || cli.count("--frames")) {
        if (!ParseWhole("--frames", frames, 0, std::numeric_limits<int64_t>::max(), n, error))
            return bad();
        config.frames = n;
    }
    if (!seconds.empty() || cli.count("--seconds")) {
        double s = 0;
        if (!ParseSeconds("--seconds", seconds, s, error)) return bad();
        config.seconds = s;
    }
    if (cli.count("--seed")) {
        if (!ParseWhole("--seed", seed, 0, std::numeric_limits<int64_t>::max(), n, error))
            return bad();
        config.seed = uint64_t(n);
    }
    if (cli.count("--width")) {
        if (!ParseWhole("--width", width, 16, 16384, n, error)) return bad();
        config.width = int(n);
    }
    if (cli.count("--height")) {
        if (!ParseWhole("--height", height, 16, 16384, n, error)) return bad();
        config.height = int(n);
    }
    for (const std::string& s : screenshots) {
        ScreenshotRequest shot;
        if (!ParseScreenshot(s, shot, error)) return bad();
        config.screenshots.push_back(shot);
    }
    // Comes before the time checks below, which therefore deal with window runs only.
    if (config.headless && !config.screenshots.empty()) {
        error = "--screenshot needs a window: a headless run draws nothing (drop --headless)";
        return bad();
    }
    for (const ScreenshotRequest& shot : config.screenshots) {
        // Where the end is known in game time, a shot after it is a mistake in the command.
        double end = -1;
        if (config.seconds) end = *config.seconds;
        // Frames translate into game time only at a fixed step. With --fixed-step --frames 120
        // --seconds 5 the end is min(5, 2) = 2 s, so a shot at 3 s is refused, while one at
        // exactly 2 s is accepted.
        if (config.frames && config.fixedStep) {
            const double byFrames = double(*config.frames) / 60.0;
            end = end < 0 ? byFrames : std::min(end, byFrames);
        }
        if (end >= 0 && shot.seconds > end + 1e-9) {
            char text[160];
            std::snprintf(text, sizeof text, "%g s is after the run's end at %g s", shot.seconds,
                          end);
            error = "--screenshot " + Log::Printable(shot.file) + ": " + text;
            return bad();
        }
    }
    // Only flags that were given get an entry, so AppConfig::Option() returns null for an absent
    // one and an empty string for a switch.
    for (const AppOption& o : App::Options())
        if (cli.count(o.name))
            config.options[o.name] = o.typeName.empty() ? "" : optionValues[o.name];
    // Each check may change the configuration and the next one sees the change; the first error
    // ends the program.
    for (auto& check : App::ConfigChecks()) {
        error = check(config);
        if (!error.empty()) return bad();
    }
    // Done after the checks, so a seed set by one of them is kept. An explicit --seed 0 also
    // becomes 1 in a headless run, while a window run passes the 0 on.
    if (config.headless && config.seed == 0) config.seed = 1;
    return Run(std::move(config));
}

}  // namespace ih
