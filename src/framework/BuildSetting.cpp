/*
 * Registers the fields of the build description and of its text form by name, and ties two
 * settings classes to their resource names as singletons. RunningPlatform reads the platform from
 * the first of these.
 */
#include "framework/BuildSetting.hpp"

#include "platform/reflect/TypeBuilder.hpp"

using PallimorTools::Core::BuildHelpers::BuildSetting;
using PallimorTools::Core::BuildHelpers::BuildSettingJSON;

IH_TYPE(PallimorTools::Core::BuildHelpers::BuildSetting) {
    t.Field("platform", &BuildSetting::platform);
    t.Field("buildType", &BuildSetting::buildType);
    t.Field("versionNumber", &BuildSetting::versionNumber);
    t.Field("buildNumber", &BuildSetting::buildNumber);
}
IH_TYPE(PallimorTools::Core::BuildHelpers::BuildSettingJSON) {
    t.Field("Platform", &BuildSettingJSON::Platform);
    t.Field("BuildType", &BuildSettingJSON::BuildType);
    t.Field("VersionNumber", &BuildSettingJSON::VersionNumber);
    t.Field("BuildNumber", &BuildSettingJSON::BuildNumber);
}
IH_TYPE(PallimorFramework::ScriptingSymbolManaged) {}

IH_SETTINGS_SINGLETON(PallimorTools::Core::BuildHelpers::BuildSetting, BuildSetting::RESOURCE_NAME)
IH_SETTINGS_SINGLETON(PallimorFramework::ScriptingSymbolManaged,
                      PallimorFramework::ScriptingSymbolManaged::RESOURCE_NAME)

Platforms BuildSetting::RunningPlatform() {
    const BuildSetting* s = Instance();
    // Without an instance the answer is iOS, the same value the platform field starts with, so a
    // missing asset and an untouched one agree.
    return s ? s->platform : Platforms::iOS;
}
