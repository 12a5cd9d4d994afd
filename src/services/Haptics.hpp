// The haptics gate for toolkit features: a switch and a minimum spacing between two
// vibrations. The game's own feedback (pick-ups, harvest steps, feeding, button clicks)
// calls ih::HapticFeedback directly and is not gated here.
#pragma once

#include "platform/haptics/Haptics.hpp"

class Haptics {
public:
    static constexpr double MIN_DELAY_HAPTICS = 0.1;  // seconds of game time
    static constexpr bool AUTHORIZE_MORE_VIBRATION_FOR_ANDROID = false;

    // Off at start; the options service switches it.
    static bool UseHaptics();
    static void SetUseHaptics(bool value);
    // Whether a vibration was played: never while off, nor within MIN_DELAY_HAPTICS of the
    // last unless `force`. The preset is always light impact.
    static bool PlayHaptic(ih::HapticPreset type = ih::HapticPreset::LightImpact,
                           bool force = false);
};
