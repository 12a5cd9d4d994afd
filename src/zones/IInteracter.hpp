// What a character offers the interactive trigger zones.
#pragma once

namespace ih {
class SceneObject;
}

namespace PallimorTools::UnlockZone {

class IInteracter {
public:
    virtual ~IInteracter() = default;
    // The zone has started interacting with this character.
    virtual void StartInteract() = 0;
    // The zone has stopped (also for a character whose interaction never started).
    virtual void StopInteract() = 0;
    virtual ih::SceneObject& SceneObject() = 0;
};

class IMover {
public:
    virtual ~IMover() = default;
    // Unlock zones take payment only from a standing character.
    virtual bool IsMoving() = 0;
};

}  // namespace PallimorTools::UnlockZone
