// Sound output on SDL2_mixer: the device, clips and the mixer channels behind sources.
//
// The device is opened once per process, by the first source or an explicit OpenDevice:
// SDL_AUDIODRIVER when set, else the system's output, else (and always without a window)
// SDL's "dummy" driver, which mixes into nothing. With no device at all sounds are silent
// and clips read as empty: never an error for the game. Tests that check what was mixed use
// the "disk" driver (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=<file>).
//
// Clips are files of content/audio (WAV or OGG), named in content by file name
// ("PickUp.wav"). A clip that is missing or does not decode logs one error naming the file
// and plays silence.
#pragma once

#include "platform/reflect/Reflect.hpp"

#include <string>

namespace ih {

struct Codec;

// A sound file of content/audio by name; empty: no clip. Equal clips name the same file.
class AudioClip {
public:
    AudioClip() = default;
    AudioClip(std::string name) : _name(std::move(name)) {}  // NOLINT: content writes names

    const std::string& Name() const { return _name; }
    bool IsEmpty() const { return _name.empty(); }
    // Seconds of sound at pitch 1 (0 for a missing or unreadable file, or without a device).
    float Length() const;
    // Reads the file now (otherwise at the first play).
    void Preload() const;

    bool operator==(const AudioClip& o) const { return _name == o._name; }

    // Content writes a clip as its file name, or null for none.
    static const Codec& JsonCodec();

private:
    std::string _name;
};

namespace Audio {
// Opens the output if it is not open; whether a device (real, dummy or disk) is open.
bool OpenDevice();
// Closes the output (tests switching drivers; clips and sources reopen on next use).
void CloseDevice();
bool IsDeviceOpen();
// The SDL driver in use ("pulseaudio", "dummy", "disk"...), empty when closed.
std::string DriverName();
// Whether the mixer still renders that channel: its output trails the engine's clock, so
// a source may read stopped while its last samples are being mixed.
bool IsMixing(int channel);
// Pitches are played by resampling the clip, within these bounds.
constexpr float MIN_PITCH = 0.1f;
constexpr float MAX_PITCH = 3.0f;
}  // namespace Audio

}  // namespace ih
