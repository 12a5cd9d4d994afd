// Toggle, slider, text field and drop-down driven through the UI hit test and pointer
// events, as fingers drive them.
#include "platform/ui/Widgets.hpp"

#include "platform/input/Input.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/UiBatch.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace ih::test {
namespace {

class WidgetsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        canvas = MakeCanvas("Canvas");
    }

    // A pressed-and-released finger at `p` (screen pixels).
    void Tap(Vec2 p, int finger = 0) {
        Ui::PointerDown(finger, p);
        Ui::PointerUp(finger, p);
    }

    SceneObject* canvas = nullptr;
};

// A 600 × 60 slider in the middle of the 1080 × 1920 screen: x from 240 to 840.
TEST_F(WidgetsTest, SliderFollowsTheFingerAlongItsDirectionWithinRange) {
    Image& track = MakeImage(canvas, "Slider", At({0.5f, 0.5f}, {600, 60}));
    auto& slider = track.Owner().AddComponent<Slider>();
    SceneObject* fill = MakeRect(&track.Owner(), "Fill", Stretch());
    slider.fillRect = Ref<RectTransform>(fill->GetComponent<RectTransform>());
    slider.minValue = -10;
    slider.maxValue = 10;
    std::vector<float> heard;
    Subscription sub = slider.onValueChanged.Subscribe([&](float v) { heard.push_back(v); });
    Ui().Layout();

    Ui::PointerDown(0, {540, 960});  // the middle
    EXPECT_NEAR(slider.value, 0, 1e-4);
    EXPECT_NEAR(fill->GetComponent<RectTransform>()->anchorMax.x, 0.5f, 1e-4);
    Ui::PointerMove(0, {690, 1500});  // three quarters, off the widget vertically
    EXPECT_NEAR(slider.value, 5, 1e-4);
    Ui::PointerMove(0, {2000, 960});  // past the end: held at the maximum
    EXPECT_EQ(slider.value, 10);
    Ui::PointerUp(0, {2000, 960});
    Ui::PointerMove(0, {240, 960});  // released: moves go nowhere
    EXPECT_EQ(slider.value, 10);
    EXPECT_EQ(heard, (std::vector<float>{5, 10}));  // the press at 0 changed nothing

    struct Case {
        SliderDirection direction;
        bool whole;
        Vec2 at;
        float expected;
    };
    const std::vector<Case> cases = {
        {SliderDirection::RightToLeft, false, {390, 960}, 5},  // a quarter from the left
        {SliderDirection::LeftToRight, true, {400, 960}, -5},  // -4.67 rounds to -5
        {SliderDirection::LeftToRight, false, {243, 960}, -9.9f},
        {SliderDirection::LeftToRight, false, {230, 960}, -9.9f},  // beside it: not pressed
    };
    for (const Case& c : cases) {
        slider.direction = c.direction;
        slider.wholeNumbers = c.whole;
        Tap(c.at);
        EXPECT_NEAR(slider.value, c.expected, 1e-3) << int(c.direction);
    }
    slider.SetValue(std::nanf(""));
    EXPECT_EQ(slider.value, -10);
}

TEST_F(WidgetsTest, ToggleFlipsOnATapThatEndsOverItAndNotWhenLockedByItsGroup) {
    Image& box = MakeImage(canvas, "Toggle", At({0.5f, 0.5f}, {100, 100}));
    auto& toggle = box.Owner().AddComponent<Toggle>();
    Image& check = MakeImage(&box.Owner(), "Check", Stretch());
    check.raycastTarget = false;
    toggle.graphic = Ref<Graphic>(&check);
    toggle.SetIsOn(false, false);
    EXPECT_FALSE(check.IsEnabled());
    int changes = 0;
    Subscription sub = toggle.onValueChanged.Subscribe([&](bool) { ++changes; });
    Ui().Layout();

    Tap({540, 960});
    EXPECT_TRUE(toggle.isOn);
    EXPECT_TRUE(check.IsEnabled());
    // Pressed on it, released elsewhere: no change.
    Ui::PointerDown(0, {540, 960});
    Ui::PointerUp(0, {100, 100});
    EXPECT_TRUE(toggle.isOn);

    box.Owner().AddComponent<CanvasGroup>().interactable = false;
    Tap({540, 960});
    EXPECT_TRUE(toggle.isOn);
    EXPECT_EQ(changes, 1);
}

TEST_F(WidgetsTest, TextFieldTakesTypedTextWhileFocusedAndKeepsItValidAndShort) {
    Image& back = MakeImage(canvas, "Field", At({0.5f, 0.5f}, {600, 80}));
    auto& field = back.Owner().AddComponent<InputField>();
    SceneObject* label = MakeRect(&back.Owner(), "Text", Stretch());
    auto& text = label->AddComponent<Text>();
    text.raycastTarget = false;
    field.textComponent = Ref<Text>(&text);
    field.characterLimit = 5;
    std::vector<std::string> ended;
    Subscription sub = field.onEndEdit.Subscribe([&](const std::string& s) { ended.push_back(s); });
    Ui().Layout();

    Input::SendText("ignored");  // no field has focus: nothing is typed anywhere
    EXPECT_EQ(field.text, "");
    Tap({540, 960});
    ASSERT_TRUE(field.IsFocused());
    EXPECT_TRUE(Input::IsTextEntryActive());
    Input::SendText("h\xC3\xA9");  // "hé"
    Input::SendText("l\xFF\xC3");  // a stray byte and a cut sequence are dropped
    Input::SendText("lo world");
    EXPECT_EQ(field.text, "h\xC3\xA9llo");  // five code points
    Input::SendTextKey(TextKey::Backspace);
    EXPECT_EQ(field.text, "h\xC3\xA9ll");
    Input::SendTextKey(TextKey::Backspace);
    Input::SendTextKey(TextKey::Backspace);
    Input::SendTextKey(TextKey::Backspace);  // removes the whole two-byte é
    EXPECT_EQ(field.text, "h");
    EXPECT_EQ(text.text.rfind('h', 0), 0u);
    EXPECT_FALSE(text.richText);
    Input::SendTextKey(TextKey::Escape);  // restores the text it had
    EXPECT_EQ(field.text, "");
    EXPECT_FALSE(Input::IsTextEntryActive());

    Tap({540, 960});
    Input::SendText("<b>");
    // A finger down elsewhere ends the edit and keeps the text.
    Input::InjectTouch(1, TouchPhase::Began, {100, 100});
    Step();
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"", "<b>"}));
    EXPECT_EQ(text.text, "<b>");

    field.characterLimit = 0;
    field.SetText(std::string(10000, 'x'));
    EXPECT_EQ(field.text.size(), size_t(InputField::MAX_LENGTH));
}

TEST_F(WidgetsTest, NumberFieldsKeepOnlyANumber) {
    auto& field = MakeRect(canvas, "Field")->AddComponent<InputField>();
    struct Case {
        InputContentType type;
        const char* typed;
        const char* kept;
    };
    const std::vector<Case> cases = {
        {InputContentType::IntegerNumber, "-12.5a-3", "-1253"},
        {InputContentType::DecimalNumber, "-1.2.5e3", "-1.253"},
        {InputContentType::Standard, "a\nb\tc", "abc"},
    };
    for (const Case& c : cases) {
        field.contentType = c.type;
        EXPECT_EQ(field.Filter(c.typed), c.kept);
    }
}

TEST_F(WidgetsTest, DropdownListsItsOptionsAndATapChoosesOne) {
    Image& back = MakeImage(canvas, "Dropdown", At({0.5f, 0.5f}, {400, 80}));
    auto& dropdown = back.Owner().AddComponent<Dropdown>();
    SceneObject* caption = MakeRect(&back.Owner(), "Caption", Stretch());
    dropdown.captionText = Ref<Text>(&caption->AddComponent<Text>());
    caption->GetComponent<Text>()->raycastTarget = false;
    // The list opens below the button; items stack downwards, 80 high each.
    SceneObject* list =
        MakeRect(&back.Owner(), "List", RectSpec{{0, 0}, {1, 0}, {0.5f, 1}, {0, 240}, {0, 0}});
    list->AddComponent<VerticalLayoutGroup>();
    list->SetActive(false);
    Image& item = MakeImage(list, "Item", At({0.5f, 0.5f}, {400, 80}));
    item.Owner().AddComponent<Button>();
    MakeRect(&item.Owner(), "Label", Stretch())->AddComponent<Text>().raycastTarget = false;
    item.Owner().SetActive(false);
    dropdown.list = Ref<RectTransform>(list->GetComponent<RectTransform>());
    dropdown.itemTemplate = Ref<Button>(item.Owner().GetComponent<Button>());
    dropdown.options = {"DOG", "CAT", "HORSE"};
    dropdown.SetValue(1, false);
    EXPECT_EQ(caption->GetComponent<Text>()->text, "CAT");
    int chosen = -1;
    Subscription sub = dropdown.onValueChanged.Subscribe([&](int v) { chosen = v; });
    Ui().Layout();

    Tap({540, 960});
    ASSERT_TRUE(dropdown.IsExpanded());
    ASSERT_EQ(dropdown.Items().size(), 3u);
    EXPECT_EQ(dropdown.Items()[2].Get()->Owner().GetComponentInChildren<Text>()->text, "HORSE");
    Ui().Layout();
    // Find the third item on screen through the hit test, as a finger would.
    const UiRect third = dropdown.Items()[2].Get()->GetComponent<RectTransform>()->WorldRect();
    Tap({third.x + third.width / 2, third.y + third.height / 2});
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(caption->GetComponent<Text>()->text, "HORSE");
    EXPECT_FALSE(dropdown.IsExpanded());
    EXPECT_FALSE(list->ActiveSelf());
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

// A 400 × 400 view in the middle of the screen (x 340–740, y 760–1160) over a column of
// ten 400 × 100 buttons: the content is 1000 high and starts with its top in view.
class ScrollTest : public WidgetsTest {
protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        Image& back = MakeImage(canvas, "View", At({0.5f, 0.5f}, {400, 400}));
        view = &back.Owner();
        view->AddComponent<RectMask>();
        scroll = &view->AddComponent<ScrollRect>();
        SceneObject* content =
            MakeRect(view, "Content", RectSpec{{0, 1}, {1, 1}, {0.5f, 1}, {0, 1000}, {0, 0}});
        scroll->content = Ref<RectTransform>(content->GetComponent<RectTransform>());
        for (int i = 0; i < 10; ++i) {
            Image& row = MakeImage(content, "Row" + std::to_string(i),
                                   RectSpec{{0, 1}, {1, 1}, {0.5f, 1}, {0, 100}, {0, -100.0f * i}});
            auto& button = row.Owner().AddComponent<Button>();
            clicks.push_back(0);
            subs.push_back(button.onClick.Subscribe([this, i] { ++clicks[size_t(i)]; }));
        }
        Ui().Layout();
    }
    RectTransform& Content() { return *scroll->content.Get(); }

    SceneObject* view = nullptr;
    ScrollRect* scroll = nullptr;
    std::vector<int> clicks;
    std::vector<Subscription> subs;
};

TEST_F(ScrollTest, RowsOutsideTheMaskAreNeitherDrawnWholeNorHit) {
    // Row 3 (y 760–860 on screen) is the last in view; row 4 lies below the mask.
    EXPECT_EQ(Ui::ObjectUnder({540, 810})->Name(), "Row3");
    EXPECT_EQ(Ui::ObjectUnder({540, 700}), nullptr);  // row 4, cut away
    UiBatchList batches;
    Ui().BuildBatches(batches);
    float lowest = 1e9f, highest = -1e9f;
    for (const UiVertex& v : batches.vertices) {
        lowest = std::min(lowest, v.position.y);
        highest = std::max(highest, v.position.y);
    }
    EXPECT_GE(lowest, 760.0f - 1e-3f);
    EXPECT_LE(highest, 1160.0f + 1e-3f);
    // The view and its four visible rows: the six below are not drawn at all.
    EXPECT_EQ(batches.QuadCount(), 5u);
}

TEST_F(ScrollTest, ADragFromAButtonScrollsTheViewAndStaysWithinTheContent) {
    EXPECT_NEAR(scroll->NormalizedPosition().y, 1, 1e-4);  // top in view
    // Pressed on row 1, dragged up 200 px: the view takes the finger, the row is not clicked.
    Ui::PointerDown(0, {540, 1010});
    Ui::PointerMove(0, {540, 1110});
    Ui::PointerMove(0, {540, 1210});
    Ui::PointerUp(0, {540, 1210});
    EXPECT_EQ(clicks[1], 0);
    EXPECT_NEAR(Content().anchoredPosition.y, 200, 1e-3);
    Ui().Layout();
    EXPECT_EQ(Ui::ObjectUnder({540, 810})->Name(), "Row5");

    // Far past the end: held with the content's bottom on the view's bottom.
    Ui::PointerDown(0, {540, 900});
    Ui::PointerMove(0, {540, 1000});
    Ui::PointerMove(0, {540, 3000});
    Ui::PointerUp(0, {540, 3000});
    EXPECT_NEAR(Content().anchoredPosition.y, 600, 1e-3);
    EXPECT_NEAR(scroll->NormalizedPosition().y, 0, 1e-4);

    scroll->SetNormalizedPosition({0, 0.5f});
    EXPECT_NEAR(Content().anchoredPosition.y, 300, 1e-3);
    // A tap still clicks.
    Ui().Layout();
    Tap({540, 810});
    EXPECT_EQ(clicks[6], 1);
}

TEST_F(ScrollTest, ReleasedWhileMovingItGlidesToAStopInsideTheContent) {
    Ui::PointerDown(0, {540, 900});
    Step();
    Ui::PointerMove(0, {540, 960});
    Step();
    Ui::PointerMove(0, {540, 1020});
    Ui::PointerUp(0, {540, 1020});
    const float released = Content().anchoredPosition.y;
    EXPECT_GT(scroll->Velocity().y, 0);
    Step(10);
    EXPECT_GT(Content().anchoredPosition.y, released);
    Step(600);
    EXPECT_EQ(scroll->Velocity().y, 0);
    EXPECT_LE(Content().anchoredPosition.y, 600 + 1e-3f);
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

TEST(SpritePixelTest, ReadsThePixelUnderAPointOfTheSprite) {
    UiAtlas atlas;
    SpriteAtlas sprites;
    // A 2 × 2 image, rows from the top: red, green / blue, white.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // Something packed first, so the sprite does not sit at the page's origin.
    const uint8_t grey[4 * 9] = {};
    ASSERT_TRUE(sprites.Add("first", 3, 3, grey, atlas));
    ASSERT_TRUE(sprites.Add("palette", 2, 2, rgba, atlas));
    const SpriteInfo& palette = *sprites.Find("palette");
    struct Case {
        Vec2 at;
        Color expected;
    };
    const std::vector<Case> cases = {
        {{0.1f, 0.9f}, {1, 0, 0, 1}},  // upper left
        {{0.9f, 0.9f}, {0, 1, 0, 1}},  // upper right
        {{0.1f, 0.1f}, {0, 0, 1, 1}},  // lower left
        {{0.9f, 0.1f}, {1, 1, 1, 128 / 255.0f}},
        {{-3, 7}, {1, 0, 0, 1}},  // held to the image
        {{1.0f, 0.0f}, {1, 1, 1, 128 / 255.0f}},
    };
    for (const Case& c : cases) {
        const Color got = SpriteAtlas::Pixel(atlas, palette, c.at);
        EXPECT_NEAR(got.r, c.expected.r, 1e-3) << c.at.x << "," << c.at.y;
        EXPECT_NEAR(got.g, c.expected.g, 1e-3);
        EXPECT_NEAR(got.b, c.expected.b, 1e-3);
        EXPECT_NEAR(got.a, c.expected.a, 1e-3);
    }
}

}  // namespace
}  // namespace ih::test
