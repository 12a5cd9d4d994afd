/*
 * Collects frame-rate samples and level progress and passes them to the analytics SDKs. The static
 * methods share one state object held by the current engine. While registration runs, the
 * frame-rate monitor feeds GetFps and a coroutine periodically sends the statistics gathered so
 * far; stopping ends both. Level events go through a handle fetched at level start, so
 * OnLevelStart has to come before success or failure for these to be reported.
 */
#include "services/AnalyticsService.hpp"

#include "debug/FPS.hpp"
#include "framework/CoroutineService.hpp"
#include "framework/FrameworkSettings.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Time.hpp"

#include <cstdio>
#include <numeric>

namespace {

// Class-wide state, fresh with every engine.
struct AnalyticsState final : ih::EngineService {
    // Room for the full sample limit is taken up front, so adding a sample during play does not
    // reallocate.
    AnalyticsState() { registeredFps.reserve(AnalyticsService::MAX_REGISTERED_VALUES); }
    bool isAnalyticsStarted = false;
    std::shared_ptr<ih::sdk::ILevel> currentAnalyticsLevel;
    float startTime = 0, stopTime = 0;
    std::vector<int> registeredFps;
    int minFps = 0, maxFps = 0, averageFps = 0;
    bool isRegisteringFps = false;
    ih::RoutineHandle sendEventCoroutine;
    ih::Subscription fpsSubscription;
};

AnalyticsState& State() {
    return ih::Engine::Current().GetService<AnalyticsState>();
}

// Waits before it sends, so the first event comes one full period after the start. The loop has no
// end of its own: StopRegisterFps stops it through the stored handle.
ih::Routine SendEvents() {
    while (true) {
        co_await ih::WaitSeconds(AnalyticsService::SEND_EVENT_PERIOD);
        AnalyticsService::SendFpsEvent();
    }
}

// Pads with zeros to at least four digits: 7 gives "0007", while 12345 keeps all five. The buffer
// has room for any 32-bit int with its sign.
std::string FourDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

}  // namespace

void AnalyticsService::StartAnalytics() {
    State().isAnalyticsStarted = true;
}
bool AnalyticsService::IsAnalyticsStarted() {
    return State().isAnalyticsStarted;
}

void AnalyticsService::StartRegisterFps() {
    // Without the settings asset the defaults hold: frame-rate events are sent.
    const PallimorFramework::AnalyticsSettings* settings =
        PallimorFramework::FrameworkSettings::AnalyticsSettings();
    if (settings && !settings->SendFpsEvents()) return;
    AnalyticsState& s = State();
    // A restart first drops the old subscription and coroutine; otherwise samples would be counted
    // twice and events sent by two loops.
    if (s.isRegisteringFps) StopRegisterFps();
    // The extremes start at opposite ends so that the first samples replace them: 58 then 61 gives
    // min(300, 58) = 58 and a maximum of 58, then 61.
    s.minFps = 300;
    s.maxFps = 0;
    s.registeredFps.clear();
    s.isRegisteringFps = true;
    PallimorTools::Core::Helpers::FPS::GetFPS();
    s.fpsSubscription = PallimorTools::Core::Helpers::FPS::Updated().Subscribe(&GetFps);
    s.sendEventCoroutine = CoroutineService::Start(SendEvents());
}

// Calling this while nothing is registered has no effect. The samples, minimum and maximum are
// kept, so they can still be read afterwards, until the next start resets them.
void AnalyticsService::StopRegisterFps() {
    AnalyticsState& s = State();
    if (!s.isRegisteringFps) return;
    s.isRegisteringFps = false;
    s.fpsSubscription.Unsubscribe();
    if (s.sendEventCoroutine) CoroutineService::Stop(s.sendEventCoroutine);
    s.sendEventCoroutine = {};
}

bool AnalyticsService::IsRegisteringFps() {
    return State().isRegisteringFps;
}

void AnalyticsService::GetFps(int fps) {
    AnalyticsState& s = State();
    // At the limit the minimum and maximum stop changing too, so all the statistics describe the
    // same set of samples.
    if (int(s.registeredFps.size()) >= MAX_REGISTERED_VALUES) return;
    s.registeredFps.push_back(fps);
    s.minFps = std::min(s.minFps, fps);
    s.maxFps = std::max(s.maxFps, fps);
}

// Samples are not cleared after sending, so each event covers everything since registration
// started, up to the sample limit.
void AnalyticsService::SendFpsEvent() {
    AnalyticsState& s = State();
    // Summed in 64 bits so the total cannot overflow an int. The division truncates: 58, 60 and 61
    // sum to 179, giving an average of 59. No samples give 0, which also avoids dividing by zero.
    const int64_t sum = std::accumulate(s.registeredFps.begin(), s.registeredFps.end(), int64_t(0));
    s.averageFps = s.registeredFps.empty() ? 0 : int(sum / int64_t(s.registeredFps.size()));
    const Fields fields = {{"average", std::to_string(s.averageFps)},
                           {"min", std::to_string(s.minFps)},
                           {"max", std::to_string(s.maxFps)}};
    ih::sdk::AnalyticsSdk::NewDesignEvent("fps_performance", 0, fields, false);
    DebugEventDict("fps_performance", fields);
}

void AnalyticsService::OnLevelStart() {
    StartTimer();
    AnalyticsState& s = State();
    // The handle is kept so that success or failure is reported on the level that was started,
    // even if the saved level number has changed by then.
    s.currentAnalyticsLevel = ih::sdk::PublisherAnalytics::GetLevel(CumulatedLevel());
    s.currentAnalyticsLevel->ProgressionStart();
}

void AnalyticsService::OnLevelSuccess() {
    StopTimer();
    // Without an earlier OnLevelStart there is no handle, and only the timer is stopped.
    if (auto& level = State().currentAnalyticsLevel) level->ProgressionComplete();
}

void AnalyticsService::OnLevelFail() {
    StopTimer();
    if (auto& level = State().currentAnalyticsLevel) level->ProgressionFailed();
}

void AnalyticsService::StartTimer() {
    AnalyticsState& s = State();
    // A stop time of 0 marks the timer as running; GetLevelDuration relies on it.
    s.stopTime = 0;
    s.startTime = ih::Time::GetTime();
}

void AnalyticsService::StopTimer() {
    State().stopTime = ih::Time::GetTime();
}

float AnalyticsService::GetLevelDuration() {
    AnalyticsState& s = State();
    // Asking for the duration of a running timer freezes it: started at 12 and asked at 40, it
    // answers 28, and still 28 at 50.
    if (s.stopTime == 0) s.stopTime = ih::Time::GetTime();
    return s.stopTime - s.startTime;
}

// Ignores the stop time, so it goes on growing after the timer has been stopped.
float AnalyticsService::GetCurrentLevelTime() {
    return ih::Time::GetTime() - State().startTime;
}

void AnalyticsService::DebugEventDict(const std::string& tag, const Fields& fields) {
    std::string text;
    for (const auto& [key, value] : fields)
        text += "(" + key + ", " + value + ")\n";
    // Every ten seconds of play: for developers, not the console (analytics.jsonl keeps it).
    ih::Log::Debug("DICT EVENT : " + tag + "\n" + text);
}

void AnalyticsService::DictionnaryEventExample(bool success) {
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", double(GetCurrentLevelTime()));
    const Fields fields = {{"round_index", CumulatedLevelAsString()},
                           {"level_id", LevelAsString()},
                           {"reload_time", time},
                           {"reload_result", success ? "True" : "False"}};
    ih::sdk::AnalyticsSdk::NewDesignEvent("custom_reload_tap", 0, fields, false);
    DebugEventDict("custom_reload_tap", fields);
}

int AnalyticsService::CumulatedLevel() {
    const PlayerSave* save = SaveMaster::PlayerSave();
    return save ? save->LevelToLoad : 0;
}

// LevelToLoad counts from 0 and the reported level from 1, so a missing save yields "0001".
std::string AnalyticsService::LevelAsString() {
    return FourDigits(CumulatedLevel() + 1);
}
std::string AnalyticsService::CumulatedLevelAsString() {
    return FourDigits(CumulatedLevel() + 1);
}

const std::vector<int>& AnalyticsService::RegisteredFps() {
    return State().registeredFps;
}
int AnalyticsService::MinFps() {
    return State().minFps;
}
int AnalyticsService::MaxFps() {
    return State().maxFps;
}
int AnalyticsService::AverageFps() {
    return State().averageFps;
}
