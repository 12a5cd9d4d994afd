/*
 * Swaps dual elements between two child objects and keeps the player's count of the hell zones he
 * is in. HellZone's enter event drives both: a body on the dual element layer is told to show its
 * hell look, and a player raises the count once per zone. The exit event handles only the player,
 * so an element keeps its hell look after leaving.
 */
#include "zones/HellZone.hpp"

#include "platform/math/Easing.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/tween/Tween.hpp"
#include "player/Player.hpp"

IH_TYPE(DualElement) {
    t.Field("_heavenElement", &DualElement::_heavenElement);
    t.Field("_hellElement", &DualElement::_hellElement);
    t.Field("_transformationFx", &DualElement::_transformationFx);
    t.Field("playAnim", &DualElement::playAnim);
}

IH_TYPE(HellZone) {}

void DualElement::Start() {
    if (auto* hell = _hellElement.Get()) {
        hell->SetActive(false);
        // Both looks grow back to this scale, which is read from the hell object alone.
        _initalScale = hell->GetTransform().LocalScale();
    }
    if (auto* heaven = _heavenElement.Get()) heaven->SetActive(true);
    _isHell = false;
}

void DualElement::swapElement(bool isHell) {
    ih::SceneObject* hell = _hellElement.Get();
    ih::SceneObject* heaven = _heavenElement.Get();
    // Compared before _isHell is updated: a repeated call sets the same objects active but plays
    // no tween or effect.
    const bool changes = isHell != _isHell;
    if (hell) hell->SetActive(isHell);
    if (heaven) heaven->SetActive(!isHell);
    if (changes) {
        ih::SceneObject* shown = isHell ? hell : heaven;
        if (shown && playAnim) {
            ih::Transform& t = shown->GetTransform();
            t.SetLocalScale(ih::Vec3(0));
            ih::Tweens::Scale(t, _initalScale, SWAP_DURATION).SetEase(ih::Ease::OutBounce);
        }
        if (auto* fx = _transformationFx.Get()) fx->Play();
    }
    _isHell = isHell;
}

void HellZone::OnTriggerEnter(ih::Collider& other) {
    ih::SceneObject& body = other.Owner();
    if (body.Layer() == DUAL_ELEMENT_LAYER) {
        if (auto* dual = body.GetComponent<DualElement>()) dual->swapElement(true);
        return;
    }
    Player* player = body.GetComponent<Player>();
    // The flag lets each zone count once: entering a second, overlapping zone makes 1 into 2, and
    // leaving one makes it 1 again.
    if (!player || _playerinZone) return;
    _playerinZone = true;
    player->SetInHellCom(player->InHellCom() + 1);
}

void HellZone::OnTriggerExit(ih::Collider& other) {
    Player* player = other.Owner().GetComponent<Player>();
    if (!player || !_playerinZone) return;
    // A frozen player (a stall, a campfire level-up) has his body switched off where he
    // stands: that reads as leaving, and the enter when it comes back on is already counted.
    if (!player->CanMove() || !other.IsEnabled()) return;
    _playerinZone = false;
    player->SetInHellCom(player->InHellCom() - 1);
}
