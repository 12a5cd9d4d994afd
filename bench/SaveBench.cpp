// Writing the user save: the whole path of UserSave::Save() (serialise, atomic write with
// fsync of the file and its folder), and the serialisation alone. Per-write times are
// collected so the median and the 99th percentile can be reported.
#include "persistence/SaveData.hpp"
#include "persistence/UserSave.hpp"
#include "platform/storage/Storage.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using PallimorTools::Core::Save::DirectoryMode;
using PallimorTools::Core::Save::FileConfiguration;
using PallimorTools::Core::Save::SerializationManager;

// The save's location is relative to the persistent data path, so benchmarks that touch the disk
// set up a ScopedDataDir before using it.
UserSave MakeUserSave() {
    UserSave save;
    save.saveConfig =
        FileConfiguration(DirectoryMode::RelativeToPersistentDataPath, "", "UserSave", "save");
    save.SessionCount = 42;
    save.LastTimePlayed.Set(ih::DateTime::Now());
    return save;
}

// Sorts the caller's samples in place, so their order in time is lost. With no samples it sets no
// counters, as back() on an empty vector is undefined.
void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = ih_bench::Quantile(us, 0.5);
    state.counters["p99_us"] = ih_bench::Quantile(us, 0.99);
    state.counters["max_us"] = us.back();
}

void BM_SaveUserSave(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-save");
    UserSave save = MakeUserSave();
    std::vector<double> us;
    // Room for 100000 samples, so that growth of the vector does not disturb the loop; beyond that
    // it still grows.
    us.reserve(100000);
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        // Changes the data on each round, so no two saves in a row have the same content.
        ++save.SessionCount;
        const bool ok = save.Save();
        const auto t1 = ih_bench::Clock::now();
        benchmark::DoNotOptimize(ok);
        us.push_back(ih_bench::Us(t1 - t0));
    }
    ReportPercentiles(state, us);
}
BENCHMARK(BM_SaveUserSave)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_UserSaveToJsonText(benchmark::State& state) {
    UserSave save = MakeUserSave();
    std::vector<double> us;
    // Serialising alone is much quicker than a disk write, so room is made for 1048576 samples.
    us.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        std::string text = SerializationManager::ToJsonText(save);
        const auto t1 = ih_bench::Clock::now();
        benchmark::DoNotOptimize(text);
        // Stops recording when the reserve is full, so the vector never reallocates. On longer
        // runs the percentiles cover the first 1048576 iterations.
        if (us.size() < us.capacity()) us.push_back(ih_bench::Us(t1 - t0));
    }
    ReportPercentiles(state, us);
}
BENCHMARK(BM_UserSaveToJsonText)->Unit(benchmark::kMicrosecond);

void BM_LoadUserSave(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-load");
    UserSave save = MakeUserSave();
    // Written once beforehand, so that each Load() has a file to read.
    save.Save();
    for (auto _ : state)
        benchmark::DoNotOptimize(save.Load());
}
BENCHMARK(BM_LoadUserSave)->Unit(benchmark::kMicrosecond);

}  // namespace
