// Single instances: components that exist once and are reached through Instance().
//
//   class LoaderManager : public Singleton<LoaderManager> {
//       IH_CLASS(LoaderManager, Singleton<LoaderManager>)
//       static constexpr SingletonAttribute SINGLETON{DontDestroyOnLoadMode::Enable,
//           MultipleInstanceMode::Ignore, AutoCreateMode::Disable, DestroyMode::SceneObject};
//   };
//
// The policy is inherited by subclasses (name lookup finds the nearest SINGLETON).
// Subclasses that override Awake and want to register at creation call the base first.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <functional>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace PallimorTools::Core::DesignPatterns {

enum class DontDestroyOnLoadMode { Enable = 0, Disable = 1 };
enum class MultipleInstanceMode { Replace = 0, Ignore = 1 };
enum class AutoCreateMode { Enable = 0, Disable = 1 };
enum class DestroyMode { Component = 0, SceneObject = 1 };

struct SingletonAttribute {
    DontDestroyOnLoadMode dontDestroyOnLoad = DontDestroyOnLoadMode::Enable;
    MultipleInstanceMode multipleInstance = MultipleInstanceMode::Ignore;
    AutoCreateMode autoCreate = AutoCreateMode::Enable;
    DestroyMode destroy = DestroyMode::Component;
};

// The one registered instance of T in the running engine. The reference lives in an
// engine service, so a new engine (a test) starts with none and never sees an object of an
// earlier one.
template <class T>
class InstanceSlot {
public:
    // The registered instance; none without an engine or registration.
    static T* Get() {
        const Holder* h = ih::Engine::FindCurrentService<Holder>();
        return h ? h->instance.Get() : nullptr;
    }
    static void Set(T* instance) { ih::Engine::Current().GetService<Holder>().instance = instance; }
    // Clears the registration when it is `instance` (any registration for null).
    static void Clear(const T* instance = nullptr) {
        Holder* h = ih::Engine::FindCurrentService<Holder>();
        if (h && (!instance || h->instance.Get() == instance)) h->instance.Reset();
    }

private:
    struct Holder final : ih::EngineService {
        ih::Ref<T> instance;
    };
};

template <class T>
class Singleton : public ih::Component {
public:
    static constexpr int EXECUTION_ORDER = -1000;
    static constexpr SingletonAttribute SINGLETON{};

    // The registered instance; resolves (and may create) one when none is live.
    static T* Instance() { return instance(); }

    static T* instance() {
        if (!Live()) InstantiateInternal(nullptr, nullptr, false);
        return Live() ? Slot::Get() : nullptr;
    }

    static void Instantiate(T* newcomer, ih::SceneObject* host) {
        InstantiateInternal(newcomer, host, true);
    }

    // Destroys the registered instance (the registration is cleared by its OnDestroy).
    static void Uninstantiate(bool destroySceneObject) {
        T* current = Slot::Get();
        if (!current) return;
        if (destroySceneObject)
            ih::Destroy(&current->Owner());
        else
            ih::Destroy(static_cast<ih::Component*>(current));
    }

    // The registered instance without resolving or creating one.
    static T* Registered() { return Live() ? Slot::Get() : nullptr; }

    virtual void OnInstantiate() {}
    virtual void OnUninstantiate() {}

    void Awake() override {
        if (Slot::Get() != static_cast<T*>(this))
            InstantiateInternal(static_cast<T*>(this), nullptr, false);
    }
    void OnDestroy() override {
        if (Slot::Get() == static_cast<T*>(this)) {
            OnUninstantiate();
            Slot::Clear(static_cast<T*>(this));
        }
    }

protected:
    Singleton() = default;

private:
    static bool Live() {
        T* t = Slot::Get();
        return t && !t->IsDestroyPending() && !t->Owner().IsDestroyPending();
    }

    static void InstantiateInternal(T* newcomer, ih::SceneObject* host, bool forceCreate) {
        ih::Engine* engine = ih::Engine::TryCurrent();
        if (!engine || engine->IsQuitting()) return;
        constexpr SingletonAttribute policy = T::SINGLETON;
        if (Live()) {
            if (policy.multipleInstance == MultipleInstanceMode::Ignore) {
                if (newcomer && newcomer != Slot::Get()) {
                    if (policy.destroy == DestroyMode::SceneObject)
                        ih::Destroy(&newcomer->Owner());
                    else
                        ih::Destroy(static_cast<ih::Component*>(newcomer));
                }
                return;
            }
            if (newcomer == Slot::Get()) return;
            Uninstantiate(policy.destroy == DestroyMode::SceneObject);
        }
        Slot::Set(ih::FindObjectOfType<T>(false));
        if (!Live() && (forceCreate || policy.autoCreate == AutoCreateMode::Enable)) {
            if (!host) host = ih::SceneObject::Create(T::StaticType().fullName);
            Slot::Clear();
            T& added = host->AddComponent<T>();  // its Awake may register it already
            if (!Live()) Slot::Set(&added);
        }
        if (Live() && policy.dontDestroyOnLoad == DontDestroyOnLoadMode::Enable)
            engine->Scenes().DontDestroyOnLoad(Slot::Get()->Owner());
    }

    using Slot = InstanceSlot<T>;
};

// Base of components the framework creates before the first scene loads.
class SingletonAutoInitialize : public ih::Component {
    IH_ABSTRACT_CLASS(SingletonAutoInitialize, ih::Component)
public:
    static constexpr int EXECUTION_ORDER = -1100;

protected:
    SingletonAutoInitialize() = default;
};

template <class T>
class SingletonAutoInitializeOf : public SingletonAutoInitialize {
public:
    static T* Instance() { return InstanceSlot<T>::Get(); }
    void Awake() override { InstanceSlot<T>::Set(static_cast<T*>(this)); }
};

// Creates every described SingletonAutoInitialize class (run before the first scene).
void CreateAutoInitializedSingletons();

// Base of settings assets that exist once and load by resource name before the first
// scene. Register a class with IH_SETTINGS_SINGLETON(Class, "ResourceName").
class SingletonSettingsAsset : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(SingletonSettingsAsset, ih::SettingsAsset)
public:
    static constexpr const char* RESOURCES_FOLDER = "_Game/Resources/";
    virtual void Initialize() = 0;
};

namespace detail {
// The loaded instance of each settings class, per engine.
class SettingsInstances final : public ih::EngineService {
public:
    std::unordered_map<std::type_index, ih::SettingsAsset*> byType;
};
void RegisterSettingsSingleton(const char* resourceName, std::function<void()> load);
}  // namespace detail

template <class T>
class SingletonSettingsAssetOf : public SingletonSettingsAsset {
public:
    // None when the asset was not found.
    static T* Instance() {
        ih::Engine* e = ih::Engine::TryCurrent();
        if (!e) return nullptr;
        auto& m = e->GetService<detail::SettingsInstances>().byType;
        auto it = m.find(typeid(T));
        return it == m.end() ? nullptr : static_cast<T*>(it->second);
    }
    void Initialize() override {
        ih::Engine::Current().GetService<detail::SettingsInstances>().byType[typeid(T)] =
            static_cast<T*>(this);
    }
    // Loads the asset by resource name and initialises it; missing: Instance stays none.
    static void LoadByName(const char* resourceName) {
        ih::SettingsAsset* a = ih::Assets::SettingsUntyped(resourceName, false);
        if (auto* t = dynamic_cast<T*>(a))
            t->Initialize();
        else if (a)  // a file of another class under this name: say so rather than run without
            ih::Log::Error(std::string("The settings asset ") + resourceName + " is a " +
                           a->GetType().name + ", not a " + T::StaticType().name);
    }
};

// Loads every registered settings singleton (run before the first scene).
void LoadSettingsSingletons();

}  // namespace PallimorTools::Core::DesignPatterns

IH_ENUM(PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode, Enable, Disable)
IH_ENUM(PallimorTools::Core::DesignPatterns::MultipleInstanceMode, Replace, Ignore)
IH_ENUM(PallimorTools::Core::DesignPatterns::AutoCreateMode, Enable, Disable)
IH_ENUM(PallimorTools::Core::DesignPatterns::DestroyMode, Component, SceneObject)

#define IH_SINGLETON_DETAIL_CAT(a, b) IH_SINGLETON_DETAIL_CAT_(a, b)
#define IH_SINGLETON_DETAIL_CAT_(a, b) a##b
#define IH_SETTINGS_SINGLETON(Class, resourceName)                                          \
    namespace {                                                                             \
    [[maybe_unused]] const bool IH_SINGLETON_DETAIL_CAT(ih_settings_singleton_, __LINE__) = \
        (::PallimorTools::Core::DesignPatterns::detail::RegisterSettingsSingleton(          \
             resourceName, [] { Class::LoadByName(resourceName); }),                        \
         true);                                                                             \
    }
