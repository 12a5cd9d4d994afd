// Visual stacks: a gain of 250 units in one frame, each unit an object flying into its slot.
#include "economy/StackSettings.hpp"
#include "economy/Vault.hpp"
#include "economy/VaultStack.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/tween/Tween.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

using ih_bench::Clock;
using ih_bench::Ms;
using PallimorTools::Vault::Account;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::PackedStackSettings;
using PallimorTools::Vault::Vault;
using PallimorTools::Vault::VaultVisualStack;

// The player's back: a 5 × 10 × 5 grid (250 slots) of display objects (pooled stand-in
// cubes). Each iteration gains 250 units in one frame (250 objects taken from the pool and
// 250 jump tweens started), then plays the frames until every object sits in its slot.
// Reports the gain frame and the frames of the flights; the objects go back to the pool
// between iterations, untimed, so the pool is warm as in play.
void BM_StackGain250(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-stack");
    {
        ih::Engine engine(ih::EngineConfig{1});
        auto& store = engine.GetService<ih::AssetStore>();
        auto* angel =
            static_cast<Currency*>(store.Register("AngelHuman", std::make_unique<Currency>()));
        ih::SceneObject* v = ih::SceneObject::Create("Vault");
        v->SetActive(false);
        v->AddComponent<Vault>().items = {angel};
        v->SetActive(true);

        ih::SceneObject* o = ih::SceneObject::Create("Back");
        o->SetActive(false);
        auto& layout = o->AddComponent<PackedStackSettings>();
        layout._itemBoundSize = {0.5f, 0.4f, 0.5f};
        auto& stack = o->AddComponent<VaultVisualStack>();
        stack._currencies = {angel};
        stack._spawnMode = VaultVisualStack::SpawnMode::Jump;
        o->SetActive(true);
        Account* player = Vault::OpenAccount("player");
        stack.Link(player);
        const double dt = 1.0 / 60.0;
        engine.Step(dt);

        std::vector<double> gainMs, flightMs;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            player->Gain(angel, 250, {0, 0, 8});
            engine.Step(dt);
            gainMs.push_back(Ms(Clock::now() - t0));
            while (ih::Tweens::ActiveCount() > 0) {
                const auto t1 = Clock::now();
                engine.Step(dt);
                flightMs.push_back(Ms(Clock::now() - t1));
            }
            if (stack.Items().size() != 250) state.SkipWithError("the stack did not fill");
            state.PauseTiming();
            player->Spend(angel, 250);
            engine.Step(dt);
            state.ResumeTiming();
        }
        std::sort(gainMs.begin(), gainMs.end());
        std::sort(flightMs.begin(), flightMs.end());
        state.counters["gain_frame_ms_p50"] = gainMs[gainMs.size() / 2];
        state.counters["gain_frame_ms_max"] = gainMs.back();
        state.counters["flight_frames"] = double(flightMs.size()) / double(gainMs.size());
        state.counters["flight_frame_ms_p50"] =
            flightMs.empty() ? 0 : flightMs[flightMs.size() / 2];
        state.counters["flight_frame_ms_max"] = flightMs.empty() ? 0 : flightMs.back();
    }
}
BENCHMARK(BM_StackGain250)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
