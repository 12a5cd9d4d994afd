/*
 * Plays haptic presets as short rumbles on a game controller or, failing that, on another SDL
 * haptic device. The HapticFeedback functions forward to a service held by the current engine,
 * which counts each valid request before looking for a device, so the counts work without
 * hardware. Devices are looked for only when a preset is played, and the one found stays open for
 * later plays.
 */
#include "platform/haptics/Haptics.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace ih {
namespace {

// Bounds the preset's numeric value, which indexes both the rumble table and the per-preset
// counts; the table's order must follow the enum's values.
constexpr int PRESET_COUNT = 9;
constexpr uint64_t RESCAN_MS = 1000;

struct Rumble {
    float low;   // low-frequency motor, 0-1
    float high;  // high-frequency motor, 0-1
    uint32_t ms;
};

// Short, soft taps for impacts; longer patterns for notifications.
constexpr std::array<Rumble, PRESET_COUNT> RUMBLES{{
    {0.00f, 0.25f, 10},   // Selection
    {0.40f, 0.60f, 60},   // Success
    {0.50f, 0.50f, 80},   // Warning
    {0.70f, 0.70f, 120},  // Failure
    {0.15f, 0.35f, 20},   // LightImpact
    {0.35f, 0.55f, 30},   // MediumImpact
    {0.70f, 0.80f, 45},   // HeavyImpact
    {0.20f, 0.80f, 15},   // RigidImpact
    {0.40f, 0.10f, 40},   // SoftImpact
}};

// Maps 0-1 onto SDL's 16-bit motor range, dropping the fraction: 0.25 gives 16383. The clamp keeps
// the conversion in range.
Uint16 Motor(float v) {
    return Uint16(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
}

class HapticsService final : public EngineService {
public:
    ~HapticsService() override { Close(); }

    void Play(HapticPreset preset) {
        const int i = int(preset);
        if (i < 0 || i >= PRESET_COUNT) return;
        ++total;
        ++byPreset[size_t(i)];
        if (!Ready()) return;
        const Rumble& r = RUMBLES[size_t(i)];
        // SDL returns 0 on success. The haptic call takes a single strength, so the stronger motor
        // value stands for both: HeavyImpact plays at 0.8.
        bool played = false;
        if (_controller)
            played = SDL_GameControllerRumble(_controller, Motor(r.low), Motor(r.high), r.ms) == 0;
        else if (_haptic)
            played = SDL_HapticRumblePlay(_haptic, std::max(r.low, r.high), r.ms) == 0;
        if (played) ++reached;
    }

    bool HasDevice() const { return _controller || _haptic; }

    int total = 0;
    int reached = 0;
    std::array<int, PRESET_COUNT> byPreset{};

private:
    // A device is open, or one was just found. Only when SDL runs (a window backend).
    bool Ready() {
        // An unplugged controller is closed first, so that the same call can go on to look for a
        // replacement.
        if (_controller && !SDL_GameControllerGetAttached(_controller)) Close();
        if (HasDevice()) return true;
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return false;
        const uint64_t now = SDL_GetTicks64();
        // Limits scans to one a second while nothing is found: after a scan at 5000 ms, a play at
        // 5400 gives up and one at 6000 scans again. The flag lets the first scan run at once,
        // whatever the clock says.
        if (_scanned && now - _lastScan < RESCAN_MS) return false;
        _scanned = true;
        _lastScan = now;
        Scan();
        return HasDevice();
    }

    // The first controller with rumble wins, and those without are closed again. Other haptic
    // devices are tried only when no controller was kept.
    void Scan() {
        for (int i = 0; i < SDL_NumJoysticks() && !_controller; ++i) {
            if (!SDL_IsGameController(i)) continue;
            SDL_GameController* c = SDL_GameControllerOpen(i);
            if (!c) continue;
            if (SDL_GameControllerHasRumble(c)) {
                _controller = c;
                Log::Info(std::string("Haptics on ") + (SDL_GameControllerName(c)
                                                            ? SDL_GameControllerName(c)
                                                            : "a game controller"));
            } else {
                SDL_GameControllerClose(c);
            }
        }
        if (_controller) return;
        if (!SDL_WasInit(SDL_INIT_HAPTIC)) {
            if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return;
            // Remembers that the subsystem was started here, so Close shuts it down only in that
            // case.
            _hapticStarted = true;
        }
        for (int i = 0; i < SDL_NumHaptics() && !_haptic; ++i) {
            SDL_Haptic* h = SDL_HapticOpen(i);
            if (!h) continue;
            // SDL needs the rumble initialised before SDL_HapticRumblePlay can be used, so a
            // device that fails this is not kept.
            if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
                _haptic = h;
            else
                SDL_HapticClose(h);
        }
    }

    // Devices are closed before their subsystem quits. Resetting the pointers and the flag makes a
    // second call harmless and lets a later scan start afresh.
    void Close() {
        if (_controller) SDL_GameControllerClose(_controller);
        if (_haptic) SDL_HapticClose(_haptic);
        _controller = nullptr;
        _haptic = nullptr;
        if (_hapticStarted) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
        _hapticStarted = false;
    }

    SDL_GameController* _controller = nullptr;
    SDL_Haptic* _haptic = nullptr;
    bool _hapticStarted = false;
    bool _scanned = false;
    uint64_t _lastScan = 0;
};

// Null without an engine; the functions below then do nothing or report 0 or false.
HapticsService* Service() {
    Engine* e = Engine::TryCurrent();
    return e ? &e->GetService<HapticsService>() : nullptr;
}

}  // namespace

namespace HapticFeedback {
void Play(HapticPreset preset) {
    if (preset == HapticPreset::None) return;
    if (HapticsService* s = Service()) s->Play(preset);
}
int PlayCount() {
    HapticsService* s = Service();
    return s ? s->total : 0;
}
int PlayCount(HapticPreset preset) {
    HapticsService* s = Service();
    const int i = int(preset);
    return s && i >= 0 && i < PRESET_COUNT ? s->byPreset[size_t(i)] : 0;
}
// Counts the plays that a device accepted, not the devices connected.
int DeviceCount() {
    HapticsService* s = Service();
    return s ? s->reached : 0;
}
// Does not scan, so it stays false until a play has opened a device.
bool HasDevice() {
    HapticsService* s = Service();
    return s && s->HasDevice();
}
}  // namespace HapticFeedback

}  // namespace ih
