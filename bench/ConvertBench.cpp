// The shipped level, headless, with the cauldron busy: the saves give it a queue of 50 human
// angels and 50 eyes on its stack, and both shafts open. The devil walks onto the feeding
// spot and stands there while the pot boils. Each iteration is one whole Engine::Step,
// unpaced (the frame thread never sleeps).
#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/input/Input.hpp"
#include "platform/input/InputScript.hpp"
#include "platform/json/Json.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Prefs.hpp"
#include "platform/storage/SaveService.hpp"
#include "platform/storage/Storage.hpp"
#include "zones/ConvertZone.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace ih;
constexpr double DT = 1.0 / 60.0;

void BM_CauldronConvertingFrame(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-cauldron");
    // Vault currencies: Money, AngelHuman, AngelCat, AngelFish, Blood, Wheat, Eye.
    const std::string vault = R"({"accounts":[
        {"id":"ConvertZone_Buffer","currencies":[0,50,0,0,0,0,0]},
        {"id":"ConvertZone","currencies":[0,0,0,0,0,0,50]}]})";
    const std::string zones = R"({"zoneSaveDatas":[
        {"Id":"Shaft_1","IsAvailable":true,"Level":0},
        {"Id":"Shaft_2","IsAvailable":true,"Level":0}]})";
    if (!Storage::WriteFileAtomic((data.Path() / "vault.save").string(), vault) ||
        !Storage::WriteFileAtomic((data.Path() / "SaveZone.save").string(), zones)) {
        state.SkipWithError("cannot write the saves");
        return;
    }
    // Saves as the game makes them: snapshots at frame ends, written by the writer thread.
    struct DeferredSaves {
        DeferredSaves() { ih::SaveService::SetMode(ih::SaveService::Mode::Deferred); }
        ~DeferredSaves() { ih::SaveService::SetMode(ih::SaveService::Mode::Immediate); }
    } deferred;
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
    const char* walk =
        R"([{"t": 3.0, "tap": [540, 900]}, {"t": 3.5, "stick": [0.6, 0.8], "duration": 0.4}])";
    if (!ParseJson(walk, json, error) || !InputScript::Parse(json, "walk", script, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Input::PlayScript(script);
    while (engine.GetTime().time < 5.0)  // on the spot, the pot boiling
        engine.Step(DT, DT);

    std::vector<double> frameUs;
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        engine.Step(DT, DT);
        const auto t1 = ih_bench::Clock::now();
        state.PauseTiming();
        frameUs.push_back(ih_bench::Us(t1 - t0));
        state.ResumeTiming();
    }
    std::sort(frameUs.begin(), frameUs.end());
    state.counters["frame_us_p50"] = ih_bench::Quantile(frameUs, 0.5);
    state.counters["frame_us_p99"] = ih_bench::Quantile(frameUs, 0.99);
    state.counters["frame_us_max"] = frameUs.empty() ? 0.0 : frameUs.back();
    if (ConvertZone* zone = ih::FindObjectOfType<ConvertZone>(false)) {
        state.counters["queue_at_end"] = zone->currencyStackToConvert;
        if (auto* stack = zone->_moneyStack.Get())
            state.counters["stack_items"] = double(stack->Slots().size());
    }
    Content::ClearFatalError();
}
// 3000 frames: 50 s of the 100 s the queue takes, the stack full all along.
BENCHMARK(BM_CauldronConvertingFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
