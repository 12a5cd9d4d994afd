// The shipped game, headless: start scene, main menu tapped away, then the devil walking
// the level in circles of joystick strokes (bench/walk_shipped_level.json's pattern, kept
// up for as long as the benchmark runs). Each iteration is one whole Engine::Step; the UI
// layout pass and a hit test are also timed on their own after each frame.
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/input/Input.hpp"
#include "platform/input/InputScript.hpp"
#include "platform/json/Json.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"
#include "platform/ui/UiSystem.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace ih;
constexpr double DT = 1.0 / 60.0;

// A tap on the main menu at 3 s, then 1.5 s strokes in eight directions, 1.7 s apart.
std::string WalkScript(double seconds) {
    static const float dirs[8][2] = {{-0.857f, 0.514f}, {0, 1},  {0.8f, 0.6f},   {1, 0},
                                     {0.6f, -0.8f},     {0, -1}, {-0.8f, -0.6f}, {-1, 0}};
    std::string s = R"([{"t": 3.0, "tap": [540, 900]})";
    int i = 0;
    for (double t = 3.5; t < seconds; t += 1.7, ++i) {
        const float* d = dirs[i % 8];
        s += ", {\"t\": " + std::to_string(t) + ", \"stick\": [" + std::to_string(d[0]) + ", " +
             std::to_string(d[1]) + "], \"duration\": 1.5}";
    }
    return s + "]";
}

// range(0): 0 data folder on the disk (under the temporary folder), 1 in memory
// (/dev/shm), which leaves the fsync of every save out.
void BM_ShippedLevelWalkingFrame(benchmark::State& state) {
    const bool inMemory = state.range(0) == 1;
    const auto data = inMemory ? ih_bench::ScopedDataDir("/dev/shm/ih-bench-level")
                               : ih_bench::ScopedDataDir::InTemp("ih-bench-level");
    std::error_code ec;
    Content::SetRoot(
        Content::FindDefaultRoot(std::filesystem::read_symlink("/proc/self/exe", ec).string()));
    Prefs::Reload();
    App::SetScreen(1080, 1920, 420.0f);
    Engine engine(EngineConfig{1});
    App::RunBeforeSceneLoad();
    std::string error;
    if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Json json;
    InputScript script;
    if (!ParseJson(WalkScript(1000), json, error) ||
        !InputScript::Parse(json, "walk", script, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Input::PlayScript(script);
    while (engine.GetTime().time < 4.0)  // the menu tapped, the first stroke under way
        engine.Step(DT, DT);

    std::vector<double> frameUs, layoutUs, hitUs;
    UiSystem& ui = UiSystem::Get();
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        engine.Step(DT, DT);
        const auto t1 = ih_bench::Clock::now();
        state.PauseTiming();
        frameUs.push_back(ih_bench::Us(t1 - t0));
        const auto t2 = ih_bench::Clock::now();
        ui.Layout();
        const auto t3 = ih_bench::Clock::now();
        benchmark::DoNotOptimize(ui.HitTest({540, 300}));
        const auto t4 = ih_bench::Clock::now();
        layoutUs.push_back(ih_bench::Us(t3 - t2));
        hitUs.push_back(ih_bench::Us(t4 - t3));
        state.ResumeTiming();
    }
    for (auto* v : {&frameUs, &layoutUs, &hitUs})
        std::sort(v->begin(), v->end());
    state.counters["frame_us_p50"] = ih_bench::Quantile(frameUs, 0.5);
    state.counters["frame_us_p99"] = ih_bench::Quantile(frameUs, 0.99);
    state.counters["layout_us_p50"] = ih_bench::Quantile(layoutUs, 0.5);
    state.counters["hit_test_us_p50"] = ih_bench::Quantile(hitUs, 0.5);
    state.counters["components"] = double(engine.EnabledComponentCount());
    state.counters["updating"] = double(engine.TickingCount(Component::TICKS_UPDATE));
    Content::ClearFatalError();
}
BENCHMARK(BM_ShippedLevelWalkingFrame)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
