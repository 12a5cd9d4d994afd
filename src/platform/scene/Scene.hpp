// Scenes: sets of root objects. Several load side by side (additively); one is active
// (new objects go there); objects kept across loads live in the persistent scene.
//
// A scene is an EngineObject with a Handle like any object: keep a Ref<Scene> across
// frames, which reads as none once the scene is unloaded (a freed scene's address may be
// taken by the next one).
#pragma once

#include "platform/scene/SceneObject.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace ih {

class Scene final : public EngineObject {
    IH_CLASS(Scene, EngineObject)

public:
    Scene(std::string name, int buildIndex) : _name(std::move(name)), _buildIndex(buildIndex) {}
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return _name; }
    int BuildIndex() const { return _buildIndex; }
    bool IsLoaded() const { return _loaded; }
    size_t RootCount() const { return _roots.size(); }
    SceneObject& GetRoot(size_t i) const { return *_roots[i]; }
    SceneObject* FindRoot(std::string_view name) const;

private:
    friend class SceneObject;
    friend struct detail::SceneAccess;
    friend class Transform;
    friend class Engine;
    friend class SceneManager;
    std::string _name;
    int _buildIndex;
    bool _loaded = true;
    bool _prototypes = false;  // the template store: never updated or awoken
    std::vector<std::unique_ptr<SceneObject>> _roots;
};

class SceneManager {
public:
    SceneManager();
    ~SceneManager();

    // A new empty loaded scene.
    Scene& CreateScene(std::string name, int buildIndex = -1);
    // Destroys the scene's objects (OnDisable, OnDestroy) and forgets it.
    void UnloadScene(Scene& scene);

    Scene* ActiveScene() const { return _active; }
    void SetActiveScene(Scene& scene);
    Scene* FindByBuildIndex(int buildIndex) const;
    Scene* FindByName(std::string_view name) const;
    size_t SceneCount() const { return _scenes.size(); }  // loaded scenes, persistent excluded
    Scene& GetScene(size_t i) const { return *_scenes[i]; }

    // Objects kept across scene loads ("DontDestroyOnLoad").
    Scene& Persistent();
    // Moves a root object to the persistent scene; a child stays (with a warning).
    void DontDestroyOnLoad(SceneObject& object);
    // Moves the object's root (with its subtree) into `scene` as a root there.
    void MoveObjectToScene(SceneObject& object, Scene& scene);
    // Where loaded templates live.
    Scene& Prototypes();

    // Unloads everything, persistent objects and templates included (engine shutdown).
    void DestroyEverything();

    // Every loaded scene's objects, persistent scene last; prototypes never.
    template <class F>
    void ForEachObject(F&& f, bool includeInactive) const {
        auto walk = [&](auto& self, SceneObject& o) -> void {
            if (o.IsDestroyPending()) return;
            if (!includeInactive && !o.ActiveInHierarchy()) return;
            f(o);
            auto& t = o.GetTransform();
            for (size_t i = 0; i < t.ChildCount(); ++i)
                self(self, t.GetChild(i).Owner());
        };
        for (auto& s : _scenes)
            for (size_t i = 0; i < s->RootCount(); ++i)
                walk(walk, s->GetRoot(i));
        if (_persistent)
            for (size_t i = 0; i < _persistent->RootCount(); ++i)
                walk(walk, _persistent->GetRoot(i));
    }

private:
    std::vector<std::unique_ptr<Scene>> _scenes;
    std::unique_ptr<Scene> _persistent;
    std::unique_ptr<Scene> _prototypes;
    Scene* _active = nullptr;
};

// Components of type T over the loaded scenes.
template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

}  // namespace ih
