// The bot playing the shipped game headless, as `infernal --headless --bot` does: the
// start-up, the menu tapped away by the bot, then ten game minutes of the tutorial and
// free play. Each iteration is one whole Engine::Step with the bot's look and touches;
// `realtime_x` is how many times faster than real time the frames ran (1/60 s of game
// each).
#include "bot/Bot.hpp"
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <numeric>

namespace {

using namespace ih;
constexpr double DT = 1.0 / 60.0;

void BM_BotPlayingTenMinutes(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-bot");
    std::error_code ec;
    Content::SetRoot(
        Content::FindDefaultRoot(std::filesystem::read_symlink("/proc/self/exe", ec).string()));
    Prefs::Reload();
    App::SetScreen(1080, 1920, 420.0f);
    Engine engine(EngineConfig{1});
    AppConfig config;
    config.headless = true;
    config.options["--bot"] = "";
    App::SetConfig(config);
    App::RunBeforeSceneLoad();
    std::string error;
    if (!Assets::LoadScene(0, Assets::LoadSceneMode::Single, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!Bot::Runner::Find() || !Bot::Runner::Find()->Started()) {
        state.SkipWithError("the bot did not start");
        return;
    }
    std::vector<double> frameUs;
    frameUs.reserve(36000);
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        engine.Step(DT, DT);
        frameUs.push_back(ih_bench::Us(ih_bench::Clock::now() - t0));
    }
    const double meanUs =
        std::accumulate(frameUs.begin(), frameUs.end(), 0.0) / double(frameUs.size());
    std::sort(frameUs.begin(), frameUs.end());
    state.counters["frame_us_p50"] = ih_bench::Quantile(frameUs, 0.5);
    state.counters["frame_us_p99"] = ih_bench::Quantile(frameUs, 0.99);
    state.counters["realtime_x"] = DT * 1e6 / meanUs;
    state.counters["tutorial_step"] = Bot::Runner::Find()->Record().Steps().empty()
                                          ? -1
                                          : Bot::Runner::Find()->Record().Steps().back().step;
    Content::ClearFatalError();
}
BENCHMARK(BM_BotPlayingTenMinutes)->Iterations(36000)->Unit(benchmark::kMicrosecond);

}  // namespace
