// Callback lists that content can fill: a button's click, a menu's show and hide, the end
// of an animation. Besides the code subscriptions of Event<>, an AuthoredEvent holds
// persistent calls read from content: a target object or component of the same file, a
// described method of it, and an optional constant argument.
//
//   "onClick": [
//     {"target": "#shopMenu", "method": "Close"},
//     {"target": "#shopMenu", "method": "Sell", "arg": {"int": 3}},
//     {"target": "#volume", "method": "SetVolume", "arg": "value"}
//   ]
//
// "arg" is {"bool": b}, {"int": n}, {"float": x}, {"string": s}, {"object": "#id"}, or
// "value": the event's own value (AuthoredEvent<float> of a slider, <bool> of a toggle).
// A target "#id" of a scene object calls the object's own method (SetActive) or the one
// component on it that describes the method. Every binding is checked when it is read:
// a missing target, an unknown method or an argument of the wrong kind fails the load
// with the JSON path. Persistent calls run first, in order, then the code subscribers.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Object.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace ih {

struct PersistentCall {
    Handle target;  // as authored: a scene object or a component
    std::string method;
    bool dynamic = false;  // passes the event's value
    CallArgKind argKind = CallArgKind::None;
    bool b = false;
    int64_t i = 0;
    double f = 0;
    std::string s;
    Handle object;
    // Resolved when read: what the method is called on.
    Handle receiver;
    const MethodInfo* info = nullptr;
};

// The persistent calls of one event (the part that does not depend on its value type).
class AuthoredCalls {
public:
    const std::vector<PersistentCall>& Calls() const { return _calls; }
    bool Empty() const { return _calls.empty(); }
    size_t Size() const { return _calls.size(); }

    // Binds `method` of `target` in code (tools, tests) with the checks of a load; false
    // with `error` when the binding could not be made.
    bool AddCall(EngineObject& target, std::string_view method, const CallArg& arg,
                 std::string& error, bool dynamic = false,
                 CallArgKind valueKind = CallArgKind::None);

    // `value`: the event's own value, for "arg": "value" calls.
    void Invoke(const CallArg& value) const;

    static bool Read(AuthoredCalls& calls, const Json& in, JsonReader& r, CallArgKind valueKind);
    static void Write(const AuthoredCalls& calls, Json& out, JsonWriter& w);

private:
    std::vector<PersistentCall> _calls;
};

namespace detail {
template <class A>
constexpr CallArgKind EventValueKind() {
    using P = std::decay_t<A>;
    if constexpr (std::is_same_v<P, bool>)
        return CallArgKind::Bool;
    else if constexpr (std::is_integral_v<P>)
        return CallArgKind::Int;
    else if constexpr (std::is_floating_point_v<P>)
        return CallArgKind::Float;
    else if constexpr (std::is_same_v<P, std::string>)
        return CallArgKind::String;
    else
        static_assert(sizeof(P) == 0, "an authored event's value is a bool, number or string");
}
template <class A>
CallArg EventValue(const A& value) {
    CallArg a;
    a.kind = EventValueKind<A>();
    if constexpr (std::is_same_v<A, bool>)
        a.b = value;
    else if constexpr (std::is_integral_v<A>)
        a.i = int64_t(value);
    else if constexpr (std::is_floating_point_v<A>)
        a.f = double(value);
    else
        a.s = &value;
    return a;
}
}  // namespace detail

template <class... Args>
class AuthoredEvent {
    static_assert(sizeof...(Args) <= 1, "an authored event passes at most one value");

public:
    using Handler = std::function<void(Args...)>;
    static constexpr CallArgKind VALUE_KIND = [] {
        if constexpr (sizeof...(Args) == 0)
            return CallArgKind::None;
        else
            return detail::EventValueKind<Args...>();
    }();

    AuthoredEvent() = default;
    AuthoredEvent(const AuthoredEvent&) = delete;
    AuthoredEvent& operator=(const AuthoredEvent&) = delete;

    // Code subscribers, as on Event<>.
    [[nodiscard]] Subscription Subscribe(Handler handler) {
        return _listeners.Subscribe(std::move(handler));
    }
    void Add(Handler handler) { _listeners.Add(std::move(handler)); }
    // Removes the code subscribers; the authored calls stay.
    void Clear() { _listeners.Clear(); }

    bool HasSubscribers() const { return !_calls.Empty() || _listeners.HasSubscribers(); }
    size_t Count() const { return _calls.Size() + _listeners.Count(); }
    AuthoredCalls& Calls() { return _calls; }
    const AuthoredCalls& Calls() const { return _calls; }

    void Invoke(const Args&... args) const {
        if (!_calls.Empty()) {
            if constexpr (sizeof...(Args) == 0)
                _calls.Invoke(CallArg{});
            else
                _calls.Invoke(detail::EventValue(args...));
        }
        _listeners.Invoke(args...);
    }

    static const Codec& JsonCodec() {
        static const Codec c{FieldKind::Event, "event",
                             [](const void* v, Json& out, JsonWriter& w) {
                                 AuthoredCalls::Write(static_cast<const AuthoredEvent*>(v)->_calls,
                                                      out, w);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 return AuthoredCalls::Read(static_cast<AuthoredEvent*>(v)->_calls,
                                                            in, r, VALUE_KIND);
                             }};
        return c;
    }

private:
    AuthoredCalls _calls;
    Event<Args...> _listeners;
};

}  // namespace ih
