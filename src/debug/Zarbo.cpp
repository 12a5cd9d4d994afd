/*
 * Keeps two per-engine lists: components registered for debug commands, and the records that a
 * scan builds from the marked members of the components it is given. The two are independent: a
 * caller can pass Monos() to Scan to go from one to the other, and Clear empties only the first. A
 * separate function picks the editing widget for a field from its value kind and its marker.
 */
#include "debug/Zarbo.hpp"

#include <algorithm>

namespace PallimorTools::Zarbo {
namespace {
// Class-wide list, kept per engine so that runs do not see each other's components.
struct Registry final : ih::EngineService {
    std::vector<ih::Ref<ih::Component>> monos;
    std::vector<Zarbo::Minion> minions;
};
Registry& R() {
    return ih::Engine::Current().GetService<Registry>();
}
}  // namespace

void Zarbo::Subscribe(ih::Component* component) {
    if (!component || IsSubscribed(component)) return;
    R().monos.emplace_back(component);
}

void Zarbo::UnSubscribe(ih::Component* component) {
    std::erase_if(R().monos, [&](auto& r) { return r.Get() == component; });
}

void Zarbo::Clear() {
    R().monos.clear();
}

std::vector<ih::Component*> Zarbo::Monos() {
    std::vector<ih::Component*> out;
    for (auto& r : R().monos)
        if (auto* c = r.Get()) out.push_back(c);
    return out;
}

bool Zarbo::IsSubscribed(const ih::Component* component) {
    auto& m = R().monos;
    return std::any_of(m.begin(), m.end(), [&](auto& r) { return r.Get() == component; });
}

void Zarbo::Scan(const std::vector<ih::Component*>& components) {
    // Earlier records are dropped, so a repeated scan does not list a member twice. A component
    // without marked members gets no record.
    R().minions.clear();
    for (ih::Component* component : components) {
        if (!component) continue;
        const ih::TypeInfo& type = component->GetType();
        for (const ih::MethodInfo& method : type.methods)
            if (method.command) Method(component, method, *method.command);
        for (const ih::FieldInfo& field : type.fields)
            if (field.command) Field(component, field.name, *field.command);
    }
}

void Zarbo::Field(ih::Component* component, std::string fieldName,
                  const ih::CommandMarker& attribute) {
    GetMinion(component).fields.push_back({std::move(fieldName), attribute});
}

void Zarbo::Method(ih::Component* component, const ih::MethodInfo& method,
                   const ih::CommandMarker& attribute) {
    // Only the address of the MethodInfo is kept, so the type description must outlive the record.
    GetMinion(component).methods.push_back({&method, attribute});
}

Zarbo::Minion& Zarbo::GetMinion(ih::Component* component) {
    auto& minions = R().minions;
    for (Minion& m : minions)
        if (m.mono.Get() == component) return m;
    minions.push_back({ih::Ref<ih::Component>(component), {}, {}});
    // The reference points into the vector: use it before the next call that may append a record.
    return minions.back();
}

const std::vector<Zarbo::Minion>& Zarbo::Minions() {
    return R().minions;
}

Zarbo::AgentKind Zarbo::AgentFor(const ih::FieldInfo& field, const ih::CommandMarker& a) {
    // A range of 0 to 0 means none is set. A range wins over a step: 0 to 1 gives a slider
    // whatever the step, while 0 to 0 gives a counter with step 0.5 and an input with step 0.
    const auto ranged = [](float lo, float hi) { return lo * lo + hi * hi >= 1e-10f; };
    switch (field.codec ? field.codec->kind : ih::FieldKind::Other) {
        case ih::FieldKind::Float:
            if (ranged(a.rangeFloatMin, a.rangeFloatMax)) return AgentKind::Slider;
            return a.stepFloat != 0 ? AgentKind::Counter : AgentKind::InputField;
        case ih::FieldKind::Int:
            if (a.rangeIntMin != 0 || a.rangeIntMax != 0) return AgentKind::Slider;
            return a.stepInt != 0 ? AgentKind::Counter : AgentKind::InputField;
        case ih::FieldKind::String:
            return AgentKind::InputField;
        case ih::FieldKind::Bool:
            return AgentKind::Toggle;
        case ih::FieldKind::Enum:
            return AgentKind::Drop;
        case ih::FieldKind::Vec2:
        case ih::FieldKind::Vec3:
            return AgentKind::Vector;
        case ih::FieldKind::Color:
            return AgentKind::Color;
        default:
            return AgentKind::None;
    }
}

}  // namespace PallimorTools::Zarbo
