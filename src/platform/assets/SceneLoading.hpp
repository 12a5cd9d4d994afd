// Asynchronous additive scene loading and unloading by build index.
//
// A load reads, parses and builds content/scenes/<index>_<name>.json over several frames,
// one step per frame at the start of the frame, so the frames in between keep running
// (a loading screen animates). Progress climbs to 0.9 while the scene is prepared and
// reaches 1 when it is placed, activated (Awake / OnEnable) and announced by SceneLoaded;
// the new scene is not made the active one. Operations run one after the other in request
// order, loads and unloads alike, and take the same number of frames on every run.
//
// A missing or malformed scene file is a content error (Content::ReportFatal): the
// operation ends failed and no scene appears.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/json/Json.hpp"
#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Engine.hpp"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ih {

class SceneOperation {
public:
    enum class Kind { Load, Unload };

    Kind GetKind() const { return _kind; }
    int BuildIndex() const { return _buildIndex; }
    // 0 to 0.9 while a load is prepared; 1 once done.
    float Progress() const { return _progress; }
    bool IsDone() const { return _done; }
    bool Failed() const { return _failed; }
    const std::string& Error() const { return _error; }
    // A load's scene once done, while it stays loaded; nullptr otherwise.
    Scene* GetScene() const;

private:
    friend class SceneLoader;
    enum class Stage { Queued, Read, Parsed, Built };
    Kind _kind = Kind::Load;
    Stage _stage = Stage::Queued;
    int _buildIndex = -1;
    Ref<Scene> _target;  // unload of a given scene
    Ref<Scene> _scene;
    float _progress = 0;
    bool _done = false;
    bool _failed = false;
    std::string _error;
    std::string _path, _sceneName, _text;
    Json _json;
    std::vector<std::unique_ptr<SceneObject>> _roots;
};

using SceneOperationPtr = std::shared_ptr<const SceneOperation>;

class SceneLoader final : public EngineService {
public:
    SceneLoader();
    ~SceneLoader() override;

    SceneOperationPtr LoadAsync(int buildIndex);
    // Unloads the first loaded scene with that build index.
    SceneOperationPtr UnloadAsync(int buildIndex);
    // Unloads that scene (when it is still loaded once the operation's turn comes).
    SceneOperationPtr UnloadAsync(Scene& scene);

    // Raised once per loaded scene, after its objects are awake and enabled.
    Event<Scene&> SceneLoaded;

    // True while `scene` is one of the loaded scenes.
    bool IsLoaded(const Scene* scene) const;
    size_t PendingCount() const { return _queue.size(); }

private:
    SceneOperationPtr Queue(SceneOperation::Kind kind, int buildIndex, Scene* target);
    void Advance();
    void Step(SceneOperation& op);
    void Fail(SceneOperation& op, std::string error);  // reported as a fatal content error
    void Finish(SceneOperation& op);

    std::deque<std::shared_ptr<SceneOperation>> _queue;
    Subscription _system;
};

namespace SceneLoading {
// The current engine's loader.
SceneLoader& Loader();
SceneOperationPtr LoadSceneAsync(int buildIndex);
SceneOperationPtr UnloadSceneAsync(int buildIndex);
SceneOperationPtr UnloadSceneAsync(Scene& scene);
Event<Scene&>& SceneLoaded();
}  // namespace SceneLoading

}  // namespace ih
