// Interactive trigger zones: spots on the ground that a character interacts with by
// standing in them.
//
// The zone's trigger volume notices IInteracter bodies entering (and, every physics step
// while they stay, checks again, so a character removed while inside is picked up again).
// Each interacter first waits `TriggerDelay` seconds (InteracterWaiting reports the
// progress every frame), then the interaction starts (OnStartInteraction, StartInteract)
// and OnUpdateInteraction runs every frame, first in the frame it starts, until the
// interacter leaves, the zone is switched off or disabled (every interacter removed with
// StopInteract and InteracterExited), or the zone restarts the interaction (a fresh wait;
// the running loop goes on until the new wait ends and replaces it). Subclasses say what
// the interaction does.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "zones/IInteracter.hpp"

#include <utility>
#include <vector>

namespace PallimorTools::UnlockZone {

// What a zone keeps for one interacter inside it.
struct InteracterData {
    ih::RoutineHandle WaitingRoutine;
    ih::RoutineHandle InteractingRoutine;
    float EnterTime = 0;      // game seconds: entering, or the last restart
    float InteractTime = 0;   // game seconds: start of the current interaction
    bool CanInteract = true;  // starts the interaction of a zone without automatic interaction
};

class InteractiveTriggerZone : public ih::Component {
    IH_ABSTRACT_CLASS(InteractiveTriggerZone, ih::Component)

public:
    bool IsActive = false;  // set on creation; while false, bodies entering or leaving are ignored

    ih::Event<IInteracter&> InteracterEntered;
    ih::Event<IInteracter&, float> InteracterWaiting;  // progress 0–1, every frame of the wait
    ih::Event<IInteracter&, float> InteracterInteracting;  // seconds since the interaction began
    ih::Event<IInteracter&> InteracterExited;
    ih::Event<InteractiveTriggerZone&> TriggerRestarted;

    float TriggerDelay() const { return _triggerDelay; }
    void SetTriggerDelay(float seconds) { _triggerDelay = seconds; }
    bool AutoInteraction() const { return _autoInteraction; }

    // The zone's own on/off switch (not the component's enabled flag). Writing it updates
    // the volume, removes every interacter and stops the zone's routines.
    bool IsZoneEnabled() const { return _enabled; }
    void SetZoneEnabled(bool enabled);

    // The volume on the zone's own object, looked up once.
    ih::Collider* Collider();

    // Enables the volume exactly when the zone works; whether it is on.
    virtual bool UpdateCollider();
    // The IInteracter on the body's own object, if any.
    virtual bool IsInteracterValid(ih::Collider& other, IInteracter*& interacter);

    // Every interacter leaves (StopInteract, InteracterExited).
    void RemoveAllInteracters();
    // Every interacter waits the trigger delay again; then TriggerRestarted.
    void RestartInteraction();

    // Interacters inside, in the order they came in.
    size_t InteracterCount() const { return _interacters.size(); }
    bool Contains(const IInteracter& interacter) const;
    // None when the interacter is not inside.
    const InteracterData* DataOf(const IInteracter& interacter) const;
    // Inside and waiting: just entered, or restarted and not yet started again.
    bool IsWaiting(const IInteracter& interacter) const;
    // Lets a waiting interacter of a zone without automatic interaction start.
    void SetCanInteract(const IInteracter& interacter, bool canInteract);

    // The creation step and the disabled step.
    void Awake() override;
    void OnDisable() override;
    void OnTriggerEnter(ih::Collider& other) override;
    void OnTriggerStay(ih::Collider& other) override;
    void OnTriggerExit(ih::Collider& other) override;

protected:
    virtual void OnStartInteraction(IInteracter& interacter) = 0;
    virtual void OnUpdateInteraction(IInteracter& interacter, float timer) = 0;
    virtual void OnStopInteraction(IInteracter& interacter) = 0;
    // Every body entering or leaving, before any check.
    virtual void OnEnterNoCondition(ih::Collider& /*other*/) {}
    virtual void OnExitNoCondition(ih::Collider& /*other*/) {}

    void EnterInteraction(ih::Collider& other);
    void ExitInteraction(ih::Collider& other);
    void RemoveInteracter(IInteracter& interacter);

    float _triggerDelay = 0.25f;
    bool _autoInteraction = true;
    bool _enabled = true;

private:
    struct Entry {
        ih::Ref<IInteracter> interacter;
        InteracterData data;
        uint32_t loop = 0;  // serial of the current interact loop
    };
    Entry* Find(const IInteracter& interacter);
    const Entry* Find(const IInteracter& interacter) const;
    void StartWaiting(Entry& entry);
    void StopLoops(const InteracterData& data);

    static ih::Routine WaitLoop(ih::Ref<InteractiveTriggerZone> self, ih::Ref<IInteracter> who);
    static ih::Routine InteractLoop(ih::Ref<InteractiveTriggerZone> self, ih::Ref<IInteracter> who,
                                    uint32_t loop);

    ih::Ref<ih::Collider> _collider;
    std::vector<Entry> _interacters;  // few at a time: a list keeps entry order
    uint32_t _loops = 0;
};

}  // namespace PallimorTools::UnlockZone
