// The level loader: loads and unloads level contents on request, reports progress and
// completion through callbacks, and keeps the list of what is loaded. Every load works on
// a copy of the ContentData asset, owned by the loader until it is unloaded.
#pragma once

#include "core/Singleton.hpp"
#include "levels/ContentData.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace PallimorTools::LoaderManager {

enum class SceneSetupMode { DISABLE_UNUSED_SCENE = 0, REMOVE_UNUSED_SCENE = 1 };

struct LoadingContentInfos {
    PallimorTools::LoaderManager::ContentData* ContentData = nullptr;
    std::function<void()> StartLoadEvent;
    std::function<void(float)> ProgressLoadEvent;
    std::function<void(PallimorTools::LoaderManager::ContentData*)> FinishLoadEvent;
};

class LoaderManager : public PallimorTools::Core::DesignPatterns::Singleton<LoaderManager> {
    IH_CLASS(LoaderManager, PallimorTools::Core::DesignPatterns::Singleton<LoaderManager>)

public:
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::SceneObject};

    using StartCallback = std::function<void()>;
    using ProgressCallback = ContentData::ProgressCallback;
    using FinishCallback = ContentData::FinishCallback;
    using UnloadCallback = ContentData::UnloadCallback;

    // Any callback may be empty. With content of the same Id loaded, the request follows
    // the data's loading mode: unload it first, finish at once with it, or load another.
    // An unload-first request made while another one of the same Id is under way waits
    // until that one has loaded, then unloads it in turn.
    void Load(ContentData* contentData, StartCallback onStartLoad, ProgressCallback onProgressLoad,
              FinishCallback onFinishLoad);
    // Unloads a loaded copy; the callback receives its Id. The copy is destroyed.
    void Unload(ContentData* levelData, UnloadCallback onFinishUnload);
    // Unloads everything, first to last, then calls back once.
    void UnloadAllLevels(std::function<void()> onFinishUnload);

    // Load / Unload on the single instance (an error when there is none).
    static void SLoad(ContentData* contentData, StartCallback onStartLoad,
                      ProgressCallback onProgressLoad, FinishCallback onFinishLoad);
    static void SUnload(ContentData* levelData, UnloadCallback onFinishUnload);

    // The loaded copies, in load order (a copy is listed while it is still loading).
    const std::vector<ContentData*>& GetAllLoadedLevelData() const { return _loadedContents; }
    // Every request ever made, in order.
    const std::vector<LoadingContentInfos>& LoadingContentsInfo() const {
        return _loadingContentsInfo;
    }
    // The parent of instantiated templates.
    ih::Transform& PrefabsTransform();

    void OnDestroy() override;

private:
    void Resolve(ContentData* contentData, StartCallback onStartLoad,
                 ProgressCallback onProgressLoad, FinishCallback onFinishLoad);
    void RunWaiting(const std::string& id);
    void Add(ContentData* contentData, StartCallback onStartLoad, ProgressCallback onProgressLoad,
             FinishCallback onFinishLoad);

    bool _useCustomPrefabsParent = false;
    ih::Ref<ih::Transform> _prefabsParent;
    SceneSetupMode _sceneSetupMode = SceneSetupMode::REMOVE_UNUSED_SCENE;
    std::vector<ContentData*> _loadedContents;
    std::vector<std::unique_ptr<ContentData>> _copies;
    std::vector<LoadingContentInfos> _loadingContentsInfo;
    // By Id: an unload-first reload is under way; the requests queued behind it.
    std::unordered_map<std::string, std::deque<std::function<void()>>> _reloading;
};

}  // namespace PallimorTools::LoaderManager

IH_ENUM(PallimorTools::LoaderManager::SceneSetupMode, DISABLE_UNUSED_SCENE, REMOVE_UNUSED_SCENE)
