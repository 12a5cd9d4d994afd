// The spot in front of a stall (the shop, the anvil): a trigger volume on which the player
// stands still for `_interactTimer` seconds to open the stall's canvas. The spot stays
// taken while the player stands on it, so a closed canvas reopens only after the player
// has stepped off and stood still on the spot again.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

class Player;

class StallSpot : public ih::Component {
    IH_ABSTRACT_CLASS(StallSpot, ih::Component)

protected:
    float _interactTimer = 0.5f;  // seconds of standing still before the canvas opens
    bool _isTaken = false;
    bool _startRotation = false;  // the player has been turned toward the stall this visit

public:
    ih::Ref<Player> player;

    bool IsTaken() const { return _isTaken; }
    void SetIsTaken(bool taken) { _isTaken = taken; }
    float InteractTimer() const { return _interactTimer; }

    void OnTriggerEnter(ih::Collider& other) override { Stand(other); }
    void OnTriggerStay(ih::Collider& other) override { Stand(other); }
    void OnTriggerExit(ih::Collider& other) override;
    void OnDisable() override;

    // The yaw in degrees (0 … 360, about the vertical axis) that turns the world forward
    // axis toward `to` seen from `from`; heights are ignored.
    static float YawToward(const ih::Vec3& from, const ih::Vec3& to);

protected:
    // Opens the stall's canvas for the player.
    virtual void Open(Player& player) = 0;
    // Where the player turns to.
    virtual ih::Vec3 StallPosition() const = 0;

private:
    void Stand(ih::Collider& other);
    void TurnTowardStall(Player& player);
    static ih::Routine OpenRoutine(ih::Ref<StallSpot> self, float delay);

    ih::RoutineHandle _openRoutine;
};
