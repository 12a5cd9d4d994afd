/*
 * Opens the SDL_mixer output, decodes and caches clips, and hands out mixer channels and source
 * slots. The device state, channel flags and source list are shared by the whole process, while
 * the clip cache belongs to the engine's AudioService. Creating that service opens the device and
 * registers the pass that advances every registered source late in the frame. Channels can be
 * reserved with no device open; the mixer is then grown to fit when one opens. Clips are decoded
 * into the device's format, so the device has to be open before a clip is read for it to have
 * sound.
 */
#include "platform/audio/Audio.hpp"

#include "platform/app/SdlHooks.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/audio/AudioInternal.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace ih {
namespace {

constexpr int FREQUENCY = 22050;  // the clips' own rate: reading one only widens it to stereo
constexpr int CHUNK_SAMPLES = 1024;
constexpr int SYSTEM_ORDER = 2000;  // after the cameras moved the listener and UI layout

struct Device {
    bool tried = false;  // the open is tried once until CloseDevice
    bool open = false;
    int frequency = FREQUENCY;
    int channels = 2;
    int mixerChannels = 0;
    std::string driver;
    // One flag per channel number, 1 while taken. It grows even without a device, so it can be
    // longer than mixerChannels.
    std::vector<char> channelUsed;
    // Indexed by slot. A released slot holds null and its number goes into freeSlots, so the other
    // slots keep their numbers.
    std::vector<AudioSource*> sources;
    std::vector<int> freeSlots;
};

Device& D() {
    static Device d;
    return d;
}

bool TryOpen() {
    // SDL turns SIGINT and SIGTERM into a quit event; without a window nothing reads it, and
    // a headless game would ignore being told to stop.
    if (!sdl::Window()) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(FREQUENCY, AUDIO_S16SYS, 2, CHUNK_SAMPLES) != 0) {
        // Balances the init above, so that a second attempt starts SDL audio afresh and picks its
        // driver again.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// Whether the machine could have sound output: a sound server's socket or a sound card.
// Without either SDL's drivers only fail (and ALSA's failure leaks and prints): use dummy.
bool MayHaveOutput() {
    // The error_code overloads make an unreadable path count as absent instead of throwing.
    std::error_code ec;
    if (const char* run = SDL_getenv("XDG_RUNTIME_DIR"); run && *run) {
        for (const char* socket : {"pulse/native", "pipewire-0"})
            if (std::filesystem::exists(std::filesystem::path(run) / socket, ec)) return true;
    }
    // This variable may name a server elsewhere, which has no socket in the local runtime folder.
    if (const char* server = SDL_getenv("PULSE_SERVER"); server && *server) return true;
    return std::filesystem::exists("/proc/asound/cards", ec) &&
           std::filesystem::exists("/dev/snd", ec);
}

// Doubles from at least 16 until the count fits: 17 needed gives 32, 40 needed gives 64. It never
// shrinks, because lowering the count would stop the channels above it.
void AllocateMixerChannels(int needed) {
    Device& d = D();
    if (!d.open || needed <= d.mixerChannels) return;
    int count = std::max(16, d.mixerChannels);
    while (count < needed)
        count *= 2;
    d.mixerChannels = Mix_AllocateChannels(count);
}

}  // namespace

// --- the device --------------------------------------------------------------------------

namespace Audio {

// The first attempt settles the answer, failure included, until CloseDevice clears it. A driver
// named in SDL_AUDIODRIVER is tried before falling back to the dummy one.
bool OpenDevice() {
    Device& d = D();
    if (d.open || d.tried) return d.open;
    d.tried = true;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    const char* env = SDL_getenv("SDL_AUDIODRIVER");
    const bool chosen = env && *env;
    // Without a window nobody listens: mix into nothing rather than take the desktop's output.
    const bool dummyFirst = !chosen && (!sdl::Window() || !MayHaveOutput());
    if (dummyFirst) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    bool ok = TryOpen();
    if (!ok && !dummyFirst) {
        // Copied now because the second attempt can overwrite SDL's error text.
        const std::string why = SDL_GetError();
        // An SDL_AUDIODRIVER set in the environment wins over a hint of normal priority, so the
        // fallback needs the override.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ok = TryOpen();
        if (ok) Log::Info("[Audio] No sound output (" + why + "): sounds are mixed into nothing");
    }
    if (!ok) {
        Log::Info(std::string("[Audio] No audio device (") + SDL_GetError() +
                  "): sounds are silent");
        return false;
    }
    Mix_Init(MIX_INIT_OGG);  // WAV needs no decoder; without Ogg support .ogg clips fail alone
    Uint16 format = 0;
    // The device may settle on another rate or channel count than requested; clip lengths and
    // resampling depend on the real values.
    Mix_QuerySpec(&d.frequency, &format, &d.channels);
    d.open = true;
    d.driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
    d.mixerChannels = Mix_AllocateChannels(-1);
    // Channels may have been reserved while no device was open; this makes room for them.
    AllocateMixerChannels(int(d.channelUsed.size()));
    return true;
}

// Sources are stopped while the mixer is still up, and only then is it torn down. The source list
// and channel flags are kept, since the sources themselves live on and a later OpenDevice may
// serve them.
void CloseDevice() {
    Device& d = D();
    if (auto* s = Engine::FindCurrentService<detail::AudioService>()) s->Forget();
    for (AudioSource* src : d.sources)
        if (src) src->Stop();
    if (d.open) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    d.open = false;
    d.tried = false;
    d.mixerChannels = 0;
    d.driver.clear();
}

bool IsDeviceOpen() {
    return D().open;
}

std::string DriverName() {
    return D().driver;
}

bool IsMixing(int channel) {
    const Device& d = D();
    // The lower bound matters: Mix_Playing(-1) would count all playing channels instead of testing
    // one.
    return d.open && channel >= 0 && channel < d.mixerChannels && Mix_Playing(channel) != 0;
}

}  // namespace Audio

// --- clips -------------------------------------------------------------------------------

namespace detail {

// A pitched chunk only points at its samples buffer, so Mix_FreeChunk leaves that memory alone.
// The buffers go afterwards, when the members are destroyed and no channel reads them.
ClipData::~ClipData() {
    // Freeing a chunk halts the channels that play it.
    for (auto& p : _pitched)
        Mix_FreeChunk(p->chunk);
    if (chunk) Mix_FreeChunk(chunk);
}

// Pitch is rounded to hundredths to form the cache key, so 1.004 becomes 100 and plays the
// original, while 1.5 becomes 150. Each variant is resampled once and kept as long as the clip,
// which owns the returned chunk.
Mix_Chunk* ClipData::ChunkAt(float pitch) const {
    const int key = int(std::lround(pitch * 100.0f));
    if (!chunk || key == 100) return chunk;
    for (auto& p : _pitched)
        if (p->key == key) return p->chunk;
    // Linear resampling of the device-format (16-bit) frames: pitch up is shorter and higher.
    const int channels = std::max(1, D().channels);
    const auto* in = reinterpret_cast<const Sint16*>(chunk->abuf);
    const size_t frames = chunk->alen / (sizeof(Sint16) * size_t(channels));
    const double step = double(key) / 100.0;
    // For 1000 input frames, pitch 2.0 gives 500 output frames and pitch 0.5 gives 2000.
    const size_t outFrames = std::max<size_t>(1, size_t(double(frames) / step));
    auto p = std::make_unique<Pitched>();
    p->key = key;
    p->samples.resize(outFrames * size_t(channels) * sizeof(Sint16));
    auto* out = reinterpret_cast<Sint16*>(p->samples.data());
    for (size_t f = 0; f < outFrames; ++f) {
        const double at = double(f) * step;
        // With step 1.5, output frame 3 reads position 4.5, an even mix of input frames 4 and 5.
        // Near the end the second index would pass the last frame, so both are clamped.
        const size_t i0 = std::min(frames - 1, size_t(at));
        const size_t i1 = std::min(frames - 1, i0 + 1);
        const double t = at - double(i0);
        for (int c = 0; c < channels; ++c) {
            const double v = in[i0 * size_t(channels) + size_t(c)] * (1 - t) +
                             in[i1 * size_t(channels) + size_t(c)] * t;
            out[f * size_t(channels) + size_t(c)] = Sint16(std::lround(v));
        }
    }
    // The mixer does not copy the samples, so the buffer must neither be resized nor freed while
    // the chunk exists; Pitched keeps the two together.
    p->chunk = Mix_QuickLoad_RAW(p->samples.data(), Uint32(p->samples.size()));
    // Falls back to the unpitched sound. Nothing is cached, so the next call tries again.
    if (!p->chunk) return chunk;
    p->chunk->volume = chunk->volume;
    _pitched.push_back(std::move(p));
    return _pitched.back()->chunk;
}

namespace {

// Returns a ClipData even on failure, just without a chunk. The caller caches it, so a bad file is
// reported once and not on each play.
std::shared_ptr<const ClipData> ReadClip(const std::string& name) {
    auto clip = std::make_shared<ClipData>();
    clip->name = name;
    const std::filesystem::path path = std::filesystem::path(Content::Root()) / "audio" / name;
    const std::filesystem::path rel(name);
    // Joining an absolute path would discard the content folder, and ".." could climb out of it.
    if (rel.is_absolute() || std::find(rel.begin(), rel.end(), "..") != rel.end()) {
        Log::Error("[Audio] Audio clip \"" + name + "\" is not a file of content/audio");
        return clip;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Log::Error("[Audio] Audio clip \"" + name + "\" is missing: " + path.string());
        return clip;
    }
    if (!D().open) return clip;  // nothing to decode into: silent, no error
    clip->chunk = Mix_LoadWAV(path.string().c_str());
    if (!clip->chunk) {
        Log::Error("[Audio] Audio clip \"" + name + "\" cannot be read (" + path.string() +
                   "): " + Mix_GetError());
        return clip;
    }
    const int bytesPerFrame = int(sizeof(Sint16)) * std::max(1, D().channels);
    // In 16-bit stereo a frame is 4 bytes, so 88200 bytes at 22050 Hz are 22050 frames, or one
    // second.
    clip->length = float(double(clip->chunk->alen / Uint32(bytesPerFrame)) / D().frequency);
    return clip;
}

}  // namespace

AudioService::AudioService() {
    Audio::OpenDevice();
    _system = Engine::Current().AddSystem(FramePhase::LateFrame, SYSTEM_ORDER, [](float) {
        const float dt = Time::UnscaledDeltaTime();
        // Sources may stop others from nothing but their own state: a plain index walk.
        auto& list = D().sources;
        for (size_t i = 0; i < list.size(); ++i)
            if (AudioSource* s = list[i]) AudioAccess::Advance(*s, dt);
    });
}

// Null is returned only for an empty name. A failed clip is cached too and is not read again while
// its entry stays.
std::shared_ptr<const ClipData> AudioService::Clip(const std::string& name) {
    if (name.empty()) return nullptr;
    auto it = _clips.find(name);
    if (it != _clips.end()) return it->second;
    return _clips.emplace(name, ReadClip(name)).first->second;
}

// --- channels and the source list ---------------------------------------------------------

int AcquireChannel() {
    Device& d = D();
    auto it = std::find(d.channelUsed.begin(), d.channelUsed.end(), char(0));
    // Worked out before push_back, which may invalidate the iterator. Flags 1,0,1 give channel 1;
    // if all three are taken, the new channel is 3.
    int channel = int(it - d.channelUsed.begin());
    if (it == d.channelUsed.end())
        d.channelUsed.push_back(1);
    else
        *it = 1;
    AllocateMixerChannels(channel + 1);
    return channel;
}

void ReleaseChannel(int channel) {
    Device& d = D();
    if (channel < 0 || channel >= int(d.channelUsed.size())) return;
    // Silenced before the flag is cleared, so the next owner does not take over a channel that is
    // still playing.
    if (d.open && channel < d.mixerChannels) Mix_HaltChannel(channel);
    d.channelUsed[size_t(channel)] = 0;
}

int RegisterSource(AudioSource* source) {
    Device& d = D();
    if (!d.freeSlots.empty()) {
        const int slot = d.freeSlots.back();
        d.freeSlots.pop_back();
        d.sources[size_t(slot)] = source;
        return slot;
    }
    d.sources.push_back(source);
    return int(d.sources.size()) - 1;
}

// Give each slot back once: a second call would list it twice, and two sources would then share
// it.
void UnregisterSource(int slot) {
    Device& d = D();
    if (slot < 0 || slot >= int(d.sources.size())) return;
    d.sources[size_t(slot)] = nullptr;
    d.freeSlots.push_back(slot);
}

bool DeviceOpen() {
    return D().open;
}

}  // namespace detail

// --- AudioClip ----------------------------------------------------------------------------

float AudioClip::Length() const {
    // The first call for a name reads and decodes the whole file; Preload does the same work ahead
    // of time.
    if (_name.empty() || !Engine::TryCurrent()) return 0;
    auto clip = Engine::Current().GetService<detail::AudioService>().Clip(_name);
    return clip ? clip->length : 0;
}

void AudioClip::Preload() const {
    if (!_name.empty() && Engine::TryCurrent())
        Engine::Current().GetService<detail::AudioService>().Clip(_name);
}

// An empty clip is written as null and null reads back as an empty clip. Reading only stores the
// name; whether the file exists shows when the clip is first fetched.
const Codec& AudioClip::JsonCodec() {
    static const Codec c{FieldKind::String, "audio clip",
                         [](const void* v, Json& out, JsonWriter&) {
                             const auto& clip = *static_cast<const AudioClip*>(v);
                             if (clip.IsEmpty())
                                 out = nullptr;
                             else
                                 out = clip.Name();
                         },
                         [](void* v, const Json& in, JsonReader& r) {
                             auto& clip = *static_cast<AudioClip*>(v);
                             if (in.is_null()) {
                                 clip = AudioClip();
                                 return true;
                             }
                             if (!in.is_string())
                                 return r.Fail("an audio file name of content/audio or null", in);
                             clip = AudioClip(in.get<std::string>());
                             return true;
                         }};
    return c;
}

}  // namespace ih
