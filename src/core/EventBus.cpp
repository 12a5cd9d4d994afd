#include "core/EventBus.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"

#include <cxxabi.h>

namespace PallimorTools::Core::DesignPatterns {

static std::string ClassName(std::type_index t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : t.name();
    std::free(d);
    return s;
}

Helpers::BaseEventBusAction& EventBus::EventBusHub::Bind(
    std::type_index type,
    const std::function<std::unique_ptr<Helpers::BaseEventBusAction>()>& make) {
    auto it = eventBusActions.find(type);
    if (it != eventBusActions.end()) {
        ih::Log::Error("EventBusAction already registered for type " + ClassName(type));
        return *it->second;
    }
    auto [pos, ok] = eventBusActions.emplace(type, make());
    return *pos->second;
}

namespace {
struct EventBusState final : ih::EngineService {
    EventBus::EventBusHub hub;
};
}  // namespace

// Event objects live as long as the running engine once registered: a new engine (a test)
// starts with an empty bus.
EventBus::EventBusHub& EventBus::Hub() {
    return ih::Engine::Current().GetService<EventBusState>().hub;
}

}  // namespace PallimorTools::Core::DesignPatterns
