/*
 * Loads and unloads level contents, working on clones that the loader owns. Load records a request
 * and hands it to Resolve, which compares Ids with what is loaded and either finishes at once,
 * starts or joins a reload, or goes on to Add, which clones the data and starts loading. Unload
 * drops the clone once its content reports that it is gone. _loadedContents holds plain pointers
 * to objects owned by _copies, so the two lists must change together. Callbacks run outside code
 * that may destroy the loader, so steps that follow them test an ih::Ref first.
 */
#include "levels/LoaderManager.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>

using PallimorTools::LoaderManager::LoaderManager;

// Only the three settings are registered; the lists of loaded, owned and waiting contents are
// run-time state and stay out.
IH_TYPE(PallimorTools::LoaderManager::LoaderManager) {
    t.Field("_useCustomPrefabsParent", &LoaderManager::_useCustomPrefabsParent);
    t.Field("_prefabsParent", &LoaderManager::_prefabsParent);
    t.Field("_sceneSetupMode", &LoaderManager::_sceneSetupMode);
}

namespace PallimorTools::LoaderManager {

void LoaderManager::Load(ContentData* contentData, StartCallback onStartLoad,
                         ProgressCallback onProgressLoad, FinishCallback onFinishLoad) {
    // The callbacks are copied here and moved only on the next line; swapping the two would record
    // empty ones. A request that waits re-enters through Resolve, so it is recorded once.
    _loadingContentsInfo.push_back({contentData, onStartLoad, onProgressLoad, onFinishLoad});
    Resolve(contentData, std::move(onStartLoad), std::move(onProgressLoad),
            std::move(onFinishLoad));
}

void LoaderManager::Resolve(ContentData* contentData, StartCallback onStartLoad,
                            ProgressCallback onProgressLoad, FinishCallback onFinishLoad) {
    // Null data skips the Id check and goes to Add, which reports it.
    if (contentData && !_loadedContents.empty()) {
        const std::string id = contentData->Id();
        // The first match is the oldest copy: with A, B, A loaded, a request for A concerns the
        // first A only.
        auto it = std::find_if(_loadedContents.begin(), _loadedContents.end(),
                               [&](ContentData* d) { return d->Id() == id; });
        if (it != _loadedContents.end()) {
            // The mode is read from the requested data, not from the copy already loaded.
            switch (contentData->UnloadMode()) {
                case LoadingMode::IgnoreIfAlreadyLoaded:
                    // The caller gets the listed copy; its start and progress callbacks are not
                    // called.
                    if (onFinishLoad) onFinishLoad(*it);
                    return;
                case LoadingMode::AlwaysUnloadBefore: {
                    ih::Ref<LoaderManager> self(this);
                    // Unloading the copy a reload under way is working on would stop that
                    // reload: this one waits for it instead.
                    if (auto busy = _reloading.find(id); busy != _reloading.end()) {
                        // The whole decision is taken again when the wait ends, because the copy
                        // found now will be gone by then.
                        busy->second.push_back(
                            [self, contentData, onStartLoad, onProgressLoad, onFinishLoad] {
                                if (self)
                                    self->Resolve(contentData, onStartLoad, onProgressLoad,
                                                  onFinishLoad);
                            });
                        return;
                    }
                    // Creates an empty queue whose mere presence marks the reload as under way. It
                    // must exist before Unload, whose callback might run at once.
                    _reloading[id];
                    // The caller's callback runs before the mark is lifted, so an unload-first
                    // request for this Id made inside it joins the queue.
                    FinishCallback finished = [self, id, onFinishLoad](ContentData* d) {
                        if (onFinishLoad) onFinishLoad(d);
                        if (self) self->RunWaiting(id);
                    };
                    // Unload destroys the old copy before it calls back, so the new clone is made
                    // only afterwards.
                    Unload(*it, [self, contentData, onStartLoad, onProgressLoad,
                                 finished](const std::string&) {
                        if (self) self->Add(contentData, onStartLoad, onProgressLoad, finished);
                    });
                    return;
                }
                case LoadingMode::AllowMultipleInstance:
                    break;
            }
        }
    }
    Add(contentData, std::move(onStartLoad), std::move(onProgressLoad), std::move(onFinishLoad));
}

void LoaderManager::RunWaiting(const std::string& id) {
    // Taking the entry out first lifts the mark; otherwise the first waiting request would see a
    // reload under way and queue itself again.
    auto node = _reloading.extract(id);
    if (node.empty()) return;
    std::deque<std::function<void()>> queue = std::move(node.mapped());
    while (!queue.empty()) {
        std::function<void()> next = std::move(queue.front());
        queue.pop_front();
        next();
        // It started a reload of its own: the rest wait for that one.
        if (auto busy = _reloading.find(id); busy != _reloading.end()) {
            // With B, C and D waiting, if B starts a reload, C and D move behind it in the same
            // order. If B's reload has already ended, the entry is gone and the loop goes on with
            // C.
            for (auto& waiting : queue)
                busy->second.push_back(std::move(waiting));
            return;
        }
    }
}

void LoaderManager::Add(ContentData* contentData, StartCallback onStartLoad,
                        ProgressCallback onProgressLoad, FinishCallback onFinishLoad) {
    ih::Ref<LoaderManager> self(this);
    if (onStartLoad) onStartLoad();
    if (!self) return;
    // Tested after onStartLoad, so a null request still reports its start but never its finish.
    if (!contentData) {
        ih::Log::Error("Content data is null");
        return;
    }
    std::unique_ptr<ContentData> copy = contentData->Clone();
    if (!copy) return;
    ContentData* raw = copy.get();
    // The clone is owned and listed before LoadContent, so a finish callback that runs inside that
    // call already finds it in the list.
    _copies.push_back(std::move(copy));
    _loadedContents.push_back(raw);
    raw->LoadContent(std::move(onProgressLoad), std::move(onFinishLoad),
                     contentData->AutoActiveWhenLoaded());
}

void LoaderManager::Unload(ContentData* levelData, UnloadCallback onFinishUnload) {
    if (!levelData) return;
    ih::Ref<LoaderManager> self(this);
    // The copy stays listed and alive until its content reports the end of the unload.
    levelData->UnloadContent([self, levelData, onFinishUnload](const std::string& id) {
        if (LoaderManager* loader = self.Get()) {
            std::erase(loader->_loadedContents, levelData);
            // Only the loader's own copies are destroyed, never an authored asset.
            auto owned = std::find_if(loader->_copies.begin(), loader->_copies.end(),
                                      [&](const auto& c) { return c.get() == levelData; });
            if (owned != loader->_copies.end()) {
                // Ownership leaves the vector before the object dies, so a destructor that reaches
                // the loader finds _copies already consistent.
                std::unique_ptr<ContentData> dying = std::move(*owned);
                loader->_copies.erase(owned);
                dying.reset();
            }
        }
        // Outside the test above, so the caller hears back even when the loader has gone.
        if (onFinishUnload) onFinishUnload(id);
    });
}

void LoaderManager::UnloadAllLevels(std::function<void()> onFinishUnload) {
    if (_loadedContents.empty()) {
        if (onFinishUnload) onFinishUnload();
        return;
    }
    ih::Ref<LoaderManager> self(this);
    // Unloads one copy at a time and reads the list afresh after each. With A, B and C loaded, the
    // callback for A starts B, that for B starts C, and that for C finds the list empty and calls
    // onFinishUnload. Content added meanwhile is unloaded too.
    Unload(_loadedContents.front(), [self, onFinishUnload](const std::string&) {
        LoaderManager* loader = self.Get();
        if (loader && !loader->_loadedContents.empty())
            loader->UnloadAllLevels(onFinishUnload);
        else if (onFinishUnload)
            onFinishUnload();
    });
}

void LoaderManager::SLoad(ContentData* contentData, StartCallback onStartLoad,
                          ProgressCallback onProgressLoad, FinishCallback onFinishLoad) {
    LoaderManager* loader = Instance();
    // Without an instance the request is only logged; none of its callbacks run.
    if (!loader) {
        ih::Log::Error("There is no LoaderManager to load " +
                       (contentData ? contentData->Id() : std::string("content")));
        return;
    }
    loader->Load(contentData, std::move(onStartLoad), std::move(onProgressLoad),
                 std::move(onFinishLoad));
}

void LoaderManager::SUnload(ContentData* levelData, UnloadCallback onFinishUnload) {
    LoaderManager* loader = Instance();
    if (!loader) {
        ih::Log::Error("There is no LoaderManager to unload " +
                       (levelData ? levelData->Id() : std::string("content")));
        return;
    }
    loader->Unload(levelData, std::move(onFinishUnload));
}

ih::Transform& LoaderManager::PrefabsTransform() {
    // A custom parent that is unset or already destroyed falls back to the loader's own transform.
    if (_useCustomPrefabsParent)
        if (ih::Transform* t = _prefabsParent.Get()) return *t;
    return GetTransform();
}

void LoaderManager::OnDestroy() {
    // The plain pointers go before the objects they point to, and waiting requests are dropped
    // without a call.
    _loadedContents.clear();
    _reloading.clear();
    _copies.clear();  // their routines end with them
    Super::OnDestroy();
}

}  // namespace PallimorTools::LoaderManager
