/*
 * Plays sounds described by AudioData assets on pools of sound sources. The manager builds one
 * pool per channel entry on waking; a play request finds its asset by ID, takes the next source of
 * the matching channel and lets that AudioObject choose the clip and set volume and pitch.
 * Spatialized sounds use an AudioObject given by the caller instead, which registers itself with
 * the manager. Volume, mute, stop-all and background handling then reach pooled and registered
 * sources alike through one shared list.
 */
#include "services/AudioManager.hpp"

#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Transform.hpp"

#include <algorithm>

using namespace PallimorTools::AudioManager;

// The position in the clip list and the shuffle state are not registered here; they are play
// state, which OnEnable resets.
IH_TYPE(AudioData) {
    t.Field("multi", &AudioData::multi);
    t.Field("audioClip", &AudioData::audioClip);
    t.Field("shuffleMode", &AudioData::shuffleMode);
    t.Field("audioClips", &AudioData::audioClips);
    t.Field("channel", &AudioData::channel);
    t.Field("playOnAwake", &AudioData::playOnAwake);
    t.Field("loop", &AudioData::loop);
    t.Field("volumeRatio", &AudioData::volumeRatio);
    t.Field("volume", &AudioData::volume);
    t.Field("pitch", &AudioData::pitch);
    t.Field("spatialBlend", &AudioData::spatialBlend);
}

IH_TYPE(AudioObject) {
    t.Field("currentAudioData", &AudioObject::currentAudioData);
    t.Field("canOverride", &AudioObject::canOverride);
    t.Field("channel", &AudioObject::channel);
}

IH_TYPE(AudioManager::ChannelData) {
    t.Field("name", &AudioManager::ChannelData::name);
    t.Field("maxAudioSources", &AudioManager::ChannelData::maxAudioSources);
    t.Field("canOverride", &AudioManager::ChannelData::canOverride);
    t.Field("audioDataList", &AudioManager::ChannelData::audioDataList);
}

// Only the global volume and the channel entries are registered. The pools, the sound list and the
// preload queue are derived from them by Build.
IH_TYPE(AudioManager) {
    t.Field("globalVolume", &AudioManager::globalVolume);
    t.Field("channelsData", &AudioManager::channelsData);
}

namespace PallimorTools::AudioManager {

namespace {
// Exact comparison works because DEFAULT_VALUE is a marker passed along unchanged, never the
// result of a calculation.
bool IsDefault(float v) {
    return v == DEFAULT_VALUE;
}
}  // namespace

// --- AudioData ---------------------------------------------------------------------------

const std::string& AudioData::ID() const {
    // The ID is cached and rebuilt only when the resource name differs from the one it was made
    // from. Spaces become underscores so that it can match an enum name: "Door Open" gives
    // "Door_Open".
    if (_idOf != ResourceName() || (_id.empty() && !ResourceName().empty())) {
        _idOf = ResourceName();
        _id = _idOf;
        std::replace(_id.begin(), _id.end(), ' ', '_');
    }
    return _id;
}

void AudioData::OnEnable() {
    _currentAudioClipIndex = 0;
    // A copy, because shuffling moves clips out of this list while audioClips must stay whole.
    _availableAudioClips = audioClips;
    _previousAudioClip = ih::AudioClip();
    _shuffleReady = true;
}

const ih::AudioClip& AudioData::GetAudioClipInOrder() {
    static const ih::AudioClip none;
    if (audioClips.empty()) return none;
    // Brings an index that no longer fits the list back to the start before it is used.
    if (_currentAudioClipIndex < 0 || _currentAudioClipIndex >= int(audioClips.size()))
        _currentAudioClipIndex = 0;
    const ih::AudioClip& clip = audioClips[size_t(_currentAudioClipIndex)];
    // Advances after the clip has been taken and wraps at the end: three clips play as 0, 1, 2, 0.
    if (++_currentAudioClipIndex >= int(audioClips.size())) _currentAudioClipIndex = 0;
    return clip;
}

// Each draw is independent, so the same clip can come twice in a row. Using the result as an index
// depends on Range excluding its upper bound.
const ih::AudioClip& AudioData::GetRandomAudioClip() {
    static const ih::AudioClip none;
    if (audioClips.empty()) return none;
    return audioClips[size_t(ih::Random::Range(0, int(audioClips.size())))];
}

// Keeps the last played clip out of the draw. With A, B and C, drawing B leaves A and C; if A
// comes next, B goes back and A is held out. Consecutive plays therefore use different list
// entries whenever there are at least two.
const ih::AudioClip& AudioData::GetRandomAudioClipWithoutRepetition() {
    if (!_shuffleReady) OnEnable();  // an asset made in code was never loaded
    if (_availableAudioClips.empty()) {
        // One clip: it is held out after its play; replay it.
        if (!_previousAudioClip.IsEmpty()) return _previousAudioClip;
        static const ih::AudioClip none;
        return none;
    }
    const size_t pick = size_t(ih::Random::Range(0, int(_availableAudioClips.size())));
    ih::AudioClip picked = std::move(_availableAudioClips[pick]);
    _availableAudioClips.erase(_availableAudioClips.begin() + std::ptrdiff_t(pick));
    // The previous clip returns only after the new one has been drawn; put back earlier, it could
    // be picked again at once.
    if (!_previousAudioClip.IsEmpty())
        _availableAudioClips.push_back(std::move(_previousAudioClip));
    _previousAudioClip = std::move(picked);
    return _previousAudioClip;
}

// --- AudioObject -------------------------------------------------------------------------

void AudioObject::Awake() {
    // Uses a sound source already on the object, so its own settings are kept, and adds one only
    // when there is none.
    ih::AudioSource* source = GetComponent<ih::AudioSource>();
    if (!source) source = &Owner().AddComponent<ih::AudioSource>();
    _audioSource = source;
}

void AudioObject::Start() {
    // An object with its sound already assigned registers here. One without data waits for its
    // first play.
    if (currentAudioData) Setup(currentAudioData->channel);
}

// The channel is set even without a manager, but only a registered object is reached by the
// manager's volume, mute, stop-all and background handling.
void AudioObject::Setup(Channels pChannel) {
    channel = pChannel;
    if (AudioManager* manager = AudioManager::Registered()) manager->AddAudioObject(this);
}

void AudioObject::Play(AudioData* pAudioData, float pVolume, float pPitch) {
    // Has to be tested before currentAudioData is assigned, since an empty field is what marks the
    // first play.
    if (!currentAudioData && pAudioData && pAudioData->spatialBlend != 0)
        Setup(pAudioData->channel);  // a free-standing 3D source registers on its first play
    currentAudioData = pAudioData;
    Play(pVolume, pPitch);
}

void AudioObject::Play(float pVolume, float pPitch) {
    AudioData* data = currentAudioData;
    if (!data) {
        ih::Log::Error("there is no AudioData attached to \"" + Owner().Name() +
                       "\" AudioObject. Can't play audio.");
        return;
    }
    ih::AudioSource* source = _audioSource.Get();
    if (!source) return;
    // With canOverride off, a request for the clip already playing is dropped rather than
    // restarted; a different clip still replaces it. The check comes before the clip choice, so a
    // dropped request does not use up a turn in the order or shuffle.
    if (!canOverride && source->clip == data->audioClip && source->IsPlaying()) return;
    if (data->multi) {
        switch (data->shuffleMode) {
            case ShuffleModes::Order:
                source->clip = data->GetAudioClipInOrder();
                break;
            case ShuffleModes::Random:
                source->clip = data->GetRandomAudioClip();
                break;
            case ShuffleModes::RandomWithoutRepetitions:
                source->clip = data->GetRandomAudioClipWithoutRepetition();
                break;
        }
    } else {
        source->clip = data->audioClip;
    }
    const AudioManager* manager = AudioManager::Registered();
    // Without a manager the global volume counts as 1, so an AudioObject can play on its own.
    const float global = manager ? manager->globalVolume : 1.0f;
    // The base is stored without ratio or global volume so that ChangeVolume can rescale it later.
    // A base of 0.8, ratio 0.5 and global 0.5 play at 0.2; raising the global volume to 1 then
    // gives 0.4.
    _baseVolume = IsDefault(pVolume) ? data->volume : pVolume;
    source->volume = _baseVolume * data->volumeRatio * global;
    source->pitch = IsDefault(pPitch) ? data->pitch : pPitch;
    source->playOnAwake = data->playOnAwake;
    source->loop = data->loop;
    source->spatialBlend = data->spatialBlend;
    source->Play();
}

void AudioObject::Pause() {
    if (ih::AudioSource* s = _audioSource.Get()) s->Pause();
}

// A paused sound continues where it was, a stopped one starts from the beginning, and one already
// playing is left undisturbed.
void AudioObject::Resume() {
    ih::AudioSource* s = _audioSource.Get();
    if (!s || s->IsPlaying()) return;
    if (s->IsPaused())
        s->UnPause();
    else
        s->Play();
}

void AudioObject::Stop() {
    ih::AudioSource* s = _audioSource.Get();
    if (s && s->IsPlaying()) s->Stop();
}

// The argument is the new global volume, not a volume for this sound. A source that is not playing
// is skipped: its next Play reads the manager's current value.
void AudioObject::ChangeVolume(float pVolume) {
    ih::AudioSource* s = _audioSource.Get();
    if (!s || !s->IsPlaying() || !currentAudioData) return;
    s->volume = _baseVolume * currentAudioData->volumeRatio * pVolume;
    s->Refresh();
}

void AudioObject::Mute(bool pMute) {
    if (ih::AudioSource* s = _audioSource.Get()) {
        s->mute = pMute;
        s->Refresh();  // silent from this frame's mix, not the next frame's
    }
}

// --- AudioManager: set-up ------------------------------------------------------------------

AudioObject* AudioManager::Channel::Next() {
    if (audioObjects.empty()) return nullptr;
    AudioObject* o = audioObjects[head].Get();
    head = (head + 1) % audioObjects.size();
    return o;
}

// Counts from the source whose turn is next, which is the one handed out longest ago. With three
// sources and head at 1, the order is 1, 2, 0.
AudioObject* AudioManager::Channel::At(size_t i) const {
    return audioObjects.empty() ? nullptr : audioObjects[(head + i) % audioObjects.size()].Get();
}

void AudioManager::Awake() {
    Singleton::Awake();
    // The base class settles which instance is registered, so it has to run first. An extra
    // manager builds nothing and creates no sources.
    if (Registered() == this) Build();
}

void AudioManager::Build() {
    // A second run would duplicate every source and list entry.
    if (_built) return;
    _built = true;
    // Sounds are gathered in a pass of their own, so those of an entry skipped below can still be
    // found by ID and are included in the check for unserved channels.
    for (const ChannelData& entry : channelsData)
        for (AudioData* data : entry.audioDataList)
            if (data) _allAudioData.push_back(data);
    for (const ChannelData& entry : channelsData) {
        AudioData* first = entry.audioDataList.empty() ? nullptr : entry.audioDataList.front();
        if (!first) {
            ih::Log::Error("[AudioManager] The channel entry \"" + entry.name +
                           "\" lists no AudioData: it makes no sound sources");
            continue;
        }
        Channel channel;
        // The channel is taken from the entry's first sound. Playback later goes by each sound's
        // own channel, not by the entry that lists it.
        channel.channel = first->channel;
        ih::SceneObject* holder = ih::SceneObject::Create(entry.name, GetTransform());
        // The configured count is held between MIN_SOURCES and MAX_SOURCES, so a zero or negative
        // setting is raised to the minimum.
        const int count = std::clamp(entry.maxAudioSources, MIN_SOURCES, MAX_SOURCES);
        channel.audioObjects.reserve(size_t(count));
        for (int k = 1; k <= count; ++k) {
            ih::SceneObject* o = ih::SceneObject::Create(entry.name + "_" + std::to_string(k),
                                                         holder->GetTransform());
            AudioObject& object = o->AddComponent<AudioObject>();
            // Pooled sources get their settings directly instead of through Setup; they join the
            // shared list together once the pool is complete.
            object.canOverride = entry.canOverride;
            object.channel = channel.channel;
            channel.audioObjects.emplace_back(&object);
        }
        // The references have to be copied before the channel is moved into _channels, which
        // leaves its own list unspecified.
        _allAudioObjects.insert(_allAudioObjects.end(), channel.audioObjects.begin(),
                                channel.audioObjects.end());
        _channels.push_back(std::move(channel));
    }
    // A sound on a channel nothing serves could never play: say so once, here.
    for (AudioData* data : _allAudioData) {
        const bool served = std::any_of(_channels.begin(), _channels.end(), [&](const Channel& c) {
            return c.channel == data->channel;
        });
        if (!served)
            ih::Log::Error("[AudioManager] " + data->ID() + " plays on the " +
                           std::string(ih::EnumName(data->channel)) +
                           " channel, which has no sound sources");
    }
    // Queues both the single clip and the clip list of each sound; Update then works through the
    // queue. A clip used by several sounds is queued once for each.
    for (AudioData* data : _allAudioData) {
        if (!data->audioClip.IsEmpty()) _toPreload.push_back(data->audioClip);
        for (const ih::AudioClip& c : data->audioClips)
            _toPreload.push_back(c);
    }
    // Space for every known source, so going to the background does not need to allocate.
    _pausedInBackground.reserve(_allAudioObjects.size());
}

void AudioManager::Update() {
    // One clip read a frame, so the start-up does not wait for all of them and the first
    // plays in the game find them ready.
    if (_preloaded < _toPreload.size()) _toPreload[_preloaded++].Preload();
}

void AudioManager::AddAudioObject(AudioObject* pAudioObject) {
    if (!pAudioObject) return;
    // A manager's own source also registers on its first 3D play: once is enough.
    for (const auto& ref : _allAudioObjects)
        if (ref.Get() == pAudioObject) return;
    _allAudioObjects.emplace_back(pAudioObject);
    _pausedInBackground.reserve(_allAudioObjects.size());
}

// Compares IDs, so names are given with underscores instead of spaces. If two sounds share an ID,
// the first in channel-entry order wins.
AudioData* AudioManager::Find(std::string_view pID) const {
    for (AudioData* data : _allAudioData)
        if (data->ID() == pID) return data;
    return nullptr;
}

// --- AudioManager: playing -----------------------------------------------------------------

void AudioManager::PlayByEnumName(std::string_view name, float pVolume, float pPitch) {
    // An empty name is rejected before the search, as it would otherwise match a sound whose
    // resource has no name.
    AudioData* data = name.empty() ? nullptr : Find(name);
    if (!data) {
        ih::Log::Warning("(Play) " + std::string(name) +
                         " AudioData was not found or is not an audio enum value.");
        return;
    }
    Play(data, pVolume, pPitch);
}

void AudioManager::Play(std::string_view pID, float pVolume, float pPitch) {
    AudioData* data = Find(pID);
    if (!data) {
        ih::Log::Warning("(Play) " + std::string(pID) + " AudioData ID was not found.");
        return;
    }
    Play(data, pVolume, pPitch);
}

void AudioManager::Play(AudioData* pAudioData, float pVolume, float pPitch) {
    if (!pAudioData) return;
    for (Channel& channel : _channels) {
        if (channel.channel != pAudioData->channel) continue;
        // The sound plays even when it is spatialized; the warning below only points out that a
        // pooled source is not placed by the caller.
        if (AudioObject* object = channel.Next()) object->Play(pAudioData, pVolume, pPitch);
        if (pAudioData->spatialBlend != 0)
            ih::Log::Warning("You are currently playing a spatialized audio (" + pAudioData->ID() +
                             ") without using the method \"PlaySpatialized\" which can result "
                             "in weird and unwanted audio behaviours.");
        // The first pool serving the channel takes the request, so the warning after the loop is
        // reached only when no pool serves it.
        return;
    }
    ih::Log::Warning("(Play) " + pAudioData->ID() + " AudioData was not found.");
}

void AudioManager::PlaySpatializedByEnumName(std::string_view name, AudioObject* pAudioObject,
                                             float pVolume, float pPitch) {
    AudioData* data = name.empty() ? nullptr : Find(name);
    if (!data) {
        ih::Log::Warning("(Play Spatialized) " + std::string(name) +
                         " AudioData was not found or is not an audio enum value.");
        return;
    }
    PlaySpatialized(data, pAudioObject, pVolume, pPitch);
}

void AudioManager::PlaySpatialized(std::string_view pID, AudioObject* pAudioObject, float pVolume,
                                   float pPitch) {
    AudioData* data = Find(pID);
    if (!data) {
        ih::Log::Warning("(Play Spatialized) " + std::string(pID) + " AudioData ID was not found.");
        return;
    }
    PlaySpatialized(data, pAudioObject, pVolume, pPitch);
}

void AudioManager::PlaySpatialized(AudioData* pAudioData, AudioObject* pAudioObject, float pVolume,
                                   float pPitch) {
    // Bypasses the pools: the sound comes from the given object, at that object's place in the
    // scene. Without an object nothing plays.
    if (pAudioObject) pAudioObject->Play(pAudioData, pVolume, pPitch);
}

// --- AudioManager: pause, resume, stop -----------------------------------------------------

namespace {
// The numbers have to follow the order of Op, whose values are cast to int by the callers: 1 gives
// "(Resume) ".
const char* OpName(int op) {
    return op == 0 ? "(Pause) " : op == 1 ? "(Resume) " : "(Stop) ";
}
}  // namespace

void AudioManager::ActByEnumName(Op op, std::string_view name) {
    AudioData* data = name.empty() ? nullptr : Find(name);
    if (!data) {
        ih::Log::Warning(OpName(int(op)) + std::string(name) +
                         " AudioData was not found or is not an audio enum value.");
        return;
    }
    Act(op, data);
}

void AudioManager::ActByID(Op op, std::string_view pID) {
    AudioData* data = Find(pID);
    if (!data) {
        ih::Log::Warning(OpName(int(op)) + std::string(pID) + " AudioData ID was not found.");
        return;
    }
    Act(op, data);
}

// Acts on one source per call. If a sound is on several sources, the one handed out longest ago is
// chosen. Only the pools are searched, so a spatialized sound on a caller's object has to be
// controlled through that object.
void AudioManager::Act(Op op, AudioData* pAudioData) {
    if (!pAudioData) return;
    for (const Channel& channel : _channels) {
        if (channel.channel != pAudioData->channel) continue;
        for (size_t i = 0; i < channel.audioObjects.size(); ++i) {
            AudioObject* object = channel.At(i);
            // Compares the data last given to the source, not whether it is still sounding; this
            // is how Resume can find a paused or finished sound.
            if (!object || object->currentAudioData != pAudioData) continue;
            switch (op) {
                case Op::Pause:
                    object->Pause();
                    break;
                case Op::Resume:
                    object->Resume();
                    break;
                case Op::Stop:
                    object->Stop();
                    break;
            }
            return;
        }
    }
    ih::Log::Warning(OpName(int(op)) + pAudioData->ID() +
                     " AudioData was not found or was not currently playing.");
}

void AudioManager::StopAll() {
    for (auto& ref : _allAudioObjects)
        if (AudioObject* o = ref.Get()) o->Stop();
}

void AudioManager::ChangeVolume(float pVolume) {
    // Clamped to 0 to 1, so 1.4 becomes 1, and stored first so that later plays use the same value
    // as the sources updated here.
    globalVolume = std::clamp(pVolume, 0.0f, 1.0f);
    for (auto& ref : _allAudioObjects)
        if (AudioObject* o = ref.Get()) o->ChangeVolume(globalVolume);
}

// Reaches the sources known at this moment. Play does not touch the mute flag, so a muted source
// stays silent for later sounds until it is unmuted.
void AudioManager::Mute(Channels pChannel, bool pMute) {
    for (auto& ref : _allAudioObjects)
        if (AudioObject* o = ref.Get(); o && o->channel == pChannel) o->Mute(pMute);
}

void AudioManager::MuteAllChannels(bool pMute) {
    for (auto& ref : _allAudioObjects)
        if (AudioObject* o = ref.Get()) o->Mute(pMute);
}

// --- the application in the background ---------------------------------------------------------

void AudioManager::OnApplicationFocus(bool focused) {
    Background(!focused);
}

void AudioManager::OnApplicationPause(bool paused) {
    Background(paused);
}

// Focus loss and application pause can both report the same absence. The second report finds the
// music already paused and records nothing; on return, the first resumes it and clears the list,
// leaving nothing for the second.
void AudioManager::Background(bool away) {
    if (away) {
        for (auto& ref : _allAudioObjects) {
            AudioObject* o = ref.Get();
            ih::AudioSource* s = o ? o->Source() : nullptr;
            // Only music that is playing is paused and remembered. Music the game had already
            // paused is not recorded, so it stays paused on return.
            if (!s || o->channel != Channels::Music || !s->IsPlaying()) continue;
            s->Pause();
            _pausedInBackground.push_back(ref);
        }
        return;
    }
    for (auto& ref : _pausedInBackground)
        if (AudioObject* o = ref.Get())
            if (ih::AudioSource* s = o->Source()) s->UnPause();
    _pausedInBackground.clear();
}

}  // namespace PallimorTools::AudioManager
