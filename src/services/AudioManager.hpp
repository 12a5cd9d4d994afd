// The audio manager: sound sources grouped into channels, playing named sound assets.
//
// Every channel entry makes its sources once, at creation, and plays on them in rotation
// (the least recently used first), so a play allocates nothing. A sound is found by its
// asset's ID (the name with spaces made underscores), or by any described enum value whose
// name is that ID (Play(Music::Music_1) finds the asset "Music 1").
//
// Every pVolume and pPitch defaults to 999: the audio data's own value.
#pragma once

#include "core/Singleton.hpp"
#include "platform/audio/AudioSource.hpp"
#include "platform/reflect/Enum.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace PallimorTools::AudioManager {

enum class Channels { SFX = 0, Music = 1 };
// Sample sound names.
enum class SFX { Laser = 0, PowerUp = 1 };
enum class Music { Music_1 = 0, Music_2 = 1 };
enum class ShuffleModes { Order = 0, Random = 1, RandomWithoutRepetitions = 2 };

constexpr float DEFAULT_VALUE = 999;

// One sound: a clip, or several to choose from, and how it plays.
class AudioData : public ih::SettingsAsset {
    IH_CLASS(AudioData, ih::SettingsAsset)
public:
    bool multi = false;
    ih::AudioClip audioClip;
    ShuffleModes shuffleMode = ShuffleModes::Order;
    std::vector<ih::AudioClip> audioClips;
    Channels channel = Channels::SFX;
    bool playOnAwake = false;
    bool loop = false;
    float volumeRatio = 1;
    float volume = 1;
    float pitch = 1;
    float spatialBlend = 0;  // 0: 2D; anything else: a spatialized sound

    // The resource name with every space made an underscore.
    const std::string& ID() const;

    const ih::AudioClip& GetAudioClipInOrder();
    const ih::AudioClip& GetRandomAudioClip();
    // Never the clip it returned last (with one clip: that clip again).
    const ih::AudioClip& GetRandomAudioClipWithoutRepetition();

    // Resets the shuffle state (the asset being enabled).
    void OnEnable();
    void OnLoaded() override { OnEnable(); }

private:
    int _currentAudioClipIndex = 0;
    std::vector<ih::AudioClip> _availableAudioClips;
    ih::AudioClip _previousAudioClip;
    bool _shuffleReady = false;
    mutable std::string _id;
    mutable std::string _idOf;
};

// A scene object's sound source, as the manager plays it.
class AudioObject : public ih::Component {
    IH_CLASS(AudioObject, ih::Component)
public:
    AudioData* currentAudioData = nullptr;  // authored, or the last play's
    bool canOverride = true;                // false: the clip that plays is not restarted
    Channels channel = Channels::SFX;

    // Sets the channel and registers with the manager.
    void Setup(Channels pChannel);
    void SetOverride(bool pCanOverride) { canOverride = pCanOverride; }
    void Play(AudioData* pAudioData, float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);
    void Play(float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);
    void Pause();
    void Resume();  // unpauses, or plays again when stopped
    void Stop();
    // While playing: the last play's volume × the data's ratio × pVolume.
    void ChangeVolume(float pVolume);
    void Mute(bool pMute);

    ih::AudioSource* Source() const { return _audioSource.Get(); }

    void Awake() override;
    void Start() override;

private:
    ih::Ref<ih::AudioSource> _audioSource;
    float _baseVolume = 1;
};

class AudioManager : public Core::DesignPatterns::Singleton<AudioManager> {
    IH_CLASS(AudioManager, Core::DesignPatterns::Singleton<AudioManager>)
public:
    struct ChannelData {
        IH_RECORD(ChannelData)
    public:
        std::string name;         // the channel's scene object
        int maxAudioSources = 1;  // clamped to 1-999
        bool canOverride = true;
        std::vector<AudioData*> audioDataList;  // the channel is its first entry's channel
    };

    // The sources of one channel in rotation order: a ring, so rotating allocates nothing.
    struct Channel {
        Channels channel = Channels::SFX;
        std::vector<ih::Ref<AudioObject>> audioObjects;
        size_t head = 0;

        AudioObject* Next();
        // The i-th in rotation order from the head.
        AudioObject* At(size_t i) const;
    };

    static constexpr int MIN_SOURCES = 1;
    static constexpr int MAX_SOURCES = 999;

    float globalVolume = 1;
    std::vector<ChannelData> channelsData;

    template <ih::DescribedEnum E>
    void Play(E pAudioEnumValue, float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE) {
        PlayByEnumName(ih::EnumName(pAudioEnumValue), pVolume, pPitch);
    }
    void Play(std::string_view pID, float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);
    void Play(AudioData* pAudioData, float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);

    template <ih::DescribedEnum E>
    void PlaySpatialized(E pAudioEnumValue, AudioObject* pAudioObject,
                         float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE) {
        PlaySpatializedByEnumName(ih::EnumName(pAudioEnumValue), pAudioObject, pVolume, pPitch);
    }
    void PlaySpatialized(std::string_view pID, AudioObject* pAudioObject,
                         float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);
    void PlaySpatialized(AudioData* pAudioData, AudioObject* pAudioObject,
                         float pVolume = DEFAULT_VALUE, float pPitch = DEFAULT_VALUE);

    template <ih::DescribedEnum E>
    void Pause(E pAudioEnumValue) {
        ActByEnumName(Op::Pause, ih::EnumName(pAudioEnumValue));
    }
    void Pause(std::string_view pID) { ActByID(Op::Pause, pID); }
    void Pause(AudioData* pAudioData) { Act(Op::Pause, pAudioData); }
    template <ih::DescribedEnum E>
    void Resume(E pAudioEnumValue) {
        ActByEnumName(Op::Resume, ih::EnumName(pAudioEnumValue));
    }
    void Resume(std::string_view pID) { ActByID(Op::Resume, pID); }
    void Resume(AudioData* pAudioData) { Act(Op::Resume, pAudioData); }
    template <ih::DescribedEnum E>
    void Stops(E pAudioEnumValue) {
        ActByEnumName(Op::Stop, ih::EnumName(pAudioEnumValue));
    }
    void Stop(std::string_view pID) { ActByID(Op::Stop, pID); }
    void Stop(AudioData* pAudioData) { Act(Op::Stop, pAudioData); }
    void StopAll();

    // globalVolume = pVolume clamped to 0-1, applied to every playing source.
    void ChangeVolume(float pVolume);
    void Mute(Channels pChannel, bool pMute);
    void MuteAllChannels(bool pMute);
    void AddAudioObject(AudioObject* pAudioObject);

    // The first audio data with that ID (channel entries in order, then their lists).
    AudioData* Find(std::string_view pID) const;
    const std::vector<Channel>& ChannelList() const { return _channels; }
    const std::vector<ih::Ref<AudioObject>>& AllAudioObjects() const { return _allAudioObjects; }

    void Awake() override;
    void Update() override;
    // Music pauses while the application is in the background and resumes when it is back.
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;

private:
    enum class Op { Pause, Resume, Stop };
    void Build();
    void PlayByEnumName(std::string_view name, float pVolume, float pPitch);
    void PlaySpatializedByEnumName(std::string_view name, AudioObject* pAudioObject, float pVolume,
                                   float pPitch);
    void ActByEnumName(Op op, std::string_view name);
    void ActByID(Op op, std::string_view pID);
    void Act(Op op, AudioData* pAudioData);
    void Background(bool away);

    std::vector<Channel> _channels;
    std::vector<AudioData*> _allAudioData;
    std::vector<ih::Ref<AudioObject>> _allAudioObjects;
    std::vector<ih::Ref<AudioObject>> _pausedInBackground;
    std::vector<ih::AudioClip> _toPreload;
    size_t _preloaded = 0;
    bool _built = false;
};

}  // namespace PallimorTools::AudioManager

IH_ENUM(PallimorTools::AudioManager::Channels, SFX, Music)
IH_ENUM(PallimorTools::AudioManager::SFX, Laser, PowerUp)
IH_ENUM(PallimorTools::AudioManager::Music, Music_1, Music_2)
IH_ENUM(PallimorTools::AudioManager::ShuffleModes, Order, Random, RandomWithoutRepetitions)
