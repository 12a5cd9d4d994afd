// Visible UI elements (images, text labels) and buttons.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/reflect/AuthoredEvent.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/RichTextParser.hpp"

#include <string>
#include <vector>

namespace ih {

class UiQuadWriter;
class UiResources;
struct SpriteInfo;
struct RasterGlyph;

// Base of everything the UI draws. Drawn in hierarchy order under its canvas; hit by the
// UI hit test when `raycastTarget` is set and no UI group above blocks touches.
class Graphic : public Component {
    IH_ABSTRACT_CLASS(Graphic, Component)

public:
    Color color = Color::White();
    bool raycastTarget = true;

    // Colour multiplier from a button's state (normal, pressed, disabled).
    const Color& Tint() const { return _tint; }
    void SetTint(const Color& tint) { _tint = tint; }

    // Layout time (every frame, headless too): `rect` is the graphic's rectangle.
    virtual void OnLayout(const UiRect& /*rect*/, UiResources& /*res*/) {}
    // Writes the quads of the graphic; `pixelScale` is screen pixels per canvas unit.
    virtual void Populate(UiQuadWriter& writer, const UiRect& rect, UiResources& res,
                          float pixelScale) = 0;

private:
    Color _tint = Color::White();
};

enum class ImageType { Simple = 0, Filled = 1 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Graphic {
    IH_CLASS(Image, Graphic)

public:
    std::string sprite;  // atlas sprite name; empty: a plain coloured rectangle
    ImageType imageType = ImageType::Simple;  // "type" names the class in content
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;    // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top;
                           // radial: 0 bottom, 1 right, 2 top, 3 left
    float fillAmount = 1;  // 0–1, Filled only
    bool fillClockwise = true;
    bool preserveAspect = false;

    void Populate(UiQuadWriter& writer, const UiRect& rect, UiResources& res,
                  float pixelScale) override;
    // The sprite in the atlas, none when unset or missing (missing ones warn once).
    const SpriteInfo* ResolvedSprite(UiResources& res);

private:
    std::string _resolvedName;
    const SpriteInfo* _resolved = nullptr;
    bool _resolvedOnce = false;
};

// A text label with rich text (see RichTextParser.hpp). Laid out in canvas units with the
// font's unhinted metrics; glyphs are rasterised for the canvas's pixel scale.
class Text : public Graphic {
    IH_CLASS(Text, Graphic)

public:
    std::string text;
    std::string font = "DejaVuSans";
    float fontSize = 36;  // canvas units
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    bool wordWrap = true;
    float lineSpacing = 0;  // extra space between lines, em

    void OnLayout(const UiRect& rect, UiResources& res) override;
    void Populate(UiQuadWriter& writer, const UiRect& rect, UiResources& res,
                  float pixelScale) override;

    // From the last layout: size of the laid-out text, and counts.
    Vec2 PreferredSize() const { return _preferred; }
    size_t GlyphCount() const { return _glyphs.size(); }
    int LineCount() const { return _lineCount; }
    const RichTextParse& Parsed() const { return _parse; }

    struct LaidGlyph {
        float x = 0, baseline = 0;  // pen position, local canvas units
        float size = 0;             // em in canvas units
        uint32_t codepoint = 0;
        int sprite = -1;  // ≥ 0: a sprite (index in the atlas's name order)
        int16_t face = 0;
        bool italic = false;
        bool hasColor = false;
        Color color;
        // Cached bitmap for `rasterPx`.
        const RasterGlyph* raster = nullptr;
        int rasterPx = 0;
    };
    const std::vector<LaidGlyph>& Glyphs() const { return _glyphs; }

    // Bands of the rich-text runs, one per stretch of a line with the same look.
    struct LaidBand {
        enum class Kind : uint8_t { Mark, Underline, Strikethrough };
        Kind kind = Kind::Mark;
        UiRect rect;            // local canvas units
        bool hasColor = false;  // false: the label's colour (lines only)
        Color color;
    };
    const std::vector<LaidBand>& Bands() const { return _bands; }

private:
    void Relayout(const UiRect& rect, UiResources& res);
    // Extends the band of this kind the previous item opened, or starts one; `on` false
    // ends the run.
    void AddBand(int open[3], LaidBand::Kind kind, bool on, const UiRect& rect, bool hasColor,
                 const Color& bandColor);

    // Inputs of the cached layout.
    std::string _laidText;
    std::string _laidFont;
    float _laidSize = -1, _laidSpacing = 0;
    UiRect _laidRect;
    TextAnchor _laidAlignment = TextAnchor::UpperLeft;
    bool _laidRich = true, _laidWrap = true, _parsed = false;

    RichTextParse _parse;
    std::vector<LaidGlyph> _glyphs;
    std::vector<LaidBand> _bands;
    Vec2 _preferred{0};
    int _lineCount = 0;
};

// A clickable element. Clicks come from the UI's pointer functions (Ui.hpp): a press and
// a release over the same interactable button. Its state tints the target graphic.
class Button : public Component {
    IH_CLASS(Button, Component)

public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;  // none: the graphic on the same object
    Color normalColor = Color::White();
    Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1);
    Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);

    AuthoredEvent<> onClick;  // content: "onClick": [{"target": "#id", "method": "Name"}]

    // Its own flag and every UI group above it.
    bool IsInteractable() const;
    bool IsPressed() const { return _pressCount > 0; }
    // Raises onClick when interactable (what a completed press does).
    void Click();

    Graphic* TargetGraphic() const;
    // The tint the button's state gives its graphic.
    Color StateColor() const;

private:
    friend class UiSystem;
    int _pressCount = 0;
};

}  // namespace ih

IH_ENUM(ih::ImageType, Simple, Filled)
IH_ENUM(ih::FillMethod, Horizontal, Vertical, Radial360)
