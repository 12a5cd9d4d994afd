/*
 * Gates vibrations by a switch and the time of the last one played, both held per engine; without
 * an engine the switch reads as off and setting it does nothing.
 */
#include "services/Haptics.hpp"

#include "platform/scene/Engine.hpp"
#include "platform/scene/Time.hpp"

namespace {

// The class-wide values, fresh for every engine (run).
struct HapticsGate final : ih::EngineService {
    bool useHaptics = false;
    double lastHapticTime = 0;
};

HapticsGate* Gate() {
    ih::Engine* e = ih::Engine::TryCurrent();
    return e ? &e->GetService<HapticsGate>() : nullptr;
}

}  // namespace

bool Haptics::UseHaptics() {
    HapticsGate* g = Gate();
    return g && g->useHaptics;
}

void Haptics::SetUseHaptics(bool value) {
    if (HapticsGate* g = Gate()) g->useHaptics = value;
}

bool Haptics::PlayHaptic(ih::HapticPreset type, bool force) {
    HapticsGate* g = Gate();
    if (!g || !g->useHaptics) return false;
    const double now = ih::Time::GetTimeDouble();
    // With the last vibration at 5.00, a call at 5.06 is refused. A refusal leaves lastHapticTime
    // alone, so frequent calls cannot postpone the next vibration.
    if (!force && now - g->lastHapticTime < MIN_DELAY_HAPTICS) return false;
    const ih::HapticPreset preset =
        AUTHORIZE_MORE_VIBRATION_FOR_ANDROID ? type : ih::HapticPreset::LightImpact;
    ih::HapticFeedback::Play(preset);
    g->lastHapticTime = now;
    return true;
}
