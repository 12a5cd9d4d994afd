/*
 * Tracks the characters inside a trigger volume and takes each through a wait and then an
 * interaction. Enter and stay events add an entry and start WaitLoop; when the wait ends it calls
 * the start hooks and hands over to InteractLoop, which calls OnUpdateInteraction each frame until
 * the entry is gone or carries another loop number. Hooks and event handlers may change the list
 * while they run, so entries are found again by handle afterwards instead of keeping pointers.
 * Removal stops an entry's routines before it calls the stop hooks.
 */
#include "zones/InteractiveTriggerZone.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>

IH_TYPE(PallimorTools::UnlockZone::InteractiveTriggerZone) {
    using Z = PallimorTools::UnlockZone::InteractiveTriggerZone;
    t.Field("_triggerDelay", &Z::_triggerDelay);
    t.Field("_autoInteraction", &Z::_autoInteraction);
    t.Field("_enabled", &Z::_enabled);
}

namespace PallimorTools::UnlockZone {

namespace {
ih::Handle HandleOf(const IInteracter& interacter) {
    // An interacter that is not an engine object gives an empty handle. Find then returns null and
    // EnterInteraction turns it away.
    const auto* o = dynamic_cast<const ih::EngineObject*>(&interacter);
    return o ? o->GetHandle() : ih::Handle{};
}
}  // namespace

// --- switches and the volume ------------------------------------------------------------

void InteractiveTriggerZone::SetZoneEnabled(bool enabled) {
    // Set before UpdateCollider, which reads it. The list is emptied on switching on as well; a
    // character still inside comes back through the next stay event with a fresh wait.
    _enabled = enabled;
    UpdateCollider();
    RemoveAllInteracters();
    StopAllRoutines();
}

ih::Collider* InteractiveTriggerZone::Collider() {
    // Looked up on first use and kept, so SetZoneEnabled can also be called before Awake.
    if (!_collider) _collider = GetComponent<ih::Collider>();
    return _collider.Get();
}

bool InteractiveTriggerZone::UpdateCollider() {
    if (ih::Collider* c = Collider()) c->SetEnabled(_enabled);
    return _enabled;
}

bool InteractiveTriggerZone::IsInteracterValid(ih::Collider& other, IInteracter*& interacter) {
    interacter = other.Owner().GetComponent<IInteracter>();
    return interacter != nullptr;
}

// --- lifecycle ----------------------------------------------------------------------------

void InteractiveTriggerZone::Awake() {
    IsActive = true;
    if (ih::Collider* c = Collider()) {
        c->SetTrigger(true);
        c->SetEnabled(_enabled);
    }
}

void InteractiveTriggerZone::OnDisable() {
    StopAllRoutines();
    RemoveAllInteracters();
}

void InteractiveTriggerZone::OnTriggerEnter(ih::Collider& other) {
    EnterInteraction(other);
}

void InteractiveTriggerZone::OnTriggerStay(ih::Collider& other) {
    // Same path as entering, to pick up a character who is inside but has no entry, for example
    // after RemoveAllInteracters. For one already listed, the Find in EnterInteraction ends it.
    EnterInteraction(other);
}

void InteractiveTriggerZone::OnTriggerExit(ih::Collider& other) {
    ExitInteraction(other);
}

// --- the map --------------------------------------------------------------------------------

InteractiveTriggerZone::Entry* InteractiveTriggerZone::Find(const IInteracter& interacter) {
    const ih::Handle h = HandleOf(interacter);
    if (!h) return nullptr;
    for (Entry& e : _interacters)
        if (e.interacter.GetHandle() == h) return &e;
    return nullptr;
}

const InteractiveTriggerZone::Entry* InteractiveTriggerZone::Find(
    const IInteracter& interacter) const {
    return const_cast<InteractiveTriggerZone*>(this)->Find(interacter);
}

bool InteractiveTriggerZone::Contains(const IInteracter& interacter) const {
    return Find(interacter) != nullptr;
}

const InteracterData* InteractiveTriggerZone::DataOf(const IInteracter& interacter) const {
    const Entry* e = Find(interacter);
    return e ? &e->data : nullptr;
}

bool InteractiveTriggerZone::IsWaiting(const IInteracter& interacter) const {
    const Entry* e = Find(interacter);
    return e && e->data.WaitingRoutine.IsRunning();
}

void InteractiveTriggerZone::SetCanInteract(const IInteracter& interacter, bool canInteract) {
    // This ends the wait only in a zone without _autoInteraction; with it, WaitLoop looks at the
    // delay alone.
    if (Entry* e = Find(interacter)) e->data.CanInteract = canInteract;
}

void InteractiveTriggerZone::StopLoops(const InteracterData& data) {
    if (data.WaitingRoutine) StopRoutine(data.WaitingRoutine);
    if (data.InteractingRoutine) StopRoutine(data.InteractingRoutine);
}

// --- entering and leaving -----------------------------------------------------------------

void InteractiveTriggerZone::EnterInteraction(ih::Collider& other) {
    OnEnterNoCondition(other);
    if (!IsActive) return;
    IInteracter* interacter = nullptr;
    if (!IsInteracterValid(other, interacter) || !interacter) return;
    if (Find(*interacter)) return;
    const ih::Handle h = HandleOf(*interacter);
    if (!h) return;
    // Entries whose interacter is gone (a component destroyed on its own) make room.
    std::erase_if(_interacters, [](const Entry& e) { return !e.interacter; });

    Entry entry;
    entry.interacter = ih::Ref<IInteracter>::FromHandle(h);
    entry.data.EnterTime = ih::Time::GetTime();
    entry.data.CanInteract = _autoInteraction;
    _interacters.push_back(std::move(entry));
    InteracterEntered.Invoke(*interacter);
    // Found again because a handler of InteracterEntered may have removed the entry or moved it
    // within the vector.
    if (Entry* e = Find(*interacter)) StartWaiting(*e);
}

void InteractiveTriggerZone::ExitInteraction(ih::Collider& other) {
    OnExitNoCondition(other);
    if (!IsActive) return;
    IInteracter* interacter = nullptr;
    if (!IsInteracterValid(other, interacter) || !interacter) return;
    // RemoveInteracter raises InteracterExited even for a character without an entry, so strangers
    // are stopped here.
    if (!Find(*interacter)) return;
    RemoveInteracter(*interacter);
}

void InteractiveTriggerZone::RemoveInteracter(IInteracter& interacter) {
    bool wasThere = false;
    if (Entry* e = Find(interacter)) {
        // The routine handles live in the entry, so the loops are stopped before it is erased. The
        // index comes from the entry's distance to the start of the vector.
        StopLoops(e->data);
        _interacters.erase(_interacters.begin() + (e - _interacters.data()));
        wasThere = true;
    }
    if (wasThere) {
        OnStopInteraction(interacter);
        interacter.StopInteract();
    }
    InteracterExited.Invoke(interacter);
}

void InteractiveTriggerZone::RemoveAllInteracters() {
    if (_interacters.empty()) return;
    // Handlers may look at the zone: it is already empty for them.
    std::vector<Entry> leaving;
    // All loops are stopped before the first handler runs. An interacter that no longer exists
    // gets no callbacks, but its loops are stopped too.
    leaving.swap(_interacters);
    for (const Entry& e : leaving)
        StopLoops(e.data);
    for (const Entry& e : leaving) {
        IInteracter* i = e.interacter.Get();
        if (!i) continue;
        OnStopInteraction(*i);
        i->StopInteract();
        InteracterExited.Invoke(*i);
    }
}

void InteractiveTriggerZone::RestartInteraction() {
    // By handle: handlers may change the list while it is walked.
    std::vector<ih::Ref<IInteracter>> inside;
    inside.reserve(_interacters.size());
    for (const Entry& e : _interacters)
        inside.push_back(e.interacter);
    for (const ih::Ref<IInteracter>& who : inside) {
        IInteracter* i = who.Get();
        // A handler called for an earlier character may have removed this one.
        if (!i || !Find(*i)) continue;
        OnStopInteraction(*i);
        i->StopInteract();
        Entry* e = Find(*i);
        if (!e) continue;
        e->data.CanInteract = _autoInteraction;
        // The delay counts from now: restarted at 10 with a delay of 0.15, the new wait ends at
        // about 10.15.
        e->data.EnterTime = ih::Time::GetTime();
        // The running interact loop goes on until the new wait ends; a wait still running
        // would start a second interaction.
        if (e->data.WaitingRoutine) StopRoutine(e->data.WaitingRoutine);
        StartWaiting(*e);
    }
    TriggerRestarted.Invoke(*this);
}

void InteractiveTriggerZone::StartWaiting(Entry& entry) {
    const ih::Ref<IInteracter> who = entry.interacter;
    const ih::RoutineHandle h = StartRoutine(WaitLoop(ih::Ref<InteractiveTriggerZone>(this), who));
    IInteracter* i = who.Get();
    if (!i) return;
    // The entry is looked up again, since the reference passed in is invalid if the list changed
    // while the loop was started. IsWaiting asks IsRunning, so the handle of a finished loop does
    // not count as waiting.
    if (Entry* e = Find(*i)) e->data.WaitingRoutine = h;
}

// --- the loops ------------------------------------------------------------------------------

ih::Routine InteractiveTriggerZone::WaitLoop(ih::Ref<InteractiveTriggerZone> self,
                                             ih::Ref<IInteracter> who) {
    while (true) {
        InteractiveTriggerZone* zone = self.Get();
        IInteracter* i = who.Get();
        if (!zone || !i) co_return;
        Entry* e = zone->Find(*i);
        if (!e) co_return;
        const float elapsed = ih::Time::GetTime() - e->data.EnterTime;
        const bool waiting =
            zone->_autoInteraction ? elapsed < zone->_triggerDelay : !e->data.CanInteract;
        if (!waiting) break;
        // Entered at 10 with a delay of 0.5, the progress at 10.2 is 0.4. Without a delay it is 1,
        // which avoids dividing by zero.
        const float progress =
            zone->_triggerDelay > 0 ? std::clamp(elapsed / zone->_triggerDelay, 0.0f, 1.0f) : 1.0f;
        zone->InteracterWaiting.Invoke(*i, progress);
        co_await ih::NextFrame{};
    }

    InteractiveTriggerZone* zone = self.Get();
    IInteracter* i = who.Get();
    Entry* e = zone && i ? zone->Find(*i) : nullptr;
    if (!e) co_return;
    // Cleared before the hooks run: if one of them calls RestartInteraction, a handle left here
    // would make it stop this very routine.
    e->data.WaitingRoutine = {};  // the wait is over
    e->data.InteractTime = ih::Time::GetTime();
    zone->OnStartInteraction(*i);
    // OnStartInteraction may have removed the character or destroyed the zone; StartInteract is
    // then not called.
    if (!self || !who || !zone->Find(*i)) co_return;
    i->StartInteract();
    if (!self || !who) co_return;
    e = zone->Find(*i);
    if (!e) co_return;
    // After a restart the previous interact loop is still running, and it ends here, when the new
    // wait is over.
    if (e->data.InteractingRoutine) zone->StopRoutine(e->data.InteractingRoutine);
    // The number goes into the entry before the loop starts, because InteractLoop compares it on
    // its first step. If loop 7 is replaced by loop 8, the entry holds 8 and loop 7 ends at its
    // next check.
    const uint32_t loop = ++zone->_loops;
    e->loop = loop;
    const ih::RoutineHandle h = zone->StartRoutine(InteractLoop(self, who, loop));
    if (!self || !who) co_return;
    e = zone->Find(*i);
    // If the entry has been given to a newer loop meanwhile, its handle must not be overwritten
    // with this one.
    if (e && e->loop == loop) e->data.InteractingRoutine = h;
}

ih::Routine InteractiveTriggerZone::InteractLoop(ih::Ref<InteractiveTriggerZone> self,
                                                 ih::Ref<IInteracter> who, uint32_t loop) {
    while (true) {
        InteractiveTriggerZone* zone = self.Get();
        IInteracter* i = who.Get();
        if (!zone || !i) co_return;
        Entry* e = zone->Find(*i);
        if (!e || e->loop != loop) co_return;
        // InteractTime changes only when a wait ends, so during the wait after a restart this
        // timer still counts from the old start.
        const float timer = ih::Time::GetTime() - e->data.InteractTime;
        zone->OnUpdateInteraction(*i, timer);
        // Removed, switched off or replaced meanwhile: this loop has ended.
        if (!self || !who) co_return;
        e = zone->Find(*i);
        if (!e || e->loop != loop) co_return;
        zone->InteracterInteracting.Invoke(*i, timer);
        co_await ih::NextFrame{};
    }
}

}  // namespace PallimorTools::UnlockZone
