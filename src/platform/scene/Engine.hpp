// The engine: scenes, the frame loop, routines and per-run services.
//
// One engine exists at a time (Engine::Current()). Tests create one per case; a new
// engine starts with fresh services, so class-wide game state that lives in a service is
// reset with it.
//
// A frame (Step):
//   BeginFrame systems (input) → Start for new components → fixed steps: FixedStep
//   systems (physics, triggers), FixedUpdate, AfterFixedUpdate systems → Start → Update →
//   routines → AfterUpdate systems (tweens) → LateUpdate → LateFrame systems (cameras, UI
//   layout) → Render systems → end-of-frame routines → EndFrame systems → deferred
//   destruction. FixedUpdate, Update and LateUpdate reach only the classes that override
//   them (one list per hook).
#pragma once

#include "platform/event/Event.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/Time.hpp"

#include <functional>
#include <memory>
#include <random>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ih {

enum class FramePhase {
    BeginFrame,
    FixedStep,
    AfterFixedUpdate,
    AfterUpdate,
    LateFrame,
    Render,
    EndFrame,
    COUNT
};

// Per-engine services (physics world, tween runner, vault state, ...). Created on first
// use with GetService<T>() and destroyed with the engine, before its scenes.
class EngineService {
public:
    virtual ~EngineService() = default;
};

struct EngineConfig {
    uint64_t seed = 0;  // 0: from the clock
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* TryCurrent();

    // One frame of `deltaSeconds` game time before scaling (`realDeltaSeconds` of real
    // time; negative: the same).
    void Step(double deltaSeconds, double realDeltaSeconds = -1.0);

    SceneManager& Scenes() { return _scenes; }
    RoutineScheduler& Routines() { return _routines; }
    TimeState& GetTime() { return _time; }
    std::mt19937_64& Random() { return _random; }
    uint64_t Seed() const { return _seed; }

    template <class T>
    T& GetService() {
        auto it = _services.find(std::type_index(typeid(T)));
        if (it != _services.end()) return static_cast<T&>(*it->second);
        auto owned = std::make_unique<T>();
        T& ref = *owned;
        _services.emplace(std::type_index(typeid(T)), std::move(owned));
        _serviceOrder.push_back(&ref);
        return ref;
    }
    template <class T>
    T* FindService() {
        auto it = _services.find(std::type_index(typeid(T)));
        return it == _services.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // The running engine's service, or none (no engine, or not made yet).
    template <class T>
    static T* FindCurrentService() {
        Engine* e = TryCurrent();
        return e ? e->FindService<T>() : nullptr;
    }

    // Systems run at fixed points of the frame, by `order` then registration.
    using SystemFn = std::function<void(float dt)>;
    Subscription AddSystem(FramePhase phase, int order, SystemFn fn);

    // Application notifications, forwarded to every active component.
    void NotifyFocus(bool focused);
    void NotifyPause(bool paused);
    void NotifyQuit();  // sets IsQuitting, then OnApplicationQuit
    bool IsQuitting() const { return _quitting; }
    // A request to end the run (the program's loop reads it).
    void RequestQuit() { _quitRequested = true; }
    bool QuitRequested() const { return _quitRequested; }

    // Structural notifications used by the scene code.
    void OnComponentEnabled(Component& c);
    void OnComponentDisabled(Component& c);
    void QueueDestroy(SceneObject& o);
    void QueueDestroy(Component& c);
    void FlushDestroyed();
    uint64_t NextCreationIndex() { return ++_creationCounter; }
    size_t EnabledComponentCount() const;
    // Enabled components whose class overrides that hook (Component::TICKS_*).
    size_t TickingCount(uint8_t hook) const;

    // Awake + OnEnable for components that became active, by execution order.
    void ActivateBatch(std::vector<Component*>& batch);

private:
    struct SystemEntry {
        uint64_t id;
        int order;
        bool alive;
        SystemFn fn;
    };
    struct SystemList : detail::EventStateBase {
        std::vector<SystemEntry> entries;  // by order; not resized while the phase runs
        std::vector<SystemEntry> pending;  // added while it runs
        int depth = 0;
        void Remove(uint64_t id) override;
    };

    // The enabled components of the classes that override one per-frame hook, sorted by
    // (execution order, creation); null: removed while a phase ran.
    struct TickList {
        uint8_t bit;
        std::vector<Component*> items;
        bool dirty = false;
    };

    void RunSystems(FramePhase phase, float dt);
    void RunStarts();
    template <class F>
    void ForEnabled(TickList& list, F&& f);
    void CompactEnabled();
    void Insert(TickList& list, Component& c);
    void Remove(TickList& list, Component& c);

    TimeState _time;
    SceneManager _scenes;
    RoutineScheduler _routines;
    std::unordered_map<std::type_index, std::unique_ptr<EngineService>> _services;
    std::vector<EngineService*> _serviceOrder;
    std::shared_ptr<SystemList> _systems[size_t(FramePhase::COUNT)];
    uint64_t _nextSystemId = 0;

    TickList _fixedTicks{Component::TICKS_FIXED, {}};
    TickList _updateTicks{Component::TICKS_UPDATE, {}};
    TickList _lateTicks{Component::TICKS_LATE, {}};
    std::vector<Component*> _enabledPending;  // enabled while a phase ran: join after it
    size_t _enabledCount = 0;
    int _iterating = 0;
    std::vector<Component*> _startQueue;
    std::vector<Component*> _startsRunning;  // the round RunStarts works through; null: gone
    std::vector<Handle> _destroyQueue;

    std::mt19937_64 _random;
    uint64_t _seed = 0;
    uint64_t _creationCounter = 0;
    double _fixedAccumulator = 0;
    bool _quitting = false;
    bool _quitRequested = false;
};

// Components on their way out (Destroy called this frame) are not found.
template <class T>
T* FindObjectOfType(bool includeInactive) {
    T* found = nullptr;
    Engine::Current().Scenes().ForEachObject(
        [&](SceneObject& o) {
            if (found) return;
            for (auto& c : o.Components())
                if (T* t = SceneObject::As<T>(c.get()); t && !c->IsDestroyPending()) {
                    found = t;
                    return;
                }
        },
        includeInactive);
    return found;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    Engine::Current().Scenes().ForEachObject(
        [&](SceneObject& o) {
            for (auto& c : o.Components())
                if (T* t = SceneObject::As<T>(c.get()); t && !c->IsDestroyPending())
                    out.push_back(t);
        },
        includeInactive);
    return out;
}

}  // namespace ih
