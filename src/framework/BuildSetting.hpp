// The build description ("BuildHelpersSetting"): platform, build type and version. On
// desktops the platform of this asset is the one the platform rules (splash, adverts)
// follow.
#pragma once

#include "core/Singleton.hpp"

#include <string>

enum class Platforms { iOS = 0, Android = 1 };
enum class BuildTypes { Development = 0, UA = 1, SoftLaunch = 2, Launch = 3 };

namespace PallimorTools::Core::BuildHelpers {

class BuildSetting
    : public PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<BuildSetting> {
    IH_CLASS(BuildSetting,
             PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<BuildSetting>)

public:
    static constexpr const char* RESOURCE_NAME = "BuildHelpersSetting";
    static constexpr const char* SymbolPrefix = "PALLIMORBUILD_";

    Platforms Platform() const { return platform; }
    ::BuildTypes BuildType() const { return buildType; }
    const std::string& VersionNumber() const { return versionNumber; }
    const std::string& BuildNumber() const { return buildNumber; }

    // The platform the program runs as: on desktops the loaded asset's (iOS without one).
    static Platforms RunningPlatform();

    Platforms platform = Platforms::iOS;
    ::BuildTypes buildType = ::BuildTypes::Development;
    std::string versionNumber = "0.0.0";
    std::string buildNumber = "0";
};

// The same description as text.
class BuildSettingJSON {
    IH_RECORD(BuildSettingJSON)
public:
    std::string Platform = "iOS";
    std::string BuildType = "Development";
    std::string VersionNumber = "0.0.0";
    std::string BuildNumber = "0";
};

// Markers for the authoring tools that derive build symbols (SymbolPrefix + name) and
// build descriptions; nothing reads them at run time.
struct ScriptingSymbolAttribute {
    std::string value;
};
struct SetupBuildSettingAttribute {};
struct SetupBuildSettingJSONAttribute {};

}  // namespace PallimorTools::Core::BuildHelpers

namespace PallimorFramework {

// The scripting-symbol settings ("ScriptingSymbolManaged"); it has no fields.
class ScriptingSymbolManaged
    : public PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<ScriptingSymbolManaged> {
    IH_CLASS(ScriptingSymbolManaged,
             PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<ScriptingSymbolManaged>)
public:
    static constexpr const char* RESOURCE_NAME = "ScriptingSymbolManaged";
};

}  // namespace PallimorFramework

// Authoring markers; nothing reads them at run time (a component's update order is its
// EXECUTION_ORDER constant).
namespace PallimorTools::Core::Attributes {
struct HideInNormalInspectorAttribute {};
struct LayerDropdownAttribute {};
struct TagDropdownAttribute {};
struct ScriptExecutionOrderAttribute {
    int ExecutionOrder = 0;
};
class Constants {};
}  // namespace PallimorTools::Core::Attributes

IH_ENUM(Platforms, iOS, Android)
IH_ENUM(BuildTypes, Development, UA, SoftLaunch, Launch)
