// Physics: trigger dispatch over many volumes, and character body moves.
#include "platform/physics/CharacterBody.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// What a zone does per notification: one component look-up and a counter.
class ZoneListener : public ih::Component {
    // Pairs with the IH_TYPE line below, which stands at global scope; that is why the unnamed
    // namespace is closed and opened again around it.
    IH_CLASS(ZoneListener, ih::Component)
public:
    int inside = 0, stays = 0;
    // Counts only others that carry a listener too. The look-up is deliberate work, standing for
    // what a real zone does.
    void OnTriggerEnter(ih::Collider& other) override {
        if (other.GetComponent<ZoneListener>()) ++inside;
    }
    // Kept to one increment, so the step time is mostly the cost of dispatch.
    void OnTriggerStay(ih::Collider&) override { ++stays; }
    void OnTriggerExit(ih::Collider&) override { --inside; }
};

}  // namespace

IH_TYPE(ZoneListener) {}

namespace {

// Set up while inactive, so that the collider goes live with its final size and trigger flag and
// not with default values.
ih::SceneObject* Zone(ih::Vec3 pos) {
    ih::SceneObject* o = ih::SceneObject::Create("Zone");
    o->GetTransform().SetPosition(pos);
    o->SetActive(false);
    auto& box = o->AddComponent<ih::BoxCollider>();
    box.size = {2, 2, 2};
    box.isTrigger = true;
    o->AddComponent<ZoneListener>();
    o->SetActive(true);
    return o;
}

// A solid sphere with a listener of its own, so that both sides of a contact have something to
// notify. At radius 0.4 it fits well inside a zone, which reaches 1 from its centre.
ih::SceneObject* Ball(ih::Vec3 pos) {
    ih::SceneObject* o = ih::SceneObject::Create("Ball");
    o->GetTransform().SetPosition(pos);
    o->SetActive(false);
    o->AddComponent<ih::SphereCollider>().radius = 0.4f;
    o->AddComponent<ZoneListener>();
    o->SetActive(true);
    return o;
}

// Rows of 64 cells, 4 apart: index 65 gives (4, 0, 4). Zones are 2 wide, so neighbours have a gap
// of 2 and never touch each other.
ih::Vec3 Grid(int i) {
    return {float(i % 64) * 4.0f, 0, float(i / 64) * 4.0f};
}

// One physics step with N trigger volumes, each holding one body: N stays to both sides.
void BM_TriggerStepStays(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        Zone(Grid(i));
        Ball(Grid(i));
    }
    // Two untimed steps, so that the bodies' entry is over and the loop sees only bodies that stay
    // where they are.
    engine.Step(0.02);
    engine.Step(0.02);
    for (auto _ : state)
        engine.Step(0.02);
    state.counters["pairs"] = double(engine.GetService<ih::PhysicsWorld>().PairCount());
    // Worked out from n, not counted: each pair is taken to send one stay to either side, so 1000
    // zones make 2000 notifications a step. kIsRate divides the total by the elapsed time.
    state.counters["notifications/s"] =
        benchmark::Counter(double(2 * n) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriggerStepStays)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// N static trigger volumes, 100 bodies moving through them: enters and exits every step.
void BM_TriggerStepMoving(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    // Has to be at least 100: below that n / 100 is 0 and all the balls would start in zone 0.
    // With 1000 they take every tenth zone, with 4000 every fortieth.
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i)
        Zone(Grid(i));
    std::vector<ih::Transform*> movers;
    for (int i = 0; i < 100; ++i)
        movers.push_back(&Ball(Grid(i * (n / 100)))->GetTransform());
    engine.Step(0.02);
    float t = 0;
    for (auto _ : state) {
        t += 0.02f;
        // Each ball swings 3 to either side of its home zone. It leaves that zone at an offset of
        // 1.4 (1 plus the radius 0.4) and reaches a neighbour, where there is one, at 2.6. The
        // phase float(i) spreads the crossings over different steps.
        for (size_t i = 0; i < movers.size(); ++i)
            movers[i]->SetPosition(Grid(int(i) * (n / 100)) +
                                   ih::Vec3(std::sin(t * 3 + float(i)) * 3, 0, 0));
        engine.Step(0.02);
    }
    state.counters["colliders"] = double(engine.GetService<ih::PhysicsWorld>().ColliderCount());
}
BENCHMARK(BM_TriggerStepMoving)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// One physics step over N trigger volumes touching nothing (the cost of simply having them).
void BM_TriggerStepIdle(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    for (int i = 0; i < int(state.range(0)); ++i)
        Zone(Grid(i));
    // Takes the first step over the new colliders outside the loop.
    engine.Step(0.02);
    for (auto _ : state)
        engine.Step(0.02);
}
BENCHMARK(BM_TriggerStepIdle)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// One SimpleMove of a character walking on a floor among 1 000 solid crates.
void BM_CharacterSimpleMove(benchmark::State& state) {
    ih::Engine engine(ih::EngineConfig{1});
    ih::SceneObject* floor = ih::SceneObject::Create("Floor");
    // Upper face at y = 0, as the box is 1 high; the character starts 0.02 above it.
    floor->GetTransform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<ih::BoxCollider>().size = {300, 1, 300};
    for (int i = 0; i < 1000; ++i) {
        ih::SceneObject* crate = ih::SceneObject::Create("Crate");
        // The shift by 2 puts crates between the grid points, so the nearest centre is about 2.8
        // from the character's start at the origin.
        crate->GetTransform().SetPosition(Grid(i) + ih::Vec3(2, 0.5f, 2));
        crate->AddComponent<ih::BoxCollider>();
    }
    ih::SceneObject* devil = ih::SceneObject::Create("Devil");
    devil->GetTransform().SetPosition({0, 0.02f, 0});
    auto& body = devil->AddComponent<ih::CharacterBody>();
    body.center = {0, 1, 0};
    engine.Step(1.0 / 60.0);
    float t = 0;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        // The two axes run at different rates, so the character wanders instead of repeating one
        // circle. The engine is not stepped in this loop, so the time is that of the move alone.
        body.SimpleMove({std::cos(t) * 5, 0, std::sin(t * 0.7f) * 5});
    }
    benchmark::DoNotOptimize(devil->GetTransform().Position());
}
BENCHMARK(BM_CharacterSimpleMove)->Unit(benchmark::kMicrosecond);

}  // namespace
