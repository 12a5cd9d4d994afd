/*
 * Turns label markup into a flat list of characters, sprites and line breaks, each pointing at a
 * style entry. ParseRichText clears the result and runs a Parser, whose Text loop tries each '<'
 * as a tag and emits what remains as text. Opening tags change one current style and remember what
 * they replaced, closing tags bring it back, and Emit stores the style when an item needs it. A
 * tag handler that returns false must leave the style and its stacks untouched, because its
 * characters are then shown as written.
 */
#include "platform/ui/RichTextParser.hpp"

#include "platform/ui/UiAtlas.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace ih {

// Needs pos < s.size(), as the first byte is read unchecked. Each path moves pos forward by at
// least one byte, which is what lets the caller's loop end.
uint32_t DecodeUtf8(std::string_view s, size_t& pos) {
    const auto byte = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + size_t(extra) >= s.size()) {  // truncated sequence
        pos = s.size();
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const uint8_t b = byte(pos + size_t(i));
        if ((b & 0xC0) != 0x80) {
            // Stops at the byte that broke the sequence instead of skipping it, so that byte is
            // decoded in its own right by the next call.
            pos += size_t(i);
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += size_t(extra) + 1;
    static constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, surrogates and values past the Unicode range, after consuming the
    // whole sequence. C0 80 decodes to 0, below the two-byte minimum of 0x80, and gives U+FFFD.
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits are checked before the conversion, so the lambdas never see HexDigit's -1. On failure
// `out` keeps its value.
bool ParseHexColor(std::string_view t, Color& out) {
    if (t.empty() || t[0] != '#') return false;
    t.remove_prefix(1);
    for (char c : t)
        if (HexDigit(c) < 0) return false;
    auto pair = [&](size_t i) { return float(HexDigit(t[i]) * 16 + HexDigit(t[i + 1])) / 255.0f; };
    // Multiplying by 17 doubles the digit, so #8 means 0x88 (136) and #F reaches the full 255.
    auto single = [&](size_t i) { return float(HexDigit(t[i]) * 17) / 255.0f; };
    switch (t.size()) {
        case 3:
            out = Color(single(0), single(1), single(2), 1);
            return true;
        case 4:
            out = Color(single(0), single(1), single(2), single(3));
            return true;
        case 6:
            out = Color(pair(0), pair(2), pair(4), 1);
            return true;
        case 8:
            out = Color(pair(0), pair(2), pair(4), pair(6));
            return true;
        default:
            return false;
    }
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Blanks outside the quotes are dropped, those inside are kept. The result is a view into the
// caller's text.
std::string_view Unquote(std::string_view s) {
    s = Trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// The whole string must be a number, so "12abc" fails. `out` may already have been written in that
// case, so callers use it on success alone.
bool ParseFloat(std::string_view s, float& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, out);
    return res.ec == std::errc() && res.ptr == end;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A number with an optional unit: "1.5em", "10px", "10", "150%".
bool ParseMeasure(std::string_view s, std::string_view unit, float& value, bool& hasUnit) {
    s = Unquote(s);
    hasUnit = s.size() > unit.size() && EqualsNoCase(s.substr(s.size() - unit.size()), unit);
    if (hasUnit) s.remove_suffix(unit.size());
    // "px" is dropped without setting hasUnit, so "24px" and "24" both mean canvas units, while
    // "150%" yields 150 with hasUnit true.
    if (!hasUnit && s.size() > 2 && EqualsNoCase(s.substr(s.size() - 2), "px")) s.remove_suffix(2);
    return ParseFloat(s, value);
}

// Sub- and superscripts: glyphs at this share of the surrounding size, their baseline
// moved by these em of it.
constexpr float SCRIPT_SCALE = 0.6f;
constexpr float SUPERSCRIPT_RISE = 0.4f;
constexpr float SUBSCRIPT_DROP = 0.15f;

// Holds the style in force at the current position. Each tag kind has its own counter or stack, so
// kinds may overlap without proper nesting, as in <b><i></b></i>.
class Parser {
public:
    Parser(const SpriteAtlas* sprites, RichTextParse& out) : _sprites(sprites), _out(out) {
        // Emit compares against the last stored style, so the list must never be empty; entry 0 is
        // the plain label style.
        _out.styles.push_back(_style);
    }

    void Text(std::string_view s, bool rich) {
        size_t pos = 0;
        while (pos < s.size()) {
            const char c = s[pos];
            if (rich && c == '<') {
                const size_t close = s.find('>', pos + 1);
                const size_t nextOpen = s.find('<', pos + 1);
                // Another '<' before the '>' means this one opens no tag: in "a < b <b>" the first
                // '<' stays text and the second is tried separately.
                if (close != std::string_view::npos &&
                    (nextOpen == std::string_view::npos || nextOpen > close) &&
                    Tag(s.substr(pos + 1, close - pos - 1))) {
                    pos = close + 1;
                    continue;
                }
            }
            if (c == '\n') {
                Emit(RichTextItem::Kind::LineBreak, 0);
                ++pos;
                continue;
            }
            // Dropped so that a CRLF pair gives one line break.
            if (c == '\r') {
                ++pos;
                continue;
            }
            Emit(RichTextItem::Kind::Char, DecodeUtf8(s, pos));
        }
    }

private:
    void Emit(RichTextItem::Kind kind, uint32_t value) {
        // Compares with the latest entry alone, so "a<b>b</b>c" stores three styles: plain, bold,
        // plain. Tags with nothing between them store none.
        if (!(_out.styles.back() == _style)) _out.styles.push_back(_style);
        _out.items.push_back(
            {kind, uint16_t(std::min<size_t>(_out.styles.size() - 1, 0xFFFF)), value});
    }

    // True when `body` (between '<' and '>') is a known tag, applied.
    bool Tag(std::string_view body) {
        if (body.empty()) return false;
        if (body[0] == '/') return Close(Trim(body.substr(1)));
        const size_t eq = body.find('=');
        const size_t space = body.find(' ');
        // npos is the largest value, so min picks whichever separator exists, and the whole body
        // when neither does.
        const size_t nameEnd = std::min(eq, space);
        const std::string_view name = body.substr(0, nameEnd);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);

        if (eq == std::string_view::npos && EqualsNoCase(name, "b")) {
            // Counted rather than flagged, so in <b><b>x</b>y</b> the y is still bold.
            ++_bold;
            _style.bold = true;
            return true;
        }
        if (eq == std::string_view::npos && EqualsNoCase(name, "i")) {
            ++_italic;
            _style.italic = true;
            return true;
        }
        if (EqualsNoCase(name, "color")) {
            Color c;
            if (!ParseHexColor(Unquote(value), c)) return false;
            // Pushed after the value has parsed; a rejected tag must not leave an entry for a
            // later </color> to pop.
            _colors.push_back({_style.color, _style.hasColor});
            _style.color = c;
            _style.hasColor = true;
            return true;
        }
        if (EqualsNoCase(name, "size")) {
            float v = 0;
            bool percent = false;
            if (!ParseMeasure(value, "%", v, percent) || v < 0) return false;
            _sizes.push_back({_style.size, _style.sizeIsAbsolute});
            // The new size replaces the outer one rather than multiplying it: 50% inside 150% is
            // 0.5 of the label's size.
            _style.size = percent ? v / 100.0f : v;
            _style.sizeIsAbsolute = !percent;
            return true;
        }
        if (EqualsNoCase(name, "align")) {
            const std::string_view v = Unquote(value);
            TextAlignOverride a;
            if (EqualsNoCase(v, "left"))
                a = TextAlignOverride::Left;
            else if (EqualsNoCase(v, "center"))
                a = TextAlignOverride::Center;
            else if (EqualsNoCase(v, "right"))
                a = TextAlignOverride::Right;
            else
                return false;
            _aligns.push_back(_style.align);
            _style.align = a;
            return true;
        }
        if (EqualsNoCase(name, "voffset")) {
            float v = 0;
            bool em = false;
            if (!ParseMeasure(value, "em", v, em)) return false;
            _style.voffset = v;
            _style.voffsetIsAbsolute = !em;
            return true;
        }
        if (eq == std::string_view::npos && EqualsNoCase(name, "u")) {
            ++_underline;
            _style.underline = true;
            return true;
        }
        if (eq == std::string_view::npos && EqualsNoCase(name, "s")) {
            ++_strikethrough;
            _style.strikethrough = true;
            return true;
        }
        if (eq == std::string_view::npos &&
            (EqualsNoCase(name, "sub") || EqualsNoCase(name, "sup"))) {
            _scripts.push_back({_style.scriptScale, _style.scriptShift});
            const bool up = EqualsNoCase(name, "sup");
            // The shift uses the scale from before this tag, so it must come before the scaling.
            // One <sup> gives shift 0.4 and scale 0.6; a second inside it gives 0.4 + 0.4 * 0.6 =
            // 0.64 and 0.36.
            _style.scriptShift += (up ? SUPERSCRIPT_RISE : -SUBSCRIPT_DROP) * _style.scriptScale;
            _style.scriptScale *= SCRIPT_SCALE;
            return true;
        }
        if (EqualsNoCase(name, "mark")) {
            Color c;
            if (!ParseHexColor(Unquote(value), c)) return false;
            _marks.push_back({_style.mark, _style.hasMark});
            _style.mark = c;
            _style.hasMark = true;
            return true;
        }
        if (EqualsNoCase(name, "font")) return !Unquote(value).empty();
        if (EqualsNoCase(name, "sprite")) return Sprite(body.substr(name.size()));
        return false;
    }

    // False means malformed, and the tag stays as text. A well-formed tag whose sprite is not
    // found still returns true: it vanishes from the label and is listed in missingSprites.
    bool Sprite(std::string_view rest) {
        // rest: "=X", " name=X", " index=N"
        rest = Trim(rest);
        std::string_view key = "name", value;
        if (!rest.empty() && rest[0] == '=') {
            value = rest.substr(1);
        } else {
            const size_t eq = rest.find('=');
            if (eq == std::string_view::npos) return false;
            key = Trim(rest.substr(0, eq));
            value = rest.substr(eq + 1);
        }
        value = Unquote(value);
        if (EqualsNoCase(key, "index")) {
            int index = -1;
            auto res = std::from_chars(value.data(), value.data() + value.size(), index);
            if (res.ec != std::errc() || res.ptr != value.data() + value.size() || index < 0)
                return false;
            if (_sprites && _sprites->At(index))
                Emit(RichTextItem::Kind::Sprite, uint32_t(index));
            else
                Missing("#" + std::to_string(index));
            return true;
        }
        if (!EqualsNoCase(key, "name") || value.empty()) return false;
        const int index = _sprites ? _sprites->IndexOf(value) : -1;
        if (index >= 0)
            Emit(RichTextItem::Kind::Sprite, uint32_t(index));
        else
            Missing(std::string(value));
        return true;
    }

    // Lists each name once, however often the text uses it.
    void Missing(std::string name) {
        if (std::find(_out.missingSprites.begin(), _out.missingSprites.end(), name) ==
            _out.missingSprites.end())
            _out.missingSprites.push_back(std::move(name));
    }

    // A known name is consumed even when nothing is open; an unknown one returns false and is
    // shown as text.
    bool Close(std::string_view name) {
        if (EqualsNoCase(name, "b")) {
            // Without the floor a stray </b> would leave -1, and a later <b><b>x</b> would end
            // bold one tag too early.
            _bold = std::max(0, _bold - 1);
            _style.bold = _bold > 0;
            return true;
        }
        if (EqualsNoCase(name, "i")) {
            _italic = std::max(0, _italic - 1);
            _style.italic = _italic > 0;
            return true;
        }
        if (EqualsNoCase(name, "color")) {
            if (!_colors.empty()) {
                _style.color = _colors.back().first;
                _style.hasColor = _colors.back().second;
                _colors.pop_back();
            }
            return true;
        }
        if (EqualsNoCase(name, "size")) {
            if (!_sizes.empty()) {
                _style.size = _sizes.back().first;
                _style.sizeIsAbsolute = _sizes.back().second;
                _sizes.pop_back();
            }
            return true;
        }
        if (EqualsNoCase(name, "align")) {
            if (!_aligns.empty()) {
                _style.align = _aligns.back();
                _aligns.pop_back();
            }
            return true;
        }
        if (EqualsNoCase(name, "voffset")) {
            // There is no stack for this tag: closing goes straight back to 0, even when an outer
            // <voffset> was open.
            _style.voffset = 0;
            _style.voffsetIsAbsolute = false;
            return true;
        }
        if (EqualsNoCase(name, "u")) {
            _underline = std::max(0, _underline - 1);
            _style.underline = _underline > 0;
            return true;
        }
        if (EqualsNoCase(name, "s")) {
            _strikethrough = std::max(0, _strikethrough - 1);
            _style.strikethrough = _strikethrough > 0;
            return true;
        }
        // Both tags share one stack, so either closing name undoes the most recent script.
        if (EqualsNoCase(name, "sub") || EqualsNoCase(name, "sup")) {
            if (!_scripts.empty()) {
                _style.scriptScale = _scripts.back().first;
                _style.scriptShift = _scripts.back().second;
                _scripts.pop_back();
            }
            return true;
        }
        if (EqualsNoCase(name, "mark")) {
            if (!_marks.empty()) {
                _style.mark = _marks.back().first;
                _style.hasMark = _marks.back().second;
                _marks.pop_back();
            }
            return true;
        }
        return EqualsNoCase(name, "font");
    }

    const SpriteAtlas* _sprites;
    RichTextParse& _out;
    RichTextStyle _style;
    int _bold = 0, _italic = 0, _underline = 0, _strikethrough = 0;
    // Each entry is the value and its flag as they were before the opening tag, so closing
    // restores both together.
    std::vector<std::pair<Color, bool>> _colors;
    std::vector<std::pair<Color, bool>> _marks;
    std::vector<std::pair<float, float>> _scripts;  // scale and shift before each <sub> / <sup>
    std::vector<std::pair<float, bool>> _sizes;
    std::vector<TextAlignOverride> _aligns;
};

}  // namespace

void ParseRichText(std::string_view text, bool rich, const SpriteAtlas* sprites,
                   RichTextParse& out) {
    // Must come before the Parser is built, since its constructor stores the first style in `out`.
    out.Clear();
    Parser p(sprites, out);
    p.Text(text, rich);
}

}  // namespace ih
