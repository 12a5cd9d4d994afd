// The framework's settings: frame rate and screen-sleep policy, the start modules, the
// level content and the analytics switches. Loaded by resource name before the first
// scene ("PallimorFrameworkSettings").
#pragma once

#include "core/Singleton.hpp"
#include "framework/Modules.hpp"

// The level types live a floor above (they run on the routine host); the scene settings
// only name them. Their description is in levels/LevelSequence.cpp.
namespace PallimorTools::LoaderManager {
class SceneData;
namespace Sequence {
class LevelSequence;
}
}  // namespace PallimorTools::LoaderManager

namespace PallimorFramework {

enum class TargetFramerate { Fps30 = 0, Fps60 = 1 };
enum class ScreenSleepTimeout { NeverSleep = 0, SystemSettings = 1 };

class FrameworkVersion {
public:
    static constexpr const char* VERSION = "3.0.8";
};

// Described with the level types, in levels/LevelSequence.cpp.
class SceneSettings : public ih::SettingsAsset {
    IH_CLASS(SceneSettings, ih::SettingsAsset)

public:
    PallimorTools::LoaderManager::SceneData* dataScene = nullptr;  // read by nothing

    PallimorTools::LoaderManager::SceneData* DataScene() const { return dataScene; }
    PallimorTools::LoaderManager::Sequence::LevelSequence* LevelSequence() const {
        return _levelSequence;
    }

private:
    PallimorTools::LoaderManager::Sequence::LevelSequence* _levelSequence = nullptr;
};

class AnalyticsSettings : public ih::SettingsAsset {
    IH_CLASS(AnalyticsSettings, ih::SettingsAsset)

public:
    bool LogEventsSentInEditor() const { return _logEventsSentInEditor; }
    bool SendFpsEvents() const { return _sendFpsEvents; }

private:
    bool _logEventsSentInEditor = false;
    bool _sendFpsEvents = true;
};

class FrameworkSettings
    : public PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<FrameworkSettings> {
    IH_CLASS(FrameworkSettings,
             PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<FrameworkSettings>)

public:
    static constexpr const char* RESOURCE_NAME = "PallimorFrameworkSettings";

    TargetFramerate targetFramerate = TargetFramerate::Fps60;
    ScreenSleepTimeout screenSleepMode = ScreenSleepTimeout::NeverSleep;

    // Read from the loaded asset (the defaults when there is none).
    // 60 for Fps60, else 30.
    static int TargetFrameRate();
    // The platform's sleep timeout: -1 (never sleep) for NeverSleep, -2 (the device's
    // setting) otherwise.
    static int ScreenSleepMode();
    // The referenced assets; none when not authored or without the asset.
    static AppStartConfig* StarterModuleConfig();
    static PallimorFramework::SceneSettings* SceneSettings();
    static PallimorFramework::AnalyticsSettings* AnalyticsSettings();

private:
    AppStartConfig* _starterModuleConfig = nullptr;
    PallimorFramework::SceneSettings* _sceneSettings = nullptr;
    PallimorFramework::AnalyticsSettings* _analyticsSettings = nullptr;
};

}  // namespace PallimorFramework

IH_ENUM(PallimorFramework::TargetFramerate, Fps30, Fps60)
IH_ENUM(PallimorFramework::ScreenSleepTimeout, NeverSleep, SystemSettings)
