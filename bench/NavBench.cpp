// Navigation across a level the size of the game's: a 60 × 60 ground with a wall between
// hell and heaven and scattered props. Path queries from the south to the north, building
// the mesh from the colliders, and agents walking their paths.
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/SceneObject.hpp"

#include "MallocCount.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <random>

namespace {

constexpr double DT = 1.0 / 60.0;

// Builds the level and its mesh in the constructor. The engine is declared first because the
// objects are created in the body and need it to exist.
struct NavLevel {
    ih::Engine engine{ih::EngineConfig{1}};
    ih::NavMeshSurface* surface = nullptr;

    NavLevel() {
        ih::SceneObject* level = ih::SceneObject::Create("Level");
        surface = &level->AddComponent<ih::NavMeshSurface>();
        // The one build is the explicit call at the end of the constructor, once every box is
        // there.
        surface->buildOnStart = false;
        Box(level, {0, -0.5f, 0}, {60, 1, 60});
        // The border between hell and heaven, open in two places.
        Box(level, {-17, 1, 0}, {26, 2, 1});
        // The first wall covers x from -30 to -4 and this one from 0 to 24. That leaves gaps of 4
        // (x -4 to 0) and 6 (x 24 to 30) as the ways through.
        Box(level, {12, 1, 0}, {24, 2, 1});
        // Props: clouds, stalls, rocks.
        std::mt19937 rng(7);
        // Drawn from a generator with a fixed seed, so the level is the same on each run of one
        // build.
        std::uniform_real_distribution<float> pos(-26, 26), size(1, 3.5f);
        for (int i = 0; i < 40; ++i) {
            // Values in braces are evaluated left to right, so x is drawn before z. As plain
            // function arguments their order would be up to the compiler.
            const ih::Vec3 at{pos(rng), 1, pos(rng)};
            // Drops props centred near the border, where they could block the gaps, and those in
            // the outermost strips. Sizes are drawn only for props that are kept, so a change to
            // this test also changes every later prop.
            if (std::abs(at.z) < 3 || std::abs(at.z) > 24) continue;
            Box(level, at, {size(rng), 2, size(rng)});
        }
        surface->BuildNavMesh();
    }
    static void Box(ih::SceneObject* level, ih::Vec3 centre, ih::Vec3 size) {
        ih::SceneObject* o = ih::SceneObject::Create("Box", level->GetTransform());
        o->GetTransform().SetPosition(centre);
        o->AddComponent<ih::BoxCollider>().size = size;
    }
};

void BM_NavPathAcrossLevel(benchmark::State& state) {
    NavLevel level;
    // The mesh is reached through a global accessor and filled by the level's constructor, so
    // `level` has to be created first and stay alive.
    ih::NavMesh& mesh = ih::NavMesh::Get();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-27, 27), south(-27, -20), north(20, 27);
    std::vector<std::pair<ih::Vec3, ih::Vec3>> pairs;
    // Queries are drawn ahead of time, which keeps the random generator out of the timed loop.
    for (int i = 0; i < 256; ++i)
        pairs.push_back({{x(rng), 0, south(rng)}, {x(rng), 0, north(rng)}});
    // One path object serves all queries, so storage it holds can be reused from one to the next.
    ih::NavMeshPath path;
    size_t i = 0, corners = 0, found = 0;
    double length = 0;
    for (auto _ : state) {
        // The mask wraps the index because 256 is a power of two: query 256 uses pair 0 again.
        // Change it together with the number of pairs.
        const auto& [from, to] = pairs[i++ & 255];
        if (mesh.CalculatePath(from, to, path)) {
            ++found;
            corners += path.corners.size();
            length += path.Length();
        }
        benchmark::DoNotOptimize(path.corners.data());
    }
    state.counters["polygons"] = double(mesh.PolygonCount());
    state.counters["found_share"] = double(found) / double(state.iterations());
    // Corners and length are averages over the queries that succeeded, with 0 when none did, to
    // avoid dividing by zero.
    state.counters["corners"] = found ? double(corners) / double(found) : 0.0;
    state.counters["length"] = found ? length / double(found) : 0.0;
}
BENCHMARK(BM_NavPathAcrossLevel);

void BM_NavMeshBuildLevel(benchmark::State& state) {
    // The constructor has already built the mesh once, so the loop times rebuilds over the same
    // colliders.
    NavLevel level;
    for (auto _ : state)
        benchmark::DoNotOptimize(level.surface->BuildNavMesh());
    state.SetLabel(std::to_string(ih::NavMesh::Get().PolygonCount()) + " polygons");
}
BENCHMARK(BM_NavMeshBuildLevel)->Unit(benchmark::kMillisecond);

// One engine frame with `n` agents walking back and forth across the level.
void BM_NavAgentsFrame(benchmark::State& state) {
    NavLevel level;
    const int n = int(state.range(0));
    std::vector<ih::NavAgent*> agents;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> x(-25, 25);
    for (int i = 0; i < n; ++i) {
        ih::SceneObject* o = ih::SceneObject::Create("Agent");
        o->GetTransform().SetPosition({x(rng), 0, -24});
        agents.push_back(&o->AddComponent<ih::NavAgent>());
    }
    // Gives the new agents one frame in the engine before they get a destination.
    level.engine.Step(DT, DT);
    for (ih::NavAgent* a : agents)
        a->SetDestination({x(rng), 0, 24});
    for (int i = 0; i < 60; ++i)
        level.engine.Step(DT, DT);
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state) {
        level.engine.Step(DT, DT);
        // An agent that has arrived is sent to the opposite side: at z = 24 its next target is z =
        // -24, with a new random x. This keeps agents walking however long the run is, and the
        // time of setting new destinations is part of the measurement.
        for (ih::NavAgent* a : agents)
            if (a->RemainingDistance() < 0.1f)
                a->SetDestination({x(rng), 0, a->GetTransform().Position().z > 0 ? -24.0f : 24.0f});
    }
    ih_motion_bench::Report(state, before);
}
BENCHMARK(BM_NavAgentsFrame)->Arg(1)->Arg(20);

}  // namespace
