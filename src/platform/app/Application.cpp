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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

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
};
const RunState DEFAULT_RUN;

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
}  // namespace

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

void RunBeforeSceneLoad() {
    for (auto& h : Hooks())
        h.fn();
}

void AddStateReport(int order, std::string key, std::function<Json()> report) {
    InsertByOrder(Reports(), Report{order, std::move(key), std::move(report)});
}

Json BuildStateReport() {
    Json out = Json::object();
    for (auto& r : Reports()) {
        Json v = r.fn();
        if (!v.is_null()) out[r.key] = std::move(v);
    }
    return out;
}
}  // namespace App

IH_STATE_REPORT(0, "frame", [] { return Json(Engine::Current().GetTime().frameCount); })
IH_STATE_REPORT(1, "time", [] { return Json(Engine::Current().GetTime().time); })

// --- measurements ----------------------------------------------------------------------

namespace {

struct FrameStats {
    std::vector<double> simulationMs;
    std::vector<double> frameMs;

    static Json Summary(std::vector<double> v) {
        Json j = Json::object();
        if (v.empty()) {
            for (const char* k : {"mean", "p50", "p95", "p99", "max"})
                j[k] = 0;
            return j;
        }
        double sum = 0;
        for (double x : v)
            sum += x;
        std::sort(v.begin(), v.end());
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
        error = "no window";
        return false;
    }
    // Encoded in memory and replaced atomically, so whoever reads the file finds it whole.
    std::string png;
    stbi_flip_vertically_on_write(1);
    const auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4) ||
        !Storage::WriteFileAtomic(file, png)) {
        error = "the file could not be written";
        return false;
    }
    return true;
}

bool WriteScreenshot(Backend& backend, const std::string& file) {
    std::string error;
    if (!CaptureWindow(backend, file, error)) {
        if (error == "no window")
            Log::Warning("Screenshot skipped: there is no window to capture");
        else
            Log::Error("Failed to write the screenshot " + file);
        return false;
    }
    Log::Info("Screenshot written to " + file);
    return true;
}

bool WriteReport(const std::string& path, const Json& j) {
    if (path.empty()) return true;
    return Storage::WriteFileAtomic(path, DumpJsonPretty(j) + "\n");
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

// --- the run ---------------------------------------------------------------------------

static int Run(AppConfig config) {
    Log::Configure({config.logPlain, false});
    Storage::SetDataDir(config.dataDir.empty() ? Storage::DefaultDataDir() : config.dataDir);
    // One process per data folder: a second one would write over the first one's saves.
    std::string lockError;
    if (!Storage::LockDataDir(Storage::DataDir(), lockError)) {
        Log::Error("The data folder is in use: " + lockError + "; quit the other game first");
        Log::Flush();
        return 2;
    }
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
        backend = MakeWindowBackend(config.width, config.height, error);
        if (!backend) {
            Log::Warning("No window could be opened (" + error + "); running headless");
            config.headless = true;
        }
    }
    if (!backend) backend = MakeHeadlessBackend(config.width, config.height);
    App::SetConfig(config);
    App::SetHeadless(backend->Headless());

    int exitCode = 0;
    {
        Engine& engine = *running;
        FrameStats stats;
        std::chrono::steady_clock::time_point renderStart{};
        double renderMs = 0;
        Subscription before = engine.AddSystem(FramePhase::Render, -1000000, [&](float) {
            renderStart = std::chrono::steady_clock::now();
        });
        Subscription after = engine.AddSystem(FramePhase::Render, 1000000, [&](float) {
            renderMs = Ms(std::chrono::steady_clock::now() - renderStart);
        });

        Screenshots::SetCapturer(engine, [&backend](const std::string& path, std::string& error) {
            return CaptureWindow(*backend, path, error);
        });
        App::RunBeforeSceneLoad();
        if (!Content::HasFatalError()) {
            std::string error;
            if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error))
                Content::ReportFatal(error);
        }
        if (Content::HasFatalError()) {
            exitCode = 2;
        } else {
            bool screenshotDone = config.screenshotFile.empty();
            const bool limited = config.frames.has_value() || config.seconds.has_value();
            while (true) {
                if (config.frames && engine.GetTime().frameCount >= *config.frames) break;
                if (config.seconds && engine.GetTime().time >= *config.seconds - 1e-9) break;
                if (!limited && backend->Headless() && engine.GetTime().frameCount >= 600) break;
                const auto frameStart = std::chrono::steady_clock::now();
                backend->PumpEvents(engine);
                if (backend->QuitRequested() || engine.QuitRequested()) break;
                const double dt = backend->FrameSeconds();
                renderMs = 0;
                const auto simStart = std::chrono::steady_clock::now();
                engine.Step(dt, dt);
                const double stepMs = Ms(std::chrono::steady_clock::now() - simStart);
                if (!screenshotDone && engine.GetTime().time >= config.screenshotSeconds) {
                    WriteScreenshot(*backend, config.screenshotFile);
                    screenshotDone = true;
                }
                backend->Present();
                stats.simulationMs.push_back(stepMs - renderMs);
                stats.frameMs.push_back(Ms(std::chrono::steady_clock::now() - frameStart));
                if (Content::HasFatalError()) {
                    exitCode = 2;
                    break;
                }
            }
            if (!screenshotDone) WriteScreenshot(*backend, config.screenshotFile);
        }
        engine.NotifyQuit();
        if (!WriteReport(config.stateOut, App::BuildStateReport()))
            exitCode = exitCode ? exitCode : 1;
        if (!WriteReport(config.perfOut, stats.ToJson())) exitCode = exitCode ? exitCode : 1;
    }
    // Everything written and the writer stopped while the records are alive; what the
    // engine's shutdown still saves is written at once.
    SaveService::SetMode(SaveService::Mode::Immediate);
    running.reset();
    backend.reset();
    Log::Flush();
    return exitCode;
}

int RunApplication(int argc, char** argv) {
    AppConfig config;
    config.executable = argc > 0 ? argv[0] : "";
    CLI::App cli{"Infernal Harvest: harvest heaven, carry it home to hell."};
    cli.set_version_flag("--version", "Infernal Harvest 0.1.0");
    cli.add_flag("--headless", config.headless, "Run without a window");
    int64_t frames = -1;
    double seconds = -1;
    cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    cli.add_option("--seconds", seconds, "Stop after S seconds of game time")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--data-dir", config.dataDir, "Folder for saves and preferences");
    cli.add_option("--content", config.contentDir, "Content folder")->check(CLI::ExistingDirectory);
    cli.add_option("--input", config.inputFile, "Input script (JSON array of timed touches)")
        ->check(CLI::ExistingFile);
    cli.add_option("--seed", config.seed, "Random seed (headless runs default to 1)");
    cli.add_option("--state-out", config.stateOut, "Write the observable state as JSON at exit");
    std::string screenshot;
    cli.add_option("--screenshot", screenshot,
                   "FILE@SECONDS: write a PNG of the window at that game time");
    cli.add_flag("--log-plain", config.logPlain,
                 "Log lines on stdout as '<level>: <message>' and nothing else");
    cli.add_option("--width", config.width, "Screen width in pixels")->check(CLI::Range(16, 16384));
    cli.add_option("--height", config.height, "Screen height in pixels")
        ->check(CLI::Range(16, 16384));
    cli.add_option("--perf-out", config.perfOut, "Write frame-time figures as JSON at exit");
    cli.add_flag("--no-ads", config.noAds, "No advert banner and no automatic adverts");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "error: %s (see --help)\n", e.what());
        return 2;
    }
    if (frames >= 0) config.frames = frames;
    if (seconds >= 0) config.seconds = seconds;
    if (!screenshot.empty()) {
        const auto at = screenshot.rfind('@');
        char* end = nullptr;
        const double t =
            at == std::string::npos ? -1 : std::strtod(screenshot.c_str() + at + 1, &end);
        if (at == std::string::npos || at == 0 || !end || *end != '\0' || t < 0) {
            std::fprintf(stderr, "error: --screenshot expects FILE@SECONDS, got '%s'\n",
                         screenshot.c_str());
            return 2;
        }
        config.screenshotFile = screenshot.substr(0, at);
        config.screenshotSeconds = t;
    }
    if (config.headless && config.seed == 0) config.seed = 1;
    return Run(std::move(config));
}

}  // namespace ih
