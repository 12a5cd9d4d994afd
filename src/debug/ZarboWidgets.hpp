// Small widgets of the debug panel: the two-state switch and the colour picker.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Component.hpp"
#include "platform/ui/Widgets.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ih {
class Button;
class Image;
class InputField;
class RectTransform;
class Text;
}  // namespace ih

namespace PallimorTools::Zarbo {

// A switch whose knob slides to the side of its value; colours and text follow the state.
class NiceToggle : public ih::Component {
    IH_CLASS(NiceToggle, ih::Component)

public:
    struct StateSettings {
        IH_RECORD(StateSettings)
    public:
        std::string text;
        ih::Color textColor = ih::Color::White();
        ih::Color backColor = ih::Color::White();
    };

    static constexpr float SPEED = 12;  // share of the way covered per second, eased

    ih::Ref<ih::Image> centerImage;
    ih::Ref<ih::RectTransform> centerRT;
    ih::Ref<ih::Image> backImage;
    ih::Ref<ih::RectTransform> backRT;
    ih::Ref<ih::Text> text;
    StateSettings trueSet;
    StateSettings falseSet;
    bool instant = false;  // snap instead of sliding
    float offset = 40;     // knob distance from the middle, canvas units
    bool value = false;
    ih::Color backColor = ih::Color::White();
    ih::Color textColor = ih::Color::White();
    float position = 0;  // −1 (false) … 1 (true)
    float p = 0;
    ih::Event<bool> pressed;  // the new value

    void Initialize(bool b);
    void Press();
    void Refresh();
    // Puts the knob and colours at the current state at once.
    void Teleport();

    void Update() override;

private:
    void Apply();
};

// Picks a colour from palette pictures (sprites) by aiming on them, or by hex text. A
// finger that goes down on the picture aims there; while held, the aim follows its
// movement times `sensitivity`.
class ColorPicker : public ih::Component, public ih::PointerTarget {
    IH_CLASS(ColorPicker, ih::Component)

public:
    struct PaletteButton {
        IH_RECORD(PaletteButton)
    public:
        ih::Ref<ih::Image> image;
        ih::Ref<ih::Button> button;
        ih::Ref<ih::Text> text;
    };

    ih::Ref<ih::RectTransform> textureRectTransform;
    ih::Ref<ih::RectTransform> aimRT;
    ih::Ref<ih::Image> textureImage;
    ih::Ref<ih::Text> text;
    ih::Ref<ih::InputField> inputfield;
    ih::Ref<ih::Button> paletteButtonPrefab;  // a button with a Text under it
    ih::Ref<ih::RectTransform> paletteHolder;
    std::vector<ih::Ref<ih::Image>> previews;
    float sensitivity = 1;
    std::vector<std::string> textures;  // palette sprite names
    ih::Vec2 position{0.5f, 0.5f};      // the aim, 0 … 1 across the picture
    std::string texture;                // the palette shown
    ih::Color color = ih::Color::White();
    std::function<void(ih::Color)> onValidate;
    std::function<void()> onCancel;
    std::vector<PaletteButton> paletteButtons;
    ih::Vec2 pPosition{0.0f};
    bool movement = false;  // a finger went down on the picture and is held

    void Initialize();
    void Show();
    void Hide();
    void SetColor(ih::Color _color);
    ih::Color GetColor() const { return color; }
    // "#RRGGBB" or "#RRGGBBAA" (the '#' optional); false leaves the colour.
    bool TrySetColor(const std::string& hex);
    void Validate();
    void Cancel();
    // (r + g + b) / 3 × 2: how far the text over the colour turns from white to black.
    float GetColorDarknessRatio() const;
    void SelectPalette(size_t index);
    // The colour of the shown palette at `at` (0 … 1 across it).
    bool Sample(ih::Vec2 at, ih::Color& out) const;
    // Aims at a screen point on the picture and takes the colour under it.
    void AimAt(ih::Vec2 screenPoint);

    bool OnPointerDown(const ih::Vec2& screenPoint) override;
    void OnPointerDrag(const ih::Vec2& screenPoint) override;
    void OnPointerUp(const ih::Vec2&, bool) override { movement = false; }
    void OnPointerCancel() override { movement = false; }
    void Awake() override;

private:
    std::vector<ih::Subscription> _clicks;
    ih::Subscription _edit;
    bool _initialized = false;
};

// "#RRGGBB" of the colour (with "AA" when `alpha`).
std::string HexOf(const ih::Color& c, bool alpha);
bool ParseHexColor(std::string_view hex, ih::Color& out);

}  // namespace PallimorTools::Zarbo
