// Haptic feedback: short vibration presets on the device's rumble motor.
//
// Plays through the first game controller with rumble or, failing that, the first haptic
// device (a phone's vibrator); with neither (headless runs, desktops without a pad) a
// play does nothing but is still counted. Devices are looked for at most once a second,
// so one plugged in later is picked up. No option gate here: game code decides whether
// haptics are wanted.
#pragma once

#include "platform/reflect/Enum.hpp"

#include <cstdint>

namespace ih {

enum class HapticPreset {
    None = -1,
    Selection = 0,
    Success = 1,
    Warning = 2,
    Failure = 3,
    LightImpact = 4,
    MediumImpact = 5,
    HeavyImpact = 6,
    RigidImpact = 7,
    SoftImpact = 8,
};

namespace HapticFeedback {
// Plays `preset`; None does nothing.
void Play(HapticPreset preset = HapticPreset::LightImpact);
// Plays requested in the running engine, in all or of one preset (tests).
int PlayCount();
int PlayCount(HapticPreset preset);
// Plays that reached a device.
int DeviceCount();
// Whether a rumble device is open now.
bool HasDevice();
}  // namespace HapticFeedback

}  // namespace ih

IH_ENUM(ih::HapticPreset, None, Selection, Success, Warning, Failure, LightImpact, MediumImpact,
        HeavyImpact, RigidImpact, SoftImpact)
