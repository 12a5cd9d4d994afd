/*
 * Drives coroutines from the frame loop: Start takes over a coroutine's frame and runs it to its
 * first wait, and ResumePass later resumes entries whose wait, left in the promise by an awaiter,
 * is over. Entries sit in one vector sorted by id, and code running inside a coroutine can start
 * or stop others and so move them. Kill therefore only marks entries dead during a pass, and
 * Compact removes them afterwards.
 */
#include "platform/routine/Routine.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

#include <algorithm>
#include <exception>

namespace ih {

// An exception ends only this routine. Control goes on to the final suspend point, where Resume
// sees done() and frees the frame; a parent awaiting it resumes as after a normal return.
void Routine::promise_type::unhandled_exception() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine ended by an exception");
    }
}

void Routine::await_suspend(HandleType parent) {
    RoutineScheduler* s = parent.promise().scheduler;
    // The child runs to its first wait inside this call, while the parent still counts as running.
    // If the child ends at once, the parent still waits for a later pass.
    RoutineHandle child = s->Start(parent.promise().host, std::move(*this), parent.promise().id);
    parent.promise().wait = WaitKind::Routine;
    parent.promise().waitFor = child.Id();
}

bool RoutineHandle::IsRunning() const {
    Engine* e = Engine::TryCurrent();
    return e && _id != 0 && e->Routines().IsRunning(_id);
}

namespace detail {
// Called at frame 10, this gives 11 for ordinary waits and 10 for end-of-frame ones.
int64_t CurrentFrameForWait(bool endOfFrame) {
    Engine* e = Engine::TryCurrent();
    if (!e) return 0;
    // An end-of-frame wait made before this frame's end-of-frame pass resumes in it.
    return e->GetTime().frameCount + (endOfFrame ? 0 : 1);
}
double CurrentTimeForWait(bool real) {
    Engine* e = Engine::TryCurrent();
    if (!e) return 0;
    return real ? e->GetTime().unscaledTime : e->GetTime().time;
}
}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
    StopEverything();
}

RoutineScheduler::Entry* RoutineScheduler::Find(uint64_t id) {
    // Ids grow with the index: binary search.
    auto it = std::lower_bound(_entries.begin(), _entries.end(), id,
                               [](const Entry& e, uint64_t v) { return e.id < v; });
    return it != _entries.end() && it->id == id && !it->dead ? &*it : nullptr;
}

const RoutineScheduler::Entry* RoutineScheduler::Find(uint64_t id) const {
    return const_cast<RoutineScheduler*>(this)->Find(id);
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
    const Entry* e = Find(id);
    return e && !e->stop;
}

size_t RoutineScheduler::RunningCount() const {
    return size_t(std::count_if(_entries.begin(), _entries.end(),
                                [](const Entry& e) { return !e.dead && !e.stop; }));
}

RoutineHandle RoutineScheduler::Start(Handle host, Routine routine, uint64_t parent) {
    if (!routine.Valid()) return {};
    Routine::HandleType h = routine.Release();
    const uint64_t id = ++_nextId;
    // Filled in before the first resume because the body may await a child at once, which reads
    // all three.
    h.promise().scheduler = this;
    h.promise().id = id;
    h.promise().host = host;
    _entries.push_back(Entry{id, host, h, parent, 0, false, false, false});
    if (parent)
        if (Entry* p = Find(parent)) p->child = id;
    Resume(_entries.size() - 1);
    return RoutineHandle(id);
}

void RoutineScheduler::Resume(size_t index) {
    Routine::HandleType h = _entries[index].h;
    const uint64_t id = _entries[index].id;
    _entries[index].running = true;
    h.promise().wait = WaitKind::None;
    h.resume();
    // Entries may have grown (or, outside a pass, been compacted) while it ran.
    Entry* e = index < _entries.size() && _entries[index].id == id ? &_entries[index] : Find(id);
    if (!e) return;
    e->running = false;
    // The final suspend keeps a finished frame alive, so it is freed here, as is one stopped
    // during its own run.
    if (e->stop || h.done()) Kill(size_t(e - _entries.data()));
}

void RoutineScheduler::Kill(size_t index) {
    Entry& e = _entries[index];
    if (e.dead) return;
    if (e.running) {
        e.stop = true;  // destroyed when it next suspends
        return;
    }
    // Marked dead and detached before destroy(), since destructors of the frame's locals may call
    // back in here or grow the vector; `e` is not touched afterwards.
    e.dead = true;
    _dirty = true;
    const uint64_t child = e.child;
    Routine::HandleType h = e.h;
    e.h = {};
    if (h) h.destroy();
    if (child) Stop(child);
    if (_passDepth == 0) Compact();
}

void RoutineScheduler::Stop(uint64_t id) {
    Entry* e = Find(id);
    if (e) Kill(size_t(e - _entries.data()));
}

void RoutineScheduler::StopAll(Handle host) {
    if (!host) return;
    // The raised depth holds back compaction, so indices stay put while frame destructors run.
    ++_passDepth;
    for (size_t i = 0; i < _entries.size(); ++i)
        if (!_entries[i].dead && _entries[i].host == host) Kill(i);
    --_passDepth;
    if (_passDepth == 0) Compact();
}

void RoutineScheduler::StopEverything() {
    ++_passDepth;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].dead) continue;
        _entries[i].running = false;
        Kill(i);
    }
    --_passDepth;
    Compact();
}

void RoutineScheduler::Compact() {
    if (!_dirty) return;
    std::erase_if(_entries, [](const Entry& e) { return e.dead; });
    _dirty = false;
}

bool RoutineScheduler::Ready(const Routine::promise_type& p, bool endOfFrame) {
    const TimeState& t = Engine::Current().GetTime();
    if (endOfFrame) return p.wait == WaitKind::EndOfFrame && t.frameCount >= p.readyFrame;
    switch (p.wait) {
        case WaitKind::None:
        case WaitKind::Frame:
            return t.frameCount >= p.readyFrame;
        case WaitKind::Seconds:
            // A wait of 0.5 s made at frame 10, time 2.0, needs frame 11 and time 2.5; zero
            // seconds still waits a frame.
            return t.frameCount >= p.readyFrame && t.time >= p.until;
        case WaitKind::RealSeconds:
            return t.frameCount >= p.readyFrame && t.unscaledTime >= p.until;
        case WaitKind::EndOfFrame:
            return false;
        case WaitKind::Until:
            return t.frameCount >= p.readyFrame && (!p.predicate || p.predicate());
        case WaitKind::Routine:
            // A child sits after its parent in the vector, so a parent whose child ends during a
            // pass was already looked at and resumes next frame.
            return !IsRunning(p.waitFor);
    }
    return false;
}

void RoutineScheduler::ResumePass(bool endOfFrame) {
    ++_passDepth;
    // Routines started during the pass have already run to their first wait and are left for a
    // later one.
    const size_t n = _entries.size();
    for (size_t i = 0; i < n && i < _entries.size(); ++i) {
        if (_entries[i].dead || _entries[i].stop || _entries[i].running) continue;
        // A host that is gone or inactive ends its routines.
        auto* host = static_cast<Component*>(EngineObject::Resolve(_entries[i].host));
        if (_entries[i].host &&
            (!host || host->IsDestroyPending() || !host->Owner().ActiveInHierarchy())) {
            Kill(i);
            continue;
        }
        if (!Ready(_entries[i].h.promise(), endOfFrame)) continue;
        Resume(i);
    }
    --_passDepth;
    Compact();
}

}  // namespace ih
