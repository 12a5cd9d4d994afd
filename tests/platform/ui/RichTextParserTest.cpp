/*
 * Checks the rich text parser, the hex colour reader and the UTF-8 decoder on short literal
 * inputs. The parser turns a string into items (characters, sprites, line breaks), which refer by
 * index to a list of styles. Tests therefore look at a parse in two ways: Visible flattens the
 * items back to a string to show which tags were consumed, and StyleOf follows one item to its
 * style. The fixture's atlas must be filled before a parse, since sprite tags are resolved while
 * parsing.
 */
#include "platform/ui/RichTextParser.hpp"
#include "platform/ui/UiAtlas.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ih::test {
namespace {

// An atlas with two small sprites: "Arrow" (index 0) and "Money" (index 1).
class RichTextParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One 4 × 4 image with four bytes per pixel. Both sprites can share it because the tests
        // tell them apart by name alone.
        std::vector<uint8_t> px(4 * 4 * 4, 255);
        // Added in the reverse of the index order: the index cases below expect 0 to give Arrow
        // and 1 to give Money, so an index that merely followed insertion would fail them.
        sprites.Add("Money", 4, 4, px.data(), atlas);
        sprites.Add("Arrow", 4, 4, px.data(), atlas);
    }

    // What the label shows: characters, sprites as [Name], line breaks as \n.
    std::string Visible(const RichTextParse& p) const {
        std::string out;
        for (const RichTextItem& it : p.items) {
            switch (it.kind) {
                case RichTextItem::Kind::LineBreak:
                    out += '\n';
                    break;
                case RichTextItem::Kind::Sprite:
                    // The sprite pointer is used without a null check. That holds because an
                    // unresolved sprite tag leaves no item behind, so each sprite item carries an
                    // index found in this same atlas.
                    out += "[" + sprites.At(int(it.value))->name + "]";
                    break;
                case RichTextItem::Kind::Char:
                    AppendUtf8(out, it.value);
                    break;
            }
        }
        return out;
    }
    // Puts the high bits of the code point in the lead byte and six bits in each following byte.
    // For é (0xE9) the two-byte branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. It does not
    // reject surrogates or values above 0x10FFFF, so callers pass valid code points.
    static void AppendUtf8(std::string& s, uint32_t cp) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }
    RichTextParse Parse(std::string_view text, bool rich = true) {
        RichTextParse p;
        ParseRichText(text, rich, &sprites, p);
        return p;
    }
    // The style of the n-th character item.
    const RichTextStyle& StyleOf(const RichTextParse& p, size_t n) {
        // Sprites count as well as characters, but line breaks do not: the kind test comes first,
        // so seen advances only on items that pass it. In "c\nr", r is therefore number 1. The
        // result refers into p, which must outlive it.
        size_t seen = 0;
        for (const RichTextItem& it : p.items)
            if (it.kind != RichTextItem::Kind::LineBreak && seen++ == n) return p.styles[it.style];
        // A failure recorded here does not stop the test, so a reference must still be returned;
        // the first style serves, which requires that the list is not empty.
        ADD_FAILURE() << "no item " << n;
        return p.styles.front();
    }

    UiAtlas atlas;
    SpriteAtlas sprites;
};

TEST_F(RichTextParserTest, KnownTagsVanishOthersStayAsText) {
    struct Case {
        const char* text;
        const char* visible;
    };
    // A tag vanishes only if its name is known and its value can be read; otherwise its characters
    // stay, as in "<color=red>". Closing tags vanish even with nothing open, which is why the
    // "</color>" after that rejected tag is gone from the expected text. A readable sprite tag
    // with an unknown name also vanishes. "\r\n" counts as a single line break.
    const Case cases[] = {
        {"plain", "plain"},
        {"<b>bold</b> text", "bold text"},
        {"<i>a<b>b</i>c</b>d", "abcd"},
        {"<B>caps</B>", "caps"},
        {"<unknown>x", "<unknown>x"},
        {"<strike>struck</strike>", "<strike>struck</strike>"},
        {"<s>struck</s> <u>under</u>", "struck under"},
        {"H<sub>2</sub>O x<sup>2</sup>", "H2O x2"},
        {"<sub=2>x<sup=1>y", "<sub=2>x<sup=1>y"},
        {"<font=\"Title\">f</font><font=Other>g", "fg"},
        {"<font>x<font=>y", "<font>x<font=>y"},
        {"<mark=#FFFF0080>m</mark>", "m"},
        {"<mark>m<mark=yellow>n", "<mark>m<mark=yellow>n"},
        {"</s></u></sub></sup></mark></font>x", "x"},
        {"<b>left open", "left open"},
        {"</b>closed without opening", "closed without opening"},
        {"a < b > c", "a < b > c"},
        {"<<b>x", "<x"},
        {"x<", "x<"},
        {"<>", "<>"},
        {"<color=red>x</color>", "<color=red>x"},
        {"<color=#12>x", "<color=#12>x"},
        {"<color=#FF0000>x</color>y", "xy"},
        {"<color=\"#00FF00\">x", "x"},
        {"<size=abc>x", "<size=abc>x"},
        {"<size=150%>x</size><size=20>y", "xy"},
        {"<voffset=0.5em>up</voffset>", "up"},
        {"<voffset=high>x", "<voffset=high>x"},
        {"<align=\"right\">r</align>", "r"},
        {"<align=middle>m", "<align=middle>m"},
        {"<sprite name=\"Money\"> 5", "[Money] 5"},
        {"<sprite=\"Money\"><sprite name=Arrow>", "[Money][Arrow]"},
        {"<sprite index=0><sprite index=\"1\">", "[Arrow][Money]"},
        {"<sprite name=\"Nope\">x", "x"},
        {"<sprite>", "<sprite>"},
        {"<sprite index=-1>", "<sprite index=-1>"},
        {"line1\nline2\r\n", "line1\nline2\n"},
        {"é☺🔥", "é☺🔥"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visible(Parse(c.text)), c.visible) << c.text;
}

TEST_F(RichTextParserTest, WithoutRichTextEverythingIsText) {
    EXPECT_EQ(Visible(Parse("<b>x</b>", false)), "<b>x</b>");
}

TEST_F(RichTextParserTest, MissingSpritesAreListedOncePerName) {
    // Quoted and unquoted forms of a name count as the same name, and the list keeps the order of
    // first appearance. Index 7 lies beyond the two sprites of the atlas and is listed as "#7".
    const RichTextParse p =
        Parse("<sprite name=Nope><sprite name=\"Nope\"><sprite name=Gone><sprite index=7>");
    EXPECT_EQ(p.missingSprites, (std::vector<std::string>{"Nope", "Gone", "#7"}));
    EXPECT_TRUE(p.items.empty());
    RichTextParse none;
    // Without an atlas no sprite can be found, so even a name the fixture knows is reported as
    // missing.
    ParseRichText("<sprite name=Money>", true, nullptr, none);
    EXPECT_EQ(none.missingSprites, std::vector<std::string>{"Money"});
}

TEST_F(RichTextParserTest, StylesNestAndClose) {
    {
        // The inner closing tag ends only the inner bold: d is still bold, and e is the first
        // character after both are closed. A plain on/off flag would already lose the bold at d.
        const RichTextParse p = Parse("<b>a</b>b<b><b>c</b>d</b>e");
        const bool bold[] = {true, false, true, true, false};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(StyleOf(p, i).bold, bold[i]) << i;
    }
    {
        // Closing the inner colour must bring back the outer red, not the state without a colour.
        // The two last digits of the inner tag are its alpha: 80 in hex is 128, so 128 / 255.
        const RichTextParse p = Parse("<color=#FF0000>r<color=#00ff0080>g</color>r</color>n");
        EXPECT_EQ(StyleOf(p, 0).color, Color(1, 0, 0, 1));
        EXPECT_TRUE(StyleOf(p, 1).hasColor);
        EXPECT_NEAR(StyleOf(p, 1).color.g, 1.0f, 1e-6f);
        EXPECT_NEAR(StyleOf(p, 1).color.a, 128 / 255.0f, 1e-6f);
        EXPECT_EQ(StyleOf(p, 2).color, Color(1, 0, 0, 1));
        EXPECT_FALSE(StyleOf(p, 3).hasColor);
    }
    {
        // A percentage is stored as a factor (50% gives 0.5) and a bare number as an absolute
        // size. The flag has to be read together with the value, as 20 alone could mean either.
        // With no size tag the factor is 1.
        const RichTextParse p = Parse("<size=50%>s<size=20>t</size>u</size>v");
        EXPECT_FLOAT_EQ(StyleOf(p, 0).size, 0.5f);
        EXPECT_FALSE(StyleOf(p, 0).sizeIsAbsolute);
        EXPECT_FLOAT_EQ(StyleOf(p, 1).size, 20);
        EXPECT_TRUE(StyleOf(p, 1).sizeIsAbsolute);
        EXPECT_FLOAT_EQ(StyleOf(p, 2).size, 0.5f);
        EXPECT_FLOAT_EQ(StyleOf(p, 3).size, 1);
    }
    {
        const RichTextParse p = Parse("<voffset=0.25em>v</voffset>w<voffset=12>x");
        EXPECT_FLOAT_EQ(StyleOf(p, 0).voffset, 0.25f);
        EXPECT_FALSE(StyleOf(p, 0).voffsetIsAbsolute);
        EXPECT_FLOAT_EQ(StyleOf(p, 1).voffset, 0);
        EXPECT_FLOAT_EQ(StyleOf(p, 2).voffset, 12);
        EXPECT_TRUE(StyleOf(p, 2).voffsetIsAbsolute);
    }
    {
        // The line break after c takes no number, so r is item 1, l is item 2 and n is item 3.
        const RichTextParse p = Parse("<align=center>c\n<align=right>r</align>l</align>n");
        EXPECT_EQ(StyleOf(p, 0).align, TextAlignOverride::Center);
        EXPECT_EQ(StyleOf(p, 1).align, TextAlignOverride::Right);
        EXPECT_EQ(StyleOf(p, 2).align, TextAlignOverride::Center);
        EXPECT_EQ(StyleOf(p, 3).align, TextAlignOverride::None);
    }
    {
        const RichTextParse p = Parse("<i>slanted");
        EXPECT_TRUE(StyleOf(p, 6).italic);  // open to the end
    }
}

TEST_F(RichTextParserTest, LinesMarksAndScriptsNestAndClose) {
    {
        // The inner </u> closes only the inner underline, so d stays underlined. Underline and
        // strikethrough are tracked apart: each array follows its own tags over a, b, c, d, e and
        // the o of "open".
        const RichTextParse p = Parse("<u>a<s>b<u>c</u>d</s></u>e<s>open");
        const bool under[] = {true, true, true, true, false, false};
        const bool struck[] = {false, true, true, true, false, true};
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(StyleOf(p, i).underline, under[i]) << i;
            EXPECT_EQ(StyleOf(p, i).strikethrough, struck[i]) << i;
        }
        EXPECT_TRUE(StyleOf(p, 8).strikethrough);  // open to the end
    }
    {
        const RichTextParse p = Parse("<mark=#FF000080>r<mark=#00F>b</mark>r</mark>n");
        EXPECT_TRUE(StyleOf(p, 0).hasMark);
        EXPECT_NEAR(StyleOf(p, 0).mark.a, 128 / 255.0f, 1e-6f);
        EXPECT_EQ(StyleOf(p, 1).mark, Color(0, 0, 1, 1));
        EXPECT_NEAR(StyleOf(p, 2).mark.r, 1, 1e-6f);
        EXPECT_FALSE(StyleOf(p, 3).hasMark);
        EXPECT_FALSE(StyleOf(p, 3).hasColor);  // a mark is not the text colour
    }
    {
        // Items 0 to 6 are the letters a to g. Going from b to c multiplies the scale once more
        // and adds a smaller step to the shift; closing each script must restore the complete
        // earlier style, which the comparisons for d, e and g check.
        const RichTextParse p = Parse("a<sup>b<sup>c</sup>d</sup>e<sub>f</sub>g");
        const RichTextStyle& a = StyleOf(p, 0);
        const RichTextStyle& b = StyleOf(p, 1);
        const RichTextStyle& c = StyleOf(p, 2);
        const RichTextStyle& f = StyleOf(p, 5);
        EXPECT_FLOAT_EQ(a.scriptScale, 1);
        EXPECT_FLOAT_EQ(a.scriptShift, 0);
        EXPECT_LT(b.scriptScale, 1);
        EXPECT_GT(b.scriptShift, 0);
        // A superscript of a superscript is smaller again and higher again, by less.
        EXPECT_FLOAT_EQ(c.scriptScale, b.scriptScale * b.scriptScale);
        EXPECT_GT(c.scriptShift, b.scriptShift);
        EXPECT_LT(c.scriptShift - b.scriptShift, b.scriptShift);
        EXPECT_EQ(StyleOf(p, 3), b);
        EXPECT_EQ(StyleOf(p, 4), a);
        EXPECT_FLOAT_EQ(f.scriptScale, b.scriptScale);
        EXPECT_LT(f.scriptShift, 0);
        EXPECT_EQ(StyleOf(p, 6), a);
        // The script is its own factor: the size tag's value is untouched.
        const RichTextParse sized = Parse("<size=50%><sub>x");
        EXPECT_FLOAT_EQ(StyleOf(sized, 0).size, 0.5f);
    }
    {
        // The font tag changes nothing.
        const RichTextParse p = Parse("a<font=\"Title\">b</font>c");
        // All three letters share one entry, so a font tag does not add a style equal to the one
        // already in use.
        EXPECT_EQ(p.styles.size(), 1u);
    }
}

TEST(HexColor, Forms) {
    struct Case {
        const char* text;
        bool ok;
        Color color;
    };
    // Three or four digits are doubled, so 8 becomes 88 in hex, which is 136. "#FF80" is thus read
    // as the four digits F, F, 8 and 0: full red, full green, blue 136 / 255 and alpha 0. Without
    // an alpha digit the colour is opaque. Seven digits fit no form and are refused.
    const Case cases[] = {
        {"#FF8000", true, {1, 128 / 255.0f, 0, 1}},
        {"#ff800040", true, {1, 128 / 255.0f, 0, 64 / 255.0f}},
        {"#F80", true, {1, 136 / 255.0f, 0, 1}},
        {"#F808", true, {1, 136 / 255.0f, 0, 136 / 255.0f}},
        {"FF8000", false, {}},
        {"#FF80", true, {1, 1, 136 / 255.0f, 0}},
        {"#FF80000", false, {}},
        {"#GG0000", false, {}},
        {"#", false, {}},
    };
    for (const Case& c : cases) {
        Color out;
        EXPECT_EQ(ParseHexColor(c.text, out), c.ok) << c.text;
        // For a refused text only the return value is checked, not what is left in the colour.
        if (!c.ok) continue;
        EXPECT_NEAR(out.r, c.color.r, 1e-6f) << c.text;
        EXPECT_NEAR(out.g, c.color.g, 1e-6f) << c.text;
        EXPECT_NEAR(out.b, c.color.b, 1e-6f) << c.text;
        EXPECT_NEAR(out.a, c.color.a, 1e-6f) << c.text;
    }
}

TEST(Utf8, MalformedSequencesBecomeReplacementCharacters) {
    // After the plain a come a two-byte lead cut short by "(", a three-byte sequence lacking its
    // last byte, the bytes of the surrogate 0xD800, and the bytes of 0x110000, one past the
    // highest code point.
    const std::string bad =
        std::string("a\xC3") + "(" + "\xE2\x82" + std::string("\xED\xA0\x80") + "\xF4\x90\x80\x80";
    std::vector<uint32_t> cps;
    // The loop has no step of its own: the decoder moves pos forward, and must do so on malformed
    // bytes too or the loop would never end.
    for (size_t pos = 0; pos < bad.size();)
        cps.push_back(DecodeUtf8(bad, pos));
    // Only a lower bound, since the test leaves open how many replacement characters one malformed
    // sequence yields.
    ASSERT_GE(cps.size(), 4u);
    EXPECT_EQ(cps[0], uint32_t('a'));
    EXPECT_EQ(cps[1], 0xFFFDu);  // a lead byte followed by a non-continuation
    for (uint32_t cp : cps)
        EXPECT_TRUE(cp == 0xFFFD || cp < 0x80) << std::hex << cp;
}

}  // namespace
}  // namespace ih::test
