// Game and real time of the running engine.
#pragma once

#include <cstdint>

namespace ih {

struct TimeState {
    double time = 0;          // game seconds (scaled)
    double unscaledTime = 0;  // real seconds since start (headless: the fixed frame steps)
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    float maximumDeltaTime = 1.0f / 3.0f;
    int64_t frameCount = 0;
    bool inFixedStep = false;
};

// Read-only views of the current engine's clock (and the time scale).
namespace Time {
float GetTime();  // game seconds; during FixedUpdate the fixed time
double GetTimeDouble();
float DeltaTime();  // during FixedUpdate: the fixed step
float UnscaledDeltaTime();
float UnscaledTime();
float RealtimeSinceStartup();
float TimeScale();
void SetTimeScale(float scale);
float FixedDeltaTime();
int64_t FrameCount();
}  // namespace Time

}  // namespace ih
