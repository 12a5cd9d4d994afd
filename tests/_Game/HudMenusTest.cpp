// The HUD menus from their shipped templates under a menu manager: the in-game gauge and
// weak feedback driven by a devil, the currency counter with its flying icons, and the
// level progress bar.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/Transitions.hpp"
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MenuCurrencyInfo.hpp"
#include "_Game/Menus/MenuLevelProgress.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "player/Player.hpp"

namespace ih::test {
namespace {

using PallimorTools::Menus::MenuManager;

// Runs the three HUD menus from their templates under a real MenuManager, so each test fetches its
// menu through Instance(), calls it as the game would, and steps time to look at the display
// part-way and at the end.
class HudMenusTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SceneObject* o = SceneObject::Create("MenuManager");
        // The object stays inactive while the prefab list and the default transitions are filled
        // in, so the manager is switched on only once it has everything it needs.
        o->SetActive(false);
        MenuManager& m = o->AddComponent<MenuManager>();
        for (const char* name : {"InGame", "MenuCurrencyInfo", "MenuLevelProgress"})
            m._menusPrefabs.push_back(Assets::Template(name));
        m._defaultTransitionIn =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeIn");
        m._defaultTransitionOut =
            Assets::Settings<PallimorTools::Menus::Transitions::Transition>("MenuFadeOut");
        o->SetActive(true);
        // A fatal failure in SetUp makes gtest skip the test body, so a broken template is
        // reported here and not as a null menu later.
        ASSERT_FALSE(Content::HasFatalError()) << Content::FatalError();
    }
    void Seconds(double s) { StepSeconds(s, 0.02); }
    // One frame runs before the timer is written, so start-up work done in that frame cannot
    // replace the value the test asked for. The reference points into the scene, which owns the
    // player.
    Player& Devil(float bubble) {
        Player& p = *Assets::InstantiateTemplate("Devil")->GetComponent<Player>();
        Step(1);
        p.CurrentBubbleTimer = bubble;
        return p;
    }
};

// The first number may exceed the second: 25 of 12 is shown as it is, neither clamped nor
// reordered.
TEST_F(HudMenusTest, BagTextShowsBothNumbersAsTheyAre) {
    Menus::InGame* hud = Menus::InGame::Instance();
    ASSERT_NE(hud, nullptr);
    hud->UpdateBagText(0, 12);
    EXPECT_EQ(hud->_bagText->text, "0/12");
    hud->UpdateBagText(25, 12);
    EXPECT_EQ(hud->_bagText->text, "25/12");
}

// With a bubble of 5 s, 0.15 + 2.35 = 2.5 s leaves the gauge half full. The second exit spends a
// full 5 s on the remaining half, so 2.5 s later it stands at 0.5 × 0.5 = 0.25, and another 2.6 s
// takes it just past empty.
TEST_F(HudMenusTest, TheGaugePulsesWhileItDrainsThenTheWeakFeedbackShows) {
    Menus::InGame* hud = Menus::InGame::Instance();
    hud->ShowImmediately();
    Player& devil = Devil(5);
    Transform& panel = hud->_hellGaugePanel->GetTransform();
    hud->ExitHellZone(devil);
    EXPECT_TRUE(hud->_hellGaugePanel->ActiveSelf());
    Seconds(0.15);
    EXPECT_GT(panel.LocalScale().x, 1.05f);  // pulsing
    Seconds(2.35);
    EXPECT_NEAR(hud->_hellGauge->fillAmount, 0.5f, 0.01f);
    hud->ExitHellZone(devil);  // again while counting: the fill restarts from where it is
    Seconds(2.5);
    EXPECT_NEAR(hud->_hellGauge->fillAmount, 0.25f, 0.01f);
    // The feedback must wait for an empty gauge; a low one is not enough.
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 0);
    Seconds(2.6);
    EXPECT_FLOAT_EQ(hud->_hellGauge->fillAmount, 0);
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 1);
    EXPECT_TRUE(devil.IsWeak());
    EXPECT_FALSE(devil.CanHarvest());
    Seconds(0.2);
    EXPECT_NEAR(panel.LocalScale().x, 1, 1e-4);  // no longer pulsing
    EXPECT_TRUE(hud->_hellGaugePanel->ActiveSelf());
}

// Three of the five seconds are used up before hell is entered. The five seconds stepped
// afterwards run well past the moment the old countdown would have ended, so a countdown left
// alive would make the devil weak here.
TEST_F(HudMenusTest, EnteringHellAfterThreeSecondsHidesAndRefillsTheGaugeAndNothingElse) {
    Menus::InGame* hud = Menus::InGame::Instance();
    hud->ShowImmediately();
    Player& devil = Devil(5);
    hud->ExitHellZone(devil);
    Seconds(3);
    hud->EnterHellZone();
    EXPECT_FALSE(hud->_hellGaugePanel->ActiveSelf());
    EXPECT_FLOAT_EQ(hud->_hellGauge->fillAmount, 1);
    Seconds(5);
    EXPECT_FALSE(devil.IsWeak());
    EXPECT_TRUE(devil.CanHarvest());
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 0);
    // The pulse was interrupted part-way, so the scale has to be put back to 1 and not left where
    // it stopped.
    EXPECT_NEAR(hud->_hellGaugePanel->GetTransform().LocalScale().x, 1, 1e-4);
}

TEST_F(HudMenusTest, ShowingTheHudResetsTheGaugeDisplayToHidden) {
    Menus::InGame* hud = Menus::InGame::Instance();
    // Both parts are put in the wrong state by hand, so the checks pass only if showing the menu
    // resets them.
    hud->_hellGaugePanel->SetActive(true);
    hud->_weakFeedback->alpha = 1;
    hud->ShowImmediately();
    EXPECT_FALSE(hud->_hellGaugePanel->ActiveSelf());
    EXPECT_FLOAT_EQ(hud->_weakFeedback->alpha, 0);
}

TEST_F(HudMenusTest, TheBannerTextIsSetAtOnceAndTheBannerPunches) {
    Menus::InGame* hud = Menus::InGame::Instance();
    hud->ShowImmediately();
    hud->SetTutoText("COLLECT 6 ANGELS");
    EXPECT_EQ(hud->_tutoText->text, "COLLECT 6 ANGELS");
    // The text was checked before any frame ran; the punch needs frames to move the scale away
    // from 1.
    Step(2, 0.02);
    EXPECT_NE(hud->_tutoInstruction->GetTransform().LocalScale(), Vec3(1));
    hud->ShowTuto(false);
    EXPECT_FALSE(hud->_tutoInstruction->ActiveSelf());
}

TEST_F(HudMenusTest, TheCounterRollsInWholeNumbersAndARefreshMidWayStartsFromTheShownValue) {
    Menus::MenuCurrencyInfo* info = Menus::MenuCurrencyInfo::Instance();
    info->ShowImmediately();
    info->SetInstantly(40);
    EXPECT_EQ(info->_valueText->text, "40");
    info->Refresh(100);
    std::vector<float> shown;
    // Twelve frames of 0.02 s make 0.24 s, which must fall inside the roll: the last value shown
    // has left 40 but not reached 100.
    for (int i = 0; i < 12; ++i) {
        Step(1, 0.02);
        shown.push_back(std::stof(info->_valueText->text));
        EXPECT_EQ(info->_valueText->text.find('.'), std::string::npos);
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(shown.back(), 40);
    EXPECT_LT(shown.back(), 100);
    // Value() is read just before the second refresh, so the new roll can be compared with the
    // point where the old one was cut off.
    const float mid = info->Value();
    info->Refresh(150);
    Step(1, 0.02);
    EXPECT_GE(info->Value(), mid);
    EXPECT_LT(info->Value(), mid + 10);  // from the shown value, not from 100
    Seconds(0.6);
    EXPECT_EQ(info->_valueText->text, "150");
    EXPECT_FLOAT_EQ(info->Value(), 150);
}

// A refresh with a position launches one icon, and two in a row keep two in flight. Hiding must
// clear them from the menu's count and from the scene, which is why both are checked after a
// frame.
TEST_F(HudMenusTest, IconsFlyToTheCounterAndHidingDestroysThemWithoutLanding) {
    Menus::MenuCurrencyInfo* info = Menus::MenuCurrencyInfo::Instance();
    info->ShowImmediately();
    info->Refresh(10, Vec3(0));
    ASSERT_EQ(info->IconsInFlight(), 1u);
    Seconds(1);
    EXPECT_EQ(info->IconsInFlight(), 0u);  // landed and gone
    EXPECT_EQ(info->_valueText->text, "10");

    info->Refresh(20, Vec3(0));
    info->Refresh(30, Vec3(0));
    ASSERT_EQ(info->IconsInFlight(), 2u);
    info->HideImmediately();
    Step(1, 0.02);
    EXPECT_EQ(info->IconsInFlight(), 0u);
    EXPECT_TRUE(FindObjectsOfType<Menus::CurrencyObject>(true).empty());
    info->Refresh(40);  // hidden: ignored
    info->Refresh(40, Vec3(0));
    EXPECT_EQ(info->IconsInFlight(), 0u);
    info->SetInstantly(7);  // always applies
    EXPECT_EQ(info->_valueText->text, "7");
}

TEST_F(HudMenusTest, LevelProgressShowsTheLevelAndFillsTowardEachValue) {
    Menus::MenuLevelProgress* progress = Menus::MenuLevelProgress::Instance();
    progress->ShowImmediately();
    progress->Setup(0);
    EXPECT_EQ(progress->_levelInfoText->text, "");
    progress->Setup(3);
    EXPECT_EQ(progress->_levelInfoText->text, "3");
    EXPECT_FLOAT_EQ(progress->_fillMask->fillAmount, 0);
    progress->Refresh(0.6f);
    Step(4, 0.02);
    EXPECT_GT(progress->CurrentValue(), 0.1f);
    EXPECT_LT(progress->CurrentValue(), 0.6f);
    Seconds(0.2);
    EXPECT_FLOAT_EQ(progress->CurrentValue(), 0.6f);
    EXPECT_FLOAT_EQ(progress->_fillMask->fillAmount, 0.6f);
    progress->HideImmediately();
    progress->Refresh(1);  // its object is off: ignored
    EXPECT_FLOAT_EQ(progress->CurrentValue(), 0.6f);
}

}  // namespace
}  // namespace ih::test
