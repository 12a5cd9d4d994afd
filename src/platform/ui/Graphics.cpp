/*
 * Turns images and text into textured quads, and gives buttons their click and state colour. An
 * image resolves its sprite by name, fits it to its rectangle and writes one quad or a radial fan.
 * Text works in two stages: OnLayout parses and places glyphs and bands when an input has changed,
 * and Populate draws that stored result, so layout must run first. Layout y points up while
 * texture v runs down, so the bottom of a rectangle takes the larger v wherever the two meet.
 */
#include "platform/ui/Graphics.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/ui/UiSystem.hpp"
#include "platform/ui/Widgets.hpp"

#include <algorithm>
#include <cmath>

// Fields are registered under string names that are separate from the members, so renaming a
// member alone does not change its registered name.
IH_TYPE(ih::Graphic) {
    t.Field("color", &ih::Graphic::color);
    t.Field("raycastTarget", &ih::Graphic::raycastTarget);
}
IH_TYPE(ih::Image) {
    t.Field("sprite", &ih::Image::sprite);
    t.Field("imageType", &ih::Image::imageType);
    t.Field("fillMethod", &ih::Image::fillMethod);
    t.Field("fillOrigin", &ih::Image::fillOrigin);
    t.Field("fillAmount", &ih::Image::fillAmount);
    t.Field("fillClockwise", &ih::Image::fillClockwise);
    t.Field("preserveAspect", &ih::Image::preserveAspect);
}
IH_TYPE(ih::Text) {
    t.Field("text", &ih::Text::text);
    t.Field("font", &ih::Text::font);
    t.Field("fontSize", &ih::Text::fontSize);
    t.Field("alignment", &ih::Text::alignment);
    t.Field("richText", &ih::Text::richText);
    t.Field("wordWrap", &ih::Text::wordWrap);
    t.Field("lineSpacing", &ih::Text::lineSpacing);
}
IH_TYPE(ih::Button) {
    t.Field("interactable", &ih::Button::interactable);
    t.Field("targetGraphic", &ih::Button::targetGraphic);
    t.Field("normalColor", &ih::Button::normalColor);
    t.Field("pressedColor", &ih::Button::pressedColor);
    t.Field("disabledColor", &ih::Button::disabledColor);
    t.ContentField("onClick", &ih::Button::onClick);
}

namespace ih {

// --- image -----------------------------------------------------------------------------

const SpriteInfo* Image::ResolvedSprite(UiResources& res) {
    // The flag is needed because a null _resolved is also the answer for an empty or unknown name.
    // Misses are kept like hits, so the lookup and the warning happen once per change of name, not
    // on each draw.
    if (!_resolvedOnce || _resolvedName != sprite) {
        _resolvedName = sprite;
        _resolvedOnce = true;
        _resolved = sprite.empty() ? nullptr : res.sprites.Find(sprite);
        if (!sprite.empty() && !_resolved) res.WarnMissingSprite(sprite);
    }
    return _resolved;
}

namespace {

// A point of `r` mapped into the texture region `uv` (v0 at the top).
Vec2 MapUv(const UiRect& r, const Vec4& uv, const Vec2& p) {
    // With uv = (0.25, 0.5, 0.5, 1.0), the bottom left corner of `r` maps to (0.25, 1.0) and the
    // top left to (0.25, 0.5). A side of zero length maps to the left or bottom edge instead of
    // dividing by zero.
    const float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
    const float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return {uv.x + (uv.z - uv.x) * fx, uv.w + (uv.y - uv.w) * fy};
}

// Where a ray from the centre at `angle` leaves the rectangle.
Vec2 BoundaryPoint(const UiRect& r, float angle) {
    const Vec2 c = r.Center();
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    const Vec2 d(std::cos(angle), std::sin(angle));
    // The ray meets a vertical side at one distance and a horizontal side at another; the nearer
    // one is the outline. An axis the ray barely moves along is skipped to avoid a huge quotient.
    // Sine and cosine are not both near zero, so t is set at least once.
    float t = std::numeric_limits<float>::max();
    if (std::fabs(d.x) > 1e-6f) t = std::min(t, hw / std::fabs(d.x));
    if (std::fabs(d.y) > 1e-6f) t = std::min(t, hh / std::fabs(d.y));
    return c + d * t;
}

// Draws a fan of triangles from the centre, split where the sweep passes a corner, because a
// straight edge between two sides would cut that corner off. For a square with origin 2 (top),
// clockwise and amount 0.25, the stops are 0, π/4 and π/2: two triangles that fill the top right
// quarter.
void RadialFill(UiQuadWriter& w, const UiRect& r, const Vec4& uv, const Color& color, int page,
                int origin, bool clockwise, float amount) {
    static constexpr float ORIGINS[4] = {-math::PI / 2, 0, math::PI / 2,
                                         math::PI};  // bottom, right, top, left
    const float start = ORIGINS[std::clamp(origin, 0, 3)];
    // Angles grow anticlockwise with y up, so a clockwise fill runs through them backwards.
    const float sign = clockwise ? -1.0f : 1.0f;
    const float sweep = amount * 2.0f * math::PI;
    const float corner = std::atan2(r.height, r.width);
    // Top right, top left, bottom left and bottom right, as angles from the centre.
    const float corners[4] = {corner, math::PI - corner, -math::PI + corner, -corner};
    // Offsets along the sweep where the outline turns a corner.
    float stops[6];
    int n = 0;
    stops[n++] = 0;
    float turns[4];
    int nt = 0;
    for (float a : corners) {
        // fmod keeps the sign of its input, so negative offsets are lifted by a full turn into the
        // 0 to 2π range. Corners that coincide with the start or end of the sweep are dropped, as
        // they would only add empty triangles.
        float d = std::fmod(sign * (a - start), 2.0f * math::PI);
        if (d < 0) d += 2.0f * math::PI;
        if (d > 1e-5f && d < sweep - 1e-5f) turns[nt++] = d;
    }
    for (int i = 1; i < nt; ++i)  // at most four: insertion order
        for (int j = i; j > 0 && turns[j - 1] > turns[j]; --j)
            std::swap(turns[j - 1], turns[j]);
    for (int i = 0; i < nt; ++i)
        stops[n++] = turns[i];
    stops[n++] = sweep;
    const Vec2 c = r.Center();
    const Vec2 cuv = MapUv(r, uv, c);
    for (int i = 0; i + 1 < n; ++i) {
        const Vec2 a = BoundaryPoint(r, start + sign * stops[i]);
        const Vec2 b = BoundaryPoint(r, start + sign * stops[i + 1]);
        // The last corner is repeated because the writer takes quads and this piece is a triangle.
        const Vec2 pos[4] = {c, a, b, b};
        const Vec2 uvs[4] = {cuv, MapUv(r, uv, a), MapUv(r, uv, b), MapUv(r, uv, b)};
        w.Quad(pos, uvs, color, page);
    }
}

}  // namespace

void Image::Populate(UiQuadWriter& w, const UiRect& rect, UiResources& res, float) {
    const SpriteInfo* s = ResolvedSprite(res);
    if (!sprite.empty() && !s) return;  // a missing sprite draws nothing (warned once)
    const Vec2 white = res.atlas.WhiteUv();
    // Without a sprite the region shrinks to a single white point on page 0, so the quad shows the
    // plain colour.
    const Vec4 uv = s ? s->uv : Vec4(white, white);
    const int page = s ? s->page : 0;
    UiRect r = rect;
    // Shrinks one side to the sprite's proportions and centres the result. A 100 × 50 sprite in a
    // 200 × 200 rectangle has aspect 2 against 1, so the height becomes 100 and y moves up by 50.
    if (preserveAspect && s && s->width > 0 && s->height > 0 && r.width > 0 && r.height > 0) {
        const float aspect = float(s->width) / float(s->height);
        if (r.width / r.height > aspect) {
            const float nw = r.height * aspect;
            r.x += (r.width - nw) * 0.5f;
            r.width = nw;
        } else {
            const float nh = r.width / aspect;
            r.y += (r.height - nh) * 0.5f;
            r.height = nh;
        }
    }
    if (imageType == ImageType::Simple || fillAmount >= 1.0f) {
        w.Rect(r, uv, color, page);
        return;
    }
    const float amount = std::clamp(fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    switch (fillMethod) {
        // Crops the picture instead of squeezing it: the texture region is cut by the same share
        // as the rectangle. Width 200, amount 0.25 and origin 1 give a part 50 wide starting at
        // r.x + 150, showing the last quarter of the sprite. Any other origin fills from the left.
        case FillMethod::Horizontal: {
            UiRect part = r;
            part.width = r.width * amount;
            if (fillOrigin == 1) part.x = r.x + r.width - part.width;
            const Vec2 lo = MapUv(r, uv, part.Min()), hi = MapUv(r, uv, part.Max());
            // Min() is the bottom left corner and so has the larger v; the v values swap places
            // because the region stores its top first.
            w.Rect(part, Vec4(lo.x, hi.y, hi.x, lo.y), color, page);
            break;
        }
        case FillMethod::Vertical: {
            UiRect part = r;
            part.height = r.height * amount;
            // Origin 1 fills down from the top edge, any other value up from the bottom.
            if (fillOrigin == 1) part.y = r.y + r.height - part.height;
            const Vec2 lo = MapUv(r, uv, part.Min()), hi = MapUv(r, uv, part.Max());
            w.Rect(part, Vec4(lo.x, hi.y, hi.x, lo.y), color, page);
            break;
        }
        case FillMethod::Radial360:
            RadialFill(w, r, uv, color, page, fillOrigin, fillClockwise, amount);
            break;
    }
}

// --- text ------------------------------------------------------------------------------

namespace {
// The no-break space 0xA0 is left out on purpose of the wrapping rule: a line cannot break at it,
// though Relayout still draws no glyph for it.
bool IsSpace(uint32_t cp) {
    return cp == ' ' || cp == '\t';
}
// Sideways shift per unit of height above the baseline.
constexpr float ITALIC_SLANT = 0.2f;
constexpr float SPRITE_DESCENT = 0.1f;  // em below the baseline
constexpr float SPRITE_GAP = 0.05f;     // em after a sprite
// Underline and strikethrough: centre above the baseline and thickness, em.
constexpr float UNDERLINE_POSITION = -0.1f;
constexpr float STRIKETHROUGH_POSITION = 0.26f;
constexpr float LINE_THICKNESS = 0.05f;

// The size of a style's run before sub- and superscripts.
float RunSize(const RichTextStyle& st, float fontSize) {
    return st.sizeIsAbsolute ? st.size : fontSize * st.size;
}

// One entry per parsed item. The advance also takes in the kerning towards the next character.
struct Measured {
    float advance;
    float size;
    int face;
};
// A half-open range of items. The line break or the space a line was wrapped at lies outside it
// and belongs to no line.
struct LineRange {
    size_t first, last;
    float maxSize = 0;  // the largest glyph size on the line (the font size when none)
};
// Kept between layouts to reuse their memory. Relayout resets both before use, so their contents
// mean nothing outside one call.
thread_local std::vector<Measured> t_measured;
thread_local std::vector<LineRange> t_lines;
}  // namespace

void Text::OnLayout(const UiRect& rect, UiResources& res) {
    // Lists each input the layout depends on. A new property that moves glyphs must be compared
    // here and saved in Relayout, or changes to it will not show. The text colour is absent
    // because Populate reads it at draw time.
    if (_parsed && _laidText == text && _laidRich == richText && _laidSize == fontSize &&
        _laidRect == rect && _laidAlignment == alignment && _laidWrap == wordWrap &&
        _laidSpacing == lineSpacing && _laidFont == font)
        return;
    Relayout(rect, res);
}

void Text::Relayout(const UiRect& rect, UiResources& res) {
    // A change of rectangle, size or alignment keeps the parsed items and only places them again.
    if (!_parsed || _laidText != text || _laidRich != richText) {
        ParseRichText(text, richText, &res.sprites, _parse);
        for (const std::string& name : _parse.missingSprites)
            res.WarnMissingSprite(name);
    }
    _parsed = true;
    _laidText = text;
    _laidRich = richText;
    _laidSize = fontSize;
    _laidRect = rect;
    _laidAlignment = alignment;
    _laidWrap = wordWrap;
    _laidSpacing = lineSpacing;
    _laidFont = font;
    _glyphs.clear();
    _bands.clear();
    _preferred = Vec2(0);
    _lineCount = 0;

    const int family = res.Family(font);
    // Without a usable family the text stays empty: no glyphs, no bands, zero preferred size and
    // zero lines.
    if (family < 0) return;
    FontLibrary& fonts = res.fonts;
    // The regular face sets line height and baseline for the whole block, so bold runs do not
    // shift lines.
    const FaceMetrics& fm = fonts.Metrics(FontLibrary::Face(family, false));
    const auto& items = _parse.items;
    const size_t n = items.size();

    // Advances and sizes.
    auto& measured = t_measured;
    measured.resize(n);
    uint32_t prevGlyph = 0;
    int prevFace = -1;
    float prevSize = 0;
    for (size_t i = 0; i < n; ++i) {
        const RichTextItem& it = items[i];
        const RichTextStyle& st = _parse.styles[it.style];
        const float size = RunSize(st, fontSize) * st.scriptScale;
        const int face = FontLibrary::Face(family, st.bold);
        Measured m{0, size, face};
        if (it.kind == RichTextItem::Kind::Char) {
            // A tab is measured as a space and then counted four times.
            const uint32_t cp = it.value == '\t' ? uint32_t(' ') : it.value;
            const GlyphMetrics& g = fonts.Glyph(face, cp);
            m.advance = g.advance * size * (it.value == '\t' ? 4.0f : 1.0f);
            // Kerning narrows or widens the gap after the previous character, so it goes into that
            // item's advance: 10 with -0.05 em at size 20 becomes 9. Glyph indices belong to one
            // face, so a change of face or size ends the pair.
            if (prevFace == face && prevSize == size && i > 0)
                measured[i - 1].advance += fonts.Kerning(face, prevGlyph, g.glyphIndex) * size;
            prevGlyph = g.glyphIndex;
            prevFace = face;
            prevSize = size;
        } else {
            // No real face is -1, so the next character does not kern across a sprite or a line
            // break.
            prevFace = -1;
            if (it.kind == RichTextItem::Kind::Sprite) {
                const SpriteInfo* s = res.sprites.At(int(it.value));
                // Sprites are as tall as the run and keep their proportions: 32 × 16 at size 20 is
                // 40 wide plus a gap of 1. Unknown dimensions count as square.
                const float aspect = s && s->height > 0 ? float(s->width) / float(s->height) : 1.0f;
                m.advance = size * aspect + size * SPRITE_GAP;
            }
        }
        measured[i] = m;
    }

    // Lines: explicit breaks, and word wrap at spaces (inside a word when it is too long).
    auto& lines = t_lines;
    lines.clear();
    const float width = rect.width;
    const bool wrap = wordWrap && width > 0;
    size_t start = 0, lastSpace = SIZE_MAX;
    float x = 0;
    for (size_t i = 0; i < n; ++i) {
        if (items[i].kind == RichTextItem::Kind::LineBreak) {
            lines.push_back({start, i});
            start = i + 1;
            x = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        const bool space = items[i].kind == RichTextItem::Kind::Char && IsSpace(items[i].value);
        // Spaces may hang over the edge, and `i > start` leaves at least one item on a line
        // however narrow the rectangle is. The tolerance absorbs rounding when the text fits
        // exactly. With width 50 and advances of 10, "aaa bbb" overflows at the second b and wraps
        // at the space.
        if (wrap && !space && i > start && x + measured[i].advance > width + 1e-3f) {
            if (lastSpace != SIZE_MAX) {
                lines.push_back({start, lastSpace});
                start = lastSpace + 1;
                x = 0;
                // The items between that space and this one move to the new line, so their widths
                // are counted again.
                for (size_t k = start; k < i; ++k)
                    x += measured[k].advance;
            } else {
                // No space to break at: the word is split before this item and nothing is dropped.
                lines.push_back({start, i});
                start = i;
                x = 0;
            }
            lastSpace = SIZE_MAX;
        }
        x += measured[i].advance;
        if (space) lastSpace = i;
    }
    // Pushed even when empty, so empty text has one line and a trailing break adds a blank one.
    lines.push_back({start, n});

    // Heights and the block's vertical place.
    const int row = int(alignment) / 3, column = int(alignment) % 3;
    float total = 0;
    for (LineRange& l : lines) {
        for (size_t k = l.first; k < l.last; ++k)
            if (items[k].kind != RichTextItem::Kind::LineBreak)
                l.maxSize = std::max(l.maxSize, measured[k].size);
        // An empty line still takes up the height of the font size.
        if (l.maxSize <= 0) l.maxSize = fontSize;
        total += l.maxSize * fm.lineHeight + lineSpacing * fontSize;
    }
    // The alignment value divides into row and column by three: 5 gives row 1 and column 2, middle
    // right. The default here is row 0, hanging from the top edge.
    float top = rect.y + rect.height;
    if (row == 1) top = rect.y + rect.height * 0.5f + total * 0.5f;
    if (row == 2) top = rect.y + total;

    float widest = 0;
    for (const LineRange& l : lines) {
        const float maxSize = l.maxSize;
        float lineWidth = 0, pen = 0;
        size_t end = l.last;
        // Trailing spaces are left out of the width so they do not push centred or right-aligned
        // lines aside.
        while (end > l.first && items[end - 1].kind == RichTextItem::Kind::Char &&
               IsSpace(items[end - 1].value))
            --end;
        for (size_t k = l.first; k < end; ++k)
            if (items[k].kind != RichTextItem::Kind::LineBreak) lineWidth += measured[k].advance;
        widest = std::max(widest, lineWidth);
        int lineColumn = column;
        if (l.first < l.last) {
            // The first item's style decides for the whole line. Override values sit one above the
            // column numbers, so 2 gives column 1, centred.
            const TextAlignOverride a = _parse.styles[items[l.first].style].align;
            if (a != TextAlignOverride::None) lineColumn = int(a) - 1;
        }
        float left = rect.x;
        if (lineColumn == 1) left = rect.x + (width - lineWidth) * 0.5f;
        if (lineColumn == 2) left = rect.x + width - lineWidth;
        const float baseline = top - maxSize * fm.ascender;
        // Starts afresh for each line, so a band is not joined across a line break or wrap.
        int open[3] = {-1, -1, -1};  // by band kind: the band the previous item extends
        for (size_t k = l.first; k < l.last; ++k) {
            const RichTextItem& it = items[k];
            const Measured& m = measured[k];
            if (it.kind == RichTextItem::Kind::LineBreak) continue;
            const RichTextStyle& st = _parse.styles[it.style];
            // Scripts move their glyphs only: a run's bands stay on its own baseline.
            const float runSize = RunSize(st, fontSize);
            const float runBaseline =
                baseline + (st.voffsetIsAbsolute ? st.voffset : st.voffset * fontSize);
            if (k < end) {
                const float bx = left + pen;
                AddBand(open, LaidBand::Kind::Mark, st.hasMark,
                        {bx, runBaseline + fm.descender * runSize, m.advance,
                         (fm.ascender - fm.descender) * runSize},
                        true, st.mark);
                // Subtracting half the thickness centres the line on its position. At run size 20
                // the thickness is 1 and the underline spans 2.5 to 1.5 below the baseline.
                const float thickness = LINE_THICKNESS * runSize;
                AddBand(open, LaidBand::Kind::Underline, st.underline,
                        {bx, runBaseline + UNDERLINE_POSITION * runSize - thickness * 0.5f,
                         m.advance, thickness},
                        st.hasColor, st.color);
                AddBand(open, LaidBand::Kind::Strikethrough, st.strikethrough,
                        {bx, runBaseline + STRIKETHROUGH_POSITION * runSize - thickness * 0.5f,
                         m.advance, thickness},
                        st.hasColor, st.color);
            }
            // Blanks get no glyph but still advance the pen, and the bands above already cover
            // them, so an underline runs on between words.
            const bool blank =
                it.kind == RichTextItem::Kind::Char && (IsSpace(it.value) || it.value == 0xA0);
            if (!blank) {
                LaidGlyph g;
                g.x = left + pen;
                g.baseline = runBaseline + st.scriptShift * runSize;
                g.size = m.size;
                g.face = int16_t(m.face);
                g.italic = st.italic;
                g.hasColor = st.hasColor;
                g.color = st.color;
                if (it.kind == RichTextItem::Kind::Sprite)
                    g.sprite = int(it.value);
                else
                    g.codepoint = it.value;
                _glyphs.push_back(g);
            }
            pen += m.advance;
        }
        // Must match the step summed into `total`, or middle and bottom alignment would be off.
        top -= maxSize * fm.lineHeight + lineSpacing * fontSize;
    }
    _preferred = Vec2(widest, total);
    _lineCount = int(lines.size());
}

void Text::AddBand(int open[3], LaidBand::Kind kind, bool on, const UiRect& rect, bool hasColor,
                   const Color& bandColor) {
    int& index = open[int(kind)];
    if (!on) {
        index = -1;
        return;
    }
    // Neighbouring items of one style share a single widening rectangle. Height and y compare
    // exactly because they come from the same formula, while x needs a tolerance for summed
    // advances. `index` refers into `open`, so the next item sees the band started here.
    if (index >= 0) {
        LaidBand& b = _bands[size_t(index)];
        if (b.rect.y == rect.y && b.rect.height == rect.height && b.hasColor == hasColor &&
            (!hasColor || b.color == bandColor) &&
            std::fabs(b.rect.x + b.rect.width - rect.x) < 1e-3f) {
            b.rect.width += rect.width;
            return;
        }
    }
    index = int(_bands.size());
    _bands.push_back({kind, rect, hasColor, bandColor});
}

void Text::Populate(UiQuadWriter& w, const UiRect&, UiResources& res, float pixelScale) {
    const Vec2 white = res.atlas.WhiteUv();
    const auto drawBands = [&](bool marks) {
        for (const LaidBand& b : _bands) {
            if ((b.kind == LaidBand::Kind::Mark) != marks) continue;
            // A band's own colour replaces the text's colour but still fades with it: alpha 0.5
            // under text alpha 0.5 draws at 0.25.
            const Color c =
                b.hasColor ? Color(b.color.r, b.color.g, b.color.b, b.color.a * color.a) : color;
            w.Rect(b.rect, Vec4(white, white), c, 0);
        }
    };
    drawBands(true);  // behind the glyphs
    for (LaidGlyph& g : _glyphs) {
        if (g.sprite >= 0) {
            const SpriteInfo* s = res.sprites.At(g.sprite);
            if (!s) continue;
            const float h = g.size, wd = s->height > 0 ? h * float(s->width) / float(s->height) : h;
            // Sprites keep their own colours and take only the text's alpha.
            w.Rect({g.x, g.baseline - SPRITE_DESCENT * h, wd, h}, s->uv, Color(1, 1, 1, color.a),
                   s->page);
            continue;
        }
        const float wanted = g.size * pixelScale;
        if (wanted < 2.0f) continue;  // too small to see
        // Size 20 at scale 1.5 asks for a 30 pixel bitmap. Sizes beyond the limits use the nearest
        // allowed bitmap, scaled when drawn.
        const int px = std::clamp(int(std::lround(wanted)), FontLibrary::MIN_PIXEL_SIZE,
                                  FontLibrary::MAX_PIXEL_SIZE);
        // The bitmap depends on the drawing scale, so it is looked up here rather than in layout
        // and kept until the pixel size changes.
        if (g.rasterPx != px || !g.raster) {
            g.raster = res.fonts.Raster(g.face, g.codepoint, px, res.atlas);
            g.rasterPx = px;
        }
        const RasterGlyph* r = g.raster;
        if (!r || r->width <= 0) continue;
        // Layout units per bitmap pixel. Dividing by px instead of using pixelScale keeps the
        // laid-out size when px was rounded or clamped.
        const float unit = g.size / float(px);
        const float x0 = g.x + r->left * unit, y1 = g.baseline + r->top * unit;
        const float x1 = x0 + r->width * unit, y0 = y1 - r->height * unit;
        // Slants around the baseline: an edge 10 above it moves 2 to the right, and edges below it
        // move left.
        const float s0 = g.italic ? (y0 - g.baseline) * ITALIC_SLANT : 0;
        const float s1 = g.italic ? (y1 - g.baseline) * ITALIC_SLANT : 0;
        // Bottom left, top left, top right, bottom right; `uvs` must follow the same order.
        const Vec2 pos[4] = {{x0 + s0, y0}, {x0 + s1, y1}, {x1 + s1, y1}, {x1 + s0, y0}};
        const Vec4& uv = r->uv;
        const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
        const Color c =
            g.hasColor ? Color(g.color.r, g.color.g, g.color.b, g.color.a * color.a) : color;
        w.Quad(pos, uvs, c, r->page);
    }
    drawBands(false);
}

// --- button ----------------------------------------------------------------------------

bool Button::IsInteractable() const {
    return IsUiInteractable(*this, interactable);
}

void Button::Click() {
    // Checked at the moment of the click, so callers may call this on a disabled button without
    // effect.
    if (IsInteractable()) onClick.Invoke();
}

Graphic* Button::TargetGraphic() const {
    if (Graphic* g = targetGraphic.Get()) return g;
    return GetComponent<Graphic>();
}

Color Button::StateColor() const {
    // Disabled is tested first, so a button turned off while held down shows its disabled colour.
    if (!IsInteractable()) return disabledColor;
    return IsPressed() ? pressedColor : normalColor;
}

}  // namespace ih
