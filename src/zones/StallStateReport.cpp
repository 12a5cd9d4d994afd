// --state-out "zones": every shop and anvil by its object's name ("Shop", "Anvil") with
// whether its canvas is open and where the player stands to use it (its spot).
#include "platform/app/Application.hpp"
#include "platform/scene/Engine.hpp"
#include "zones/Blacksmith.hpp"
#include "zones/Sellzone.hpp"

namespace {

template <class Spot>
ih::Json StallEntry(const ih::Component& stall, bool open) {
    const Spot* spot = stall.Owner().GetComponentInChildren<Spot>(true);
    const ih::Vec3 p = (spot ? spot->GetTransform() : stall.GetTransform()).Position();
    return ih::Json{{"open", open}, {"position", ih::Json::array({p.x, p.y, p.z})}};
}

ih::Json StallsReport() {
    ih::Json out = ih::Json::object();
    for (Sellzone* shop : ih::FindObjectsOfType<Sellzone>(true))
        out[shop->Owner().Name()] = StallEntry<SellZoneInteraction>(*shop, shop->IsOpen());
    for (Blacksmith* anvil : ih::FindObjectsOfType<Blacksmith>(true))
        out[anvil->Owner().Name()] = StallEntry<BlacksmithInteractZone>(*anvil, anvil->IsOpen());
    if (out.empty()) return nullptr;
    return out;
}

}  // namespace

IH_STATE_REPORT(82, "zones", StallsReport)
