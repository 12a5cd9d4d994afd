/*
 * Runs the settings loaders gathered during static initialization, then creates one host object,
 * kept across scene loads, for each creatable type derived from the auto-initialize base. Settings
 * load at -200 and components follow at -100, so a component's Awake can rely on settings that
 * were found.
 */
#include "core/Singleton.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"

namespace PallimorTools::Core::DesignPatterns {

namespace detail {
namespace {
struct Entry {
    const char* name;
    std::function<void()> load;
};
// Built on first use, so static initializers in other source files can register in whatever order
// they run.
std::vector<Entry>& Registry() {
    static std::vector<Entry> r;
    return r;
}
}  // namespace
void RegisterSettingsSingleton(const char* resourceName, std::function<void()> load) {
    Registry().push_back({resourceName, std::move(load)});
}
}  // namespace detail

void LoadSettingsSingletons() {
    for (auto& e : detail::Registry())
        e.load();
}

void CreateAutoInitializedSingletons() {
    const ih::TypeInfo& base = SingletonAutoInitialize::StaticType();
    for (const ih::TypeInfo* t : ih::TypeRegistry::All()) {
        // The base itself, unrelated types and types without a create function get no host.
        if (t == &base || !t->IsA(base) || !t->create) continue;
        ih::SceneObject* host = ih::SceneObject::Create(t->fullName);
        host->AddComponent(*t);
        ih::Engine::Current().Scenes().DontDestroyOnLoad(*host);
    }
}

}  // namespace PallimorTools::Core::DesignPatterns

IH_TYPE(PallimorTools::Core::DesignPatterns::SingletonAutoInitialize) {}
IH_TYPE(PallimorTools::Core::DesignPatterns::SingletonSettingsAsset) {}

// Before the first scene: settings assets first, then the automatic components.
IH_BEFORE_SCENE_LOAD(-200, [] { PallimorTools::Core::DesignPatterns::LoadSettingsSingletons(); })
IH_BEFORE_SCENE_LOAD(-100,
                     [] { PallimorTools::Core::DesignPatterns::CreateAutoInitializedSingletons(); })
