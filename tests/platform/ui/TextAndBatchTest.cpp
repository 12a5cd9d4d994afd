/*
 * Checks how the UI turns labels and images into laid-out glyphs, bands and finally quads, and how
 * it reports missing or broken content. Most tests build a small canvas, run Ui().Layout() and
 * read glyph positions from the label, then call BuildBatches and read colours and positions from
 * the vertices, four to a quad. Layout has to run before glyphs are read and again after changes
 * to sizes or group alpha, while a changed colour or sprite name shows in the next BuildBatches.
 * The last tests point the content root at a purpose-built folder before creating a canvas,
 * because the resources are loaded by then.
 */
#include "platform/render/Camera.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <algorithm>
#include <filesystem>

namespace ih::test {
namespace {

class TextTest : public UiTest {
protected:
    // The first call makes the canvas and later calls reuse it, so all labels of a test lie on the
    // same one. The label's rectangle is centred on its origin: a width of 300 runs from x = −150
    // to 150. The font size of 40 is what the em-based expectations below rest on.
    Text& MakeLabel(const std::string& text, Vec2 size,
                    TextAnchor alignment = TextAnchor::UpperLeft) {
        if (!canvas) canvas = MakeCanvas("Canvas");
        SceneObject* o = MakeRect(canvas, "Label", At({0.5f, 0.5f}, size));
        Text& t = o->AddComponent<Text>();
        t.text = text;
        t.fontSize = 40;
        t.alignment = alignment;
        return t;
    }
    static float Right(const Text& t) {
        float r = -1e9f;
        for (const Text::LaidGlyph& g : t.Glyphs())
            r = std::max(r, g.x);
        return r;
    }
    // The smallest glyph x, which is the left edge of a label's widest line. With no glyphs it
    // stays at 1e9, so a position check on an empty label fails instead of passing by chance.
    static float Left(const Text& t) {
        float l = 1e9f;
        for (const Text::LaidGlyph& g : t.Glyphs())
            l = std::min(l, g.x);
        return l;
    }
    SceneObject* canvas = nullptr;
};

TEST_F(TextTest, WrapsAtSpacesAndBreaksLongWords) {
    Text& t = MakeLabel("the quick brown fox jumps over the lazy dog", {300, 400});
    Ui().Layout();
    EXPECT_GT(t.LineCount(), 1);
    EXPECT_LE(t.PreferredSize().x, 300.0f);
    // Every line starts at the left edge (x = −150 in the label's rectangle).
    int atLeft = 0;
    // Each comparison adds 0 or 1. The total equals the line count only if each line has exactly
    // one glyph at the edge, so a space carried over to the start of a line would break it.
    for (const Text::LaidGlyph& g : t.Glyphs())
        atLeft += std::fabs(g.x + 150) < 1e-3f;
    EXPECT_EQ(atLeft, t.LineCount());

    // There is no space to wrap at, so the word has to be split between letters to stay within
    // 120.
    Text& word = MakeLabel("Supercalifragilisticexpialidocious", {120, 400});
    Ui().Layout();
    EXPECT_GT(word.LineCount(), 2);
    EXPECT_LE(word.PreferredSize().x, 120.0f);

    // With wrapping off the text may run past its rectangle, and the preferred width reports the
    // full line, not the 100 available.
    Text& noWrap = MakeLabel("the quick brown fox", {100, 400});
    noWrap.wordWrap = false;
    Ui().Layout();
    EXPECT_EQ(noWrap.LineCount(), 1);
    EXPECT_GT(noWrap.PreferredSize().x, 100.0f);

    // The empty line between the two breaks counts too, giving four lines.
    Text& lines = MakeLabel("one\ntwo\n\nfour", {600, 400});
    Ui().Layout();
    EXPECT_EQ(lines.LineCount(), 4);
}

TEST_F(TextTest, AlignmentPlacesLinesAndTheBlock) {
    const Vec2 size(600, 300);
    Text& left = MakeLabel("Hi", size, TextAnchor::UpperLeft);
    Text& center = MakeLabel("Hi", size, TextAnchor::MiddleCenter);
    Text& right = MakeLabel("Hi", size, TextAnchor::LowerRight);
    Ui().Layout();
    // All three labels hold the same text, so one width serves for all. In a box from −300 to 300
    // the line starts at −300, at −w/2 or at 300 − w.
    const float w = left.PreferredSize().x;
    EXPECT_NEAR(Left(left), -300, 1e-3f);
    EXPECT_NEAR(Left(center), -w / 2, 1e-3f);
    EXPECT_NEAR(Left(right), 300 - w, 1e-3f);
    // Top, middle and bottom baselines in that order.
    EXPECT_GT(left.Glyphs()[0].baseline, center.Glyphs()[0].baseline);
    EXPECT_GT(center.Glyphs()[0].baseline, right.Glyphs()[0].baseline);
    // The lowest baseline still lies above the bottom edge at −150, leaving room for descenders.
    EXPECT_GT(right.Glyphs()[0].baseline, -150);

    // An align tag overrides the label's alignment for its line.
    Text& mixed = MakeLabel("<align=right>Hi</align>\nHi", size, TextAnchor::UpperLeft);
    Ui().Layout();
    EXPECT_NEAR(mixed.Glyphs()[0].x, 300 - w, 1e-3f);
    // Line breaks yield no glyph, so index 2 is the H of the second line, which falls back to the
    // label's own left alignment.
    EXPECT_NEAR(mixed.Glyphs()[2].x, -300, 1e-3f);
}

TEST_F(TextTest, SizeBoldItalicAndSpritesShapeTheLine) {
    Text& plain = MakeLabel("MM", {2000, 400});
    Text& big = MakeLabel("<size=200%>MM", {2000, 400});
    Text& bold = MakeLabel("<b>MM", {2000, 400});
    Text& icon = MakeLabel("M<sprite name=\"Money\">M", {2000, 400});
    Text& raised = MakeLabel("M<voffset=0.5em>M", {2000, 400});
    Ui().Layout();
    EXPECT_NEAR(big.PreferredSize().x, plain.PreferredSize().x * 2, 0.5f);
    // Bold is drawn from another font face, so the check is on the face and not on the width.
    EXPECT_NE(bold.Glyphs()[0].face, plain.Glyphs()[0].face);
    ASSERT_EQ(icon.Glyphs().size(), 3u);
    // A glyph with a sprite value of 0 or more stands for an icon.
    EXPECT_GE(icon.Glyphs()[1].sprite, 0);
    EXPECT_GT(icon.PreferredSize().x, plain.PreferredSize().x + 30);  // the icon is about 1 em wide
    // Half an em at font size 40 is a rise of 20, and a larger baseline value means higher up.
    EXPECT_NEAR(raised.Glyphs()[1].baseline - raised.Glyphs()[0].baseline, 20, 1e-3f);
}

TEST_F(TextTest, SubAndSuperscriptsAreSmallerAndShifted) {
    Text& plain = MakeLabel("x2x", {2000, 400});
    Text& sup = MakeLabel("x<sup>2</sup>x", {2000, 400});
    Text& sub = MakeLabel("x<sub>2</sub>x", {2000, 400});
    Text& sized = MakeLabel("<size=50%>x<sup>2", {2000, 400});
    Ui().Layout();
    ASSERT_EQ(sup.Glyphs().size(), 3u);
    ASSERT_EQ(sub.Glyphs().size(), 3u);
    // The first x is outside any script, so its size and baseline serve as the normal values for
    // all four labels, which share one position and rectangle.
    const Text::LaidGlyph& base = plain.Glyphs()[0];
    // The script factor is only bounded, between 0.4 and 0.8 of the normal size, so it can be
    // tuned within that range without touching the test.
    EXPECT_LT(sup.Glyphs()[1].size, base.size * 0.8f);
    EXPECT_GT(sup.Glyphs()[1].size, base.size * 0.4f);
    EXPECT_EQ(sub.Glyphs()[1].size, sup.Glyphs()[1].size);
    EXPECT_GT(sup.Glyphs()[1].baseline, base.baseline + 0.25f * base.size);
    EXPECT_LT(sub.Glyphs()[1].baseline, base.baseline - 0.05f * base.size);
    // The text after a closed script is back to normal, and the script takes less room.
    EXPECT_EQ(sup.Glyphs()[2].size, base.size);
    EXPECT_EQ(sup.Glyphs()[2].baseline, base.baseline);
    EXPECT_LT(sup.Glyphs()[2].x - sup.Glyphs()[1].x,
              (plain.Glyphs()[2].x - plain.Glyphs()[1].x) * 0.8f);
    // Scripts scale with the size around them.
    ASSERT_EQ(sized.Glyphs().size(), 2u);
    // Both the size and the rise of the script must halve along with the text around it. A rise
    // measured from the label's font size would stay at its full amount.
    EXPECT_NEAR(sized.Glyphs()[1].size, sup.Glyphs()[1].size * 0.5f, 1e-3f);
    EXPECT_NEAR(sized.Glyphs()[1].baseline - sized.Glyphs()[0].baseline,
                (sup.Glyphs()[1].baseline - base.baseline) * 0.5f, 1e-3f);
}

TEST_F(TextTest, UnderlineAndStrikethroughSpanTheirRunInTheTextColour) {
    Text& t = MakeLabel("a <u>bc de</u> <s>f</s>", {2000, 400});
    Text& plainText = MakeLabel("a bc de f", {2000, 400});
    Ui().Layout();
    // The same glyphs where the plain text has them.
    ASSERT_EQ(t.Glyphs().size(), plainText.Glyphs().size());
    // Spaces yield no glyph, so both labels have six glyphs, a to f. Equal x values show that the
    // tags take up no room and the lines do not push the text.
    for (size_t i = 0; i < t.Glyphs().size(); ++i)
        EXPECT_EQ(t.Glyphs()[i].x, plainText.Glyphs()[i].x) << i;
    EXPECT_TRUE(plainText.Bands().empty());
    const auto& g = t.Glyphs();  // a b c d e f
    ASSERT_EQ(t.Bands().size(), 2u);
    // One line under "bc de", the space included.
    const Text::LaidBand& under = t.Bands()[0];
    EXPECT_EQ(under.kind, Text::LaidBand::Kind::Underline);
    EXPECT_NEAR(under.rect.x, g[1].x, 1e-3f);
    // The underline must reach past the start of e but stop before f, which keeps it off the space
    // that follows the closing tag.
    EXPECT_GT(under.rect.x + under.rect.width, g[4].x);
    EXPECT_LT(under.rect.x + under.rect.width, g[5].x);
    // Here y grows upwards and rect.y is the lower edge, so y plus height is the top of the line.
    // That top must stay below the baseline, and the bottom within a quarter of the glyph size of
    // it.
    EXPECT_LT(under.rect.y + under.rect.height, g[1].baseline);
    EXPECT_GT(under.rect.y, g[1].baseline - 0.25f * g[1].size);
    EXPECT_GT(under.rect.height, 0);
    EXPECT_LT(under.rect.height, 0.1f * g[1].size);
    // The run has no colour of its own, so the band takes the label's.
    EXPECT_FALSE(under.hasColor);
    // One line through "f".
    const Text::LaidBand& strike = t.Bands()[1];
    EXPECT_EQ(strike.kind, Text::LaidBand::Kind::Strikethrough);
    EXPECT_NEAR(strike.rect.x, g[5].x, 1e-3f);
    EXPECT_GT(strike.rect.y, g[5].baseline + 0.1f * g[5].size);
    EXPECT_LT(strike.rect.y + strike.rect.height, g[5].baseline + 0.5f * g[5].size);

    // Lines are drawn over the glyphs, in the run's colour or else the label's.
    SceneObject* other = MakeCanvas("Other", 5);
    SceneObject* o = MakeRect(other, "Label", At({0.5f, 0.5f}, {2000, 400}));
    Text& coloured = o->AddComponent<Text>();
    coloured.text = "<u>a<color=#FF0000>b</color></u>";
    coloured.color = Color(0, 0, 1, 1);
    // Switches off the two earlier labels so that the batch holds the coloured label alone and its
    // vertices can be addressed by fixed indices.
    t.Owner().SetActive(false);
    plainText.Owner().SetActive(false);
    Ui().Layout();
    ASSERT_EQ(coloured.Bands().size(), 2u);  // the colour splits the line
    // The two pieces must meet end to end, or a gap would show in the underline where the colour
    // changes.
    EXPECT_NEAR(coloured.Bands()[0].rect.x + coloured.Bands()[0].rect.width,
                coloured.Bands()[1].rect.x, 1e-3f);
    UiBatchList b;
    Ui().BuildBatches(b);
    // Two glyphs come first, then two line pieces. With four vertices each, the glyphs start at 0
    // and 4 and the lines at 8 and 12.
    ASSERT_EQ(b.QuadCount(), 4u);
    EXPECT_EQ(b.vertices[0].color, PackColor(Color(0, 0, 1, 1)));  // glyph a
    EXPECT_EQ(b.vertices[8].color, PackColor(Color(0, 0, 1, 1)));  // its line
    EXPECT_EQ(b.vertices[12].color, PackColor(Color(1, 0, 0, 1)));
    // The label's origin is the middle of the screen.
    EXPECT_NEAR(b.vertices[8].position.x, coloured.Bands()[0].rect.x + 540, 1e-3f);
    EXPECT_NEAR(b.vertices[8].position.y, coloured.Bands()[0].rect.y + 960, 1e-3f);
}

TEST_F(TextTest, BandsFollowTheirLinesAndIgnoreScripts) {
    // A run wrapped over two lines has a line on each, without the space at the break.
    Text& wrapped = MakeLabel("<u>aaaa bbbb</u>", {150, 400});
    Text& firstLine = MakeLabel("aaaa", {150, 400});
    // An unclosed tag runs to the end; a subscript neither breaks nor moves the line.
    Text& formula = MakeLabel("<u>H<sub>2</sub>O", {2000, 400});
    Ui().Layout();
    ASSERT_EQ(wrapped.LineCount(), 2);
    ASSERT_EQ(wrapped.Bands().size(), 2u);
    const auto& wg = wrapped.Glyphs();
    // Four letters on each line; the space at the break yields no glyph, which makes index 4 the
    // first b.
    ASSERT_EQ(wg.size(), 8u);
    EXPECT_NEAR(wrapped.Bands()[0].rect.x, wg[0].x, 1e-3f);
    // The width of "aaaa" laid out alone is the reference: a band that included the trailing space
    // would be wider.
    EXPECT_NEAR(wrapped.Bands()[0].rect.width, firstLine.PreferredSize().x, 1e-3f);
    EXPECT_NEAR(wrapped.Bands()[1].rect.x, wg[4].x, 1e-3f);
    EXPECT_LT(wrapped.Bands()[1].rect.y, wrapped.Bands()[0].rect.y - 20);

    // The subscript changes size and baseline in mid-run, yet there must be one band, kept below
    // the baseline of the normal text from H past the start of O.
    ASSERT_EQ(formula.Bands().size(), 1u);
    const auto& fg = formula.Glyphs();
    ASSERT_EQ(fg.size(), 3u);
    EXPECT_LT(fg[1].baseline, fg[0].baseline);
    const Text::LaidBand& line = formula.Bands()[0];
    EXPECT_NEAR(line.rect.x, fg[0].x, 1e-3f);
    EXPECT_GT(line.rect.x + line.rect.width, fg[2].x);
    EXPECT_LT(line.rect.y + line.rect.height, fg[0].baseline);
}

TEST_F(TextTest, MarkDrawsItsColourBehindTheRun) {
    Text& t = MakeLabel("a<mark=#FFFF0080>bc</mark>d", {2000, 400});
    Ui().Layout();
    ASSERT_EQ(t.Bands().size(), 1u);
    const Text::LaidBand& mark = t.Bands()[0];
    const auto& g = t.Glyphs();
    EXPECT_EQ(mark.kind, Text::LaidBand::Kind::Mark);
    EXPECT_NEAR(mark.rect.x, g[1].x, 1e-3f);
    // The mark ends exactly where d starts, so it covers the full advance of c.
    EXPECT_NEAR(mark.rect.x + mark.rect.width, g[3].x, 1e-3f);
    // From below the baseline to the top of the glyphs.
    EXPECT_LT(mark.rect.y, g[1].baseline);
    EXPECT_GT(mark.rect.y + mark.rect.height, g[1].baseline + 0.6f * g[1].size);
    UiBatchList b;
    Ui().BuildBatches(b);
    // One mark and four glyphs. The mark comes first because later quads are drawn over earlier
    // ones; vertex 4 is then the first corner of the letter a.
    ASSERT_EQ(b.QuadCount(), 5u);
    EXPECT_EQ(b.vertices[0].color, PackColor(Color(1, 1, 0, 128 / 255.0f)));  // first: behind
    EXPECT_EQ(b.vertices[4].color, PackColor(Color::White()));

    // The label's fade fades the mark too.
    t.color.a = 0.5f;
    Ui().BuildBatches(b);
    EXPECT_EQ(b.vertices[0].color, PackColor(Color(1, 1, 0, 64 / 255.0f)));
}

TEST_F(TextTest, MissingSpriteDrawsNothingAndWarnsOncePerName) {
    Text& a = MakeLabel("a<sprite name=\"Nope\">b<sprite name=\"Nope\">", {600, 100});
    MakeLabel("<sprite name=\"Nope\"><sprite name=\"Gone\">", {600, 100});
    // Made after the labels because the first of them creates the canvas. The name "Gone" is
    // shared with a label to show that images and text do not each warn about it.
    Image& img = MakeImage(canvas, "Icon", At({0.5f, 0.5f}, {50, 50}), "Gone");
    // Several frames are run so that a warning repeated per frame would show up in the count.
    Step(3);
    EXPECT_EQ(a.GlyphCount(), 2u);
    size_t warnings = 0;
    for (const auto& l : log.Lines())
        warnings += l.level == LogLevel::Warning;
    EXPECT_EQ(warnings, 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sprite \"Nope\" not found in the sprite atlas"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Sprite \"Gone\" not found in the sprite atlas"));
    UiBatchList batches;
    Ui().BuildBatches(batches);
    // Two glyphs of the first label; the image with a missing sprite adds nothing.
    EXPECT_EQ(batches.QuadCount(), 2u);
    // The name is looked up again when batches are built, so the image appears without another
    // layout.
    img.sprite = "Money";
    Ui().BuildBatches(batches);
    EXPECT_EQ(batches.QuadCount(), 3u);
}

TEST_F(TextTest, BatchesFollowDrawOrderAndSkipTheInvisible) {
    SceneObject* low = MakeCanvas("Low", 0);
    MakeImage(low, "Back", Stretch());
    Image& faded = MakeImage(low, "Faded", At({0.5f, 0.5f}, {10, 10}));
    // With alpha 0 the image must add no quad at all, which leaves Sign, Back and Front as the
    // three expected.
    faded.color.a = 0;
    // Its sorting order of 50 is the highest here, yet it still comes first: orders are compared
    // only among canvases of the same space.
    SceneObject* world = MakeCanvas("World", 50, RenderMode::WorldSpace);
    MakeImage(world, "Sign", At({0.5f, 0.5f}, {1, 1}));
    SceneObject* high = MakeCanvas("High", 3);
    auto& group = high->AddComponent<CanvasGroup>();
    MakeImage(high, "Front", At({0.5f, 0.5f}, {20, 20})).color = Color(1, 0, 0, 1);
    Ui().Layout();
    UiBatchList b;
    Ui().BuildBatches(b);
    ASSERT_EQ(b.QuadCount(), 3u);
    // World canvases first (drawn in the scene), then screen canvases by sorting order.
    ASSERT_EQ(b.commands.size(), 2u);
    EXPECT_EQ(b.commands[0].space, UiSpace::World);
    EXPECT_EQ(b.commands[1].space, UiSpace::Screen);
    // Back and Front share one command although they lie on different canvases.
    EXPECT_EQ(b.commands[1].quadCount, 2u);
    EXPECT_EQ(b.vertices.back().color, PackColor(Color(1, 0, 0, 1)));
    // Screen quads are in pixels: the back image covers the screen.
    EXPECT_EQ(b.vertices[4].position, Vec3(0, 0, 0));
    // Vertices 0 to 3 belong to the world quad, so the back image starts at 4. Vertex 6 is the
    // corner opposite to vertex 4.
    EXPECT_EQ(b.vertices[6].position, Vec3(1080, 1920, 0));

    group.alpha = 0.5f;
    // Group alpha reaches the graphics through the layout, hence the new Layout before each build.
    // It multiplies the image's own alpha, and at 0 the quad is dropped, leaving two.
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.vertices.back().color, PackColor(Color(1, 0, 0, 0.5f)));
    group.alpha = 0;
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.QuadCount(), 2u);
}

// Labels floating in the level: of one sorting order the nearer one is drawn last, so it
// is the one seen where they overlap; a higher sorting order still wins; and a world
// alpha of 0 (a full-screen menu is up) hides them all.
TEST_F(TextTest, WorldCanvasesDrawFarthestFirstAndHideUnderAMenu) {
    SceneObject* cam = SceneObject::Create("Camera");
    cam->AddComponent<Camera>().isMain = true;
    // From here Near is about 11 units away, Far about 32 and Top about 41. Measured along z alone
    // the order is the same.
    cam->GetTransform().SetPosition({0, 10, -10});
    auto label = [&](const char* name, Vec3 at, Color color, int order = 0) {
        SceneObject* c = MakeCanvas(name, order, RenderMode::WorldSpace);
        c->GetTransform().SetPosition(at);
        MakeImage(c, "Plate", At({0.5f, 0.5f}, {1, 1})).color = color;
    };
    const Color nearRed(1, 0, 0, 1), farBlue(0, 0, 1, 1), topGreen(0, 1, 0, 1);
    label("Near", {0, 2, -2}, nearRed);  // made first: reached first
    label("Far", {0, 0, 20}, farBlue);
    Ui().Layout();
    UiBatchList b;
    Ui().BuildBatches(b);
    ASSERT_EQ(b.QuadCount(), 2u);
    EXPECT_EQ(b.vertices.front().color, PackColor(farBlue));
    EXPECT_EQ(b.vertices.back().color, PackColor(nearRed));

    label("Top", {0, 0, 30}, topGreen, 5);  // farthest, but a higher order
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.vertices.back().color, PackColor(topGreen));

    Ui().SetWorldCanvasAlpha(0);
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.QuadCount(), 0u);
    // The alpha is a setting of the UI system and not of a canvas made here, so it is put back to
    // 1 at the end.
    Ui().SetWorldCanvasAlpha(1);
}

TEST_F(TextTest, FilledImagesCoverTheirShare) {
    SceneObject* c = MakeCanvas("Canvas");
    // Puts the bar's lower left corner at the corner of the screen, so its pixels run from x = 0
    // to 200 and a share of the width can be read straight from the vertices.
    Image& bar = MakeImage(c, "Bar", {{0, 0}, {0, 0}, {0, 0}, {200, 20}, {0, 0}});
    bar.imageType = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.25f;
    Ui().Layout();
    UiBatchList b;
    Ui().BuildBatches(b);
    ASSERT_EQ(b.QuadCount(), 1u);
    // A quarter of 200 is 50. Filled from the right instead, the same share starts at 200 − 50 =
    // 150.
    EXPECT_NEAR(b.vertices[2].position.x, 50, 1e-3f);
    bar.fillOrigin = 1;  // from the right
    Ui().BuildBatches(b);
    EXPECT_NEAR(b.vertices[0].position.x, 150, 1e-3f);

    // Radial: at multiples of an eighth the covered area is that share of the square.
    bar.fillMethod = FillMethod::Radial360;
    bar.fillOrigin = 0;  // from the bottom
    auto& rt = *bar.GetComponent<RectTransform>();
    // A square is needed here: the rays at 45 degree steps from its centre cut it into eight
    // triangles of equal area, 1250 each for a side of 100. At other angles the covered area is
    // not proportional to the fill amount.
    rt.sizeDelta = Vec2(100, 100);
    for (float amount : {0.125f, 0.25f, 0.625f, 0.875f}) {
        bar.fillAmount = amount;
        Ui().Layout();
        Ui().BuildBatches(b);
        float area = 0;
        for (size_t q = 0; q < b.QuadCount(); ++q) {
            // Each quad is a triangle (centre, a, b, b).
            const Vec3 v0 = b.vertices[q * 4].position, v1 = b.vertices[q * 4 + 1].position;
            const Vec3 v2 = b.vertices[q * 4 + 2].position;
            // Half the size of the cross product of two edges is the triangle's area; the absolute
            // value makes it independent of the winding. The fourth vertex repeats the third and
            // adds nothing.
            area += std::fabs((v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y)) / 2;
        }
        EXPECT_NEAR(area, amount * 100 * 100, 1.0f) << amount;
    }
}

// Content folders with one piece missing or broken.
class UiResourceErrorTest : public EngineTest {
protected:
    // Builds a content folder inside the test's own data directory. Fonts are linked as a whole,
    // while only one real sprite is copied so that the folder's contents are known. Callers set
    // brokenSprite together with sprites, whose branch creates the folder that the bad file goes
    // into.
    std::string MakeContent(bool fonts, bool sprites, bool brokenSprite) {
        namespace fs = std::filesystem;
        const std::string root = data->File("content");
        fs::create_directories(root);
        if (fonts) fs::create_directory_symlink(RepoPath("content/fonts"), root + "/fonts");
        if (sprites) {
            fs::create_directories(root + "/sprites");
            fs::copy_file(RepoPath("content/sprites/Money.png"), root + "/sprites/Money.png");
        }
        if (brokenSprite) Storage::WriteFileAtomic(root + "/sprites/Broken.png", "not a png");
        return root;
    }
    // Creating a canvas is what makes the resources load, so a test that needs another content
    // root must set it before this call.
    void MakeCanvasNow() {
        SceneObject* o = SceneObject::Create("Canvas");
        o->AddComponent<Canvas>();
    }
};

TEST_F(UiResourceErrorTest, MissingFontStopsWithOneClearError) {
    // Sprites are present and only the fonts are left out, so the error can have just one cause.
    Content::SetRoot(MakeContent(false, true, false));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Font file not found"), std::string::npos)
        << Content::FatalError();
    EXPECT_NE(Content::FatalError().find("DejaVuSans.ttf"), std::string::npos);
    // One missing font must give one error line, not one for each face or size that is asked for.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    // The UI keeps laying out (no text) without crashing.
    SceneObject* label = SceneObject::Create("Label", FindObjectOfType<Canvas>()->GetTransform());
    label->AddComponent<RectTransform>();
    label->AddComponent<Text>().text = "hello";
    Step(2);
    EXPECT_EQ(label->GetComponent<Text>()->GlyphCount(), 0u);
    // The count is taken again after two more frames: a label that needs the font must not log the
    // failure a second time.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(UiResourceErrorTest, UnreadableSpriteImageStopsWithOneClearError) {
    // Fonts and one good sprite are in place, so a single unreadable image among valid ones is
    // enough to stop loading. The message has to name that file.
    Content::SetRoot(MakeContent(true, true, true));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Cannot read the sprite image"), std::string::npos)
        << Content::FatalError();
    EXPECT_NE(Content::FatalError().find("Broken.png"), std::string::npos);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(UiResourceErrorTest, MissingSpriteFolderStopsWithOneClearError) {
    // The sprites folder itself does not exist here, which has its own message, apart from that
    // for an image that cannot be read.
    Content::SetRoot(MakeContent(true, false, false));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Sprite folder not found"), std::string::npos)
        << Content::FatalError();
}

TEST_F(UiResourceErrorTest, CompleteContentLoadsEverySprite) {
    // No content root is set in this test, so the canvas loads from the one the base fixture
    // leaves in place.
    MakeCanvasNow();
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
    UiResources& res = UiSystem::Get().Resources();
    for (const char* name :
         {"Money", "AngelHuman", "AngelCat", "AngelFish", "Blood", "Wheat", "Eye", "Arrow"})
        EXPECT_NE(res.sprites.Find(name), nullptr) << name;
}

}  // namespace
}  // namespace ih::test
