// The debug-command registry: components that offer debug commands register here, and
// mark the fields and methods the debug panel may edit or call with the Command marker
// (ih::CommandMarker in their class description).
#pragma once

#include "platform/reflect/Reflect.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Engine.hpp"

#include <string>
#include <vector>

namespace PallimorTools::Zarbo {

using Command = ih::CommandMarker;

class Zarbo {
public:
    // What the panel offers of one registered component: its marked fields and methods.
    struct FieldReference {
        std::string field;
        ih::CommandMarker attribute;
    };
    struct MethodReference {
        const ih::MethodInfo* info = nullptr;
        ih::CommandMarker attribute;
    };
    struct Minion {
        ih::Ref<ih::Component> mono;
        std::vector<FieldReference> fields;
        std::vector<MethodReference> methods;
    };

    // The editing widget a field gets, by the type of its value and its marker.
    enum class AgentKind { None, Toggle, InputField, Slider, Counter, Drop, Vector, Color };
    static AgentKind AgentFor(const ih::FieldInfo& field, const ih::CommandMarker& attribute);

    // Appends unless already registered.
    static void Subscribe(ih::Component* component);
    static void UnSubscribe(ih::Component* component);
    static void Clear();
    // Registered components that still exist, in registration order.
    static std::vector<ih::Component*> Monos();
    static bool IsSubscribed(const ih::Component* component);

    // Rebuilds the minions from `components`, in order: each one's marked methods (base
    // classes' too), then its marked fields.
    static void Scan(const std::vector<ih::Component*>& components);
    static void Field(ih::Component* component, std::string fieldName,
                      const ih::CommandMarker& attribute);
    static void Method(ih::Component* component, const ih::MethodInfo& method,
                       const ih::CommandMarker& attribute);
    // The record of `component`, appended when it has none.
    static Minion& GetMinion(ih::Component* component);
    static const std::vector<Minion>& Minions();
};

}  // namespace PallimorTools::Zarbo
