/*
 * Implements a sliding switch and a colour picker, with the hex conversions the picker uses. A
 * press flips the switch's value and tells listeners at once, while the per-frame update eases the
 * knob and colours towards the new state. In the picker, a pointer position becomes a fraction of
 * the palette picture, then a sampled pixel, then the current colour; typed hex joins the same
 * path at SetColor, which repaints the field and previews. Closing goes through a validate or
 * cancel callback before the picker hides.
 */
#include "debug/ZarboWidgets.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using PallimorTools::Zarbo::ColorPicker;
using PallimorTools::Zarbo::NiceToggle;

IH_TYPE(PallimorTools::Zarbo::NiceToggle::StateSettings) {
    t.Field("text", &StateSettings::text);
    t.Field("textColor", &StateSettings::textColor);
    t.Field("backColor", &StateSettings::backColor);
}

// The animated position and current colours are not registered; Teleport derives them from `value`
// and the two state sets.
IH_TYPE(PallimorTools::Zarbo::NiceToggle) {
    t.Field("centerImage", &NiceToggle::centerImage);
    t.Field("centerRT", &NiceToggle::centerRT);
    t.Field("backImage", &NiceToggle::backImage);
    t.Field("backRT", &NiceToggle::backRT);
    t.Field("text", &NiceToggle::text);
    t.Field("trueSet", &NiceToggle::trueSet);
    t.Field("falseSet", &NiceToggle::falseSet);
    t.Field("instant", &NiceToggle::instant);
    t.Field("offset", &NiceToggle::offset);
    t.Field("value", &NiceToggle::value);
    t.Callable("Press", &NiceToggle::Press);
}

IH_TYPE(PallimorTools::Zarbo::ColorPicker::PaletteButton) {
    t.Field("image", &PaletteButton::image);
    t.Field("button", &PaletteButton::button);
    t.Field("text", &PaletteButton::text);
}

IH_TYPE(PallimorTools::Zarbo::ColorPicker) {
    t.Field("textureRectTransform", &ColorPicker::textureRectTransform);
    t.Field("aimRT", &ColorPicker::aimRT);
    t.Field("textureImage", &ColorPicker::textureImage);
    t.Field("text", &ColorPicker::text);
    t.Field("inputfield", &ColorPicker::inputfield);
    t.Field("paletteButtonPrefab", &ColorPicker::paletteButtonPrefab);
    t.Field("paletteHolder", &ColorPicker::paletteHolder);
    t.Field("previews", &ColorPicker::previews);
    t.Field("sensitivity", &ColorPicker::sensitivity);
    t.Field("textures", &ColorPicker::textures);
    t.Callable("Validate", &ColorPicker::Validate);
    t.Callable("Cancel", &ColorPicker::Cancel);
}

namespace PallimorTools::Zarbo {

namespace {
ih::Color Mix(const ih::Color& a, const ih::Color& b, float t) {
    // The clamp is relied on: GetColorDarknessRatio can return up to 2.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
int Byte(float v) {
    // Clamping keeps each component to two hex digits, and rounding lets a parsed byte survive the
    // round trip: 128 / 255 comes back as 128, written "80".
    return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
}  // namespace

std::string HexOf(const ih::Color& c, bool alpha) {
    char buffer[16];
    if (alpha)
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", Byte(c.r), Byte(c.g), Byte(c.b),
                      Byte(c.a));
    else
        std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", Byte(c.r), Byte(c.g), Byte(c.b));
    return buffer;
}

bool ParseHexColor(std::string_view hex, ih::Color& out) {
    // The leading # is optional. `out` is written only after every digit has parsed, so a failure
    // leaves the caller's colour as it was.
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    // Six digits leave alpha at 255, fully opaque.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        unsigned byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = hex[i * 2 + k];
            unsigned d;
            if (ch >= '0' && ch <= '9')
                d = unsigned(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                d = unsigned(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                d = unsigned(ch - 'A' + 10);
            else
                return false;
            // The first digit is the high one: "A3" gives 10, then 10 * 16 + 3 = 163.
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

// --- switch --------------------------------------------------------------------------------

void NiceToggle::Initialize(bool b) {
    // Sets the state without invoking `pressed`, so showing an initial value does not count as an
    // edit. Teleport reads `value`, so it comes second.
    value = b;
    Teleport();
}

void NiceToggle::Press() {
    value = !value;
    // Listeners run after the flip and receive the new value. Without `instant`, the movement is
    // left to Update.
    pressed.Invoke(value);
    if (instant) Teleport();
}

void NiceToggle::Refresh() {
    const StateSettings& s = value ? trueSet : falseSet;
    // The caption changes as soon as `value` does, even while the knob and colours are still
    // easing.
    if (ih::Text* label = text.Get()) label->text = s.text;
}

void NiceToggle::Teleport() {
    const StateSettings& s = value ? trueSet : falseSet;
    position = value ? 1.0f : -1.0f;
    p = position;
    backColor = s.backColor;
    textColor = s.textColor;
    Apply();
}

void NiceToggle::Update() {
    const StateSettings& s = value ? trueSet : falseSet;
    const float goal = value ? 1.0f : -1.0f;
    // Real time: the panel usually runs with the game frozen.
    const float k = std::min(1.0f, SPEED * ih::Time::UnscaledDeltaTime());
    // Covers a share of the remaining distance: from -1 to 1 with a share of 0.25, the position
    // goes to -0.5, then -0.125. Capping the share at 1 stops a long frame from overshooting.
    position += (goal - position) * k;
    // The easing only approaches its goal, so the last thousandth is snapped.
    if (std::fabs(goal - position) < 1e-3f) position = goal;
    p = position;
    backColor = Mix(backColor, s.backColor, k);
    textColor = Mix(textColor, s.textColor, k);
    Apply();
}

void NiceToggle::Apply() {
    Refresh();
    if (ih::RectTransform* knob = centerRT.Get()) knob->anchoredPosition = {position * offset, 0};
    if (ih::Image* image = backImage.Get()) image->color = backColor;
    if (ih::Text* label = text.Get()) label->color = textColor;
}

// --- colour picker -------------------------------------------------------------------------

void ColorPicker::Awake() {
    if (ih::InputField* input = inputfield.Get()) {
        // The callback holds a reference it checks, not a bare `this`. Text that does not parse
        // leaves the colour unchanged.
        ih::Ref<ColorPicker> self(this);
        _edit = input->onEndEdit.Subscribe([self](const std::string& hex) {
            if (ColorPicker* picker = self.Get()) picker->TrySetColor(hex);
        });
    }
}

void ColorPicker::Initialize() {
    // Runs once, since a second pass would append another row of buttons. `textures` must be
    // filled before the first Show; names added later get no button.
    if (_initialized) return;
    _initialized = true;
    ih::Button* source = paletteButtonPrefab.Get();
    ih::RectTransform* holder = paletteHolder.Get();
    if (source && holder) {
        for (size_t i = 0; i < textures.size(); ++i) {
            ih::Button* button = ih::Instantiate(*source, &holder->Owner().GetTransform());
            button->Owner().SetActive(true);
            PaletteButton entry;
            entry.button = ih::Ref<ih::Button>(button);
            entry.image = ih::Ref<ih::Image>(button->GetComponent<ih::Image>());
            entry.text = ih::Ref<ih::Text>(button->GetComponentInChildren<ih::Text>(true));
            if (ih::Text* label = entry.text.Get()) label->text = textures[i];
            ih::Ref<ColorPicker> self(this);
            // `i` is captured by value and indexes both `textures` and `paletteButtons`, which
            // match because each pass appends exactly one entry.
            _clicks.push_back(button->onClick.Subscribe([self, i] {
                if (ColorPicker* picker = self.Get()) picker->SelectPalette(i);
            }));
            paletteButtons.push_back(entry);
        }
    }
    // Stands outside the button block, so a first palette is chosen even without a prefab or
    // holder.
    if (!textures.empty()) SelectPalette(0);
}

void ColorPicker::SelectPalette(size_t i) {
    if (i >= textures.size()) return;
    texture = textures[i];
    for (size_t k = 0; k < paletteButtons.size(); ++k)
        if (ih::Image* image = paletteButtons[k].image.Get())
            image->color = k == i ? ih::Color::White() : ih::Color(0.5f, 0.5f, 0.5f, 1);
    if (ih::Image* picture = textureImage.Get()) picture->sprite = texture;
}

void ColorPicker::Show() {
    // Builds the palette before display; SetColor then repaints from the stored `color`, which a
    // caller may set beforehand.
    Initialize();
    Owner().SetActive(true);
    SetColor(color);
}

void ColorPicker::Hide() {
    // Ends a drag still in progress, so it cannot carry on when the picker is shown again.
    movement = false;
    Owner().SetActive(false);
}

void ColorPicker::SetColor(ih::Color _color) {
    color = _color;
    if (ih::InputField* input = inputfield.Get()) {
        input->SetText(HexOf(color, false), false);
        if (ih::Text* label = input->textComponent.Get())
            label->color = Mix(ih::Color::White(), ih::Color::Black(), GetColorDarknessRatio());
    }
    for (const ih::Ref<ih::Image>& preview : previews)
        if (ih::Image* image = preview.Get()) image->color = color;
}

float ColorPicker::GetColorDarknessRatio() const {
    // Despite the name, this grows with brightness: twice the mean component. Black gives 0 and
    // white text, mid-grey gives 1 and black text; brighter colours exceed 1 and stay black
    // through the clamp in Mix.
    return (color.r + color.g + color.b) / 3.0f * 2.0f;
}

bool ColorPicker::TrySetColor(const std::string& hex) {
    ih::Color parsed;
    if (!Zarbo::ParseHexColor(hex, parsed)) return false;
    SetColor(parsed);
    // A typed colour has no known spot in the picture, so the aim mark is hidden until the next
    // pointer pick.
    if (ih::RectTransform* aim = aimRT.Get()) aim->Owner().SetActive(false);
    return true;
}

void ColorPicker::Validate() {
    if (onValidate) onValidate(color);
    Hide();
}

void ColorPicker::Cancel() {
    if (onCancel) onCancel();
    Hide();
}

bool ColorPicker::Sample(ih::Vec2 at, ih::Color& out) const {
    ih::UiSystem* ui = ih::UiSystem::Find();
    // Each failure returns before `out` is written, so the caller keeps its colour.
    if (!ui || texture.empty()) return false;
    ih::UiResources& res = ui->Resources();
    const ih::SpriteInfo* sprite = res.sprites.Find(texture);
    if (!sprite) return false;
    out = ih::SpriteAtlas::Pixel(res.atlas, *sprite, at);
    return true;
}

void ColorPicker::AimAt(ih::Vec2 screenPoint) {
    ih::RectTransform* picture = textureRectTransform.Get();
    if (!picture) return;
    const ih::UiRect r = picture->WorldRect();
    // An empty rectangle would make the divisions below divide by zero.
    if (r.width <= 0 || r.height <= 0) return;
    // With a left edge of 100 and a width of 200, x = 150 gives 0.25 and x = 400 is held to 1.
    position = {std::clamp((screenPoint.x - r.x) / r.width, 0.0f, 1.0f),
                std::clamp((screenPoint.y - r.y) / r.height, 0.0f, 1.0f)};
    if (ih::RectTransform* aim = aimRT.Get()) {
        aim->Owner().SetActive(true);
        // Placing both anchors at the fraction keeps the mark on the same spot if the picture is
        // resized.
        aim->anchorMin = aim->anchorMax = position;
        aim->anchoredPosition = {0, 0};
    }
    ih::Color sampled;
    if (Sample(position, sampled)) SetColor(sampled);
}

bool ColorPicker::OnPointerDown(const ih::Vec2& screenPoint) {
    ih::RectTransform* picture = textureRectTransform.Get();
    // A press outside the picture is declined and starts no drag.
    if (!picture || !picture->ContainsScreenPoint(screenPoint)) return false;
    movement = true;
    pPosition = screenPoint;
    AimAt(screenPoint);
    return true;
}

void ColorPicker::OnPointerDrag(const ih::Vec2& screenPoint) {
    ih::RectTransform* picture = textureRectTransform.Get();
    // Only a press that began in the picture can drag; the pointer may then leave it, as AimAt
    // clamps the result.
    if (!movement || !picture) return;
    const ih::UiRect r = picture->WorldRect();
    const ih::Vec2 moved = (screenPoint - pPosition) * sensitivity;
    pPosition = screenPoint;
    // Moves on from the current aim, not the pointer, so `sensitivity` can slow the motion. With
    // left edge 100, width 200, aim 0.25 and sensitivity 0.5, a 40-unit move gives 100 + 50 + 20 =
    // 170, or 0.35.
    AimAt({r.x + position.x * r.width + moved.x, r.y + position.y * r.height + moved.y});
}

}  // namespace PallimorTools::Zarbo
