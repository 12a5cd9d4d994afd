// Unlock zones: a scene of 100 zones with 10 characters standing in 10 of them, one frame
// at 60 fps per iteration (trigger dispatch, the zones' wait and interaction loops, the
// payment ticks and whatever they start: vault writes, flying money, labels).
// `mallocs_per_frame` counts every allocation in the timed frames (see MovementBench.cpp).
#include "economy/Vault.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"
#include "zones/CurrencyUnlockZone.hpp"
#include "zones/SampleCharacter.hpp"

#include "BenchSupport.hpp"
#include "MallocCount.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

using PallimorTools::UnlockZone::ConditionsFlowType;
using PallimorTools::UnlockZone::CurrencyUnlockZone;
using PallimorTools::UnlockZone::LevelPriceConditions;
using PallimorTools::UnlockZone::SampleCharacter;
using PallimorTools::UnlockZone::SampleUnlockZone;
using PallimorTools::UnlockZone::UnlockConditionsByPriceData;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::Vault;

enum Mode {
    STANDING = 0,        // characters without money: a tick is tried every frame, nothing paid
    PAYING_DISK = 1,     // a tick every 0.05 s each, vault.save on the disk
    PAYING_TMPFS = 2,    // the same with the data folder in memory (/dev/shm)
    TEMPLATE_TMPFS = 3,  // the shipped zone template: labels, effects, punches too
};

constexpr int ZONES = 100;
constexpr int CHARACTERS = 10;
constexpr double FRAME = 1.0 / 60.0;

std::string ContentRoot() {
    std::error_code ec;
    return ih::Content::FindDefaultRoot(
        std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

std::filesystem::path DataDirFor(Mode mode) {
    const bool memory = (mode == PAYING_TMPFS || mode == TEMPLATE_TMPFS) &&
                        std::filesystem::is_directory("/dev/shm");
    return (memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
           "ih-bench-zones";
}

// The scene: 100 zones in a 10 × 10 grid, 10 characters standing in 10 of them, started
// and paying for a second before anything is measured.
struct ZoneScene {
    ih::Engine engine{ih::EngineConfig{1}};
    size_t payments = 0;

    explicit ZoneScene(Mode mode) {
        ih::Assets::InstantiateTemplate("Vault");
        ZoneMaster::LoadAllZoneData(false);
        Currency* money = ih::Assets::Settings<Currency>("Money");

        // A price no one finishes: every tick pays one unit.
        auto asset = std::make_unique<UnlockConditionsByPriceData>();
        LevelPriceConditions level;
        level.Prices.emplace_back(money, 1e9f);
        asset->SetConditions(ConditionsFlowType::ByLevels, {level});
        auto* prices = static_cast<UnlockConditionsByPriceData*>(
            engine.GetService<ih::AssetStore>().Register("BenchPrices", std::move(asset)));

        std::vector<CurrencyUnlockZone*> zones;
        for (int i = 0; i < ZONES; ++i) {
            const ih::Vec3 at(float(i % 10) * 5.0f, 0, float(i / 10) * 5.0f);
            CurrencyUnlockZone* z = nullptr;
            if (mode == TEMPLATE_TMPFS) {
                ih::SceneObject* o = ih::Assets::InstantiateTemplate("UnlockZone");
                o->GetTransform().SetPosition(at);
                z = o->GetComponent<CurrencyUnlockZone>();
            } else {
                ih::SceneObject* o = ih::SceneObject::Create("Zone");
                o->SetActive(false);
                o->GetTransform().SetPosition(at);
                o->AddComponent<ih::BoxCollider>().size = {3, 2, 3};
                z = &o->AddComponent<SampleUnlockZone>();
                o->SetActive(true);
            }
            z->SetId("Zone_" + std::to_string(i));
            z->_unlockConditionsData = prices;
            z->_paymentCurve = ih::AnimationCurve::Constant(0, 1, 0.05f);
            z->_stackPercent = 1e-7f;  // one unit per tick
            z->CharacterPaid.Add([this](const Currency*, float) { ++payments; });
            zones.push_back(z);
        }
        for (int i = 0; i < CHARACTERS; ++i) {
            ih::SceneObject* o = ih::SceneObject::Create("Character");
            o->GetTransform().SetPosition(zones[size_t(i * 7)]->GetTransform().Position() +
                                          ih::Vec3(0, 0.9f, 0));
            o->AddComponent<ih::SphereCollider>().radius = 0.4f;
            auto& c = o->AddComponent<SampleCharacter>();
            c._accountId = "Character_" + std::to_string(i);
            if (mode != STANDING) c.Account()->Gain(money, 1e7f);
        }
        for (int i = 0; i < 60; ++i)  // every interaction started, money in the air
            engine.Step(FRAME);
        payments = 0;
    }
};

// The mode's data folder, emptied, and the shipped content.
ih_bench::ScopedDataDir UseDataDir(Mode mode) {
    ih::Content::SetRoot(ContentRoot());
    return ih_bench::ScopedDataDir(DataDirFor(mode));
}

void BM_ZoneFrame(benchmark::State& state) {
    const Mode mode = Mode(state.range(0));
    const auto data = UseDataDir(mode);
    std::vector<double> us;
    size_t payments = 0, frames = 0;
    {
        ZoneScene scene(mode);
        us.reserve(1 << 20);
        const uint64_t mallocs = ih_motion_bench::g_mallocs.load();
        for (auto _ : state) {
            const auto t0 = ih_bench::Clock::now();
            scene.engine.Step(FRAME);
            us.push_back(ih_bench::Us(ih_bench::Clock::now() - t0));
            ++frames;
        }
        ih_motion_bench::Report(state, mallocs);
        payments = scene.payments;
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = ih_bench::Quantile(us, 0.5);
        state.counters["p99_us"] = ih_bench::Quantile(us, 0.99);
        state.counters["max_us"] = us.back();
    }
    state.counters["payments_per_frame"] = frames ? double(payments) / double(frames) : 0;
}

// One write of that scene's vault.save (112 accounts): what each payment costs twice
// (the character's spend and the zone's gain).
void BM_ZoneVaultWrite(benchmark::State& state) {
    const auto data = UseDataDir(Mode(state.range(0)));
    ZoneScene scene(STANDING);
    for (auto _ : state)
        Vault::Save(true);
}

}  // namespace

BENCHMARK(BM_ZoneFrame)
    ->ArgName("mode")
    ->Arg(STANDING)
    ->Arg(PAYING_DISK)
    ->Arg(PAYING_TMPFS)
    ->Arg(TEMPLATE_TMPFS)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoneVaultWrite)
    ->ArgName("mode")
    ->Arg(PAYING_DISK)
    ->Arg(PAYING_TMPFS)
    ->Unit(benchmark::kMicrosecond);
