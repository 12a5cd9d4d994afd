// Level contents: what the level loader loads. A ContentData settings asset describes one
// content (a scene loaded additively by build index, or a template instantiated under the
// loader); the Content component sits at the root of what gets loaded.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/assets/SceneLoading.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PallimorTools::LoaderManager {

// What a new request does when content with the same Id is already loaded.
enum class LoadingMode {
    AlwaysUnloadBefore = 0,
    IgnoreIfAlreadyLoaded = 1,
    AllowMultipleInstance = 2
};

class Content;
class PrefabContent;

class ContentData : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(ContentData, ih::SettingsAsset)

public:
    using ProgressCallback = std::function<void(float)>;
    using FinishCallback = std::function<void(ContentData*)>;
    using UnloadCallback = std::function<void(const std::string&)>;

    ~ContentData() override;

    // `_id` when `_useCustomID`, else the asset's name.
    std::string Id() const;
    // The asset's resource name; a copy made by the loader keeps its original's name.
    const std::string& Name() const;
    LoadingMode UnloadMode() const { return _unloadMode; }
    bool AutoActiveWhenLoaded() const { return _autoActiveWhenLoaded; }

    // The live root component of the loaded content; none before the load finishes.
    ih::Ref<PallimorTools::LoaderManager::Content> Content;

    // Any callback may be empty. The finish callback receives this data.
    virtual void Load(ProgressCallback onProgressLoadCallback, FinishCallback onFinishLoadCallback,
                      bool autoActive) = 0;
    // The callback receives Id().
    virtual void Unload(UnloadCallback onFinishUnloadCallback) = 0;

    void LoadContent(ProgressCallback onProgressLoadCallback, FinishCallback onFinishLoadCallback,
                     bool autoActive);
    void UnloadContent(UnloadCallback onFinishUnloadCallback);

    // A copy of every field, with this asset's name.
    std::unique_ptr<ContentData> Clone() const;

protected:
    ContentData();
    // Routines on the routine host that end with this data.
    void Track(ih::RoutineHandle handle);
    // Reads as expired once this data is destroyed (a callback may destroy it).
    std::weak_ptr<void> Life() const { return _life; }

    bool _useCustomID = false;
    std::string _id;
    LoadingMode _unloadMode = LoadingMode::AlwaysUnloadBefore;
    bool _autoActiveWhenLoaded = true;

private:
    std::string _name;
    std::vector<ih::RoutineHandle> _routines;
    std::shared_ptr<int> _life;
};

// The root of loaded content.
class Content : public ih::Component {
    IH_CLASS(Content, ih::Component)

public:
    // The loaded copy of the data that created it; none once that copy is unloaded.
    PallimorTools::LoaderManager::ContentData* ContentData = nullptr;
    bool IsActivated = false;

    // Activates or deactivates the content's object.
    virtual void SetActive(bool value);
};

class PrefabContent : public Content {
    IH_CLASS(PrefabContent, Content)
};

class SceneContent : public Content {
    IH_CLASS(SceneContent, Content)
};

// A template instantiated under the loader's PrefabsTransform.
class PrefabData : public ContentData {
    IH_CLASS(PrefabData, ContentData)

    ih::Ref<PrefabContent> _prefabRef;

public:
    // Finishes inside the call; no progress is reported.
    void Load(ProgressCallback onProgressLoadCallback, FinishCallback onFinishLoadCallback,
              bool autoActive) override;
    void Unload(UnloadCallback onFinishUnloadCallback) override;
};

class SceneReference {
    IH_RECORD(SceneReference)
public:
    int sceneBuildIndex = -1;
    std::string sceneName;
    std::string scenePath;
};

// A scene loaded additively by build index.
class SceneData : public ContentData {
    IH_CLASS(SceneData, ContentData)

public:
    static constexpr float MIN_DELAY_TO_LOAD = 0.3f;

private:
    bool _shouldBeActiveScene = false;
    SceneReference _sceneReference;

public:
    // Progress is reported every frame; with a progress callback the load lasts at least
    // MIN_DELAY_TO_LOAD seconds of game time. The finish callback is never called when the
    // scene holds no active SceneContent.
    void Load(ProgressCallback onProgressLoadCallback, FinishCallback onFinishLoadCallback,
              bool autoActive) override;
    void Unload(UnloadCallback onFinishUnloadCallback) override;
    virtual void OnLevelCreated(PallimorTools::LoaderManager::Content& level);

    bool IsLoaded() const { return _isLoaded; }
    // The loaded scene while it stays loaded.
    ih::Scene* LoadedScene() const;

private:
    ih::Routine LoadProgress(ProgressCallback onProgress);
    ih::Routine UnloadProgress(ih::SceneOperationPtr operation, UnloadCallback onFinish);
    void OnSceneLoaded(ih::Scene& scene);
    void Finish();

    ih::SceneOperationPtr _asyncOperation;
    FinishCallback _onFinishLoadCallback;
    bool _autoActive = true;
    bool _isLoaded = false;
    ih::Scene* _loadedScene = nullptr;
    ih::Subscription _sceneLoaded;
};

}  // namespace PallimorTools::LoaderManager

IH_ENUM(PallimorTools::LoaderManager::LoadingMode, AlwaysUnloadBefore, IgnoreIfAlreadyLoaded,
        AllowMultipleInstance)
