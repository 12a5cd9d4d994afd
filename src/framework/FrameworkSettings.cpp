/*
 * Describes the settings types' fields for reflection and answers static queries about the
 * settings. Each query looks up the instance anew and falls back to a fixed answer when there is
 * none. The two numeric queries therefore give a usable value in either case, while the asset
 * pointers can come back null.
 */
#include "framework/FrameworkSettings.hpp"

#include "platform/reflect/TypeBuilder.hpp"

using namespace PallimorFramework;

// SceneSettings is described in levels/LevelSequence.cpp, where its field types are known.
IH_TYPE(PallimorFramework::AnalyticsSettings) {
    t.Field("_logEventsSentInEditor", &AnalyticsSettings::_logEventsSentInEditor);
    t.Field("_sendFpsEvents", &AnalyticsSettings::_sendFpsEvents);
}
IH_TYPE(PallimorFramework::FrameworkSettings) {
    t.Field("targetFramerate", &FrameworkSettings::targetFramerate);
    t.Field("screenSleepMode", &FrameworkSettings::screenSleepMode);
    t.Field("_starterModuleConfig", &FrameworkSettings::_starterModuleConfig);
    t.Field("_sceneSettings", &FrameworkSettings::_sceneSettings);
    t.Field("_analyticsSettings", &FrameworkSettings::_analyticsSettings);
}
IH_SETTINGS_SINGLETON(PallimorFramework::FrameworkSettings,
                      PallimorFramework::FrameworkSettings::RESOURCE_NAME)

namespace PallimorFramework {

int FrameworkSettings::TargetFrameRate() {
    const FrameworkSettings* s = Instance();
    // Without an instance the result is 60, the same as the field's default; a stored value other
    // than Fps60 gives 30.
    const TargetFramerate rate = s ? s->targetFramerate : TargetFramerate::Fps60;
    return rate == TargetFramerate::Fps60 ? 60 : 30;
}

int FrameworkSettings::ScreenSleepMode() {
    const FrameworkSettings* s = Instance();
    const ScreenSleepTimeout mode = s ? s->screenSleepMode : ScreenSleepTimeout::NeverSleep;
    return mode == ScreenSleepTimeout::NeverSleep ? -1 : -2;
}

AppStartConfig* FrameworkSettings::StarterModuleConfig() {
    const FrameworkSettings* s = Instance();
    return s ? s->_starterModuleConfig : nullptr;
}

// The return type is qualified because inside the class the name SceneSettings means this method,
// which hides the type.
PallimorFramework::SceneSettings* FrameworkSettings::SceneSettings() {
    const FrameworkSettings* s = Instance();
    return s ? s->_sceneSettings : nullptr;
}

PallimorFramework::AnalyticsSettings* FrameworkSettings::AnalyticsSettings() {
    const FrameworkSettings* s = Instance();
    return s ? s->_analyticsSettings : nullptr;
}

}  // namespace PallimorFramework
