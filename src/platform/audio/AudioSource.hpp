// A sound source: plays one clip at a time on a mixer channel of its own.
//
// The engine's clock decides the playback state (IsPlaying, Time): a source advances by the
// frame's real (unscaled) time and ends when its clip does, so headless runs and tests
// behave the same whatever the driver; the mixer renders that state. Volume, mute, pan and
// 3D attenuation are re-applied every frame while playing; pitch (played by resampling the
// clip, clamped to Audio::MIN_PITCH..MAX_PITCH) and loop take effect at the next Play.
//
// Spatial blend 0 is plain 2D; above it the sound is panned and attenuated from the
// listener, the main camera (Camera::Main), by that share: full volume up to minDistance,
// falling linearly to silence at maxDistance.
#pragma once

#include "platform/audio/Audio.hpp"
#include "platform/scene/Component.hpp"

#include <memory>

namespace ih {

namespace detail {
struct ClipData;
struct AudioAccess;
}  // namespace detail

class AudioSource : public Component {
    IH_CLASS(AudioSource, Component)
public:
    AudioClip clip;
    float volume = 1;  // 0-1
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;  // plays when the object becomes active
    bool mute = false;
    float spatialBlend = 0;  // 0: 2D, 1: fully 3D
    float minDistance = 1;
    float maxDistance = 50;

    AudioSource();
    ~AudioSource() override;

    // Starts the clip from its beginning (a paused or playing one restarts).
    void Play();
    // Holds the position; UnPause goes on from it.
    void Pause();
    void UnPause();
    void Stop();
    bool IsPlaying() const { return _state == PlayState::Playing; }
    bool IsPaused() const { return _state == PlayState::Paused; }
    // Seconds into the clip (pitch 1 seconds).
    float Time() const { return _time; }

    // Hands a changed volume or mute to the mixer now (otherwise at the end of the frame).
    void Refresh() { Apply(); }

    // What the mixer is given: volume after mute and distance, pan from −1 (left) to 1.
    float EffectiveVolume() const;
    float Pan() const;
    // The mixer channel, −1 before the first play.
    int MixerChannel() const { return _channel; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct detail::AudioAccess;
    enum class PlayState { Stopped, Playing, Paused };
    void Advance(float dt);
    void Apply();
    void Attenuation(float& gain, float& pan) const;

    PlayState _state = PlayState::Stopped;
    float _time = 0;
    float _playedPitch = 1;
    bool _playedLoop = false;
    int _channel = -1;
    int _registry = -1;  // slot in the process-wide list of sources
    std::shared_ptr<const detail::ClipData> _playing;
    float _appliedVolume = -1;
    float _appliedPan = 0;
};

}  // namespace ih
