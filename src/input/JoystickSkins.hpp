// Skins draw the virtual joystick: a centre and a stick, shown through a fading UI group.
//
// The skins keep everything drawing needs: the group's alpha (Alpha()), the rectangles'
// sizes in canvas units (CenterSize(), StickSize()) and the rectangles' objects, whose
// world positions they set in screen pixels (the convention of screen-space UI) and, for
// Stretchy, the stick's scale and rotation. On a canvas, the alpha goes to the UI group on
// `mainCanvasGroup` and the sizes to the rectangles' RectTransforms, so their images draw
// the joystick.
#pragma once

#include "input/VirtualJoystick.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/tween/Tween.hpp"

namespace PallimorTools::VirtualJoysticks {

class Skin : public ih::Component {
    IH_ABSTRACT_CLASS(Skin, ih::Component)

public:
    ih::Ref<VirtualJoystick> virtualJoystick;

    // Stores the joystick, then OnInitialize.
    void Initialize(VirtualJoystick* joystick);
    virtual void OnInitialize() {}
    virtual void OnActivate() {}
    virtual void OnDown() {}
    virtual void OnUpdate() {}
    virtual void OnUp() {}
    virtual void OnDeactivate() {}
    // The object whose position is the joystick's authored centre; nullptr: the joystick's own.
    virtual ih::SceneObject* InitialPosition() { return nullptr; }

protected:
    Skin() = default;
};

// What Default and Stretchy share: the rectangles, the group fade and the sizing.
class DisplaySkin : public Skin {
    IH_ABSTRACT_CLASS(DisplaySkin, Skin)

public:
    float stickFactorRadius = 0.5f;  // stick size as a fraction of the diameter
    ih::Ref<ih::SceneObject> mainCanvasGroup;
    ih::Ref<ih::SceneObject> rootRectTransfrom;
    ih::Ref<ih::SceneObject> centerRectTransfrom;
    ih::Ref<ih::SceneObject> stickRectTransfrom;
    float displayAnimationDuration = 0.1f;  // seconds of the show / hide fade

    float Alpha() const { return _alpha; }
    ih::Vec2 CenterSize() const { return _centerSize; }
    ih::Vec2 StickSize() const { return _stickSize; }
    bool IsFading() const { return displaySequence.IsActive(); }

    void OnInitialize() override { ShowAlpha(0); }
    void OnDeactivate() override { ShowAlpha(0); }
    // Default and Follow joysticks show only while touched.
    void OnDown() override;
    void OnUp() override;
    ih::SceneObject* InitialPosition() override { return rootRectTransfrom.Get(); }

protected:
    DisplaySkin() = default;
    // The diameter in canvas units: round(radius × 2 × pxPerCm ÷ the centre's world scale x).
    float Diameter() const;
    bool ShowsOnlyWhileTouched() const;
    // Stops a running fade and sets the alpha.
    void ShowAlpha(float alpha);
    void FadeTo(float alpha);
    static void Place(const ih::Ref<ih::SceneObject>& rect, ih::Vec2 position);
    // Hands the alpha and the sizes to the UI components, where there are some.
    void ApplyAlpha();
    void ApplySizes();

    ih::TweenHandle displaySequence;  // the running fade
    float _alpha = 0;
    ih::Vec2 _centerSize{0.0f}, _stickSize{0.0f};
};

enum class LimitTypes { Center = 0, EdgeOut = 1, EdgeIn = 2 };

class Default : public DisplaySkin {
    IH_CLASS(Default, DisplaySkin)

public:
    LimitTypes limitType = LimitTypes::Center;

    void SetLimitType(LimitTypes type) { limitType = type; }
    void OnActivate() override;
    void OnUpdate() override;

private:
    void Resize();
};

// A stick that stretches from the centre toward the finger.
class Stretchy : public DisplaySkin {
    IH_CLASS(Stretchy, DisplaySkin)

public:
    float scaleFactor = 0;

    void OnActivate() override;
    void OnUpdate() override;
};

}  // namespace PallimorTools::VirtualJoysticks

IH_ENUM(PallimorTools::VirtualJoysticks::LimitTypes, Center, EdgeOut, EdgeIn)
