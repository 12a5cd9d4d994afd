// The debug-command registry: components that offer debug commands register here, and
// mark the fields and methods the debug panel may edit or call with the Command marker
// (ih::CommandMarker in their class description).
#pragma once

#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Engine.hpp"

#include <vector>

namespace PallimorTools::Zarbo {

using Command = ih::CommandMarker;

class Zarbo {
public:
    // Appends unless already registered.
    static void Subscribe(ih::Component* component);
    static void UnSubscribe(ih::Component* component);
    static void Clear();
    // Registered components that still exist, in registration order.
    static std::vector<ih::Component*> Monos();
    static bool IsSubscribed(const ih::Component* component);
};

}  // namespace PallimorTools::Zarbo
