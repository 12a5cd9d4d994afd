// Collectibles: a character walks onto a heap of 30 items; they bounce, fly in and credit it.
#include "core/ObjectPooler.hpp"
#include "economy/Collectible.hpp"
#include "economy/Vault.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"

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
using PallimorTools::Vault::Collectible;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::CurrencyCollectible;
using PallimorTools::Vault::ICollecter;
using PallimorTools::Vault::Vault;

class BenchCollecter final : public ih::Component, public ICollecter {
    IH_CLASS(BenchCollecter, ih::Component)
public:
    PallimorTools::Vault::Account* account = nullptr;
    bool Active() override { return true; }
    bool IsBagFull() override { return false; }
    void OnCollect(Collectible*) override {}
    void OnCollectRessource(PallimorTools::Vault::Currency*, float) override {}
    ih::Vec3 Position(const PallimorTools::Vault::Currency*) override {
        return GetTransform().Position() + ih::Vec3(0, 1.5f, 0);
    }
    PallimorTools::Vault::Account* Account() override { return account; }
    ih::SceneObject& SceneObject() override { return Owner(); }
};

}  // namespace

IH_TYPE(BenchCollecter) {}

namespace {

// 30 money bundles (bump mode, as the shipped pick-ups) lie within reach of one spot. Each
// iteration the character steps onto the spot: one frame of touches (25 flights start, 5
// items are credited at once), then the frames until every flight has arrived, each arrival
// a gain (and a write of vault.save). Reports the touch frame, the frames in flight and the
// frames in which items arrive. The items are laid out again between iterations, untimed,
// from the warm pool.
void BM_Collectible30Touches(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-collectible");
    {
        ih::Engine engine(ih::EngineConfig{1});
        auto* money = static_cast<Currency*>(
            engine.GetService<ih::AssetStore>().Register("Money", std::make_unique<Currency>()));
        ih::SceneObject* bundle =
            ih::SceneObject::Create("MoneyCollectible", &engine.Scenes().Prototypes());
        bundle->AddComponent<ih::SphereCollider>();
        auto& model = bundle->AddComponent<CurrencyCollectible>();
        model.CollectMode = Collectible::Mode::Bump;
        model._radius = 1.2f;
        money->collectible = bundle;
        ih::SceneObject* v = ih::SceneObject::Create("Vault");
        v->SetActive(false);
        v->AddComponent<Vault>().items = {money};
        v->SetActive(true);

        ih::SceneObject* hero = ih::SceneObject::Create("Hero");
        hero->AddComponent<ih::SphereCollider>().radius = 0.5f;
        auto& collecter = hero->AddComponent<BenchCollecter>();
        collecter.account = Vault::OpenAccount("player");
        const ih::Vec3 away{50, 0, 0};
        const double dt = 1.0 / 60.0;

        std::vector<double> touchMs, flightMs, arrivalMs;  // arrivals: frames that credit
        float expected = 0;
        for (auto _ : state) {
            state.PauseTiming();
            hero->GetTransform().SetPosition(away);
            for (int i = 0; i < 30; ++i)
                Vault::CreateCurrencyCollectible(
                    money, 1, {0.15f * float(i % 6), 0, 0.15f * float(i / 6)}, true);
            engine.Step(dt);
            engine.Step(dt);
            expected += 30;
            state.ResumeTiming();

            hero->GetTransform().SetPosition({0.4f, 0, 0.3f});
            // Frames until the touches happened (the first frame with a physics step).
            while (Collectible::ActiveAnimationCount() == 0) {
                const auto t0 = Clock::now();
                engine.Step(dt);
                if (Collectible::ActiveAnimationCount() > 0)
                    touchMs.push_back(Ms(Clock::now() - t0));
            }
            while (collecter.account->Get(money) < expected) {
                const float before = collecter.account->Get(money);
                const auto t1 = Clock::now();
                engine.Step(dt);
                const double ms = Ms(Clock::now() - t1);
                (collecter.account->Get(money) > before ? arrivalMs : flightMs).push_back(ms);
                if (flightMs.size() > 100000) {
                    state.SkipWithError("flights did not end");
                    break;
                }
            }
        }
        std::sort(touchMs.begin(), touchMs.end());
        std::sort(flightMs.begin(), flightMs.end());
        state.counters["touch_frame_ms_p50"] = touchMs[touchMs.size() / 2];
        state.counters["touch_frame_ms_max"] = touchMs.back();
        std::sort(arrivalMs.begin(), arrivalMs.end());
        const double n = double(state.iterations());
        state.counters["flight_frames"] = double(flightMs.size() + arrivalMs.size()) / n;
        state.counters["flight_frame_ms_p50"] = flightMs[flightMs.size() / 2];
        state.counters["flight_frame_ms_max"] = flightMs.back();
        state.counters["arrival_frames"] = double(arrivalMs.size()) / n;
        state.counters["arrival_frame_ms_p50"] = arrivalMs[arrivalMs.size() / 2];
        state.counters["arrival_frame_ms_max"] = arrivalMs.back();
    }
}
BENCHMARK(BM_Collectible30Touches)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
