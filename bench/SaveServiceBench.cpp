// Saves as the game makes them (the save service's writer thread, one commit per frame):
// what the frame thread pays for 30 pick-ups in one frame and for a second of shaft
// payments, and what the writer spends committing. Each runs with the data folder on the
// ext4 disk (argument 0: build/ih-bench-saves under the checkout) and on tmpfs (argument 1:
// /dev/shm). Also: linking a stack to a balance of 2^31 units.
#include "economy/StackSettings.hpp"
#include "economy/Vault.hpp"
#include "economy/VaultStack.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/SaveService.hpp"
#include "platform/storage/Storage.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using ih_bench::Clock;
using PallimorTools::Vault::Account;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::PackedStackSettings;
using PallimorTools::Vault::Vault;
using PallimorTools::Vault::VaultVisualStack;

constexpr double FRAME = 1.0 / 60.0;

std::filesystem::path Folder(int64_t where) {
    return where == 0 ? std::filesystem::current_path() / "build" / "ih-bench-saves"
                      : std::filesystem::path("/dev/shm/ih-bench-saves");
}

// A vault as a level full of zones holds it: 40 accounts of 7 currencies, and the player.
struct SaveScene {
    std::vector<Currency*> currencies;
    Account* player = nullptr;
    Account* shaft = nullptr;

    explicit SaveScene(ih::Engine& engine) {
        auto& store = engine.GetService<ih::AssetStore>();
        for (const char* name :
             {"Money", "AngelHuman", "AngelCat", "AngelFish", "Blood", "Wheat", "Eye"})
            currencies.push_back(
                static_cast<Currency*>(store.Register(name, std::make_unique<Currency>())));
        ih::SceneObject* o = ih::SceneObject::Create("Vault");
        o->SetActive(false);
        o->AddComponent<Vault>().items = currencies;
        o->SetActive(true);
        for (int i = 0; i < 40; ++i) {
            Account* a = Vault::OpenAccount("zone_" + std::to_string(i));
            for (Currency* c : currencies)
                a->Gain(c, float(i * 13 + 7));
        }
        player = Vault::OpenAccount("player");
        player->Gain(currencies[0], 1e6f);
        shaft = Vault::OpenAccount("Shaft_1");
        engine.Step(FRAME, FRAME);
    }
};

void ReportWriter(benchmark::State& state, const ih::SaveStats& before, double seconds) {
    const ih::SaveStats after = ih::SaveService::Stats();
    const double commits = double(after.commits - before.commits);
    state.counters["commits_per_s"] = commits / seconds;
    state.counters["writer_commit_ms_mean"] =
        commits > 0 ? (after.commitSeconds - before.commitSeconds) * 1000 / commits : 0;
    state.counters["writer_commit_ms_max"] = after.maxCommitSeconds * 1000;
    state.counters["writer_busy_ms_per_s"] =
        (after.commitSeconds - before.commitSeconds) * 1000 / seconds;
}

// 30 pick-ups land in one frame (30 gains of the player's account, each asking for a
// vault save), then the frame runs; frames are paced at 60 per second so the writer
// commits in the background as in play. Reports the whole frame's p50 and p99.
void BM_PickUps30InOneFrame(benchmark::State& state) {
    const ih_bench::ScopedDataDir data(Folder(state.range(0)));
    ih::SaveService::SetMode(ih::SaveService::Mode::Deferred);
    std::vector<double> frameMs;
    const ih::SaveStats before = ih::SaveService::Stats();
    const auto start = Clock::now();
    {
        ih::Engine engine(ih::EngineConfig{1});
        SaveScene scene(engine);
        for (auto _ : state) {
            const auto t0 = Clock::now();
            for (int i = 0; i < 30; ++i)
                scene.player->Gain(scene.currencies[1], 1);
            engine.Step(FRAME, FRAME);
            const auto t1 = Clock::now();
            frameMs.push_back(ih_bench::Ms(t1 - t0));
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ih::SaveService::SetMode(ih::SaveService::Mode::Immediate);
    std::sort(frameMs.begin(), frameMs.end());
    state.counters["frame_ms_p50"] = ih_bench::Quantile(frameMs, 0.5);
    state.counters["frame_ms_p99"] = ih_bench::Quantile(frameMs, 0.99);
    state.counters["frame_ms_max"] = frameMs.back();
    ReportWriter(state, before, seconds);
}
BENCHMARK(BM_PickUps30InOneFrame)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMillisecond);

// A second of shaft payments: every frame the player pays one unit into the shaft (two
// account changes, each asking for a vault save). Counts the frame thread's time spent on
// saving: the account changes with their save requests (changes_ms_per_s: the bookkeeping
// of the account and its events is in it too), and the end-of-frame snapshot and hand-over
// (snapshots_ms_per_s). Reported per second of play, beside the writer's commit time.
void BM_ShaftPaymentSecond(benchmark::State& state) {
    const ih_bench::ScopedDataDir data(Folder(state.range(0)));
    ih::SaveService::SetMode(ih::SaveService::Mode::Deferred);
    double changeMs = 0, snapshotMs = 0;
    double seconds = 0;
    const ih::SaveStats before = ih::SaveService::Stats();
    {
        ih::Engine engine(ih::EngineConfig{1});
        SaveScene scene(engine);
        Currency* money = scene.currencies[0];
        for (auto _ : state) {
            for (int frame = 0; frame < 60; ++frame) {
                const auto t0 = Clock::now();
                scene.player->Spend(money, 1);
                scene.shaft->Gain(money, 1);
                const auto t1 = Clock::now();
                ih::SaveService::EndFrame();  // what the frame's end does; Step finds it done
                const auto t2 = Clock::now();
                changeMs += ih_bench::Ms(t1 - t0);
                snapshotMs += ih_bench::Ms(t2 - t1);
                engine.Step(FRAME, FRAME);
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
            }
            seconds += 1;
        }
    }
    ih::SaveService::SetMode(ih::SaveService::Mode::Immediate);
    state.counters["frame_save_ms_per_s"] = (changeMs + snapshotMs) / seconds;
    state.counters["changes_ms_per_s"] = changeMs / seconds;
    state.counters["snapshots_ms_per_s"] = snapshotMs / seconds;
    ReportWriter(state, before, seconds);
}
BENCHMARK(BM_ShaftPaymentSecond)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// The player's back (the shipped 1 × 30 × 1 grid) linked to 2^31 angels: 30 objects made,
// the rest counted as ghosts.
void BM_StackLinkHugeBalance(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-stack-huge");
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
    layout._max = {1, 30, 1};
    layout._itemBoundSize = {0.5f, 0.4f, 0.5f};
    auto& stack = o->AddComponent<VaultVisualStack>();
    stack._currencies = {angel};
    o->SetActive(true);
    Account* player = Vault::OpenAccount("player");
    player->Store(0, 2147483648.0f);
    for (auto _ : state) {
        stack.Link(player);
        if (stack.Items().size() != 30) state.SkipWithError("the stack did not fill");
        state.PauseTiming();
        stack.Unlink();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StackLinkHugeBalance)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
