/*
 * Sizes, places and fades the joystick's graphics. Initialize ties a skin to its joystick,
 * OnActivate measures the sizes, OnDown and OnUp fade the group, and OnUpdate follows the
 * joystick's positions. Default moves the stick to the current position, while Stretchy keeps it
 * at the start and scales and turns it instead. Missing objects or UI components are skipped, but
 * the alpha and sizes stay readable on the skin.
 */
#include "input/JoystickSkins.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/ui/Canvas.hpp"

#include <cmath>

IH_TYPE(PallimorTools::VirtualJoysticks::Skin) {
    t.Field("virtualJoystick", &PallimorTools::VirtualJoysticks::Skin::virtualJoystick);
}
IH_TYPE(PallimorTools::VirtualJoysticks::DisplaySkin) {
    using S = PallimorTools::VirtualJoysticks::DisplaySkin;
    t.Field("stickFactorRadius", &S::stickFactorRadius);
    t.Field("mainCanvasGroup", &S::mainCanvasGroup);
    t.Field("rootRectTransfrom", &S::rootRectTransfrom);
    t.Field("centerRectTransfrom", &S::centerRectTransfrom);
    t.Field("stickRectTransfrom", &S::stickRectTransfrom);
    t.Field("displayAnimationDuration", &S::displayAnimationDuration);
}
IH_TYPE(PallimorTools::VirtualJoysticks::Default) {
    t.Field("limitType", &PallimorTools::VirtualJoysticks::Default::limitType);
}
IH_TYPE(PallimorTools::VirtualJoysticks::Stretchy) {
    t.Field("scaleFactor", &PallimorTools::VirtualJoysticks::Stretchy::scaleFactor);
}

namespace PallimorTools::VirtualJoysticks {

void Skin::Initialize(VirtualJoystick* joystick) {
    virtualJoystick = joystick;
    OnInitialize();
}

// --- shared display --------------------------------------------------------------------

float DisplaySkin::Diameter() const {
    // The radius in centimetres becomes pixels, then canvas units through the centre's world
    // scale: radius 1 at 60 px per cm is 120 px across, or 60 units at scale 2. Without a joystick
    // the radius is 1, and without a centre the scale is 1.
    const VirtualJoystick* j = virtualJoystick.Get();
    const float radius = j ? j->movementRadius : 1.0f;
    const ih::SceneObject* centre = centerRectTransfrom.Get();
    const float scale = centre ? centre->GetTransform().LossyScale().x : 1.0f;
    return std::round(radius * 2.0f * VirtualJoystick::PxPerCm() / scale);
}

bool DisplaySkin::ShowsOnlyWhileTouched() const {
    const VirtualJoystick* j = virtualJoystick.Get();
    // A skin without a joystick counts as Default, so it shows only while touched.
    const JoystickTypes type = j ? j->JoystickType() : JoystickTypes::Default;
    return type == JoystickTypes::Default || type == JoystickTypes::Follow;
}

void DisplaySkin::ShowAlpha(float alpha) {
    displaySequence.Kill();
    _alpha = alpha;
    ApplyAlpha();
}

// Starts from the present alpha, so a release during the fade-in fades out from the level reached,
// without a jump.
void DisplaySkin::FadeTo(float alpha) {
    displaySequence.Kill();
    if (displayAnimationDuration <= 0) {
        _alpha = alpha;
        ApplyAlpha();
        return;
    }
    // The callback goes through a Ref and checks it, because the fade may still be running when
    // the skin is gone.
    ih::Ref<DisplaySkin> self(this);
    displaySequence = ih::Tweens::Float(_alpha, alpha, displayAnimationDuration, [self](float a) {
                          if (DisplaySkin* s = self.Get()) {
                              s->_alpha = a;
                              s->ApplyAlpha();
                          }
                      }).SetTarget(ih::Ref<ih::EngineObject>(this));
}

void DisplaySkin::ApplyAlpha() {
    if (ih::SceneObject* o = mainCanvasGroup.Get())
        if (auto* group = o->GetComponent<ih::CanvasGroup>()) group->alpha = _alpha;
}

void DisplaySkin::ApplySizes() {
    if (ih::SceneObject* o = centerRectTransfrom.Get())
        if (auto* rt = o->GetComponent<ih::RectTransform>()) rt->sizeDelta = _centerSize;
    if (ih::SceneObject* o = stickRectTransfrom.Get())
        if (auto* rt = o->GetComponent<ih::RectTransform>()) rt->sizeDelta = _stickSize;
}

void DisplaySkin::OnDown() {
    if (ShowsOnlyWhileTouched()) FadeTo(1);
}

void DisplaySkin::OnUp() {
    if (ShowsOnlyWhileTouched()) FadeTo(0);
}

void DisplaySkin::Place(const ih::Ref<ih::SceneObject>& rect, ih::Vec2 position) {
    if (ih::SceneObject* o = rect.Get()) o->GetTransform().SetPosition({position, 0.0f});
}

// --- Default ---------------------------------------------------------------------------

void Default::Resize() {
    const float d = Diameter();
    const float s = std::round(stickFactorRadius * d);
    // With d = 200 and s = 100 the centre is 200 for Center, 300 for EdgeOut and 100 for EdgeIn.
    // When the stick is 100 from the middle, the ring's edge thus meets the stick's middle, outer
    // edge or inner edge.
    float centre = d;
    if (limitType == LimitTypes::EdgeOut) centre = d + s;
    if (limitType == LimitTypes::EdgeIn) centre = d - s;
    _centerSize = {centre, centre};
    _stickSize = {s, s};
    ApplySizes();
}

void Default::OnActivate() {
    ShowAlpha(1);
    Resize();
    if (ShowsOnlyWhileTouched()) ShowAlpha(0);
}

void Default::OnUpdate() {
    const VirtualJoystick* j = virtualJoystick.Get();
    if (!j) return;
    // Sizes are in canvas units: the canvas's scale is only known once the UI has laid it
    // out (after activation) and changes with the window, so the ring matches the stick's
    // reach in pixels only when it is measured again.
    Resize();
    Place(centerRectTransfrom, j->StartPosition());
    Place(stickRectTransfrom, j->CurrentPosition());
}

// --- Stretchy --------------------------------------------------------------------------

void Stretchy::OnActivate() {
    ShowAlpha(1);
    // Replaces any loaded value. A magnitude of 1 then lengthens the stick by one diameter: with
    // factor 0.5 and d = 200 the stick is 100, scaleFactor is 2, and the y scale of 3 gives 300.
    scaleFactor = 1.0f / stickFactorRadius;
    const float d = Diameter();
    const float s = std::round(stickFactorRadius * d);
    _centerSize = _stickSize = {s, s};
    ApplySizes();
    if (ShowsOnlyWhileTouched()) ShowAlpha(0);
}

void Stretchy::OnUpdate() {
    const VirtualJoystick* j = virtualJoystick.Get();
    if (!j) return;
    Place(centerRectTransfrom, j->StartPosition());
    Place(stickRectTransfrom, j->StartPosition());
    ih::SceneObject* stick = stickRectTransfrom.Get();
    if (!stick) return;
    stick->GetTransform().SetLocalScale({1.0f, scaleFactor * j->InputMagnitude() + 1.0f, 1.0f});
    // Up onto the input's direction: a turn about the screen's normal.
    const ih::Vec2 n = j->InputNormalized();
    // Input (1, 0) gives atan2(-1, 0) = -90 degrees, which turns up to the right. Near-zero input
    // has no direction, so the stick stays unrotated.
    const float angle = glm::dot(n, n) > 1e-12f ? std::atan2(-n.x, n.y) : 0.0f;
    stick->GetTransform().SetRotation(glm::angleAxis(angle, ih::Vec3(0.0f, 0.0f, 1.0f)));
}

}  // namespace PallimorTools::VirtualJoysticks
