/*
 * Owns the scenes and moves whole root trees between them. Scenes from CreateScene sit in a list
 * that the lookups search; the persistent scene and the template store are kept outside it and
 * made on first request. A move detaches the root, places it in the target and then updates
 * activation, while unloading destroys the objects first and frees the scene last.
 */
#include "platform/scene/Scene.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneInternal.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>

IH_TYPE(ih::Scene) {}

namespace ih {

Scene::~Scene() {
    // Normally emptied by SceneManager::UnloadScene; this only frees what is left.
    _roots.clear();
}

SceneObject* Scene::FindRoot(std::string_view name) const {
    for (auto& r : _roots)
        if (r->Name() == name && !r->IsDestroyPending()) return r.get();
    return nullptr;
}

SceneManager::SceneManager() = default;

SceneManager::~SceneManager() = default;

Scene& SceneManager::CreateScene(std::string name, int buildIndex) {
    _scenes.push_back(std::make_unique<Scene>(std::move(name), buildIndex));
    Scene& s = *_scenes.back();
    if (!_active) _active = &s;
    return s;
}

// The limit of 16 rounds stops callbacks that keep adding roots from looping forever; ~Scene frees
// what is left.
static void DestroyRoots(Scene& scene) {
    // Callbacks may add roots to the scene being emptied; keep going until none are left.
    for (int guard = 0; guard < 16 && scene.RootCount() > 0; ++guard) {
        // Handles, because destroying one root may destroy others: a root already gone resolves to
        // null and is skipped.
        std::vector<Handle> roots;
        for (size_t i = 0; i < scene.RootCount(); ++i)
            roots.push_back(scene.GetRoot(i).GetHandle());
        for (Handle h : roots)
            if (auto* o = static_cast<SceneObject*>(EngineObject::Resolve(h)))
                detail::DestroyObjectNow(*o);
    }
}

void SceneManager::UnloadScene(Scene& scene) {
    if (&scene == _persistent.get() || &scene == _prototypes.get()) return;
    DestroyRoots(scene);
    // Set only now, so during the callbacks above the scene still counts as loaded and is still
    // listed.
    scene._loaded = false;
    auto it =
        std::find_if(_scenes.begin(), _scenes.end(), [&](auto& p) { return p.get() == &scene; });
    if (it == _scenes.end()) return;
    std::unique_ptr<Scene> owned = std::move(*it);
    _scenes.erase(it);
    // `owned` keeps the scene alive up to here. With A, B and C loaded and A active, unloading A
    // makes B active; with none left it becomes null.
    if (_active == owned.get()) _active = _scenes.empty() ? nullptr : _scenes.front().get();
}

void SceneManager::SetActiveScene(Scene& scene) {
    if (&scene == _prototypes.get()) return;
    _active = &scene;
}

// For -1, the default index, this gives the first listed scene created without one.
Scene* SceneManager::FindByBuildIndex(int buildIndex) const {
    for (auto& s : _scenes)
        if (s->BuildIndex() == buildIndex) return s.get();
    return nullptr;
}

Scene* SceneManager::FindByName(std::string_view name) const {
    for (auto& s : _scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

Scene& SceneManager::Persistent() {
    if (!_persistent) _persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    return *_persistent;
}

Scene& SceneManager::Prototypes() {
    if (!_prototypes) {
        _prototypes = std::make_unique<Scene>("Prototypes", -1);
        _prototypes->_prototypes = true;
    }
    return *_prototypes;
}

void SceneManager::DontDestroyOnLoad(SceneObject& object) {
    // Only whole trees move: keeping a child would tear it out of the level it belongs to.
    if (object.GetTransform().Parent()) {
        Log::Warning("DontDestroyOnLoad only works for root objects: " + object.Name() +
                     " stays in its scene");
        return;
    }
    if (object.GetScene() == &Persistent() || object.IsPrototype()) return;
    // Only ownership changes hands, so `object` stays valid across the move.
    auto owned = detail::DetachObject(object);
    detail::PlaceRoot(Persistent(), std::move(owned));
    detail::UpdateActivation(object);
}

void SceneManager::MoveObjectToScene(SceneObject& object, Scene& scene) {
    SceneObject* root = &object.GetTransform().Root().Owner();
    if (root->GetScene() == &scene || root->IsPrototype() || scene._prototypes) return;
    auto owned = detail::DetachObject(*root);
    detail::PlaceRoot(scene, std::move(owned));
    detail::UpdateActivation(*root);
}

void SceneManager::DestroyEverything() {
    // UnloadScene erases the scene, so the back is read again each time, and scenes that callbacks
    // create are unloaded too. Persistent objects go afterwards and can still be reached while
    // these shut down.
    while (!_scenes.empty())
        UnloadScene(*_scenes.back());
    if (_persistent) DestroyRoots(*_persistent);
    if (_prototypes) DestroyRoots(*_prototypes);
    _persistent.reset();
    _prototypes.reset();
    // UnloadScene leaves this pointer alone when the persistent scene is the active one.
    _active = nullptr;
}

}  // namespace ih
