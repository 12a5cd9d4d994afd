/*
 * Measures the frame rate with a routine that counts frames against unscaled time and stores the
 * result in a per-engine state, which the static methods read. Asking for the rate creates a
 * monitor when none is registered; Awake registers it and Start launches the counting. Losing
 * focus or being disabled stops the routine, and regaining focus starts a fresh count. Until the
 * first period has passed, the reported rate is 60.
 */
#include "debug/FPS.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

using PallimorTools::Core::Helpers::FPS;

IH_TYPE(PallimorTools::Core::Helpers::FPS) {}

namespace PallimorTools::Core::Helpers {
namespace {

// Class-wide state, fresh with every engine.
struct FpsState final : ih::EngineService {
    ih::Ref<FPS> instance;
    ih::Event<int> updated;
    int framesPerSecond = 0;
    float period = 1.0f;
};

FpsState& State() {
    return ih::Engine::Current().GetService<FpsState>();
}

// Accumulated float frame times land a hair under a whole period.
constexpr double PERIOD_TOLERANCE = 1e-5;

}  // namespace

int FPS::GetFPS() {
    if (!State().instance) Create();
    return State().framesPerSecond;
}

const std::array<std::string, FPS::STRING_COUNT>& FPS::FpsStringMap() {
    static const std::array<std::string, STRING_COUNT> map = [] {
        std::array<std::string, STRING_COUNT> m;
        for (int i = 0; i < STRING_COUNT - 1; ++i)
            m[size_t(i)] = std::to_string(i);
        m[STRING_COUNT - 1] = std::to_string(STRING_COUNT - 1) + "+";
        return m;
    }();
    return map;
}

const std::string& FPS::GetFPSToTstring() {
    return FpsStringMap()[size_t(std::clamp(GetFPS(), 0, STRING_COUNT - 1))];
}

FPS* FPS::Create() {
    ih::SceneObject* host = ih::SceneObject::Create(FPS_NAME);
    FPS& monitor = host->AddComponent<FPS>();
    ih::Engine::Current().Scenes().DontDestroyOnLoad(*host);
    State().framesPerSecond = 60;
    return &monitor;
}

ih::Event<int>& FPS::Updated() {
    return State().updated;
}
float FPS::Period() {
    return State().period;
}
void FPS::SetPeriod(float seconds) {
    // The counter divides by the period, so zero and negative values are raised to a millisecond.
    State().period = std::max(seconds, 1e-3f);
}
FPS* FPS::Instance() {
    return State().instance.Get();
}

void FPS::Awake() {
    State().instance = this;
}

void FPS::Start() {
    StartCounting();
}

void FPS::OnDisable() {
    StopRoutine(_counter);
}

void FPS::OnDestroy() {
    // A newer monitor may have registered itself since, and its registration must survive the end
    // of this one.
    if (State().instance.Get() == this) State().instance.Reset();
}

void FPS::OnApplicationFocus(bool focused) {
    StopRoutine(_counter);
    if (focused) StartCounting();
}

void FPS::StartCounting() {
    StopRoutine(_counter);
    if (IsActiveAndEnabled()) _counter = StartRoutine(Counter());
}

ih::Routine FPS::Counter() {
    int frames = 0;
    double elapsed = 0;
    State().framesPerSecond = 60;
    while (true) {
        co_await ih::NextFrame{};
        ++frames;
        elapsed += ih::Time::UnscaledDeltaTime();
        FpsState& s = State();
        if (elapsed + PERIOD_TOLERANCE >= s.period) {
            // The overshoot carries into the next period, so the error does not add up: with a
            // period of 1, an elapsed 1.01 leaves 0.01. The max is for the tolerance, which can
            // let a period end slightly early.
            elapsed = std::max(0.0, elapsed - s.period);
            // Scaled to one second: 30 frames in a period of 0.5 give 60.
            s.framesPerSecond = int(std::lround(frames / s.period));
            frames = 0;
            s.updated.Invoke(s.framesPerSecond);
        }
    }
}

}  // namespace PallimorTools::Core::Helpers
