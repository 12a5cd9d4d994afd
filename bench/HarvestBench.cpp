// Resource nodes: ten shipped human-angel clouds struck in the same frame, three pick-ups
// each, once a second, so about thirty pick-ups are in the air (jump tweens) at any time;
// a character stands where they land, so they open, bump and fly to it and go back to the
// pool, credited to its account (vault saves through the writer thread, as in the program).
// One frame at 60 fps per iteration, paced in real time (15 s); p99 covers the frames of the
// strikes and arrivals.
#include "core/ObjectPooler.hpp"
#include "economy/Vault.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/SaveService.hpp"
#include "platform/tween/Tween.hpp"
#include "zones/RessourceZone.hpp"
#include "zones/SampleCharacter.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using PallimorTools::UnlockZone::SampleCharacter;

constexpr int NODES = 10;
constexpr int PICKUPS_PER_STRIKE = 3;
constexpr int FRAMES_BETWEEN_STRIKES = 60;
constexpr double FRAME = 1.0 / 60.0;

std::string ContentRoot() {
    std::error_code ec;
    return ih::Content::FindDefaultRoot(
        std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

struct HarvestScene {
    ih::Engine engine{ih::EngineConfig{1}};
    std::vector<RessourceZone*> nodes;
    int frame = 0;

    HarvestScene() {
        ih::Assets::InstantiateTemplate("Vault");
        ih::SceneObject* ground = ih::SceneObject::Create("Ground");
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<ih::BoxCollider>().size = {200, 1, 200};
        for (int i = 0; i < NODES; ++i) {
            const ih::Vec3 at(float(i % 5) * 12.0f, 0, float(i / 5) * 12.0f);
            ih::SceneObject* o = ih::Assets::InstantiateTemplate("CloudHuman");
            o->GetTransform().SetPosition(at);
            RessourceZone* node = o->GetComponent<RessourceZone>();
            node->_nbPickupsToCreate = PICKUPS_PER_STRIKE;
            node->_ressourceStep = 1 << 30;  // never empty
            nodes.push_back(node);
            ih::SceneObject* c = ih::SceneObject::Create("Character");
            c->SetLayer(8);  // the player's layer: the one pick-ups meet
            c->GetTransform().SetPosition(at + ih::Vec3(0, 0.9f, 2.5f));
            c->AddComponent<ih::SphereCollider>().radius = 0.4f;
            c->AddComponent<SampleCharacter>()._accountId = "Character_" + std::to_string(i);
        }
        // Two seconds of strikes first: the pool is filled, pick-ups land, open and fly.
        for (int i = 0; i < 120; ++i)
            Step();
    }

    void Step() {
        if (frame++ % FRAMES_BETWEEN_STRIKES == 0)
            for (RessourceZone* node : nodes)
                node->ChangeRessourceStep();
        engine.Step(FRAME);
    }
};

void BM_HarvestFrame(benchmark::State& state) {
    ih::Content::SetRoot(ContentRoot());
    const auto data = ih_bench::ScopedDataDir::InTemp("ih-bench-harvest");
    // As in the program: credits ask for vault saves that the writer thread commits.
    ih::SaveService::SetMode(ih::SaveService::Mode::Deferred);
    std::vector<double> us, strikeUs, otherUs;
    double inFlight = 0;
    size_t frames = 0;
    {
        HarvestScene scene;
        us.reserve(1 << 20);
        for (auto _ : state) {
            const bool strike = scene.frame % FRAMES_BETWEEN_STRIKES == 0;
            const auto t0 = ih_bench::Clock::now();
            scene.Step();
            us.push_back(ih_bench::Us(ih_bench::Clock::now() - t0));
            (strike ? strikeUs : otherUs).push_back(us.back());
            // Paced at 60 per second, so the writer commits between frames as in play.
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
            state.PauseTiming();
            int flying = 0;
            for (auto* p : ih::FindObjectsOfType<PallimorTools::Vault::Collectible>())
                flying += p->MovingToStackTween.IsActive() ? 1 : 0;
            inFlight += flying;
            ++frames;
            state.ResumeTiming();
        }
    }
    ih::SaveService::SetMode(ih::SaveService::Mode::Immediate);
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = ih_bench::Quantile(us, 0.5);
        state.counters["p99_us"] = ih_bench::Quantile(us, 0.99);
        state.counters["max_us"] = us.back();
    }
    std::sort(otherUs.begin(), otherUs.end());
    if (!strikeUs.empty()) {
        double sum = 0;
        for (double v : strikeUs)
            sum += v;
        state.counters["strike_frame_us"] = sum / double(strikeUs.size());
    }
    if (!otherUs.empty()) state.counters["other_p99_us"] = ih_bench::Quantile(otherUs, 0.99);
    state.counters["pickups_in_air"] = frames ? inFlight / double(frames) : 0;
}

}  // namespace

BENCHMARK(BM_HarvestFrame)->Iterations(600)->Unit(benchmark::kMicrosecond);
