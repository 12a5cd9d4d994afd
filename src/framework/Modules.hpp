// Start modules: templates instantiated once at start-up (service hosts and the like),
// each enabled for some build types.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"

#include <utility>
#include <vector>

namespace PallimorFramework {

// Flags. Content writes a number, a name, or names joined by '|' ("SoftLaunch|Launch").
enum class BuildType { All = 1, Development = 2, SoftLaunch = 4, Launch = 8, UA = 16 };

constexpr BuildType operator|(BuildType a, BuildType b) {
    return BuildType(int(a) | int(b));
}

// The build type this program was built as.
inline constexpr BuildType RUNNING_BUILD_TYPE = BuildType::SoftLaunch;

class Module {
    IH_RECORD(Module)

    bool _include = true;
    ih::Ref<ih::SceneObject> _prefab;
    BuildType _buildTypeActivation = BuildType::All;

public:
    ih::SceneObject* Prefab() const { return _prefab.Get(); }
    // Included, and either for every build (exactly All) or for this build's type.
    bool ShouldBeEnabled() const;
};

class AppStartConfig : public ih::SettingsAsset {
    IH_CLASS(AppStartConfig, ih::SettingsAsset)

public:
    const std::vector<Module>& Modules() const { return _modules; }

private:
    std::vector<Module> _modules;
};

class ModuleLoader {
public:
    explicit ModuleLoader(std::vector<Module> modulesToLoad);
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Instantiates every enabled module once, in list order; again only after UnloadAll.
    void LoadAll();
    // Instantiates the module's template at the root of the active scene.
    void LoadModule(const Module& module);
    // Destroys what LoadAll made.
    void UnloadAll();

    bool IsLoaded() const { return _isLoaded; }
    size_t LoadedCount() const { return _loadedModules.size(); }
    // The object made for the module at `index` of the list; none when not loaded.
    ih::SceneObject* LoadedObject(size_t index) const;

private:
    std::vector<Module> _modulesToLoad;
    std::vector<std::pair<const Module*, ih::Ref<ih::SceneObject>>> _loadedModules;
    bool _isLoaded = false;
};

}  // namespace PallimorFramework

IH_ENUM(PallimorFramework::BuildType, All, Development, SoftLaunch, Launch, UA)

// BuildType flags read from names joined by '|' as well as from numbers.
template <>
struct ih::CodecOf<PallimorFramework::BuildType> {
    static const ih::Codec& Get();
};
