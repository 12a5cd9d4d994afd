/*
 * Reads build-type flags from content, decides which start modules apply to the running build, and
 * instantiates them. ModuleLoader records each made object beside the address of its module in the
 * loader's own list, and LoadedObject finds it again by that address. After UnloadAll the loader
 * can load again.
 */
#include "framework/Modules.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Instantiate.hpp"

using PallimorFramework::BuildType;

const ih::Codec& ih::CodecOf<BuildType>::Get() {
    static const ih::Codec c{
        ih::FieldKind::Enum,
        "enum",
        [](const void* v, ih::Json& out, ih::JsonWriter&) {
            // Written as a number, since a combination such as 12 (SoftLaunch|Launch) has no
            // single name.
            out = int64_t(*static_cast<const BuildType*>(v));
        },
        [](void* v, const ih::Json& in, ih::JsonReader& r) {
            static constexpr const char* expected =
                "a build type (All, Development, SoftLaunch, Launch, UA, several joined by '|') "
                "or a number";
            if (in.is_number_integer() || in.is_number_unsigned()) {
                *static_cast<BuildType*>(v) = BuildType(in.get<int64_t>());
                return true;
            }
            if (!in.is_string()) return r.Fail(expected, in);
            const std::string& s = in.get_ref<const std::string&>();
            int64_t flags = 0;
            size_t start = 0;
            // With `<=`, a trailing '|' yields an empty last name, which is looked up like the
            // others instead of being ignored. "SoftLaunch | Launch" is split, loses its spaces
            // and gives 4 | 8 = 12. The target is written only after the loop, so a bad name
            // leaves it unchanged.
            while (start <= s.size()) {
                size_t end = s.find('|', start);
                if (end == std::string::npos) end = s.size();
                std::string name = s.substr(start, end - start);
                while (!name.empty() && name.front() == ' ')
                    name.erase(name.begin());
                while (!name.empty() && name.back() == ' ')
                    name.pop_back();
                BuildType one;
                if (!ih::EnumFromName(name, one)) return r.Fail(expected, in);
                flags |= int64_t(one);
                start = end + 1;
            }
            *static_cast<BuildType*>(v) = BuildType(flags);
            return true;
        },
        nullptr,
        []() { return &ih::EnumTraits<BuildType>::Info(); }};
    return c;
}

IH_TYPE(PallimorFramework::Module) {
    using M = PallimorFramework::Module;
    t.Field("_include", &M::_include);
    t.Field("_prefab", &M::_prefab);
    t.Field("_buildTypeActivation", &M::_buildTypeActivation);
}
IH_TYPE(PallimorFramework::AppStartConfig) {
    t.Field("_modules", &PallimorFramework::AppStartConfig::_modules);
}

namespace PallimorFramework {

// All is a bit of its own (1), not a mask of the others. With the running type SoftLaunch (4), 12
// is enabled since 12 & 4 = 4, but 9 (All|Launch) is not, since 9 & 4 = 0.
bool Module::ShouldBeEnabled() const {
    return _include && (_buildTypeActivation == BuildType::All ||
                        (int(_buildTypeActivation) & int(RUNNING_BUILD_TYPE)) != 0);
}

ModuleLoader::ModuleLoader(std::vector<Module> modulesToLoad)
    : _modulesToLoad(std::move(modulesToLoad)) {}

void ModuleLoader::LoadAll() {
    if (_isLoaded) return;
    // Iterates by reference: LoadModule stores the entry's address and LoadedObject compares it
    // with the list's own entries, so a copy would not be found.
    for (const Module& m : _modulesToLoad)
        if (m.ShouldBeEnabled()) LoadModule(m);
    // Set even if a module had no template, so that module is not tried again before UnloadAll.
    _isLoaded = true;
}

void ModuleLoader::LoadModule(const Module& module) {
    ih::SceneObject* prefab = module.Prefab();
    if (!prefab) {
        ih::Log::Error("[Framework] A start module has no template to instantiate");
        return;
    }
    ih::SceneObject* made = ih::Instantiate(*prefab);
    // One entry per module: a module given twice keeps its latest object.
    for (auto& [m, obj] : _loadedModules)
        if (m == &module) {
            obj = made;
            return;
        }
    _loadedModules.emplace_back(&module, made);
}

void ModuleLoader::UnloadAll() {
    for (auto& [m, obj] : _loadedModules)
        if (ih::SceneObject* o = obj.Get()) ih::Destroy(o);
    _loadedModules.clear();
    _isLoaded = false;
}

ih::SceneObject* ModuleLoader::LoadedObject(size_t index) const {
    if (index >= _modulesToLoad.size()) return nullptr;
    for (const auto& [m, obj] : _loadedModules)
        if (m == &_modulesToLoad[index]) return obj.Get();
    return nullptr;
}

}  // namespace PallimorFramework
