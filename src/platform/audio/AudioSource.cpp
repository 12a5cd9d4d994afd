/*
 * Plays a clip on a mixer channel while the frame clock, not the mixer, decides where the sound is
 * and when it ends. Play reads the clip through the engine's AudioService, fixes pitch and loop
 * for this run and starts the chunk. Advance then moves the position each frame and calls Apply,
 * which sends volume and pan only when they differ from what was last sent. The channel is taken
 * at the first audible Play and kept until the source is destroyed.
 */
#include "platform/audio/AudioSource.hpp"

#include "platform/audio/AudioInternal.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Transform.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::AudioSource) {
    t.Field("clip", &ih::AudioSource::clip);
    t.Field("volume", &ih::AudioSource::volume);
    t.Field("pitch", &ih::AudioSource::pitch);
    t.Field("loop", &ih::AudioSource::loop);
    t.Field("playOnAwake", &ih::AudioSource::playOnAwake);
    t.Field("mute", &ih::AudioSource::mute);
    t.Field("spatialBlend", &ih::AudioSource::spatialBlend);
    t.Field("minDistance", &ih::AudioSource::minDistance);
    t.Field("maxDistance", &ih::AudioSource::maxDistance);
}

namespace ih {

AudioSource::AudioSource() {
    _registry = detail::RegisterSource(this);
}

AudioSource::~AudioSource() {
    detail::UnregisterSource(_registry);
    detail::ReleaseChannel(_channel);
}

void AudioSource::Awake() {
    Engine::Current().GetService<detail::AudioService>();  // opens the device, runs sources
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::Play() {
    // Clips are read through a service of the current engine, so without one the call leaves the
    // state as it was.
    if (!Engine::TryCurrent()) return;
    _playing = Engine::Current().GetService<detail::AudioService>().Clip(clip.Name());
    // NaN or infinity plays at pitch 1; a pitch of 5 plays at 3.
    _playedPitch =
        std::clamp(std::isfinite(pitch) ? pitch : 1.0f, Audio::MIN_PITCH, Audio::MAX_PITCH);
    _playedLoop = loop;
    _time = 0;
    if (!_playing || _playing->length <= 0) {  // no clip, or a silent one: nothing to play
        // _state still describes the previous run here, so this also halts an older clip that is
        // sounding.
        Stop();
        return;
    }
    if (_channel < 0) _channel = detail::AcquireChannel();
    _state = PlayState::Playing;
    // No real volume is negative, so Apply is sure to send the volume again.
    _appliedVolume = -1;
    Apply();  // the volume before the first sample is mixed
    if (detail::DeviceOpen())
        if (Mix_Chunk* chunk = _playing->ChunkAt(_playedPitch))
            Mix_PlayChannel(_channel, chunk, _playedLoop ? -1 : 0);
}

void AudioSource::Pause() {
    if (_state != PlayState::Playing) return;
    _state = PlayState::Paused;
    if (detail::DeviceOpen()) Mix_Pause(_channel);
}

void AudioSource::UnPause() {
    if (_state != PlayState::Paused) return;
    _state = PlayState::Playing;
    // Needs the Playing state set above, as Apply does nothing otherwise; it delivers volume
    // changes made during the pause.
    Apply();
    if (detail::DeviceOpen()) Mix_Resume(_channel);
}

void AudioSource::Stop() {
    // A source that Advance has already ended is not halted, so its last samples still run out.
    const bool wasOn = _state != PlayState::Stopped;
    _state = PlayState::Stopped;
    _time = 0;
    if (wasOn && _channel >= 0 && detail::DeviceOpen()) Mix_HaltChannel(_channel);
}

// With distances 1 and 50, a source 25.5 away has g3 = 24.5 / 49 = 0.5; at blend 0.5 the gain is
// 0.75.
void AudioSource::Attenuation(float& gain, float& pan) const {
    gain = 1;
    pan = 0;
    const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    if (blend <= 0) return;
    Camera* listener = Camera::Main();
    if (!listener) return;
    const Transform& ear = listener->GetTransform();
    const Vec3 offset = GetTransform().Position() - ear.Position();
    const float distance = glm::length(offset);
    float g3 = 1;
    const float lo = std::max(0.0f, minDistance);
    // Keeps the divisor below above zero when maxDistance is not beyond minDistance.
    const float hi = std::max(lo + 1e-3f, maxDistance);
    if (distance > lo) g3 = std::clamp((hi - distance) / (hi - lo), 0.0f, 1.0f);
    const float p3 =
        distance > 1e-4f ? std::clamp(glm::dot(offset / distance, ear.Right()), -1.0f, 1.0f) : 0.0f;
    gain = 1 + (g3 - 1) * blend;
    pan = p3 * blend;
}

float AudioSource::EffectiveVolume() const {
    if (mute) return 0;
    float gain, pan;
    Attenuation(gain, pan);
    return std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f) * gain;
}

float AudioSource::Pan() const {
    float gain, pan;
    Attenuation(gain, pan);
    return pan;
}

void AudioSource::Apply() {
    if (_state != PlayState::Playing || _channel < 0) return;
    float gain, pan;
    Attenuation(gain, pan);
    const float v =
        mute ? 0.0f : std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f) * gain;
    // Leaves before _appliedVolume is updated, so the volume is still sent once a device is open.
    if (!detail::DeviceOpen()) return;
    if (v != _appliedVolume) {
        Mix_Volume(_channel, int(std::lround(v * MIX_MAX_VOLUME)));
        _appliedVolume = v;
    }
    // At pan 0.5 the left side gets 128 and the right stays at 255.
    if (std::fabs(pan - _appliedPan) > 1e-3f) {
        // Balance, not equal power: the centre keeps both sides whole (and no effect runs).
        const Uint8 left = Uint8(std::lround(255 * std::min(1.0f, 1 - pan)));
        const Uint8 right = Uint8(std::lround(255 * std::min(1.0f, 1 + pan)));
        Mix_SetPanning(_channel, left, right);
        _appliedPan = pan;
    }
}

void AudioSource::Advance(float dt) {
    if (_state != PlayState::Playing) return;
    const float length = _playing ? _playing->length : 0;
    _time += dt * _playedPitch;
    if (_time >= length) {
        if (_playedLoop && length > 0) {
            // Keeps the overshoot: 2.3 s into a 2 s clip goes on from 0.3.
            _time = std::fmod(_time, length);
        } else {
            // The mixer runs its last samples out by itself; only the state ends here.
            _state = PlayState::Stopped;
            _time = 0;
            return;
        }
    }
    Apply();
}

}  // namespace ih
