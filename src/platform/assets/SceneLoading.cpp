/*
 * Works through a first-in, first-out queue of scene operations from a system that runs at the
 * start of each frame. Advance gives the front operation one Step and removes it once it is marked
 * done. A load passes through four stages, each leaving its result in the operation for the next:
 * text, JSON, detached roots, then a placed scene. An unload finishes in one step. The queue and
 * the caller share the operation, but the caller holds it as a pointer to const and can only poll
 * it.
 */
#include "platform/assets/SceneLoading.hpp"

#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/storage/Storage.hpp"

namespace ih {

namespace {
// After input, before the new frame's Start pass, so a scene placed this frame starts now.
constexpr int LOAD_SYSTEM_ORDER = 1000;

// Compares addresses only and never reads through the pointer, so the scene behind it need not
// exist any more. Null or no current engine counts as not loaded.
bool StillLoaded(const Scene* scene) {
    if (!scene) return false;
    Engine* e = Engine::TryCurrent();
    if (!e) return false;
    SceneManager& scenes = e->Scenes();
    for (size_t i = 0; i < scenes.SceneCount(); ++i)
        if (&scenes.GetScene(i) == scene) return true;
    return false;
}
}  // namespace

Scene* SceneOperation::GetScene() const {
    Scene* scene = _scene.Get();
    return StillLoaded(scene) ? scene : nullptr;
}

SceneLoader::SceneLoader() {
    _system = Engine::Current().AddSystem(FramePhase::BeginFrame, LOAD_SYSTEM_ORDER,
                                          [this](float) { Advance(); });
}

SceneLoader::~SceneLoader() {
    // Pending loads may outlive the engine in their holders' hands: their objects may not.
    for (auto& op : _queue) {
        op->_roots.clear();
        op->_json = Json();
        op->_text.clear();
        op->_scene.Reset();
    }
}

// Nothing is looked up or checked here. A bad build index shows only when the operation's turn
// comes, as Failed on the returned pointer.
SceneOperationPtr SceneLoader::Queue(SceneOperation::Kind kind, int buildIndex, Scene* target) {
    auto op = std::make_shared<SceneOperation>();
    op->_kind = kind;
    op->_buildIndex = buildIndex;
    op->_target = target;
    _queue.push_back(op);
    return op;
}

SceneOperationPtr SceneLoader::LoadAsync(int buildIndex) {
    return Queue(SceneOperation::Kind::Load, buildIndex, nullptr);
}

SceneOperationPtr SceneLoader::UnloadAsync(int buildIndex) {
    return Queue(SceneOperation::Kind::Unload, buildIndex, nullptr);
}

SceneOperationPtr SceneLoader::UnloadAsync(Scene& scene) {
    return Queue(SceneOperation::Kind::Unload, scene.BuildIndex(), &scene);
}

bool SceneLoader::IsLoaded(const Scene* scene) const {
    return StillLoaded(scene);
}

void SceneLoader::Advance() {
    if (_queue.empty()) return;
    // Keep the operation alive: a SceneLoaded subscriber may queue more work.
    std::shared_ptr<SceneOperation> op = _queue.front();
    Step(*op);
    // An unfinished load stays in front and holds back everything behind it. A load that succeeds
    // needs four calls, with progress 0.3, 0.6, 0.9 and 1.
    if (op->_done && !_queue.empty() && _queue.front() == op) _queue.pop_front();
}

// Ends through Finish, so a failed load also has IsDone true and Progress 1; callers must check
// Failed to tell it from success.
void SceneLoader::Fail(SceneOperation& op, std::string error) {
    Content::ReportFatal(error);
    op._failed = true;
    op._error = std::move(error);
    op._roots.clear();
    op._json = Json();
    op._text.clear();
    Finish(op);
}

void SceneLoader::Finish(SceneOperation& op) {
    op._done = true;
    op._progress = 1.0f;
}

void SceneLoader::Step(SceneOperation& op) {
    SceneManager& scenes = Engine::Current().Scenes();
    if (op._kind == SceneOperation::Kind::Unload) {
        Scene* target = op._target.Get();
        // A set handle means a particular scene was asked for. If that one is gone the unload
        // fails, rather than taking another loaded scene with the same build index.
        Scene* scene = op._target.GetHandle() ? (StillLoaded(target) ? target : nullptr)
                                              : scenes.FindByBuildIndex(op._buildIndex);
        if (!scene) {
            Log::Error("Scene to unload is invalid (build index " + std::to_string(op._buildIndex) +
                       ")");
            // Set directly instead of through Fail, so a failed unload is logged but not recorded
            // as a fatal content error.
            op._failed = true;
            op._error = "no loaded scene to unload";
        } else {
            scenes.UnloadScene(*scene);
        }
        Finish(op);
        return;
    }
    switch (op._stage) {
        case SceneOperation::Stage::Queued: {
            op._path = Content::ScenePath(op._buildIndex, &op._sceneName);
            if (op._path.empty()) {
                Fail(op, "no scene with build index " + std::to_string(op._buildIndex) + " in " +
                             Storage::JoinPath(Content::Root(), "scenes"));
                return;
            }
            if (!Storage::ReadFile(op._path, op._text)) {
                Fail(op, op._path + ": cannot read the file");
                return;
            }
            op._stage = SceneOperation::Stage::Read;
            op._progress = 0.3f;
            return;
        }
        case SceneOperation::Stage::Read: {
            std::string why;
            if (!ParseJson(op._text, op._json, why)) {
                Fail(op, op._path + ": not valid JSON (" + why + ")");
                return;
            }
            op._text.clear();
            // clear() alone keeps the capacity, and a caller may hold the operation long after the
            // load.
            op._text.shrink_to_fit();
            op._stage = SceneOperation::Stage::Parsed;
            op._progress = 0.6f;
            return;
        }
        case SceneOperation::Stage::Parsed: {
            std::string error;
            if (!Assets::BuildObjects(op._json, op._path, op._roots, error)) {
                Fail(op, error);
                return;
            }
            op._json = Json();
            op._stage = SceneOperation::Stage::Built;
            op._progress = 0.9f;
            return;
        }
        case SceneOperation::Stage::Built: {
            // The scene is created only now, so an error in an earlier stage leaves no empty scene
            // behind.
            Scene& scene = scenes.CreateScene(op._sceneName, op._buildIndex);
            op._scene = scene;
            Assets::PlaceAndActivate(scene, std::move(op._roots));
            op._roots.clear();
            Finish(op);
            // Finish comes first so that subscribers see the operation done. Activation runs game
            // code that may already have unloaded the scene, hence the check.
            if (StillLoaded(&scene)) SceneLoaded.Invoke(scene);
            return;
        }
    }
}

namespace SceneLoading {
SceneLoader& Loader() {
    return Engine::Current().GetService<SceneLoader>();
}
SceneOperationPtr LoadSceneAsync(int buildIndex) {
    return Loader().LoadAsync(buildIndex);
}
SceneOperationPtr UnloadSceneAsync(int buildIndex) {
    return Loader().UnloadAsync(buildIndex);
}
SceneOperationPtr UnloadSceneAsync(Scene& scene) {
    return Loader().UnloadAsync(scene);
}
Event<Scene&>& SceneLoaded() {
    return Loader().SceneLoaded;
}
}  // namespace SceneLoading

}  // namespace ih
