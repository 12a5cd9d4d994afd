// Sounds: 64 plays started in one frame on a 16-source channel (the shipped SFX channel),
// then the frame. After the first frames every source has played and every clip is read:
// a frame of plays allocates nothing.
#include "platform/assets/Assets.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "services/AudioManager.hpp"

#include "MallocCount.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using PallimorTools::AudioManager::AudioData;
using PallimorTools::AudioManager::AudioManager;

std::string ContentRoot() {
    std::error_code ec;
    return ih::Content::FindDefaultRoot(
        std::filesystem::read_symlink("/proc/self/exe", ec).string());
}

void BM_Audio64PlaysOn16Sources(benchmark::State& state) {
    ih::Content::SetRoot(ContentRoot());
    ih::Engine engine(ih::EngineConfig{1});
    std::vector<AudioData*> sounds;
    for (const char* name : {"PickUp", "Payment Tick", "Sell", "Button Click"})
        if (auto* d = ih::Assets::Settings<AudioData>(name)) sounds.push_back(d);
    if (sounds.size() != 4) {
        state.SkipWithError("the shipped sounds are missing");
        return;
    }
    ih::SceneObject* host = ih::SceneObject::Create("AudioManager");
    host->SetActive(false);
    AudioManager& manager = host->AddComponent<AudioManager>();
    AudioManager::ChannelData sfx;
    sfx.name = "SFX";
    sfx.maxAudioSources = 16;
    sfx.audioDataList = sounds;
    manager.channelsData = {sfx};
    host->SetActive(true);
    const bool byId = state.range(0) == 1;
    const std::string ids[] = {"PickUp", "Payment_Tick", "Sell", "Button_Click"};
    auto frame = [&] {
        for (int i = 0; i < 64; ++i) {
            if (byId)
                manager.Play(ids[i % 4]);
            else
                manager.Play(sounds[size_t(i % 4)], 0.5f + 0.001f * float(i % 8));
        }
        engine.Step(1.0 / 60.0);
    };
    for (int i = 0; i < 4; ++i)
        frame();  // warm-up: sources bound to mixer channels, clips read
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state)
        frame();
    ih_motion_bench::Report(state, before);
    state.SetItemsProcessed(state.iterations() * 64);
}

}  // namespace

BENCHMARK(BM_Audio64PlaysOn16Sources)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("by_id")
    ->Unit(benchmark::kMicrosecond);
