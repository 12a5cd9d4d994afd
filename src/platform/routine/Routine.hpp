// Routines: C++20 coroutines hosted by components and resumed by the frame loop.
//
//   ih::Routine Blink(Ref<Light> light) {
//       while (true) {
//           co_await ih::WaitSeconds(0.5f);
//           if (!light) co_return;          // re-check handles after every wait
//           light->Toggle();
//       }
//   }
//   component.StartRoutine(Blink(light));
//
// A routine runs synchronously up to its first wait. Every wait but EndOfFrame resumes at
// the earliest on the next frame, after Update. A routine stops when it returns, when it
// is stopped, when its host's object is deactivated or when the host is destroyed; its
// frame (and the locals in it) is destroyed at once.
//
// Pass parameters by value: a lambda coroutine's captures do not live in the frame.
#pragma once

#include "platform/scene/Object.hpp"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace ih {

class RoutineScheduler;

enum class WaitKind : uint8_t { None, Frame, Seconds, RealSeconds, EndOfFrame, Until, Routine };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;
        int64_t readyFrame = 0;
        std::function<bool()> predicate;
        uint64_t waitFor = 0;  // routine id for WaitKind::Routine
        RoutineScheduler* scheduler = nullptr;
        uint64_t id = 0;
        Handle host;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using HandleType = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(HandleType h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool Valid() const { return bool(_h); }
    HandleType Release() { return std::exchange(_h, {}); }

    // `co_await Child()` runs the child on the same host and waits for it; stopping the
    // parent stops the child.
    bool await_ready() const noexcept { return !_h; }
    void await_suspend(HandleType parent);
    void await_resume() const noexcept {}

private:
    HandleType _h;
};

// Identifies a started routine; stays valid (and reads as not running) after it ends.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : _id(id) {}
    bool IsRunning() const;
    uint64_t Id() const { return _id; }
    explicit operator bool() const { return _id != 0; }
    bool operator==(const RoutineHandle&) const = default;

    // `co_await handle` waits until that routine has ended.
    bool await_ready() const noexcept { return !IsRunning(); }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = WaitKind::Routine;
        h.promise().waitFor = _id;
    }
    void await_resume() const noexcept {}

private:
    uint64_t _id = 0;
};

namespace detail {
int64_t CurrentFrameForWait(bool endOfFrame);
double CurrentTimeForWait(bool real);
}  // namespace detail

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = WaitKind::Frame;
        h.promise().readyFrame = detail::CurrentFrameForWait(false);
    }
    void await_resume() const noexcept {}
};

// Game seconds (scaled time).
struct WaitSeconds {
    float seconds;
    explicit WaitSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = WaitKind::Seconds;
        h.promise().until = detail::CurrentTimeForWait(false) + double(seconds);
        h.promise().readyFrame = detail::CurrentFrameForWait(false);
    }
    void await_resume() const noexcept {}
};

// Real seconds: unaffected by the time scale.
struct WaitRealSeconds {
    float seconds;
    explicit WaitRealSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = WaitKind::RealSeconds;
        h.promise().until = detail::CurrentTimeForWait(true) + double(seconds);
        h.promise().readyFrame = detail::CurrentFrameForWait(false);
    }
    void await_resume() const noexcept {}
};

// After this frame's rendering.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const noexcept {
        h.promise().wait = WaitKind::EndOfFrame;
        h.promise().readyFrame = detail::CurrentFrameForWait(true);
    }
    void await_resume() const noexcept {}
};

// Checked once per frame, from the next frame on.
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) noexcept {
        h.promise().wait = WaitKind::Until;
        h.promise().predicate = std::move(predicate);
        h.promise().readyFrame = detail::CurrentFrameForWait(false);
    }
    void await_resume() const noexcept {}
};

struct WaitWhile : WaitUntil {
    explicit WaitWhile(std::function<bool()> p) : WaitUntil([q = std::move(p)] { return !q(); }) {}
};

class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Starts `routine` on `host` and runs it to its first wait.
    RoutineHandle Start(Handle host, Routine routine, uint64_t parent = 0);
    void Stop(uint64_t id);
    void StopAll(Handle host);
    void StopEverything();
    bool IsRunning(uint64_t id) const;
    size_t RunningCount() const;

    // Resumes every routine whose wait is over (endOfFrame: only EndOfFrame waits).
    void ResumePass(bool endOfFrame);

private:
    struct Entry {
        uint64_t id;
        Handle host;
        Routine::HandleType h;
        uint64_t parent;
        uint64_t child;
        bool running;  // inside resume()
        bool stop;
        bool dead;
    };
    Entry* Find(uint64_t id);
    const Entry* Find(uint64_t id) const;
    void Resume(size_t index);
    void Kill(size_t index);
    void Compact();
    bool Ready(const Routine::promise_type& p, bool endOfFrame);

    std::vector<Entry> _entries;  // in start order
    uint64_t _nextId = 0;
    int _passDepth = 0;
    bool _dirty = false;

    friend class Routine;
};

}  // namespace ih
