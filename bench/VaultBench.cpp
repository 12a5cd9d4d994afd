// The vault: a payment-heavy second of play, every change written to vault.save.
#include "economy/Vault.hpp"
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

using PallimorTools::Vault::Account;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::Vault;

// 60 account changes in one second (a payment tick every frame), each one write of the
// whole file; 40 accounts with 7 currencies, as a level full of zones holds. Reports the
// median and p99 of single changes (the write is nearly all of it).
void BM_VaultPaymentSecond(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-vault");
    {
        ih::Engine engine(ih::EngineConfig{1});
        auto& store = engine.GetService<ih::AssetStore>();
        std::vector<Currency*> currencies;
        for (const char* name :
             {"Money", "AngelHuman", "AngelCat", "AngelFish", "Blood", "Wheat", "Eye"})
            currencies.push_back(
                static_cast<Currency*>(store.Register(name, std::make_unique<Currency>())));
        ih::SceneObject* o = ih::SceneObject::Create("Vault");
        o->SetActive(false);
        Vault& vault = o->AddComponent<Vault>();
        vault.items = currencies;
        o->SetActive(true);
        for (int i = 0; i < 40; ++i) {
            Account* a = Vault::OpenAccount("zone_" + std::to_string(i));
            a->SetBlockEvents(true);
            for (Currency* c : currencies)
                a->Gain(c, float(i * 13 + 7));
        }
        Account* player = Vault::OpenAccount("player");
        player->Gain(currencies[0], 1e6f);
        std::vector<double> us;
        us.reserve(60 * 64);
        for (auto _ : state) {
            for (int tick = 0; tick < 60; ++tick) {
                const auto t0 = ih_bench::Clock::now();
                player->Spend(currencies[0], 1);
                us.push_back(ih_bench::Us(ih_bench::Clock::now() - t0));
            }
        }
        std::sort(us.begin(), us.end());
        state.counters["writes"] = double(us.size());
        state.counters["median_us"] = ih_bench::Quantile(us, 0.5);
        state.counters["p99_us"] = ih_bench::Quantile(us, 0.99);
        state.counters["file_bytes"] =
            double(std::filesystem::file_size(data.Path() / "vault.save"));
    }
}
BENCHMARK(BM_VaultPaymentSecond)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
