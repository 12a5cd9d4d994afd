/*
 * Moves and animates the on-screen hand from the touch state that MobileInputs holds. Each Update
 * ticks MobileInputs, sets the "Down" flag and then places the hand, while Hand and its callers
 * choose the picture. The debug panel edits fields directly, so the On...Change methods must run
 * afterwards to apply them. InputDownOverGraphic works apart from the hand and listens to UI
 * pointer events while enabled.
 */
#include "input/UAHand.hpp"

#include "debug/Zarbo.hpp"
#include "input/MobileInputs.hpp"
#include "platform/input/Input.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"

IH_TYPE(PallimorTools::MobileInputs::HandAsset) {
    t.Field("sprite", &PallimorTools::MobileInputs::HandAsset::sprite);
    t.Field("offset", &PallimorTools::MobileInputs::HandAsset::offset);
}

IH_TYPE(PallimorTools::MobileInputs::UAHand) {
    using H = PallimorTools::MobileInputs::UAHand;
    using Command = PallimorTools::Zarbo::Command;
    t.Field("anim", &H::anim);
    t.Field("self", &H::self);
    t.Field("pivot", &H::pivot);
    t.Field("circleRT", &H::circleRT);
    t.Field("handRT", &H::handRT);
    t.Field("handImage", &H::handImage);
    // A field's description names the method the debug panel calls after an edit.
    t.Field("active", &H::active, Command::Described("OnActiveChange"));
    t.Field("circle", &H::circle, Command::Described("OnCircleChange"));
    t.Field("speed", &H::speed, Command::FloatRange(0, 25));
    t.Field("size", &H::size, Command::FloatRange(2, 10));
    t.Field("assets", &H::assets);
    t.Field("index", &H::index);
    t.Method("Next", &H::Next);
    t.Method("Previous", &H::Previous);
    t.Method("OnActiveChange", &H::OnActiveChange, std::nullopt);
    t.Method("OnCircleChange", &H::OnCircleChange, std::nullopt);
}

IH_TYPE(PallimorTools::MobileInputs::InputDownOverGraphic) {}

namespace PallimorTools::MobileInputs {

void UAHand::Awake() {
    Zarbo::Zarbo::Subscribe(this);
    SetDown(false);
}

void UAHand::Update() {
    // Comes before the `active` test, so switching the hand off does not stop the ticking.
    MobileInputs::Tick();
    if (!active) return;
    const MobileInputs& m = MobileInputs::Current();
    // A release wins over a press or hold reported in the same frame.
    SetDown((m.down || m.hold) && !m.up);
    ih::SceneObject* hand = self.Get();
    if (!hand) return;
    ih::Transform& t = hand->GetTransform();
    const ih::Vec3 target{m.position, 0.0f};
    // A new press jumps straight to the finger; otherwise the hand would glide over from the
    // previous touch.
    if (m.down) t.SetPosition(target);
    // Each frame covers a share of the remaining distance: speed 10 at 0.02 s gives 0.2. The clamp
    // makes a long frame land on the finger instead of overshooting.
    if (m.hold) {
        // Unscaled: the hand keeps its speed whatever the game's time scale.
        const float k = ih::math::Clamp01(ih::Time::UnscaledDeltaTime() * speed);
        t.SetPosition(glm::mix(t.Position(), target, k));
        t.SetLocalScale(ih::Vec3(size));
        t.SetAsLastSibling();
    }
}

void UAHand::Hand(int i) {
    if (i >= 0 && i < int(assets.size())) index = i;
    // Also catches an empty list and a stored index out of range; the picture and offset then stay
    // as they were.
    if (index < 0 || index >= int(assets.size())) return;
    const Asset& current = assets[size_t(index)];
    _sprite = current.sprite;
    if (ih::Image* image = handImage.Get()) image->sprite = current.sprite;
    if (ih::SceneObject* rt = handRT.Get())
        rt->GetTransform().SetLocalPosition({current.offset, 0.0f});
}

void UAHand::Next() {
    if (assets.empty()) return;
    Hand((index + 1) % int(assets.size()));
}

void UAHand::Previous() {
    if (assets.empty()) return;
    const int n = int(assets.size());
    // In C++ the remainder of a negative number is negative. With three pictures and index 0, -1 %
    // 3 is -1, and adding 3 gives 2, the last one.
    Hand(((index - 1) % n + n) % n);
}

// Update returns early while inactive, so the "Down" flag has to be cleared here or it would stay
// set. Switching on goes back to the first picture.
void UAHand::OnActiveChange() {
    if (active)
        Hand(0);
    else
        SetDown(false);
}

void UAHand::SetDown(bool down) {
    _down = down;
    if (ih::AnimationController* a = anim.Get()) a->SetBool("Down", down);
}

void UAHand::OnCircleChange() {
    if (ih::SceneObject* c = circleRT.Get()) c->SetActive(circle);
}

// --- InputDownOverGraphic --------------------------------------------------------------

void InputDownOverGraphic::OnEnable() {
    _pointer = ih::Input::UiPointer().Subscribe([this](const ih::UiPointerEvent& e) {
        if (e.phase != ih::UiPointerPhase::Down) return;
        // Every enabled relay gets the event and makes this same walk; only the one that finds
        // itself first raises OnDown.
        ih::SceneObject* hit = ih::Input::UiElementAt(e.position);
        // The nearest relay up from the element hit takes the press.
        for (ih::Transform* t = hit ? &hit->GetTransform() : nullptr; t; t = t->Parent()) {
            // A disabled relay does not block the press: the walk goes on to its parents.
            if (auto* relay = t->Owner().GetComponent<InputDownOverGraphic>();
                relay && relay->IsActiveAndEnabled()) {
                if (relay == this) OnDown.Invoke();
                return;
            }
        }
    });
}

// The callback holds `this`, so it must not outlive the enabled state.
void InputDownOverGraphic::OnDisable() {
    _pointer.Unsubscribe();
}

}  // namespace PallimorTools::MobileInputs
