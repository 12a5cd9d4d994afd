/*
 * Lets a character that walks by itself earn and hold currency under one fixed account, and leads
 * it along a list of points. PlayerAgent reaches its account through a getter that opens it on
 * first use, so the order of the first calls does not matter. AgentPatrol hands its controller one
 * target at a time: Start gives the first, and each arrival calls Next, which gives the following
 * one.
 */
#include "player/PlayerAgent.hpp"

#include "debug/Zarbo.hpp"
#include "economy/Vault.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <cmath>

using PallimorTools::Vault::Vault;

IH_TYPE(PlayerAgent) {
    t.Field("_simpleState", &PlayerAgent::_simpleState);
    t.Field("_draw", &PlayerAgent::_draw);
    t.Method("GiveMoney", &PlayerAgent::GiveMoney);
}
IH_TYPE(AgentPatrol) {
    t.Field("controller", &AgentPatrol::controller);
    t.Field("points", &AgentPatrol::points);
    t.Field("loop", &AgentPatrol::loop);
}

PallimorTools::Vault::Account* PlayerAgent::Account() {
    if (!_account) _account = Vault::OpenAccount(ID);
    return _account;
}

void PlayerAgent::Start() {
    if (auto* account = Account()) account->Gain(Vault::MainCurrency(), 0);
    PallimorTools::Zarbo::Zarbo::Subscribe(this);
    if (auto* drawer = _draw.Get()) drawer->Link(Account());
}

void PlayerAgent::OnDestroy() {
    PallimorTools::Zarbo::Zarbo::UnSubscribe(this);
}

// The movement state, when set, has the last word; the AIMover on the same object is asked only
// without one, and with neither the agent counts as standing.
bool PlayerAgent::IsMoving() {
    using namespace PallimorTools::CharacterController::Scripts::Runtime;
    if (const auto* state = _simpleState.Get()) return state->IsMoving();
    const auto* mover = GetComponent<AIMover>();
    return mover && mover->IsMoving();
}

void PlayerAgent::OnCollectRessource(PallimorTools::Vault::Currency* currency, float value) {
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // amounts.
    if (!currency || currency->icon == "Money" || !(value > 0)) return;
    auto* account = Account();
    if (!account) return;
    // Rounds up and gains one unit at a time: a value of 2.2 makes three separate gains of 1 at
    // the agent's position.
    const int units = int(std::ceil(value));
    for (int i = 0; i < units; ++i)
        account->Gain(currency, 1, GetTransform().Position());
}

ih::Vec3 PlayerAgent::Position(const PallimorTools::Vault::Currency*) {
    return GetTransform().Position() + ih::Vec3(0, COLLECT_HEIGHT, 0);
}

void PlayerAgent::GiveMoney() {
    if (auto* account = Account()) account->Gain(Vault::MainCurrency(), 10000);
}

// --- patrol ----------------------------------------------------------------------------

void AgentPatrol::Start() {
    if (!controller)
        controller = GetComponent<PallimorTools::CharacterController::Scripts::Runtime::
                                      Controllers::SimpleAiCharacterController>();
    auto* c = controller.Get();
    if (!c || points.empty()) return;
    // The callback holds a Ref and tests it on arrival, rather than keeping a bare pointer to a
    // patrol that may be gone by then.
    ih::Ref<AgentPatrol> self(this);
    c->SetOnTargetReached([self] {
        if (AgentPatrol* p = self.Get()) p->Next();
    });
    _current = 0;
    c->UpdateTarget(points[0]);
}

void AgentPatrol::Next() {
    // Arrivals are counted even when there is nowhere else to go, as with a single point.
    ++_arrivals;
    auto* c = controller.Get();
    if (!c || points.size() < 2) return;
    const int n = int(points.size());
    if (loop) {
        _current = (_current + 1) % n;
    } else {
        // Turns before stepping past either end: three points are visited as 0, 1, 2, 1, 0. The
        // size check above guarantees at least two points, so the step after a turn stays in
        // range.
        if (_current + _direction < 0 || _current + _direction >= n) _direction = -_direction;
        _current += _direction;
    }
    c->UpdateTarget(points[size_t(_current)]);
}
