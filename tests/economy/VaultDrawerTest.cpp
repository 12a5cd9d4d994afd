// Vault displays: the drawer's rows by currency (hidden at zero where the currency says
// so), the bump on every change and its restart, the counting refresh of a row, and the
// canvas's bursts of icons.
#include "economy/VaultDrawer.hpp"

#include "economy/VaultFixture.hpp"
#include "platform/tween/Tween.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::AccountCurrencyDrawer;
using PallimorTools::Vault::VaultCanvas;
using PallimorTools::Vault::VaultDrawer;

// Each test gets a vault listing gold, gem and wood in that order, so rows 0, 1 and 2 of a linked
// drawer stand for them. MakeDrawer builds the drawer and its row template, Link fills it from an
// account, and the static helpers read a row's state.
class VaultDrawerTest : public VaultTestBase {
protected:
    void SetUp() override {
        VaultTestBase::SetUp();
        CreateVault();
        gold->icon = "Money";
        gem->icon = "Eye";
        wood->icon = "Wheat";
        // Gold and gem keep the default and hide at zero; wood stays visible, so both outcomes are
        // met in one drawer.
        wood->hideIfZero = false;
    }

    // The root stays inactive while components are added and wired, because the drawer must find
    // noun, layout and rowTemplate set when SetActive(true) starts it.
    VaultDrawer& MakeDrawer() {
        SceneObject* root = SceneObject::Create("Drawer");
        root->SetActive(false);
        root->AddComponent<Canvas>().renderMode = RenderMode::WorldSpace;
        root->AddComponent<RectTransform>();
        SceneObject* noun = SceneObject::Create("Noun", root->GetTransform());
        noun->AddComponent<RectTransform>();
        auto& nounText = noun->AddComponent<Text>();
        SceneObject* rows = SceneObject::Create("Rows", root->GetTransform());
        rows->AddComponent<RectTransform>();
        auto& layout = rows->AddComponent<VerticalLayoutGroup>();
        SceneObject* row = SceneObject::Create("Row", rows->GetTransform());
        row->AddComponent<RectTransform>();
        SceneObject* icon = SceneObject::Create("Icon", row->GetTransform());
        icon->AddComponent<RectTransform>();
        auto& img = icon->AddComponent<Image>();
        SceneObject* amount = SceneObject::Create("Amount", row->GetTransform());
        amount->AddComponent<RectTransform>();
        auto& txt = amount->AddComponent<Text>();
        auto& cell = row->AddComponent<AccountCurrencyDrawer>();
        cell.Txt = &txt;
        cell.Img = &img;
        auto& d = root->AddComponent<VaultDrawer>();
        d.noun = &nounText;
        d.layout = &layout;
        d.rowTemplate = &cell;
        rowTemplate = row;
        root->SetActive(true);
        return d;
    }

    static AccountCurrencyDrawer& Row(VaultDrawer& d, size_t i) { return *d.Items().at(i).Get(); }
    static bool Shown(VaultDrawer& d, size_t i) { return Row(d, i).Owner().ActiveSelf(); }
    static std::string TextOf(VaultDrawer& d, size_t i) { return Row(d, i).Txt->text; }
    static float ScaleOf(VaultDrawer& d, size_t i) {
        return Row(d, i).GetTransform().LocalScale().x;
    }

    SceneObject* rowTemplate = nullptr;
};

// The balance is there before Link, so the rows have to read the account by themselves rather than
// wait for a change. That is also why the tween check at the end can expect no bump.
TEST_F(VaultDrawerTest, LinkMakesOneRowPerCurrencyAndHidesEmptyOnes) {
    VaultDrawer& drawer = MakeDrawer();
    EXPECT_FALSE(rowTemplate->ActiveSelf());
    EXPECT_TRUE(drawer.Items().empty());
    Account* devil = Vault::OpenAccount("Devil");
    devil->Gain(gold, 1500);
    drawer.Link(devil);
    EXPECT_EQ(drawer.LinkedAccount(), devil);
    EXPECT_EQ(drawer.noun->text, "Devil");
    ASSERT_EQ(drawer.Items().size(), 3u);
    struct Expect {
        bool shown;
        const char* text;
        const char* sprite;
    };
    // Rows follow the vault's list. 1500 is shown as 1.5 with the second suffix, K; gem is hidden
    // at zero but its text and icon are filled all the same; wood shows its zero.
    const Expect rows[] = {{true, "1.5K", "Money"}, {false, "0", "Eye"}, {true, "0", "Wheat"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Shown(drawer, i), rows[i].shown);
        EXPECT_EQ(TextOf(drawer, i), rows[i].text);
        EXPECT_EQ(Row(drawer, i).Img->sprite, rows[i].sprite);
        EXPECT_EQ(Row(drawer, i).GetTransform().Parent(), &drawer.layout->GetTransform());
    }
    EXPECT_FALSE(Tweens::IsTweening(Row(drawer, 0).GetTransform()));  // no bump on linking
}

TEST_F(VaultDrawerTest, TheFirstGainShowsAHiddenRowWithABump) {
    VaultDrawer& drawer = MakeDrawer();
    Account* devil = Vault::OpenAccount("Devil");
    drawer.Link(devil);
    ASSERT_FALSE(Shown(drawer, 1));
    devil->Gain(gem, 3);
    // Gain notifies the drawer within the call: the row is shown and both tweens run before a
    // frame has passed.
    EXPECT_TRUE(Shown(drawer, 1));
    EXPECT_EQ(TextOf(drawer, 1), "3");
    EXPECT_TRUE(drawer.ScaleTween().IsActive());
    EXPECT_TRUE(drawer.ColorTween().IsActive());
    Step(4);  // swelling, text turning green
    EXPECT_GT(ScaleOf(drawer, 1), 1.0f);
    EXPECT_GT(Row(drawer, 1).Txt->color.g, Row(drawer, 1).Txt->color.r);
    Step(30);  // two loops of 0.125 s, yoyo: back where it started
    EXPECT_FALSE(drawer.ScaleTween().IsActive());
    EXPECT_NEAR(ScaleOf(drawer, 1), 1.0f, 1e-4f);
    EXPECT_EQ(Row(drawer, 1).Txt->color, Color::White());
    // Spent down to zero: hidden again.
    devil->Spend(gem, 3);
    EXPECT_FALSE(Shown(drawer, 1));
}

// The drawer is expected to keep one scale tween and one colour tween. Handles taken after the
// first gain are compared after later ones: equal handles with elapsed time back near zero mean
// the tween was restarted, and an unchanged active count means no second one was stacked on it.
TEST_F(VaultDrawerTest, QuickChangesRestartTheOneBumpOnItsRow) {
    VaultDrawer& drawer = MakeDrawer();
    Account* devil = Vault::OpenAccount("Devil");
    drawer.Link(devil);
    devil->Gain(gold, 1);
    const TweenHandle scale = drawer.ScaleTween();
    const TweenHandle color = drawer.ColorTween();
    const size_t tweens = Tweens::ActiveCount();
    Step(6);
    // Time must have passed first, or the near-zero check after the restart would prove nothing.
    ASSERT_GT(scale.Elapsed(), 0.05f);
    devil->Gain(gold, 1);  // the same bump again, from its start
    EXPECT_EQ(drawer.ScaleTween(), scale);
    EXPECT_EQ(drawer.ColorTween(), color);
    EXPECT_LT(scale.Elapsed(), 1e-4f);
    EXPECT_EQ(Tweens::ActiveCount(), tweens);
    EXPECT_EQ(TextOf(drawer, 0), "2");
    // A change of another currency meanwhile restarts the bump of the money row.
    Step(3);
    devil->Gain(wood, 4);
    EXPECT_EQ(TextOf(drawer, 2), "4");
    EXPECT_EQ(drawer.ScaleTween(), scale);
    Step(3);
    // The wood row's text is up to date but the row does not swell: the tween still drives row 0,
    // whose currency changed first.
    EXPECT_GT(ScaleOf(drawer, 0), 1.0f);
    EXPECT_FLOAT_EQ(ScaleOf(drawer, 2), 1.0f);
}

TEST_F(VaultDrawerTest, RelinkingFollowsOnlyTheNewAccount) {
    VaultDrawer& drawer = MakeDrawer();
    Account* a = Vault::OpenAccount("A");
    Account* b = Vault::OpenAccount("B");
    b->Gain(gem, 2);
    drawer.Link(a);
    drawer.Link(b);
    EXPECT_EQ(drawer.noun->text, "B");
    Step(1);  // the first link's rows are destroyed at the end of the frame
    EXPECT_EQ(drawer.layout->GetTransform().ChildCount(), 4u);  // template + three rows
    // B holds no gold, so row 0 would turn from 0 to 10 if the drawer still listened to A.
    a->Gain(gold, 10);
    EXPECT_EQ(TextOf(drawer, 0), "0");
    EXPECT_FALSE(drawer.ScaleTween().IsActive());
    drawer.Link(nullptr);  // ignored
    EXPECT_EQ(drawer.LinkedAccount(), b);
    // A currency the vault does not know changes nothing.
    b->Gain(stray, 5);
    EXPECT_FALSE(drawer.ScaleTween().IsActive());
    drawer.Clear();
    EXPECT_TRUE(drawer.Items().empty());
}

// Refresh takes an amount to add, not a new total: a row at 20 ends at 60 after Refresh(40). The
// row is called directly here, with no change to the account.
TEST_F(VaultDrawerTest, RowRefreshCountsToTheNewValue) {
    VaultDrawer& drawer = MakeDrawer();
    Account* devil = Vault::OpenAccount("Devil");
    devil->Gain(gold, 20);
    drawer.Link(devil);
    AccountCurrencyDrawer& row = Row(drawer, 0);
    ASSERT_FLOAT_EQ(row.Value(), 20);
    row.Refresh(40, Vec3(1, 2, 3));  // no menu manager: no flying icons, just the count
    EXPECT_TRUE(row.Refreshing());
    StepSeconds(0.25);
    // Halfway from 20 to 60 is 40, so the bounds put a quarter of a second at about half of the
    // count.
    EXPECT_GT(row.Value(), 35);
    EXPECT_LT(row.Value(), 45);
    StepSeconds(0.3);
    EXPECT_FALSE(row.Refreshing());
    EXPECT_FLOAT_EQ(row.Value(), 60);
    EXPECT_EQ(row.Txt->text, "60");
    // A refresh while counting counts on from where it is to the sum of both.
    row.Refresh(10, Vec3(0));
    StepSeconds(0.1);
    const float midway = row.Value();
    EXPECT_GT(midway, 60);
    row.Refresh(10, Vec3(0));
    // The count now heads for 60 + 10 + 10 = 80. Starting over from 60 would make the number jump
    // back, which the comparison with midway catches.
    Step(1);
    EXPECT_GE(row.Value(), midway);
    StepSeconds(0.6);
    EXPECT_FLOAT_EQ(row.Value(), 80);
    row.Refresh(5, Vec3(0));
    row.StopRefresh();
    EXPECT_FALSE(row.Refreshing());
}

TEST_F(VaultDrawerTest, CanvasBurstsOneIconPerUnitGainedUpToItsMaximum) {
    SceneObject* o = SceneObject::Create("VaultCanvas");
    o->SetActive(false);
    o->AddComponent<Canvas>();
    o->AddComponent<RectTransform>();
    auto& burst = o->AddComponent<VaultCanvas>();
    // Short flights, at most 0.3 s, so that half a second later the icons have landed.
    burst.durationRange = {0.2f, 0.3f};
    burst.max = 10;
    o->SetActive(true);
    SceneObject* target = SceneObject::Create("Target", o->GetTransform());
    auto& root = target->AddComponent<RectTransform>();
    Step(1);  // the canvas laid out over the screen
    target->GetTransform().SetPosition({500, 1800, 0});
    Account* devil = Vault::OpenAccount("Devil");
    burst.Link(devil, &root);

    devil->Gain(gold, 3.2f);
    EXPECT_EQ(burst.ActiveIconCount(), 4u);  // rounded up
    EXPECT_EQ(burst.Icons().front()->sprite, "Money");
    devil->Spend(gold, 2);
    EXPECT_EQ(burst.ActiveIconCount(), 4u);  // spends burst nothing
    StepSeconds(0.5);
    EXPECT_EQ(burst.ActiveIconCount(), 0u);
    // Landed icons stay in the list for reuse, so the first one still tells where its flight
    // ended: on the target.
    const Vec3 end = burst.Icons().front()->GetTransform().Position();
    EXPECT_NEAR(end.x, 500, 1e-2f);
    EXPECT_NEAR(end.y, 1800, 1e-2f);

    devil->Gain(gem, 500);
    // 500 units would ask for 500 icons; max cuts that to 10, made up of the 4 idle ones and 6
    // new.
    EXPECT_EQ(burst.ActiveIconCount(), 10u);
    EXPECT_EQ(burst.Icons().size(), 10u);  // the four earlier icons were reused
    devil->Gain(stray, 5);
    EXPECT_EQ(burst.ActiveIconCount(), 10u);
}

}  // namespace
}  // namespace ih::test
