// Hell zones and dual elements. A hell zone is a trigger volume that counts the player in
// and out (Player::InHellCom holds how many it is in) and turns dual elements entering it
// into their hell look. A dual element has a heaven look and a hell look (child objects).
#pragma once

#include "platform/fx/ParticleSystem.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/Component.hpp"

class Player;

class DualElement : public ih::Component {
    IH_CLASS(DualElement, ih::Component)

public:
    static constexpr float SWAP_DURATION = 0.5f;

private:
    ih::Ref<ih::SceneObject> _heavenElement;
    ih::Ref<ih::SceneObject> _hellElement;
    ih::Ref<ih::ParticleSystem> _transformationFx;  // optional
public:
    bool playAnim = true;

    bool IsHell() const { return _isHell; }
    // Shows the hell look exactly when `isHell`; a change of look pops the new one in.
    void swapElement(bool isHell);

    void Start() override;

private:
    bool _isHell = false;
    ih::Vec3 _initalScale{1};
};

class HellZone : public ih::Component {
    IH_CLASS(HellZone, ih::Component)

public:
    // The physics layer of dual elements.
    static constexpr int DUAL_ELEMENT_LAYER = 12;

    bool PlayerInZone() const { return _playerinZone; }

    void OnTriggerEnter(ih::Collider& other) override;
    void OnTriggerExit(ih::Collider& other) override;

private:
    bool _playerinZone = false;
};
