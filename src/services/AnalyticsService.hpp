// Play-data reporting: the frame rate during play, sent every SEND_EVENT_PERIOD seconds
// of game time as the design event "fps_performance" (fields "average", "min", "max"), and
// level progression with a level timer through the publisher SDK's level handles.
#pragma once

#include "platform/routine/Routine.hpp"
#include "platform/sdk/AnalyticsSdk.hpp"
#include "platform/sdk/PublisherSdk.hpp"

#include <memory>
#include <string>
#include <vector>

class AnalyticsService {
public:
    static constexpr const char* PROGRESSION_TAG = "customProgression";
    static constexpr float SEND_EVENT_PERIOD = 10.0f;
    static constexpr int MAX_REGISTERED_VALUES = 500;

    using Fields = ih::sdk::EventFields;

    // Marks the service started; repeated calls change nothing.
    static void StartAnalytics();
    static bool IsAnalyticsStarted();

    // Starts sampling the frame-rate monitor and the periodic event (restarting with empty
    // statistics when already running). Nothing when the settings turn frame-rate events off.
    static void StartRegisterFps();
    static void StopRegisterFps();
    static bool IsRegisteringFps();
    // One sample; ignored once MAX_REGISTERED_VALUES are held.
    static void GetFps(int fps);
    static void SendFpsEvent();

    static void OnLevelStart();
    static void OnLevelSuccess();
    static void OnLevelFail();

    static void StartTimer();
    static void StopTimer();
    // Stops the timer first when it still runs.
    static float GetLevelDuration();
    static float GetCurrentLevelTime();

    // Logs "DICT EVENT : <tag>" and one "(key, value)" line per field.
    static void DebugEventDict(const std::string& tag, const Fields& fields);
    static void DictionnaryEventExample(bool success);

    // PlayerSave.LevelToLoad (0 without a player save), and it + 1 as four digits.
    static int CumulatedLevel();
    static std::string LevelAsString();
    static std::string CumulatedLevelAsString();

    // The statistics of the samples since registration started.
    static const std::vector<int>& RegisteredFps();
    static int MinFps();
    static int MaxFps();
    static int AverageFps();
};
