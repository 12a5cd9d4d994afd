// A type-keyed event bus: any code can get the one event object of a class, subscribe to
// it and raise it.
//
//   struct OnFinish : EventBus::EventBusAction {};
//   EventBus::Get<OnFinish>().AddListener([] { ... });
//   EventBus::Get<OnFinish>().Invoke();
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace PallimorTools::Core::DesignPatterns {

// Listener handles: AddListener returns one; RemoveListener takes it back.
using ListenerId = uint64_t;

namespace Helpers {
class BaseEventBusAction {
public:
    virtual ~BaseEventBusAction() = default;
};

// The listener list behind both event kinds: listeners run in the order they were added,
// over a copy, so listeners may add or remove others during the call.
template <class... Args>
class EventBusListeners : public BaseEventBusAction {
public:
    ListenerId AddListener(std::function<void(Args...)> handler) {
        callback.emplace_back(++_next, std::move(handler));
        return _next;
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(callback, [id](auto& p) { return p.first == id; });
    }
    void RemoveAllListener() { callback.clear(); }
    void Invoke(Args... args) {
        auto snapshot = callback;
        for (auto& [id, fn] : snapshot)
            fn(args...);
    }
    size_t ListenerCount() const { return callback.size(); }

private:
    std::vector<std::pair<ListenerId, std::function<void(Args...)>>> callback;
    ListenerId _next = 0;
};
}  // namespace Helpers

class EventBus {
public:
    class EventBusAction : public Helpers::EventBusListeners<> {};

    template <class T>
    class EventBusActionOf : public Helpers::EventBusListeners<T> {};

    class EventBusHub {
    public:
        template <class T>
        T& Get() {
            auto it = eventBusActions.find(typeid(T));
            if (it != eventBusActions.end()) return static_cast<T&>(*it->second);
            return Bind<T>();
        }
        // Registers the class; an already registered class logs an error and returns the
        // registered object.
        template <class T>
        T& Bind() {
            return static_cast<T&>(Bind(typeid(T), [] { return std::make_unique<T>(); }));
        }
        Helpers::BaseEventBusAction& Bind(
            std::type_index type,
            const std::function<std::unique_ptr<Helpers::BaseEventBusAction>()>& make);

    private:
        std::map<std::type_index, std::unique_ptr<Helpers::BaseEventBusAction>> eventBusActions;
    };

    template <class T>
    static T& Get() {
        return Hub().Get<T>();
    }
    // The running engine's hub (it needs one).
    static EventBusHub& Hub();
};

}  // namespace PallimorTools::Core::DesignPatterns
