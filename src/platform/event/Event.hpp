// Multicast events with subscription tokens.
//
// Subscribers run in subscription order over a snapshot: a subscriber added during an
// invocation is not called by it, one removed during it is not called after its removal.
// Invoking allocates nothing. `InvokeOnce` empties the list before calling (one-shot
// "Next" events).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace ih {

namespace detail {
struct EventStateBase {
    virtual ~EventStateBase() = default;
    virtual void Remove(uint64_t id) = 0;
};
}  // namespace detail

// Unsubscribes when destroyed (or on Unsubscribe). Movable, not copyable. Outliving the
// event is fine.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::EventStateBase> state, uint64_t id)
        : _state(std::move(state)), _id(id) {}
    Subscription(Subscription&& o) noexcept : _state(std::move(o._state)), _id(o._id) { o._id = 0; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Unsubscribe();
            _state = std::move(o._state);
            _id = o._id;
            o._id = 0;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Unsubscribe(); }

    void Unsubscribe() {
        if (_id == 0) return;
        if (auto s = _state.lock()) s->Remove(_id);
        _state.reset();
        _id = 0;
    }
    // Keeps the subscription for the event's whole life.
    void Detach() {
        _state.reset();
        _id = 0;
    }
    bool Active() const { return _id != 0 && !_state.expired(); }

private:
    std::weak_ptr<detail::EventStateBase> _state;
    uint64_t _id = 0;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&&) noexcept = default;
    Event& operator=(Event&&) noexcept = default;

    [[nodiscard]] Subscription Subscribe(Handler handler) {
        if (!handler) return {};
        if (!_state) _state = std::make_shared<State>();
        const uint64_t id = ++_state->nextId;
        _state->slots.push_back({id, true, std::move(handler)});
        ++_state->live;
        return Subscription(_state, id);
    }
    // For subscribers that live as long as the event (tests, one-off wiring).
    void Add(Handler handler) { Subscribe(std::move(handler)).Detach(); }

    bool HasSubscribers() const { return _state && _state->live > 0; }
    size_t Count() const { return _state ? _state->live : 0; }

    void Clear() {
        if (!_state) return;
        for (auto& s : _state->slots)
            s.alive = false;
        _state->live = 0;
        _state->dirty = true;
        _state->Compact();
    }

    template <class... CallArgs>
    void Invoke(CallArgs&&... args) const {
        if (!HasSubscribers()) return;
        std::shared_ptr<State> keep = _state;  // a subscriber may destroy the event's owner
        const size_t n = keep->slots.size();
        ++keep->depth;
        for (size_t i = 0; i < n; ++i) {
            auto& slot = keep->slots[i];
            if (slot.alive) slot.fn(args...);
        }
        --keep->depth;
        keep->Compact();
    }

    // One-shot: the list is emptied before any subscriber runs, so subscribers may
    // subscribe again for the next occurrence.
    template <class... CallArgs>
    void InvokeOnce(CallArgs&&... args) {
        if (!HasSubscribers()) return;
        std::shared_ptr<State> keep = _state;
        std::deque<Slot> taken;
        if (keep->depth == 0) {
            taken.swap(keep->slots);
        } else {
            // An Invoke of this event is walking the list and running one of its handlers:
            // the slots stay where they are, dead, and copies of the handlers run.
            for (auto& s : keep->slots)
                if (s.alive) {
                    taken.push_back(s);
                    s.alive = false;
                }
            keep->dirty = true;
        }
        keep->live = 0;
        for (auto& slot : taken)
            if (slot.alive) slot.fn(args...);
    }

private:
    struct Slot {
        uint64_t id;
        bool alive;  // cleared on removal; the handler itself lives until compaction
        Handler fn;
    };
    struct State final : detail::EventStateBase {
        std::deque<Slot> slots;  // stable addresses while a handler runs
        uint64_t nextId = 0;
        size_t live = 0;
        int depth = 0;
        bool dirty = false;

        void Remove(uint64_t id) override {
            for (auto& s : slots) {
                if (s.id == id && s.alive) {
                    s.alive = false;
                    --live;
                    dirty = true;
                    break;
                }
            }
            Compact();
        }
        void Compact() {
            if (depth > 0 || !dirty) return;
            std::erase_if(slots, [](const Slot& s) { return !s.alive; });
            dirty = false;
        }
    };

    std::shared_ptr<State> _state;
};

}  // namespace ih
