// The engine kernel: component dispatch, routines, events, atomic file writes.
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Storage.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

class Ticker : public ih::Component {
    IH_CLASS(Ticker, ih::Component)
public:
    int ticks = 0;
    void Update() override { ++ticks; }
};

}  // namespace

IH_TYPE(Ticker) {}

namespace {

// One frame of Update (and LateUpdate) dispatch over 10 000 components on 1 000 objects.
void BM_UpdateDispatch10k(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    for (int i = 0; i < 1000; ++i) {
        ih::SceneObject* o = ih::SceneObject::Create("O");
        for (int j = 0; j < 10; ++j)
            o->AddComponent<Ticker>();
    }
    engine.Step(0.001);
    for (auto _ : state)
        engine.Step(0.001);
    state.counters["components"] = double(engine.EnabledComponentCount());
}
BENCHMARK(BM_UpdateDispatch10k)->Unit(benchmark::kMillisecond);

ih::Routine EveryFrame(int* n) {
    while (true) {
        co_await ih::NextFrame{};
        ++*n;
    }
}

// A frame resuming 10 000 routines that wait one frame (the frame's other work is empty).
void BM_Resume10kRoutines(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    ih::SceneObject* o = ih::SceneObject::Create("Host");
    Ticker& host = o->AddComponent<Ticker>();
    int n = 0;
    for (int i = 0; i < 10000; ++i)
        host.StartRoutine(EveryFrame(&n));
    engine.Step(0.001);
    for (auto _ : state)
        engine.Step(0.001);
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_Resume10kRoutines)->Unit(benchmark::kMillisecond);

void BM_Event1000Subscribers(benchmark::State& state) {
    ih::Event<int> e;
    std::vector<ih::Subscription> subs;
    int sum = 0;
    for (int i = 0; i < 1000; ++i)
        subs.push_back(e.Subscribe([&sum](int v) { sum += v; }));
    for (auto _ : state)
        e.Invoke(1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Event1000Subscribers)->Unit(benchmark::kMicrosecond);

// Atomic replacement of a 4 KB file (write, fsync, rename, folder fsync); reports the
// median and p99 of single writes.
void BM_AtomicWrite4KB(benchmark::State& state) {
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-atomic");
    const std::string path = (data.Path() / "file.save").string();
    const std::string payload(4096, 'x');
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = ih_bench::Clock::now();
        ih::Storage::WriteFileAtomic(path, payload);
        us.push_back(ih_bench::Us(ih_bench::Clock::now() - t0));
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = ih_bench::Quantile(us, 0.5);
    state.counters["p99_us"] = ih_bench::Quantile(us, 0.99);
}
BENCHMARK(BM_AtomicWrite4KB)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
