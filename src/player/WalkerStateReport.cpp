// --state-out "player": the joystick-driven character's position and speed, until the
// Player component reports itself.
#include "platform/app/Application.hpp"
#include "player/CharacterMovement.hpp"

namespace {

using PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;

ih::Json WalkerReport() {
    SimpleCharacterController* walker = nullptr;
    for (SimpleCharacterController* c : ih::FindObjectsOfType<SimpleCharacterController>(false))
        if (c->Joystick()) {
            walker = c;
            break;
        }
    if (!walker) return nullptr;
    const ih::Vec3 p = walker->GetTransform().Position();
    return ih::Json{{"position", {p.x, p.y, p.z}}, {"speed", walker->Speed()}};
}

}  // namespace

IH_STATE_REPORT(55, "player", WalkerReport)
