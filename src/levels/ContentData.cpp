/*
 * Loads and unloads level content, either by instantiating a template or by loading a scene, and
 * links the resulting root component and its data to each other. A template load ends within the
 * call. A scene load runs as a routine that waits for the operation and the scene-loaded event,
 * after which Finish finds the content, sets its active state and calls back. Finish and unload
 * callbacks may destroy the data, so the code after them either checks Life() or touches no
 * member. Routines that use the data go through Track, which lets the destructor stop them.
 */
#include "levels/ContentData.hpp"

#include "framework/CoroutineService.hpp"
#include "levels/LoaderManager.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>

using namespace PallimorTools::LoaderManager;

// Clone copies through these registrations, so a new authored field has to be added here to reach
// the copy. Runtime state such as Content and the routine list is left out, and a copy starts
// without it.
IH_TYPE(PallimorTools::LoaderManager::ContentData) {
    t.Field("_useCustomID", &ContentData::_useCustomID);
    t.Field("_id", &ContentData::_id);
    t.Field("_unloadMode", &ContentData::_unloadMode);
    t.Field("_autoActiveWhenLoaded", &ContentData::_autoActiveWhenLoaded);
}
IH_TYPE(PallimorTools::LoaderManager::Content) {}
IH_TYPE(PallimorTools::LoaderManager::PrefabContent) {}
IH_TYPE(PallimorTools::LoaderManager::SceneContent) {}
IH_TYPE(PallimorTools::LoaderManager::PrefabData) {
    t.Field("_prefabRef", &PrefabData::_prefabRef);
}
IH_TYPE(PallimorTools::LoaderManager::SceneReference) {
    t.Field("sceneBuildIndex", &SceneReference::sceneBuildIndex);
    t.Field("sceneName", &SceneReference::sceneName);
    t.Field("scenePath", &SceneReference::scenePath);
}
IH_TYPE(PallimorTools::LoaderManager::SceneData) {
    t.Field("_shouldBeActiveScene", &SceneData::_shouldBeActiveScene);
    t.Field("_sceneReference", &SceneData::_sceneReference);
}

namespace PallimorTools::LoaderManager {

// --- ContentData -----------------------------------------------------------------------

ContentData::ContentData() : _life(std::make_shared<int>(0)) {}

// Clears the component's raw back pointer, which would otherwise dangle, and stops the tracked
// routines, because their bodies keep using this object. The routine host may already be gone,
// hence the check.
ContentData::~ContentData() {
    if (auto* c = Content.Get()) c->ContentData = nullptr;
    if (CoroutineService* host = CoroutineService::Registered())
        for (ih::RoutineHandle h : _routines)
            host->StopRoutine(h);
}

std::string ContentData::Id() const {
    return _useCustomID ? _id : Name();
}

const std::string& ContentData::Name() const {
    return _name.empty() ? ResourceName() : _name;
}

void ContentData::LoadContent(ProgressCallback onProgressLoadCallback,
                              FinishCallback onFinishLoadCallback, bool autoActive) {
    Load(std::move(onProgressLoadCallback), std::move(onFinishLoadCallback), autoActive);
}

void ContentData::UnloadContent(UnloadCallback onFinishUnloadCallback) {
    Unload(std::move(onFinishUnloadCallback));
}

// Creates an object of the same most derived type and passes the fields through JSON in memory.
// Returns null when the created object is not a ContentData; a read error is only logged, and the
// copy is still returned.
std::unique_ptr<ContentData> ContentData::Clone() const {
    const ih::TypeInfo& type = GetType();
    std::unique_ptr<ih::Reflectable> made = type.create();
    auto* copy = dynamic_cast<ContentData*>(made.get());
    if (!copy) return nullptr;
    // Ownership is released only after the cast has succeeded; on the early return above, `made`
    // still frees the object.
    made.release();
    std::unique_ptr<ContentData> owned(copy);
    ih::JsonWriter w;
    w.handles = true;
    w.includeContentFields = true;
    ih::Json fields = ih::Json::object();
    ih::WriteFields(type, ih::MostDerived(this), fields, w);
    ih::JsonReader r("copy of " + Name());
    r.handles = true;
    if (!ih::ReadFields(type, ih::MostDerived(copy), fields, r)) ih::Log::Error(r.Error());
    // Id() falls back to Name(), so without this line a copy lacking a custom id would not share
    // its original's id.
    copy->_name = Name();
    return owned;
}

// Finished handles are dropped on each call, which keeps the list from growing over repeated
// loads. Empty handles are not stored.
void ContentData::Track(ih::RoutineHandle handle) {
    std::erase_if(_routines, [](const ih::RoutineHandle& h) { return !h.IsRunning(); });
    if (handle) _routines.push_back(handle);
}

// --- Content ---------------------------------------------------------------------------

void Content::SetActive(bool value) {
    Owner().SetActive(value);
    IsActivated = value;
}

// --- PrefabData ------------------------------------------------------------------------

void PrefabData::Load(ProgressCallback, FinishCallback onFinishLoadCallback, bool autoActive) {
    PrefabContent* prefab = _prefabRef.Get();
    if (!prefab) {
        ih::Log::Error("Content data " + Id() + " has no template to instantiate");
        return;
    }
    LoaderManager* loader = LoaderManager::Registered();
    PrefabContent* made = ih::Instantiate(*prefab, loader ? &loader->PrefabsTransform() : nullptr);
    if (!made) return;
    made->ContentData = this;
    Content = made;
    // Taken before the callback, since `this` may be gone afterwards and only a local can tell.
    // Content is then read again, as the callback may have destroyed the object but kept the data.
    // Unlike a scene load, activation comes after the callback here.
    const std::weak_ptr<void> life = Life();
    if (onFinishLoadCallback) onFinishLoadCallback(this);
    if (life.expired()) return;  // the callback unloaded it
    if (autoActive)
        if (auto* c = Content.Get()) c->SetActive(true);
}

void PrefabData::Unload(UnloadCallback onFinishUnloadCallback) {
    if (auto* c = Content.Get()) {
        c->Owner().SetActive(false);
        ih::Destroy(&c->Owner());
    }
    // A local copy of the id, so the reference given to the callback stays valid even if the
    // callback destroys this data.
    const std::string id = Id();
    if (onFinishUnloadCallback) onFinishUnloadCallback(id);
}

// --- SceneData -------------------------------------------------------------------------

ih::Scene* SceneData::LoadedScene() const {
    ih::Scene* scene = _loadedScene.Get();
    return ih::SceneLoading::Loader().IsLoaded(scene) ? scene : nullptr;
}

void SceneData::Load(ProgressCallback onProgressLoadCallback, FinishCallback onFinishLoadCallback,
                     bool autoActive) {
    _asyncOperation = ih::SceneLoading::LoadSceneAsync(_sceneReference.sceneBuildIndex);
    _onFinishLoadCallback = std::move(onFinishLoadCallback);
    _autoActive = autoActive;
    // Reset before the routine starts: LoadProgress waits on this flag, and a value left from an
    // earlier load would end that wait too soon.
    _isLoaded = false;
    _loadedScene.Reset();
    Track(CoroutineService::Start(LoadProgress(std::move(onProgressLoadCallback))));
}

ih::Routine SceneData::LoadProgress(ProgressCallback onProgress) {
    _sceneLoaded =
        ih::SceneLoading::SceneLoaded().Subscribe([this](ih::Scene& s) { OnSceneLoaded(s); });
    float timer = 0;
    // With a progress callback, an operation done after 0.1 s still keeps the loop going until the
    // timer passes 0.3 s. Without one the minimum is 0, and because the test is `<=`, the loop
    // still waits at least one frame.
    const float minLoadDuration = onProgress ? MIN_DELAY_TO_LOAD : 0.0f;
    while (!_asyncOperation->IsDone() || timer <= minLoadDuration) {
        // The platform's progress stops at 0.9 until the scene is ready.
        if (onProgress) onProgress(std::clamp(_asyncOperation->Progress() / 0.9f, 0.0f, 1.0f));
        timer += ih::Time::DeltaTime();
        co_await ih::NextFrame{};
    }
    // The operation being done is not enough: Finish needs the scene that OnSceneLoaded records.
    while (!_isLoaded)
        co_await ih::NextFrame{};
    Finish();
}

void SceneData::OnSceneLoaded(ih::Scene& scene) {
    // Only the scene of this load: two loads in flight each take their own.
    if (!_asyncOperation || _asyncOperation->GetScene() != &scene) return;
    _isLoaded = true;
    _loadedScene = scene;
    if (_shouldBeActiveScene) ih::Engine::Current().Scenes().SetActiveScene(scene);
    _sceneLoaded.Unsubscribe();
}

// Takes the first SceneContent found, going through the roots in order. The content is linked and
// its active state set before OnLevelCreated and then the finish callback run, so both see it
// ready. Nothing touches a member after the callback.
void SceneData::Finish() {
    ih::Scene* scene = LoadedScene();
    SceneContent* found = nullptr;
    for (size_t i = 0; scene && i < scene->RootCount() && !found; ++i)
        found = scene->GetRoot(i).GetComponentInChildren<SceneContent>(false);
    if (!found) {
        ih::Log::Error("Content does not exist in scene " +
                       (scene ? scene->Name() : _sceneReference.sceneName));
        return;
    }
    found->ContentData = this;
    Content = found;
    found->SetActive(_autoActive);
    OnLevelCreated(*found);
    if (_onFinishLoadCallback) {
        // The local copy keeps the function object alive while it runs, even if the member is
        // destroyed with the data.
        FinishCallback finish = _onFinishLoadCallback;  // it may unload (destroy) this data
        finish(this);
    }
}

void SceneData::OnLevelCreated(PallimorTools::LoaderManager::Content&) {}

void SceneData::Unload(UnloadCallback onFinishUnloadCallback) {
    ih::SceneLoader& loader = ih::SceneLoading::Loader();
    // This load's own scene when known, so that of two copies of a scene the right one goes.
    ih::Scene* scene = LoadedScene();
    ih::SceneOperationPtr op =
        scene ? loader.UnloadAsync(*scene) : loader.UnloadAsync(_sceneReference.sceneBuildIndex);
    // The routine is tracked, so the data has to live until the unload is done; destroying it
    // earlier stops the routine before the callback.
    Track(
        CoroutineService::Start(UnloadProgress(std::move(op), std::move(onFinishUnloadCallback))));
}

ih::Routine SceneData::UnloadProgress(ih::SceneOperationPtr operation, UnloadCallback onFinish) {
    // Read at the start and kept in the routine's own frame, so the callback's argument does not
    // depend on this object. A null operation skips the wait and reports at once.
    const std::string id = Id();
    while (operation && !operation->IsDone())
        co_await ih::NextFrame{};
    if (onFinish) onFinish(id);
}

}  // namespace PallimorTools::LoaderManager
