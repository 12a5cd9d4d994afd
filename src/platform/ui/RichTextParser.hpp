// Rich-text markup of text labels, parsed into characters, sprites and line breaks with
// a style each.
//
// Tags: <b> </b>, <i> </i>, <color=#RGB|#RGBA|#RRGGBB|#RRGGBBAA> </color>, <size=150%>
// (of the label's size) or <size=24> (canvas units) </size>, <align=left|center|right>
// </align>, <voffset=0.25em> or <voffset=10> (canvas units) </voffset>,
// <sprite name="X"> (also <sprite="X">) and <sprite index=N>, <u> </u> (underline), <s> </s>
// (strikethrough), <sub> </sub> and <sup> </sup> (smaller and lowered / raised),
// <mark=#RRGGBBAA> </mark> (a coloured band behind the text) and <font="X"> </font>
// (accepted and ignored: labels use their own font). Values may be quoted.
// An unknown or malformed tag is kept as text; a tag left open runs to the end.
#pragma once

#include "platform/core/Math.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

class SpriteAtlas;

enum class TextAlignOverride : uint8_t { None, Left, Center, Right };

struct RichTextStyle {
    Color color = Color::White();
    bool hasColor = false;  // false: the label's colour
    float size = 1;         // a factor of the label's size, or canvas units
    bool sizeIsAbsolute = false;
    bool bold = false;
    bool italic = false;
    float voffset = 0;  // em of the label's size, or canvas units
    bool voffsetIsAbsolute = false;
    TextAlignOverride align = TextAlignOverride::None;
    bool underline = false;
    bool strikethrough = false;
    bool hasMark = false;
    Color mark = Color(0, 0, 0, 0);
    // Sub- and superscripts: a factor of the size, and a shift of the baseline in em of
    // the size before that factor (nested scripts compound).
    float scriptScale = 1;
    float scriptShift = 0;

    bool operator==(const RichTextStyle&) const = default;
};

struct RichTextItem {
    enum class Kind : uint8_t { Char, Sprite, LineBreak };
    Kind kind = Kind::Char;
    uint16_t style = 0;  // index into RichTextParse::styles
    uint32_t value = 0;  // codepoint, or sprite position in the atlas's name order
};

struct RichTextParse {
    std::vector<RichTextItem> items;
    std::vector<RichTextStyle> styles;
    std::vector<std::string> missingSprites;  // sprite names the atlas does not have

    void Clear() {
        items.clear();
        styles.clear();
        missingSprites.clear();
    }
};

// `rich` false: every character is text. `sprites` may be null (no sprite resolves).
void ParseRichText(std::string_view text, bool rich, const SpriteAtlas* sprites,
                   RichTextParse& out);

// Next codepoint of UTF-8 text at `pos` (advanced); U+FFFD for a malformed sequence.
uint32_t DecodeUtf8(std::string_view text, size_t& pos);

// "#RRGGBB", "#RRGGBBAA", "#RGB", "#RGBA".
bool ParseHexColor(std::string_view text, Color& out);

}  // namespace ih
