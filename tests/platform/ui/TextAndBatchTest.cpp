#include "platform/storage/Storage.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <algorithm>
#include <filesystem>

namespace ih::test {
namespace {

class TextTest : public UiTest {
protected:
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
    for (const Text::LaidGlyph& g : t.Glyphs())
        atLeft += std::fabs(g.x + 150) < 1e-3f;
    EXPECT_EQ(atLeft, t.LineCount());

    Text& word = MakeLabel("Supercalifragilisticexpialidocious", {120, 400});
    Ui().Layout();
    EXPECT_GT(word.LineCount(), 2);
    EXPECT_LE(word.PreferredSize().x, 120.0f);

    Text& noWrap = MakeLabel("the quick brown fox", {100, 400});
    noWrap.wordWrap = false;
    Ui().Layout();
    EXPECT_EQ(noWrap.LineCount(), 1);
    EXPECT_GT(noWrap.PreferredSize().x, 100.0f);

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
    const float w = left.PreferredSize().x;
    EXPECT_NEAR(Left(left), -300, 1e-3f);
    EXPECT_NEAR(Left(center), -w / 2, 1e-3f);
    EXPECT_NEAR(Left(right), 300 - w, 1e-3f);
    // Top, middle and bottom baselines in that order.
    EXPECT_GT(left.Glyphs()[0].baseline, center.Glyphs()[0].baseline);
    EXPECT_GT(center.Glyphs()[0].baseline, right.Glyphs()[0].baseline);
    EXPECT_GT(right.Glyphs()[0].baseline, -150);

    // An align tag overrides the label's alignment for its line.
    Text& mixed = MakeLabel("<align=right>Hi</align>\nHi", size, TextAnchor::UpperLeft);
    Ui().Layout();
    EXPECT_NEAR(mixed.Glyphs()[0].x, 300 - w, 1e-3f);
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
    EXPECT_NE(bold.Glyphs()[0].face, plain.Glyphs()[0].face);
    ASSERT_EQ(icon.Glyphs().size(), 3u);
    EXPECT_GE(icon.Glyphs()[1].sprite, 0);
    EXPECT_GT(icon.PreferredSize().x, plain.PreferredSize().x + 30);  // the icon is about 1 em wide
    EXPECT_NEAR(raised.Glyphs()[1].baseline - raised.Glyphs()[0].baseline, 20, 1e-3f);
}

TEST_F(TextTest, MissingSpriteDrawsNothingAndWarnsOncePerName) {
    Text& a = MakeLabel("a<sprite name=\"Nope\">b<sprite name=\"Nope\">", {600, 100});
    MakeLabel("<sprite name=\"Nope\"><sprite name=\"Gone\">", {600, 100});
    Image& img = MakeImage(canvas, "Icon", At({0.5f, 0.5f}, {50, 50}), "Gone");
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
    img.sprite = "Money";
    Ui().BuildBatches(batches);
    EXPECT_EQ(batches.QuadCount(), 3u);
}

TEST_F(TextTest, BatchesFollowDrawOrderAndSkipTheInvisible) {
    SceneObject* low = MakeCanvas("Low", 0);
    MakeImage(low, "Back", Stretch());
    Image& faded = MakeImage(low, "Faded", At({0.5f, 0.5f}, {10, 10}));
    faded.color.a = 0;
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
    EXPECT_EQ(b.commands[1].quadCount, 2u);
    EXPECT_EQ(b.vertices.back().color, PackColor(Color(1, 0, 0, 1)));
    // Screen quads are in pixels: the back image covers the screen.
    EXPECT_EQ(b.vertices[4].position, Vec3(0, 0, 0));
    EXPECT_EQ(b.vertices[6].position, Vec3(1080, 1920, 0));

    group.alpha = 0.5f;
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.vertices.back().color, PackColor(Color(1, 0, 0, 0.5f)));
    group.alpha = 0;
    Ui().Layout();
    Ui().BuildBatches(b);
    EXPECT_EQ(b.QuadCount(), 2u);
}

TEST_F(TextTest, FilledImagesCoverTheirShare) {
    SceneObject* c = MakeCanvas("Canvas");
    Image& bar = MakeImage(c, "Bar", {{0, 0}, {0, 0}, {0, 0}, {200, 20}, {0, 0}});
    bar.imageType = ImageType::Filled;
    bar.fillMethod = FillMethod::Horizontal;
    bar.fillAmount = 0.25f;
    Ui().Layout();
    UiBatchList b;
    Ui().BuildBatches(b);
    ASSERT_EQ(b.QuadCount(), 1u);
    EXPECT_NEAR(b.vertices[2].position.x, 50, 1e-3f);
    bar.fillOrigin = 1;  // from the right
    Ui().BuildBatches(b);
    EXPECT_NEAR(b.vertices[0].position.x, 150, 1e-3f);

    // Radial: at multiples of an eighth the covered area is that share of the square.
    bar.fillMethod = FillMethod::Radial360;
    bar.fillOrigin = 0;  // from the bottom
    auto& rt = *bar.GetComponent<RectTransform>();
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
            area += std::fabs((v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y)) / 2;
        }
        EXPECT_NEAR(area, amount * 100 * 100, 1.0f) << amount;
    }
}

// Content folders with one piece missing or broken.
class UiResourceErrorTest : public EngineTest {
protected:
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
    void MakeCanvasNow() {
        SceneObject* o = SceneObject::Create("Canvas");
        o->AddComponent<Canvas>();
    }
};

TEST_F(UiResourceErrorTest, MissingFontStopsWithOneClearError) {
    Content::SetRoot(MakeContent(false, true, false));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Font file not found"), std::string::npos)
        << Content::FatalError();
    EXPECT_NE(Content::FatalError().find("DejaVuSans.ttf"), std::string::npos);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    // The UI keeps laying out (no text) without crashing.
    SceneObject* label = SceneObject::Create("Label", FindObjectOfType<Canvas>()->GetTransform());
    label->AddComponent<RectTransform>();
    label->AddComponent<Text>().text = "hello";
    Step(2);
    EXPECT_EQ(label->GetComponent<Text>()->GlyphCount(), 0u);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(UiResourceErrorTest, UnreadableSpriteImageStopsWithOneClearError) {
    Content::SetRoot(MakeContent(true, true, true));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Cannot read the sprite image"), std::string::npos)
        << Content::FatalError();
    EXPECT_NE(Content::FatalError().find("Broken.png"), std::string::npos);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(UiResourceErrorTest, MissingSpriteFolderStopsWithOneClearError) {
    Content::SetRoot(MakeContent(true, false, false));
    MakeCanvasNow();
    ASSERT_TRUE(Content::HasFatalError());
    EXPECT_NE(Content::FatalError().find("Sprite folder not found"), std::string::npos)
        << Content::FatalError();
}

TEST_F(UiResourceErrorTest, CompleteContentLoadsEverySprite) {
    MakeCanvasNow();
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
    UiResources& res = UiSystem::Get().Resources();
    for (const char* name :
         {"Money", "AngelHuman", "AngelCat", "AngelFish", "Blood", "Wheat", "Eye", "Arrow"})
        EXPECT_NE(res.sprites.Find(name), nullptr) << name;
}

}  // namespace
}  // namespace ih::test
