/*
 * Runs the simulation one Step at a time: the clocks advance, then systems, starts, fixed steps,
 * updates, routines, late updates and rendering follow in a fixed order, and queued destruction
 * comes last. Hooks may enable, disable or destroy components at nearly any point, so running
 * loops never see their lists resized: removals leave nulls or dead marks, additions wait in
 * pending lists, and both are settled when the outermost loop ends. Objects are held across
 * callbacks by handle and resolved again before use.
 */
#include "platform/scene/Engine.hpp"

#include "platform/core/Ordered.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/SceneInternal.hpp"
#include "platform/storage/SaveService.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>

namespace ih {
namespace {
// Engines in creation order; the newest is current. Destroying one out of order keeps the
// others (tests that replace their engine).
std::vector<Engine*>& Engines() {
    static std::vector<Engine*> engines;
    return engines;
}
Engine* g_current = nullptr;

// Equal orders fall back to creation index, so order -10 created ninth runs before order 0 created
// second. The tick lists are binary searched with this, so neither key may change while a
// component is listed.
bool ExecutesBefore(const Component* a, const Component* b) {
    if (a->ExecutionOrder() != b->ExecutionOrder())
        return a->ExecutionOrder() < b->ExecutionOrder();
    return a->CreationIndex() < b->CreationIndex();
}
}  // namespace

Engine::Engine(EngineConfig config) {
    Engines().push_back(this);
    // Current before the first scene is created, so anything reached from there that asks for the
    // current engine finds this one.
    g_current = this;
    // A nonzero seed makes the random sequence repeatable; zero takes one from the clock.
    _seed = config.seed ? config.seed
                        : uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    _random.seed(_seed);
    for (auto& s : _systems)
        s = std::make_shared<SystemList>();
    _scenes.CreateScene("Untitled", -1);
    _updateTicks.items.reserve(1024);
}

Engine::~Engine() {
    SaveService::Flush();  // the records still alive hold the last changes
    _quitting = true;
    // Routines go while their hosts and the services still exist, since destroying a frame runs
    // the destructors of its locals.
    _routines.StopEverything();
    // Services first (they may hold subscriptions into scene objects), then the scenes.
    for (auto it = _serviceOrder.rbegin(); it != _serviceOrder.rend(); ++it) {
        for (auto& [k, v] : _services)
            if (v.get() == *it) {
                // Only the pointer is reset, not the map entry, so the map is not changed while it
                // is being walked.
                v.reset();
                break;
            }
    }
    _services.clear();
    _scenes.DestroyEverything();
    // Catches routines started by hooks that ran while the scenes were torn down.
    _routines.StopEverything();
    std::erase(Engines(), this);
    g_current = Engines().empty() ? nullptr : Engines().back();
}

Engine& Engine::Current() {
    // The assert is gone in NDEBUG builds, so callers must know an engine exists; code that may
    // run without one uses TryCurrent.
    assert(g_current && "no engine is running");
    return *g_current;
}

Engine* Engine::TryCurrent() {
    return g_current;
}

// --- systems ---------------------------------------------------------------------------

void Engine::SystemList::Remove(uint64_t id) {
    // Only marked, because the system may be removing itself from inside its own call. The entry
    // is swept after the phase next runs.
    for (auto& e : entries)
        if (e.id == id) e.alive = false;
    for (auto& e : pending)
        if (e.id == id) e.alive = false;
}

Subscription Engine::AddSystem(FramePhase phase, int order, SystemFn fn) {
    auto& list = _systems[size_t(phase)];
    const uint64_t id = ++_nextSystemId;
    if (list->depth > 0) {
        // The phase is running: join after it, so no system is skipped or run twice.
        list->pending.push_back(SystemEntry{id, order, true, std::move(fn)});
        return Subscription(list, id);
    }
    InsertByOrder(list->entries, SystemEntry{id, order, true, std::move(fn)});
    return Subscription(list, id);
}

void Engine::RunSystems(FramePhase phase, float dt) {
    // The local reference keeps the list alive for the whole run, whatever the systems do.
    std::shared_ptr<SystemList> list = _systems[size_t(phase)];
    ++list->depth;
    // Systems added meanwhile wait in `pending`: the entries stay where they are.
    for (SystemEntry& e : list->entries)
        if (e.alive) e.fn(dt);
    // A nested run of the same phase leaves the cleanup to the outermost one, whose loop still
    // refers to the entries.
    if (--list->depth > 0) return;
    std::erase_if(list->entries, [](const SystemEntry& e) { return !e.alive; });
    for (SystemEntry& e : list->pending)
        if (e.alive) InsertByOrder(list->entries, std::move(e));
    list->pending.clear();
}

// --- enabled components ----------------------------------------------------------------
//
// Each per-frame hook has its own list, holding only the classes that override it. While
// any phase runs, newly enabled components wait in `_enabledPending` and removed ones
// leave a null behind, so no list is resized under a running loop.

void Engine::Insert(TickList& list, Component& c) {
    if (!(c._ticks & list.bit)) return;
    list.items.insert(std::upper_bound(list.items.begin(), list.items.end(), &c, ExecutesBefore),
                      &c);
}

void Engine::Remove(TickList& list, Component& c) {
    if (!(c._ticks & list.bit)) return;
    // Dirty means the list holds nulls, which ExecutesBefore would dereference, so the binary
    // search is used only on a clean list.
    if (!list.dirty) {
        // Sorted and without holes: binary search.
        auto it = std::lower_bound(list.items.begin(), list.items.end(), &c, ExecutesBefore);
        if (it == list.items.end() || *it != &c) return;
        if (_iterating > 0) {
            *it = nullptr;
            list.dirty = true;
        } else {
            list.items.erase(it);
        }
        return;
    }
    if (auto it = std::find(list.items.begin(), list.items.end(), &c); it != list.items.end())
        *it = nullptr;
}

void Engine::OnComponentEnabled(Component& c) {
    ++_enabledCount;
    // The flag keeps a component that is switched off and on again from being queued twice.
    if (!c._started && !c._inStartQueue) {
        c._inStartQueue = true;
        _startQueue.push_back(&c);
    }
    // A component enabled during Update joins the lists when that phase ends. If it had already
    // started, it gets LateUpdate in the same frame; a new one is skipped until its Start has run.
    if (_iterating > 0) {
        _enabledPending.push_back(&c);
        return;
    }
    // Insert's binary search needs the lists free of nulls.
    CompactEnabled();
    Insert(_fixedTicks, c);
    Insert(_updateTicks, c);
    Insert(_lateTicks, c);
}

void Engine::OnComponentDisabled(Component& c) {
    if (_enabledCount > 0) --_enabledCount;
    // Nulled rather than erased; RunStarts drops the nulls when it takes the queue.
    if (c._inStartQueue) {
        auto it = std::find(_startQueue.begin(), _startQueue.end(), &c);
        if (it != _startQueue.end()) *it = nullptr;
        c._inStartQueue = false;
    }
    // RunStarts clears the queue flag before calling any Start, so a component in the batch being
    // started must be looked for here.
    if (!c._started && !_startsRunning.empty())
        if (auto it = std::find(_startsRunning.begin(), _startsRunning.end(), &c);
            it != _startsRunning.end())
            *it = nullptr;
    // Still pending means it is in no tick list yet, so there is nothing more to remove.
    if (auto p = std::find(_enabledPending.begin(), _enabledPending.end(), &c);
        p != _enabledPending.end()) {
        _enabledPending.erase(p);
        return;
    }
    if (_iterating == 0) CompactEnabled();
    Remove(_fixedTicks, c);
    Remove(_updateTicks, c);
    Remove(_lateTicks, c);
}

// Call only while no tick loop is running. Holes are removed before the pending components go in,
// because insertion searches the sorted lists.
void Engine::CompactEnabled() {
    for (TickList* list : {&_fixedTicks, &_updateTicks, &_lateTicks}) {
        if (!list->dirty) continue;
        std::erase(list->items, nullptr);
        list->dirty = false;
    }
    for (Component* c : _enabledPending) {
        Insert(_fixedTicks, *c);
        Insert(_updateTicks, *c);
        Insert(_lateTicks, *c);
    }
    _enabledPending.clear();
}

size_t Engine::EnabledComponentCount() const {
    return _enabledCount;
}

size_t Engine::TickingCount(uint8_t hook) const {
    // A value other than the fixed or update bit selects the late list.
    const TickList& list = hook == Component::TICKS_FIXED    ? _fixedTicks
                           : hook == Component::TICKS_UPDATE ? _updateTicks
                                                             : _lateTicks;
    size_t n = size_t(
        std::count_if(list.items.begin(), list.items.end(), [](auto* c) { return c != nullptr; }));
    for (Component* c : _enabledPending)
        if (c->_ticks & hook) ++n;
    return n;
}

template <class F>
void Engine::ForEnabled(TickList& list, F&& f) {
    ++_iterating;
    // The length cannot change during the loop, as additions and removals are deferred while
    // `_iterating` is above zero.
    const size_t n = list.items.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = list.items[i];
        if (c && c->_started) f(*c);
    }
    --_iterating;
    if (_iterating == 0) CompactEnabled();
}

void Engine::ActivateBatch(std::vector<Component*>& batch) {
    std::stable_sort(batch.begin(), batch.end(), ExecutesBefore);
    // Awake and OnEnable may destroy other members of the batch, so after sorting it is walked by
    // handle.
    std::vector<Handle> handles;
    handles.reserve(batch.size());
    for (Component* c : batch)
        handles.push_back(c->GetHandle());
    for (Handle h : handles) {
        auto* c = static_cast<Component*>(EngineObject::Resolve(h));
        if (!c || c->_destroyPending || c->_owner->IsDestroyPending() ||
            !c->_owner->ActiveInHierarchy())
            continue;
        if (!c->_awoken) {
            // Set before the call so that a nested activation does not awaken it again.
            c->_awoken = true;
            c->Awake();
        }
        // Checked afresh, since Awake may have disabled the component, marked it for destruction
        // or deactivated its object.
        if (c->_enabled && !c->_enableCalled && !c->_destroyPending &&
            c->_owner->ActiveInHierarchy()) {
            c->_enableCalled = true;
            // Registered before the hook, so an OnEnable that disables its own component finds it
            // in the lists to be removed.
            OnComponentEnabled(*c);
            c->OnEnable();
        }
    }
}

void Engine::RunStarts() {
    // Components enabled by a Start land in `_startQueue` and run in the next round. The cap stops
    // an endless chain; what is left waits for the next call.
    for (int round = 0; round < 64 && !_startQueue.empty(); ++round) {
        std::vector<Component*>& queue = _startsRunning;  // empty between rounds
        queue.swap(_startQueue);
        std::erase(queue, nullptr);
        std::stable_sort(queue.begin(), queue.end(), ExecutesBefore);
        for (Component* c : queue)
            c->_inStartQueue = false;
        for (size_t i = 0; i < queue.size(); ++i) {
            Component* c = queue[i];
            // A Start may disable or destroy a later one (then nulled here, see
            // OnComponentDisabled) or mark it for destruction.
            if (!c || !c->_enableCalled || c->_started || c->IsDestroyPending() ||
                c->_owner->IsDestroyPending())
                continue;
            // Set first, so disabling and enabling itself within Start does not queue it again.
            c->_started = true;
            c->Start();
        }
        queue.clear();
    }
}

// --- destruction -----------------------------------------------------------------------

void Engine::QueueDestroy(SceneObject& o) {
    // The flag takes effect at once, while the object itself lives until FlushDestroyed.
    o._destroyPending = true;
    _destroyQueue.push_back(o.GetHandle());
}

void Engine::QueueDestroy(Component& c) {
    c._destroyPending = true;
    _destroyQueue.push_back(c.GetHandle());
}

void Engine::FlushDestroyed() {
    // Destruction hooks may queue more objects, which the next round takes; after 16 rounds the
    // rest stays queued for the next flush.
    for (int round = 0; round < 16 && !_destroyQueue.empty(); ++round) {
        std::vector<Handle> queue;
        queue.swap(_destroyQueue);
        for (Handle h : queue) {
            EngineObject* o = EngineObject::Resolve(h);
            // It may already be gone, for instance a component destroyed along with its object
            // earlier in the queue.
            if (!o) continue;
            if (auto* so = dynamic_cast<SceneObject*>(o)) {
                detail::DestroyObjectNow(*so);
            } else if (auto* c = dynamic_cast<Component*>(o)) {
                detail::DestroyComponentNow(*c);
            }
        }
    }
}

// --- frame -----------------------------------------------------------------------------

void Engine::Step(double deltaSeconds, double realDeltaSeconds) {
    // A negative real delta means none was given, so the game delta stands in.
    if (realDeltaSeconds < 0) realDeltaSeconds = deltaSeconds;
    TimeState& t = _time;
    ++t.frameCount;
    t.unscaledDeltaTime = float(realDeltaSeconds);
    t.unscaledTime += realDeltaSeconds;
    // The cap comes before the scale: with a maximum of 0.1 and a scale of 0.5, a delta of 0.3
    // advances game time by 0.05. Unscaled time is not capped.
    const double scaled = std::min(deltaSeconds, double(t.maximumDeltaTime)) * double(t.timeScale);
    t.deltaTime = float(scaled);
    t.time += scaled;

    RunSystems(FramePhase::BeginFrame, t.deltaTime);
    RunStarts();

    _fixedAccumulator += scaled;
    const double step = t.fixedDeltaTime;
    int steps = 0;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small
    // tolerance keeps rounding error from delaying a step that is due. At time scale 0 nothing
    // accumulates, so no step runs, though Update still does.
    while (_fixedAccumulator + 1e-9 >= step && steps < 16) {
        _fixedAccumulator -= step;
        ++steps;
        // While this is set, the Time functions report the fixed clock and the fixed delta.
        t.inFixedStep = true;
        t.fixedTime += step;
        RunSystems(FramePhase::FixedStep, float(step));
        ForEnabled(_fixedTicks, [](Component& c) { c.FixedUpdate(); });
        RunSystems(FramePhase::AfterFixedUpdate, float(step));
        t.inFixedStep = false;
    }
    if (steps == 16) _fixedAccumulator = 0;  // far behind: drop the backlog
    // Fixed time is kept on the grid; between steps game time runs ahead of it.

    RunStarts();
    ForEnabled(_updateTicks, [](Component& c) { c.Update(); });
    _routines.ResumePass(false);
    RunSystems(FramePhase::AfterUpdate, t.deltaTime);
    ForEnabled(_lateTicks, [](Component& c) { c.LateUpdate(); });
    RunSystems(FramePhase::LateFrame, t.deltaTime);
    RunSystems(FramePhase::Render, t.deltaTime);
    _routines.ResumePass(true);
    RunSystems(FramePhase::EndFrame, t.deltaTime);
    // Last, so objects queued for destruction during the frame can still be used by the phases
    // above.
    FlushDestroyed();
}

// --- application notifications ---------------------------------------------------------

namespace {
template <class F>
void ForActiveComponents(SceneManager& scenes, F&& f) {
    // Collected first, because a callback may create or destroy objects. Enabled is tested only
    // here, so one disabled by an earlier callback is still notified.
    std::vector<Handle> handles;
    scenes.ForEachObject(
        [&](SceneObject& o) {
            for (auto& c : o.Components())
                if (c->IsEnabled()) handles.push_back(c->GetHandle());
        },
        false);
    for (Handle h : handles)
        if (auto* c = static_cast<Component*>(EngineObject::Resolve(h))) f(*c);
}
}  // namespace

void Engine::NotifyFocus(bool focused) {
    // The hooks run before the flush, so changes they make to records can still be written.
    ForActiveComponents(_scenes, [&](Component& c) { c.OnApplicationFocus(focused); });
    if (!focused) SaveService::Flush();  // the player may not come back
}

void Engine::NotifyPause(bool paused) {
    ForActiveComponents(_scenes, [&](Component& c) { c.OnApplicationPause(paused); });
    if (paused) SaveService::Flush();
}

void Engine::NotifyQuit() {
    // Quit hooks run at most once, and not at all once the destructor has begun.
    if (_quitting) return;
    _quitting = true;
    ForActiveComponents(_scenes, [&](Component& c) { c.OnApplicationQuit(); });
    SaveService::Flush();
}

// --- time ------------------------------------------------------------------------------

namespace Time {
float GetTime() {
    const TimeState& t = Engine::Current().GetTime();
    return float(t.inFixedStep ? t.fixedTime : t.time);
}
// Past about 65536 seconds a float resolves only about 0.008 s, so long runs should measure
// intervals with this one.
double GetTimeDouble() {
    const TimeState& t = Engine::Current().GetTime();
    return t.inFixedStep ? t.fixedTime : t.time;
}
float DeltaTime() {
    const TimeState& t = Engine::Current().GetTime();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float UnscaledDeltaTime() {
    return Engine::Current().GetTime().unscaledDeltaTime;
}
float UnscaledTime() {
    return float(Engine::Current().GetTime().unscaledTime);
}
// The sum of the real deltas given to Step, so it stands still within a frame.
float RealtimeSinceStartup() {
    return float(Engine::Current().GetTime().unscaledTime);
}
float TimeScale() {
    return Engine::Current().GetTime().timeScale;
}
void SetTimeScale(float scale) {
    // Negative scales become 0, and so does NaN given this argument order. Step has already
    // computed the current frame's delta, so a change shows from the next frame.
    Engine::Current().GetTime().timeScale = std::max(0.0f, scale);
}
float FixedDeltaTime() {
    return Engine::Current().GetTime().fixedDeltaTime;
}
int64_t FrameCount() {
    return Engine::Current().GetTime().frameCount;
}
}  // namespace Time

}  // namespace ih
