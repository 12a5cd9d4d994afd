// The screen transitioner from the game's template: covering and uncovering in real time,
// its start, the later call winning, and the sprite-mask look.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/Transitioner.hpp"
#include "_Game/Menus/InGame.hpp"
#include "platform/ui/UiTestSupport.hpp"

namespace ih::test {
namespace {

using PallimorTools::Menus::Menu;
using PallimorTools::Menus::MenuManager;
using PallimorTools::Menus::Transitions::FullScreenUi;
using PallimorTools::Menus::Transitions::Transitioner;
using PallimorTools::Menus::Transitions::UiFader;
using PallimorTools::Menus::Transitions::UiSizeAnimator;

// Make's listeners count finished openings and closings in opened and closed, while Opens reads
// from the log how many openings have started, so a test can tell the two apart. Most timings are
// checked by stepping to just before and just after the expected moment.
class TransitionerTest : public UiTest {
protected:
    // The game's transitioner; `configure` edits the template before the copy is made.
    Transitioner& Make(const std::function<void(Transitioner&)>& configure = {}) {
        SceneObject* proto = Assets::Template("Transitioner");
        EXPECT_NE(proto, nullptr);
        // The edit has to come before InstantiateTemplate: the new transitioner already acts on
        // its settings while it is being made, so a later edit would miss the start.
        if (configure) configure(*proto->GetComponent<Transitioner>());
        SceneObject* o = Assets::InstantiateTemplate("Transitioner");
        Transitioner* t = o ? o->GetComponent<Transitioner>() : nullptr;
        EXPECT_NE(t, nullptr);
        EXPECT_EQ(Transitioner::Instance(), t);
        t->OnOpened.Add([this] { ++opened; });
        t->OnClosed.Add([this] { ++closed; });
        return *t;
    }
    void Restart() {
        // The old engine is destroyed before its successor is built; assigning the new one
        // directly would keep both alive for a moment. Menus and transitioners have to be made
        // again after this call.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        opened = closed = 0;
        log.Clear();
    }
    // A menu manager holding the game's InGame menu; the menu, or none.
    static Menus::InGame* MakeInGameMenu() {
        SceneObject* host = SceneObject::Create("MenuManager");
        // Inactive while the prefab list is filled, so the manager first becomes active with
        // InGame already in its list.
        host->SetActive(false);
        host->AddComponent<MenuManager>()._menusPrefabs.push_back(Assets::Template("InGame"));
        host->SetActive(true);
        return Menus::InGame::Instance();
    }
    static float Cover(Transitioner& t) { return t.CanvasGroup()->alpha; }
    static float Fade(Transitioner& t) { return t.Fader()->CanvasGroup()->alpha; }
    int Opens() const {
        int n = 0;
        for (auto& l : log.Lines())
            n += l.text == "Transition open";
        return n;
    }

    int opened = 0, closed = 0;
};

TEST_F(TransitionerTest, ByDefaultTheGameStartsCoveredAndUncoversAfterHalfASecond) {
    Transitioner& t = Make();
    Step();
    EXPECT_EQ(Cover(t), 1.0f);
    EXPECT_TRUE(t.CanvasGroup()->blocksRaycasts);
    EXPECT_EQ(Fade(t), 1.0f);
    EXPECT_TRUE(t.Fader()->Owner().ActiveSelf());
    EXPECT_FALSE(t.SizeAnimator()->Owner().ActiveSelf()) << "only the current look is on";
    // Still inside the half-second wait, even with the frame stepped above; the next 0.1 brings
    // the total to about 0.55, just past it.
    StepSeconds(0.45);
    EXPECT_EQ(Opens(), 0);
    StepSeconds(0.1);
    EXPECT_EQ(Opens(), 1);
    // About 0.75 seconds in, the fade is under way and opened stays 0, because OnOpened marks the
    // end of the uncovering, not its beginning.
    StepSeconds(0.2);
    EXPECT_GT(Fade(t), 0.0f);
    EXPECT_LT(Fade(t), 1.0f);
    EXPECT_EQ(opened, 0);
    StepSeconds(0.35);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Cover(t), 0.0f);
    EXPECT_FALSE(t.CanvasGroup()->blocksRaycasts) << "touches pass once open";
    EXPECT_FALSE(t.Fader()->Owner().ActiveSelf());
    StepSeconds(1.0);
    EXPECT_EQ(Opens(), 1);
}

TEST_F(TransitionerTest, StartingUncoveredNeverOpensByItself) {
    Transitioner& t = Make([](Transitioner& p) { p._startClosed = false; });
    EXPECT_FALSE(t._autoOpenAtStart) << "cleared without a closed start";
    // Three times the default half-second wait, so an opening that was merely pending would have
    // come by now.
    StepSeconds(1.5);
    EXPECT_EQ(Opens(), 0);
    EXPECT_EQ(opened, 0);
}

TEST_F(TransitionerTest, ClosingAndOpeningRunInRealTimeAndTheStartWaitsInGameTime) {
    Transitioner& t = Make();
    Time::SetTimeScale(0);
    Step(60);  // one real second; game time stands still
    EXPECT_EQ(Opens(), 0) << "the opening at start waits in game time";
    bool covered = false;
    t.Close([&] { covered = true; });
    // At 60 frames a second this is 0.25 seconds, within the close; the 18 frames after it make
    // 33, or 0.55 seconds, past its end. The opening below gets the same 33 in one go.
    Step(15);
    EXPECT_FALSE(covered);
    Step(18);
    EXPECT_TRUE(covered);
    EXPECT_EQ(closed, 1);
    bool uncovered = false;
    t.Open([&] { uncovered = true; });
    Step(33);
    EXPECT_TRUE(uncovered);
    EXPECT_EQ(opened, 1);
    // The time scale is set through a static call, not on the transitioner, so it goes back to 1
    // before the test ends.
    Time::SetTimeScale(1);
}

TEST_F(TransitionerTest, CoveringHidesTheShownMenusAfterItsCallbacks) {
    for (const bool hideAll : {true, false}) {
        SCOPED_TRACE(hideAll ? "hiding menus" : "keeping menus");
        Restart();
        Menus::InGame* menu = MakeInGameMenu();
        ASSERT_NE(menu, nullptr);
        menu->ShowImmediately();
        Transitioner& t = Make([&](Transitioner& p) { p._hideAllMenusOnClosed = hideAll; });
        StepSeconds(1.1);  // the opening at start is over
        std::vector<std::string> seen;
        auto state = [&](const char* when) {
            seen.push_back(std::string(when) + ":" + std::string(EnumName(menu->State())));
        };
        t.OnClosed.Add([&] { state("OnClosed"); });
        t.Close([&] { state("onEnd"); });
        StepSeconds(0.6);
        // The same for both passes: the callback given to Close runs before the OnClosed listener,
        // and both still find the menu shown. Hiding comes after them, so code run from either can
        // still rely on the visible menu.
        EXPECT_EQ(seen, (std::vector<std::string>{"onEnd:Shown", "OnClosed:Shown"}));
        EXPECT_EQ(menu->State(), hideAll ? Menu::States::Hidden : Menu::States::Shown);
    }
}

// A start-up quicker than the opening at start (no splash) closes before it: that opening
// no longer comes and undoes the close.
TEST_F(TransitionerTest, ACloseBeforeTheOpeningAtStartTakesItsPlace) {
    Transitioner& t = Make();
    StepSeconds(0.2);
    bool covered = false;
    t.Close([&] { covered = true; });
    // Brings the total to 1.2 seconds, well beyond the half second, so no opening in the log means
    // it was dropped and not just late.
    StepSeconds(1.0);
    EXPECT_TRUE(covered);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Opens(), 0);
    EXPECT_EQ(Fade(t), 1.0f);
}

// A close without duration runs what follows it inside its callback: a menu shown there is
// not one that the covering hides.
TEST_F(TransitionerTest, AMenuShownByTheCloseCallbackStaysShown) {
    for (const bool shownBefore : {true, false}) {
        SCOPED_TRACE(shownBefore ? "shown before the close" : "shown by the callback");
        Restart();
        Menus::InGame* menu = MakeInGameMenu();
        ASSERT_NE(menu, nullptr);
        if (shownBefore)
            menu->ShowImmediately();
        else
            menu->HideImmediately();
        // With zero durations Close finishes before it returns, and with the opening at start off
        // nothing else moves the cover. _hideAllMenusOnClosed keeps the template's value.
        Transitioner& t = Make([](Transitioner& p) {
            p._closeDuration = p._openDuration = 0;
            p._autoOpenAtStart = false;
        });
        Step();
        t.Close([&] {
            if (!shownBefore) menu->ShowImmediately();
        });
        EXPECT_EQ(closed, 1);
        // A menu shown before the close ends Hidden; one hidden before it and shown by the
        // callback stays Shown. No frame is stepped after Close, so both results hold as soon as
        // it returns.
        EXPECT_EQ(menu->State(), shownBefore ? Menu::States::Hidden : Menu::States::Shown);
    }
}

TEST_F(TransitionerTest, OpeningBeforeTheCloseEndsWins) {
    Transitioner& t = Make();
    StepSeconds(1.1);
    bool covered = false, uncovered = false;
    t.Close([&] { covered = true; });
    StepSeconds(0.2);
    EXPECT_GT(Fade(t), 0.0f);
    EXPECT_LT(Fade(t), 1.0f);
    t.Open([&] { uncovered = true; });
    EXPECT_EQ(Fade(t), 1.0f) << "the opening starts from covered";
    StepSeconds(1.0);
    EXPECT_FALSE(covered) << "the stopped close never calls back";
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(uncovered);
    EXPECT_EQ(Cover(t), 0.0f);
}

TEST_F(TransitionerTest, ACallMadeWhenAFadeEndsWins) {
    for (const float duration : {0.0f, 0.3f}) {
        SCOPED_TRACE("durations " + std::to_string(duration));
        Restart();
        Transitioner& t = Make([&](Transitioner& p) {
            p._closeDuration = p._openDuration = duration;
            p._autoOpenAtStart = false;
        });
        Step();
        UiFader& fader = *t.Fader();
        bool coveredAgain = false;
        // The close starts inside the opening's end callback. The fader must not switch itself off
        // for the finished opening after this callback has begun a new fade, or the cover would
        // vanish.
        fader.Open(t._openCurve, [&] { fader.Close(t._closeCurve, [&] { coveredAgain = true; }); });
        // At 0.3 seconds each, the two fades take 0.6 in a row, which leaves 0.1 to spare.
        StepSeconds(0.7);
        EXPECT_TRUE(coveredAgain);
        EXPECT_TRUE(fader.Owner().ActiveSelf()) << "the ended opening does not switch it off";
        EXPECT_EQ(fader.CanvasGroup()->alpha, 1.0f);

        // Without duration the whole close runs inside the call.
        if (duration == 0) {
            bool now = false;
            fader.Close(t._closeCurve, [&] { now = true; });
            EXPECT_TRUE(now);
        }
    }
}

TEST_F(TransitionerTest, TheSpriteMaskShrinksToCoverAndGrowsToUncover) {
    Transitioner& t = Make([](Transitioner& p) {
        p._mode = Transitioner::EMode::SpriteMask;
        p._sprite = "Eye";
        p._color = Color(0.5f, 0, 0, 1);
    });
    UiSizeAnimator& mask = *t.SizeAnimator();
    EXPECT_FALSE(t.Fader()->Owner().ActiveSelf());
    EXPECT_TRUE(mask.Owner().ActiveSelf());
    EXPECT_EQ(mask._spriteImage->sprite, "Eye") << "the look is copied";
    EXPECT_EQ(mask._background->color, Color(0.5f, 0, 0, 1));
    Step();
    EXPECT_EQ(mask.Rect()->sizeDelta, Vec2(0)) << "closed at start";
    StepSeconds(0.75);
    const Vec2 full = mask._fullSize;
    const Vec2 opening = mask.Rect()->sizeDelta;
    EXPECT_GT(opening.x, 0.0f);
    EXPECT_LT(opening.x, full.x);
    StepSeconds(0.35);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(mask.Owner().ActiveSelf());

    t.Close();
    // Read with no frame between: right after the call the mask is at full size, and the shrinking
    // shows only in the frames that follow.
    EXPECT_EQ(mask.Rect()->sizeDelta, full) << "covering starts fully open";
    StepSeconds(0.25);
    EXPECT_LT(mask.Rect()->sizeDelta.x, full.x);
    StepSeconds(0.3);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(mask.Rect()->sizeDelta, Vec2(0));
}

TEST_F(TransitionerTest, AFullScreenRectangleTakesItsCanvasSize) {
    SceneObject* canvas = MakeCanvas("Canvas", 0, RenderMode::ScreenSpaceOverlay, true);
    SceneObject* child = MakeRect(canvas, "Child", At({0.5f, 0.5f}, {10, 10}));
    child->AddComponent<FullScreenUi>();
    Step(2);
    const UiRect screen = canvas->GetComponent<RectTransform>()->rect();
    EXPECT_EQ(child->GetComponent<RectTransform>()->sizeDelta, screen.Size());
    const UiRect placed = child->GetComponent<RectTransform>()->WorldRect();
    EXPECT_NEAR(placed.width, 1080, 0.5);
    EXPECT_NEAR(placed.height, 1920, 0.5);
    // A centred child 1080 wide reaches 540 to each side of the middle, so its left edge lands on
    // 0.
    EXPECT_NEAR(placed.x, 0, 0.5);
}

}  // namespace
}  // namespace ih::test
