// Platform-internal: the mixer state shared by clips, sources and the frame system.
#pragma once

#include "platform/audio/AudioSource.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"

#include <SDL_mixer.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ih::detail {

// One decoded clip; nullptr chunk: silence (missing, unreadable, or no device).
struct ClipData {
    std::string name;
    Mix_Chunk* chunk = nullptr;
    float length = 0;

    ClipData() = default;
    ClipData(const ClipData&) = delete;
    ClipData& operator=(const ClipData&) = delete;
    ~ClipData();

    // The chunk to play at `pitch` (already clamped): the clip resampled, made once per
    // pitch step of 0.01 and kept.
    Mix_Chunk* ChunkAt(float pitch) const;

private:
    struct Pitched {
        int key;
        std::vector<Uint8> samples;
        Mix_Chunk* chunk;
    };
    mutable std::vector<std::unique_ptr<Pitched>> _pitched;
};

// Per engine: the clips read so far and the frame system that advances the sources.
class AudioService final : public EngineService {
public:
    AudioService();
    // The clip of that name, read at the first ask; none for an empty name.
    std::shared_ptr<const ClipData> Clip(const std::string& name);
    void Forget() { _clips.clear(); }

private:
    std::unordered_map<std::string, std::shared_ptr<const ClipData>> _clips;
    Subscription _system;
};

int AcquireChannel();
void ReleaseChannel(int channel);
int RegisterSource(AudioSource* source);
void UnregisterSource(int slot);
bool DeviceOpen();

struct AudioAccess {
    static void Advance(AudioSource& s, float dt) { s.Advance(dt); }
};

}  // namespace ih::detail
