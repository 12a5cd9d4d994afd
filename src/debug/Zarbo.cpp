#include "debug/Zarbo.hpp"

#include <algorithm>

namespace PallimorTools::Zarbo {
namespace {
// Class-wide list, kept per engine so that runs do not see each other's components.
struct Registry final : ih::EngineService {
    std::vector<ih::Ref<ih::Component>> monos;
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

}  // namespace PallimorTools::Zarbo
