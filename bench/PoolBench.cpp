// Taking and returning pooled objects every frame: after warm-up nothing is created.
#include "core/ObjectPooler.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using PallimorTools::Core::DesignPatterns::ObjectPooler;

class PooledCoin : public ih::Component {
    IH_CLASS(PooledCoin, ih::Component)
public:
    int value = 1;
};

}  // namespace

IH_TYPE(PooledCoin) {
    t.Field("value", &PooledCoin::value);
}

namespace {

void BM_PoolTakeAndReturn(benchmark::State& state) {
    const int count = int(state.range(0));
    ih::Engine engine(ih::EngineConfig{1});
    // Created among the prototypes, apart from the live scene, since it serves only as the
    // template for the copies.
    ih::SceneObject* prefab = ih::SceneObject::Create("Coin", &engine.Scenes().Prototypes());
    PooledCoin& coin = prefab->AddComponent<PooledCoin>();
    // Gives the prefab a child, so a pooled instance is a small hierarchy and not a single object.
    ih::SceneObject::Create("Child", prefab->GetTransform());
    std::vector<PooledCoin*> out;
    out.reserve(size_t(count));
    // Takes all the coins before returning any, so the pool has to hold `count` instances at once.
    // Returning each straight away would exercise a single one.
    auto frame = [&] {
        for (int i = 0; i < count; ++i)
            out.push_back(
                ObjectPooler::Instantiate(coin, ih::Vec3(float(i), 0, 0), ih::Quat(1, 0, 0, 0)));
        for (PooledCoin* c : out)
            ObjectPooler::Destroy(c);
        // Keeps the capacity, so the vector does not allocate again on the next frame.
        out.clear();
        engine.Step(1.0 / 60.0);
    };
    frame();  // warm-up: the pool makes its instances
    const uint64_t created = ObjectPooler::CreatedCount();
    const size_t live = ih::EngineObject::LiveCount();
    for (auto _ : state)
        frame();
    state.counters["created_after_warmup"] = double(ObjectPooler::CreatedCount() - created);
    // Both counts become double before the subtraction; as unsigned values a drop in live objects
    // would wrap to a huge number.
    state.counters["live_objects_delta"] = double(ih::EngineObject::LiveCount()) - double(live);
    state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_PoolTakeAndReturn)->Arg(1000)->Unit(benchmark::kMicrosecond);
