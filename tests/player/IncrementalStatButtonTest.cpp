/*
 * Drives a stat-upgrade button and a component that tints a button's children, both inside a
 * running test engine. The first fixture registers one stat with a linear cost formula, then
 * builds its objects inactive, fills in the fields and activates them, so the components wake
 * fully configured. The tests change money or level, or click, and read back labels, switched
 * objects and the stat. The second fixture builds one button with several kinds of children; its
 * tests flip the interactable flag and step a frame before reading colours.
 */
#include "platform/fx/ParticleSystem.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Graphics.hpp"
#include "player/IncrementalStatButton.hpp"
#include "support/EngineFixture.hpp"

#include <memory>
#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Tierwork::ButtonTintChildren;
using PallimorTools::Tierwork::IncrementalStat;
using PallimorTools::Tierwork::IncrementalStatButton;

// The stat is registered once per test, while Make may run several times, so a level bought
// through one button is still there for the next. The pointers below belong to the engine's scene
// or asset store and are overwritten by each Make.
class IncrementalStatButtonTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto owned = std::make_unique<IncrementalStat>();
        owned->playerPrefsKey = "speed";
        owned->costFormula = "10 * Level + 2.9";  // 12.9 at level 1, 22.9 at 2, ...
        stat = static_cast<IncrementalStat*>(
            engine->GetService<AssetStore>().Register("SpeedStat", std::move(owned)));
    }

    // A button with its level and cost labels, one object shown while affordable and one
    // while not; `setUp` fills in fields before the button wakes.
    IncrementalStatButton& Make(float money,
                                const std::function<void(IncrementalStatButton&)>& setUp = {}) {
        // The parent gives effect copies a place beside the button where they can be counted, and
        // destroying it removes the whole set at once.
        panel = SceneObject::Create("Panel");
        SceneObject* o = SceneObject::Create("Upgrade", panel->GetTransform());
        o->GetTransform().SetPosition({3, 4, 0});
        // Must come before the components are added; on an active object the stat button would
        // wake with no stat and no labels.
        o->SetActive(false);
        button = &o->AddComponent<Button>();
        levelText = &SceneObject::Create("Level", o->GetTransform())->AddComponent<Text>();
        costText = &SceneObject::Create("Cost", o->GetTransform())->AddComponent<Text>();
        whenOn = SceneObject::Create("Glow", o->GetTransform());
        whenOff = SceneObject::Create("Lock", o->GetTransform());
        auto& b = o->AddComponent<IncrementalStatButton>();
        b.stat = stat;
        b.money = money;
        b.levelIndexText = levelText;
        b.costText = costText;
        b.activeWhenEnabled = {Ref<SceneObject>(whenOn)};
        b.activeWhenDisabled = {Ref<SceneObject>(whenOff)};
        // Runs last, so a test can override any default above. The check matters because calling
        // an empty std::function throws.
        if (setUp) setUp(b);
        o->SetActive(true);
        return b;
    }

    IncrementalStat* stat = nullptr;
    SceneObject* panel = nullptr;
    Button* button = nullptr;
    Text* levelText = nullptr;
    Text* costText = nullptr;
    SceneObject* whenOn = nullptr;
    SceneObject* whenOff = nullptr;
};

TEST_F(IncrementalStatButtonTest, ShowsTheLevelAndTheCostCutToAWholeNumber) {
    Make(5);
    EXPECT_EQ(levelText->text, "1");
    EXPECT_EQ(costText->text, "12");  // 12.9
    // 10 * 3 + 2.9 is 32.9, shown as 32; rounding would give 33, just as 12.9 would have become
    // 13.
    stat->SetLevel(3);                // the button follows the stat
    EXPECT_EQ(levelText->text, "3");
    EXPECT_EQ(costText->text, "32");
}

TEST_F(IncrementalStatButtonTest, AffordabilitySwitchesTheButtonAndItsObjects) {
    struct Case {
        float money;
        bool affordable;
    };
    // The first two amounts lie on either side of the level 1 cost of 12.9: having exactly the
    // price counts as affordable.
    for (const Case c : {Case{12.8f, false}, Case{12.9f, true}, Case{100, true}, Case{0, false}}) {
        IncrementalStatButton& b = Make(c.money);
        SCOPED_TRACE(c.money);
        // The state is optional, so its presence is asserted before it is dereferenced below.
        ASSERT_TRUE(b.IsEnabled().has_value());
        EXPECT_EQ(*b.IsEnabled(), c.affordable);
        EXPECT_EQ(button->interactable, c.affordable);
        EXPECT_EQ(whenOn->ActiveSelf(), c.affordable);
        EXPECT_EQ(whenOff->ActiveSelf(), !c.affordable);
        // Clears this case's button away and gives the engine a frame before the next one is built
        // on the same stat.
        Destroy(panel);
        Step();
    }
}

TEST_F(IncrementalStatButtonTest, ObjectsAreOnlyTouchedWhenAffordabilityChanges) {
    IncrementalStatButton& b = Make(50);
    // At 50 the button is affordable and this object was switched off. Turning it on by hand shows
    // whether Refresh(60), which is affordable too, writes to it again.
    whenOff->SetActive(true);  // someone else's business while nothing changes
    b.Refresh(60);
    EXPECT_TRUE(whenOff->ActiveSelf());
    // 1 is below 12.9, so the state flips and both lists are applied.
    b.Refresh(1);
    EXPECT_FALSE(button->interactable);
    EXPECT_FALSE(whenOn->ActiveSelf());
    EXPECT_TRUE(whenOff->ActiveSelf());
    EXPECT_EQ(b.money, 1);
}

TEST_F(IncrementalStatButtonTest, AClickBuysTheNextLevelWhileTheMoneyLasts) {
    IncrementalStatButton& b = Make(40);
    std::vector<float> spent;
    Subscription s = b.OnUpgrade.Subscribe([&](float cost) { spent.push_back(cost); });

    button->Click();  // 12.9 of 40
    EXPECT_EQ(stat->Level(), 2);
    // The full 12.9 is charged, although the label reads 12.
    EXPECT_FLOAT_EQ(b.money, 40 - 12.9f);
    EXPECT_EQ(costText->text, "22");
    EXPECT_TRUE(button->interactable);  // 27.1 covers 22.9

    button->Click();
    EXPECT_EQ(stat->Level(), 3);
    // Two float subtractions add up rounding error, hence the tolerance around 4.2.
    EXPECT_NEAR(b.money, 40 - 12.9f - 22.9f, 1e-4);
    EXPECT_FALSE(button->interactable);  // 4.2 left, the next costs 32.9
    ASSERT_EQ(spent.size(), 2u);
    EXPECT_FLOAT_EQ(spent[0], 12.9f);
    EXPECT_FLOAT_EQ(spent[1], 22.9f);

    // Skips the Button and its interactable flag, so the refusal has to come from the stat
    // button's own check of 4.2 against 32.9.
    b.OnClick();  // asked directly, the money is still short
    EXPECT_EQ(stat->Level(), 3);
    EXPECT_EQ(spent.size(), 2u);
}

TEST_F(IncrementalStatButtonTest, UpgradeEffectsArePlayedOrCopiedBesideTheButtonForOneRun) {
    SceneObject* sparkSource = SceneObject::Create("Sparks");
    // The source is inactive like a template, yet its copy is expected to be playing.
    sparkSource->SetActive(false);
    auto& sparks = sparkSource->AddComponent<ParticleSystem>();
    sparks.duration = 0.5f;
    auto& glow = SceneObject::Create("Glow")->AddComponent<ParticleSystem>();
    glow.duration = 2;

    Make(100, [&](IncrementalStatButton& b) {
        b.upgradeEffectsToInstantiate = {Ref<ParticleSystem>(&sparks)};
        b.upgradeEffectsToPlay = {Ref<ParticleSystem>(&glow)};
    });
    button->Click();
    EXPECT_TRUE(glow.IsPlaying());
    // The button and one copy of the sparks. The glow adds no child because it is played where it
    // stands.
    ASSERT_EQ(panel->GetTransform().ChildCount(), 2u);
    SceneObject& copy = panel->GetTransform().GetChild(1).Owner();
    ASSERT_NE(copy.GetComponent<ParticleSystem>(), nullptr);
    EXPECT_NE(&copy, sparkSource);
    EXPECT_EQ(copy.GetTransform().Position(), Vec3(3, 4, 0));
    EXPECT_TRUE(copy.GetComponent<ParticleSystem>()->IsPlaying());
    // A Ref tests false once its object is destroyed, whereas the plain reference would dangle
    // after the copy is removed.
    Ref<SceneObject> made(&copy);

    // 0.4 s is within the copy's 0.5 s duration; the next step brings the total to 0.6 s and past
    // it.
    StepSeconds(0.4);
    EXPECT_TRUE(made);
    StepSeconds(0.2);
    EXPECT_FALSE(made);
    EXPECT_TRUE(Ref<ParticleSystem>(&sparks));  // the source stays
}

// The children cover four cases: the button's own image, a plain child, a text below an inactive
// parent and an ignored image. Their colours differ, so a wrong write shows up.
class ButtonTintChildrenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = SceneObject::Create("Button");
        root->SetActive(false);
        button = &root->AddComponent<Button>();
        button->normalColor = Color(1, 1, 1, 1);
        // Differs from the normal colour in both RGB and alpha, which lets the tests tell an
        // alpha-only tint from a whole one.
        button->disabledColor = Color(0.5f, 0.5f, 0.5f, 0.25f);
        own = &root->AddComponent<Image>();
        icon = &SceneObject::Create("Icon", root->GetTransform())->AddComponent<Image>();
        icon->color = Color(1, 0, 0, 1);
        SceneObject* hidden = SceneObject::Create("Hidden", root->GetTransform());
        label = &SceneObject::Create("Label", hidden->GetTransform())->AddComponent<Text>();
        label->color = Color(0, 1, 0, 1);
        hidden->SetActive(false);
        badge = &SceneObject::Create("Badge", root->GetTransform())->AddComponent<Image>();
        badge->color = Color(0, 0, 1, 1);
        tint = &root->AddComponent<ButtonTintChildren>();
        tint->ignored = {Ref<Graphic>(badge)};
        root->SetActive(true);
    }

    SceneObject* root = nullptr;
    Button* button = nullptr;
    Image* own = nullptr;
    Image* icon = nullptr;
    Text* label = nullptr;
    Image* badge = nullptr;
    ButtonTintChildren* tint = nullptr;
};

TEST_F(ButtonTintChildrenTest, ChildrenTakeTheAlphaOfTheButtonsState) {
    Step();
    EXPECT_EQ(icon->color, Color(1, 0, 0, 1));
    button->interactable = false;
    Step();
    // Red keeps its RGB and takes only the 0.25 alpha of the disabled colour.
    EXPECT_EQ(icon->color, Color(1, 0, 0, 0.25f));
    EXPECT_EQ(label->color, Color(0, 1, 0, 0.25f));  // inactive children too
    EXPECT_EQ(badge->color, Color(0, 0, 1, 1));      // ignored
    EXPECT_EQ(own->color, Color::White());           // the button's own graphic is its own
    button->interactable = true;
    Step();
    EXPECT_EQ(icon->color, Color(1, 0, 0, 1));
}

TEST_F(ButtonTintChildrenTest, WholeColoursWhenNotAlphaOnlyAndOnlyOnAChange) {
    tint->alphaOnly = false;
    button->interactable = false;
    Step();
    EXPECT_EQ(icon->color, Color(0.5f, 0.5f, 0.5f, 0.25f));
    icon->color = Color(1, 1, 0, 1);  // left alone until the state changes again
    Step(3);
    EXPECT_EQ(icon->color, Color(1, 1, 0, 1));
    button->interactable = true;
    Step();
    // The icon gets the button's normal colour, not the red it started with: whole-colour mode
    // does not bring back earlier colours.
    EXPECT_EQ(icon->color, Color(1, 1, 1, 1));
    EXPECT_EQ(label->color, Color(1, 1, 1, 1));
}

}  // namespace
}  // namespace ih::test
