// The tween pass: many running tweens advanced by one frame, and tweens made and finished
// every frame. `allocs_per_frame` counts operator new calls during the timed frames.
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/tween/TweenService.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// Counting replacements, weak so that another benchmark file may bring its own.
__attribute__((weak)) void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((weak)) void* operator new[](std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

namespace {

using namespace ih;

constexpr float FRAME = 1.0f / 60.0f;

// Whether the counter above is the one in use (another file's replacement may have won).
bool CountingWorks() {
    const uint64_t before = g_allocations.load();
    auto* probe = new int(1);
    benchmark::DoNotOptimize(probe);
    delete probe;
    return g_allocations.load() != before;
}

// Ten frames to settle, then the timed ones, with the allocations made per timed frame.
template <class Frame>
void TimeFrames(benchmark::State& state, Frame&& frame) {
    for (int i = 0; i < 10; ++i)
        frame();
    const uint64_t before = g_allocations.load();
    for (auto _ : state)
        frame();
    const double perFrame = double(g_allocations.load() - before) / double(state.iterations());
    state.counters["allocs_per_frame"] = CountingWorks() ? perFrame : -1.0;
}

// 1000 local moves (yoyo), 500 scales (yoyo) and 500 setter floats (restart), all endless.
void BM_TweenPass2000(benchmark::State& state) {
    Engine engine(EngineConfig{1});
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 1000; ++i)
        objects.push_back(SceneObject::Create("Item"));
    float sink = 0;
    for (int i = 0; i < 1000; ++i)
        Tweens::LocalMove(objects[size_t(i)]->GetTransform(), {float(i % 13), 1, 2},
                          0.5f + 0.1f * float(i % 7))
            .SetLoops(-1, LoopType::Yoyo);
    for (int i = 0; i < 500; ++i)
        Tweens::Scale(objects[size_t(i)]->GetTransform(), 1.5f, 0.4f)
            .SetEase(Ease::OutBack)
            .SetLoops(-1, LoopType::Yoyo);
    for (int i = 0; i < 500; ++i)
        Tweens::Float(0, 1, 0.75f, [&sink](float v) { sink += v; })
            .SetEase(Ease::InOutSine)
            .SetLoops(-1);
    TweenService& service = TweenService::Get();
    TimeFrames(state, [&] { service.Update(FRAME, FRAME); });
    state.counters["tweens"] = double(Tweens::ActiveCount());
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_TweenPass2000)->Unit(benchmark::kMicrosecond);

// 500 endless sequences of a punch, a move and a callback.
void BM_TweenSequences500(benchmark::State& state) {
    Engine engine(EngineConfig{1});
    int calls = 0;
    for (int i = 0; i < 500; ++i) {
        Transform& t = SceneObject::Create("Item")->GetTransform();
        Sequence s = Tweens::NewSequence();
        s.Append(Tweens::PunchScale(t, {0.2f, 0.2f, 0.2f}, 0.3f))
            .Append(Tweens::LocalMove(t, {0, 1, 0}, 0.5f))
            .AppendCallback([&calls] { ++calls; });
        s.Handle().SetLoops(-1);
    }
    TweenService& service = TweenService::Get();
    TimeFrames(state, [&] { service.Update(FRAME, FRAME); });
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_TweenSequences500)->Unit(benchmark::kMicrosecond);

// 100 short tweens made and finished every frame beside 1000 running ones (a money stack
// flying in): the records are recycled.
void BM_TweenChurn100(benchmark::State& state) {
    Engine engine(EngineConfig{1});
    Transform& t = SceneObject::Create("Item")->GetTransform();
    for (int i = 0; i < 1000; ++i)
        Tweens::Float(0, 1, 1000, [](float) {});
    TweenService& service = TweenService::Get();
    auto frame = [&] {
        for (int i = 0; i < 100; ++i)
            Tweens::Scale(t, 2.0f, 0.01f);
        service.Update(FRAME, FRAME);
    };
    TimeFrames(state, frame);
}
BENCHMARK(BM_TweenChurn100)->Unit(benchmark::kMicrosecond);

}  // namespace
