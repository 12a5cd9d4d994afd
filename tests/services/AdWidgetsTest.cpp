// The advert widgets on the shipped test screen (content/templates/RewardedSample.json):
// the rewarded buttons, the yes/no offer and the loading backdrop.
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "platform/sdk/AdsSdk.hpp"
#include "platform/ui/UiTestSupport.hpp"
#include "services/OvixManager/AdWidgets.hpp"
#include "services/OvixManager/Advertisement.hpp"
#include "services/OvixManager/RewardedSampleScreen.hpp"

namespace ih::test {
namespace {

using PallimorTools::Menus::Utils::RewardedVideoButton;
using PallimorTools::OvixManager::Advertisement;
using PallimorTools::OvixManager::ButtonYesNoRewarded;
using PallimorTools::OvixManager::LoadingAdsBackground;
using PallimorTools::OvixManager::RewardedSampleScreen;
using PallimorTools::OvixManager::Advertisements::RewardedButtons::RewardedButtonSwitchSprite;

class AdWidgetsTest : public UiTest {
protected:
    // The service (no banner, no cycle) and the sample screen.
    RewardedSampleScreen& MakeScreen() {
        SceneObject* o = SceneObject::Create("Advertisement");
        // The component is added while its object is inactive, so both flags are set before the
        // service becomes active.
        o->SetActive(false);
        auto& ads = o->AddComponent<Advertisement>();
        ads.m_showBannerAtStart = false;
        ads.m_autoAdsEnable = false;
        o->SetActive(true);
        service = &ads;
        SceneObject* s = Assets::InstantiateTemplate("RewardedSample");
        // A googletest ASSERT macro compiles only in a function returning void, so this helper,
        // which returns the screen, uses EXPECT.
        EXPECT_NE(s, nullptr);
        Step();
        return *s->GetComponent<RewardedSampleScreen>();
    }
    Advertisement* service = nullptr;
};

TEST_F(AdWidgetsTest, TheSwitchSpriteButtonFollowsTheServicesAvailability) {
    bool open = false;
    // The lambda holds a reference to the local flag, so flipping the flag later changes the
    // answer without scripting it again. It is installed before the screen exists so that the
    // first check already sees no video.
    sdk::AdsClient::ScriptAvailability(sdk::AdKind::Rewarded, [&open](double) { return open; });
    RewardedSampleScreen& screen = MakeScreen();
    RewardedButtonSwitchSprite& b = *screen._serviceButton;
    EXPECT_EQ(b.image->sprite, "Arrow");
    EXPECT_FALSE(b.button->interactable);
    StepSeconds(0.5);
    EXPECT_NE(b.image->GetTransform().LocalEulerAngles().z, 0) << "the spinner steps";
    int before = 0, after = 0;
    Subscription s1 = b.OnClickBeforeRewarded.Subscribe([&] { ++before; });
    Subscription s2 = b.OnClickAfterRewarded.Subscribe([&](bool) { ++after; });
    // Calls the handler directly, since the button itself is not interactable at this point. The
    // before-event fires even with no video to show, while the after-event waits for an answer.
    b.OnClick();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0) << "no video: only the before-event";

    open = true;
    // Polls come about 2 s apart, so 2.1 s is long enough to contain one.
    StepSeconds(2.1);  // the next poll
    EXPECT_EQ(b.image->sprite, "Eye");
    EXPECT_TRUE(b.button->interactable);
    EXPECT_FLOAT_EQ(b.image->GetTransform().LocalEulerAngles().z, 0);
    // This time the click goes through the enabled button. The service refuses inside the call, so
    // both events have fired and the result is already on the screen in the next lines.
    b.button->Click();
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 1) << "the service answers at once";
    EXPECT_EQ(screen.LastResult(), "SERVICE: DECLINED");
}

// The angle is rounded down to a multiple of 360 / steps. With 8 steps of 45 degrees, 359 holds
// seven whole steps and gives 315, while -10 gives -45 because the rounding is towards minus
// infinity, not towards zero. Zero steps returns the angle unchanged, so there is no division by
// zero.
TEST(RewardedButtonSwitchSprite, TheSpinnerSnapsDownToItsSteps) {
    struct Case {
        float angle;
        int steps;
        float snapped;
    } cases[] = {{0, 8, 0},     {44.9f, 8, 0}, {45, 8, 45},  {359, 8, 315},
                 {-10, 8, -45}, {100, 4, 90},  {100, 0, 100}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(RewardedButtonSwitchSprite::SnappedAngle(c.angle, c.steps), c.snapped)
            << c.angle << " in " << c.steps;
}

TEST_F(AdWidgetsTest, TheVideoButtonPlaysTheSdksVideoAndReportsOnce) {
    RewardedSampleScreen& screen = MakeScreen();
    RewardedVideoButton& v = *screen._videoButton;
    EXPECT_TRUE(v.IsReady);
    EXPECT_TRUE(v.IsInteractable());
    EXPECT_TRUE(v._readyObject->ActiveSelf());
    v.button()->Click();
    EXPECT_FALSE(v.IsInteractable());
    EXPECT_TRUE(screen._backdrop->Owner().ActiveSelf()) << "the backdrop while it plays";
    // Longer than the simulated video, so the SDK's answer has arrived: it hides the backdrop,
    // unlocks the button and sets the result.
    StepSeconds(5.2);
    EXPECT_EQ(screen.LastResult(), "VIDEO: WATCHED");
    EXPECT_FALSE(screen._backdrop->Owner().ActiveSelf());
    EXPECT_TRUE(v.IsInteractable());
}

TEST_F(AdWidgetsTest, AVideoWhoseAnswerNeverComesIsFreedByTheBackdropsCloseButton) {
    // The video will run and end, but its result callback is withheld.
    sdk::AdsClient::ScriptRewardedOutcome(sdk::RewardedOutcome::NoCallback);
    RewardedSampleScreen& screen = MakeScreen();
    RewardedVideoButton& v = *screen._videoButton;
    v.button()->Click();
    // Eight seconds outlast the video, so the SDK no longer shows anything. The backdrop and the
    // locked button depend on the answer and not on the end of the video, hence both are still
    // waiting.
    StepSeconds(8);
    EXPECT_FALSE(sdk::AdsClient::IsShowingAd());
    LoadingAdsBackground& backdrop = *screen._backdrop;
    ASSERT_TRUE(backdrop.Owner().ActiveSelf()) << "still waiting";
    EXPECT_FALSE(v.IsInteractable());
    // Closing counts as a failed answer: it hides the backdrop, drops the stored callback and
    // unlocks the button.
    backdrop._closeButton->Click();
    EXPECT_FALSE(backdrop.Owner().ActiveSelf());
    EXPECT_FALSE(backdrop.HasCallback());
    EXPECT_TRUE(v.IsInteractable()) << "the screen is free again";
    EXPECT_EQ(screen.LastResult(), "VIDEO: FAILED");
}

TEST_F(AdWidgetsTest, TheVideoButtonWaitsForAVideoAndIgnoresALateSecondAnswer) {
    bool open = false;
    sdk::AdsClient::ScriptAvailability(sdk::AdKind::Rewarded, [&open](double) { return open; });
    RewardedSampleScreen& screen = MakeScreen();
    RewardedVideoButton& v = *screen._videoButton;
    EXPECT_FALSE(v.IsReady);
    EXPECT_TRUE(v._fetchingObject->ActiveSelf());
    EXPECT_FALSE(v.IsInteractable());
    StepSeconds(3);
    EXPECT_FALSE(v.IsReady);
    open = true;
    StepSeconds(0.8);
    EXPECT_TRUE(v.IsReady) << "asked again every 0.75 s";
    EXPECT_FALSE(v._fetchingObject->ActiveSelf());

    int fails = 0;
    // Assigned after the button is ready and before the click, so it counts the failures of this
    // one showing.
    v.OnRvFail = [&fails] { ++fails; };
    v.button()->Click();
    // The answer is given by hand while the video is still running. When the SDK reports seconds
    // later the showing is already settled, so the count must stay at this one failure.
    v.RewardedWasWatched(false);  // answered early (a closed backdrop)
    StepSeconds(6);               // then the SDK's own answer arrives
    EXPECT_EQ(fails, 1);
}

TEST_F(AdWidgetsTest, ASimulatedLossOfInternetKeepsTheVideoButtonFetchingUntilCleared) {
    RewardedSampleScreen& screen = MakeScreen();
    RewardedVideoButton& v = *screen._videoButton;
    // The screen has already run a frame with a video ready. Switching the object off and on makes
    // the widget start over with the flag set, instead of keeping its ready state.
    v.Owner().SetActive(false);
    v._simulateNoInternet = true;
    v.Owner().SetActive(true);
    StepSeconds(3);
    EXPECT_FALSE(v.IsReady) << "the SDK has a video, but there is no internet";
    EXPECT_FALSE(v.IsInteractable());
    // No restart is needed to recover: the repeated check, 0.75 s apart, sees the cleared flag
    // within 0.8 s.
    v._simulateNoInternet = false;
    StepSeconds(0.8);
    EXPECT_TRUE(v.IsReady);
    EXPECT_TRUE(v.IsInteractable());
}

TEST_F(AdWidgetsTest, TheNoButtonAppearsAfterItsDelay) {
    RewardedSampleScreen& screen = MakeScreen();
    CanvasGroup& no = *screen._yesNo->noButtonCanvasGroup;
    EXPECT_FLOAT_EQ(no.alpha, 0);
    EXPECT_FALSE(no.interactable);
    EXPECT_FALSE(no.blocksRaycasts);
    // At 1.1 s the fade is under way and by 1.4 s it is complete. The button takes clicks only at
    // full alpha, so a half-visible one cannot be pressed.
    StepSeconds(1.1);
    EXPECT_GT(no.alpha, 0);
    EXPECT_LT(no.alpha, 1);
    EXPECT_FALSE(no.interactable);
    StepSeconds(0.3);
    EXPECT_FLOAT_EQ(no.alpha, 1);
    EXPECT_TRUE(no.interactable);
    EXPECT_TRUE(no.blocksRaycasts);

    screen._noButton->Click();
    EXPECT_EQ(screen.LastResult(), "OFFER: NO");
    screen._yesButton->Click();
    EXPECT_EQ(screen.LastResult(), "OFFER: DECLINED") << "no reward through an advert";
}

TEST_F(AdWidgetsTest, TheBackdropsCloseRunsItsCallbackOnce) {
    SceneObject* o = Assets::InstantiateTemplate("LoadingAdsBackground");
    ASSERT_NE(o, nullptr);
    LoadingAdsBackground& b = *o->GetComponent<LoadingAdsBackground>();
    // Begins from a closed backdrop without a callback, whatever state the template came up in.
    b.Deactivate();
    int calls = 0;
    b.Activate([&calls] { ++calls; });
    EXPECT_TRUE(o->ActiveSelf());
    b.ButtonClose();
    // The first close has used up the callback, so the second one finds nothing to run.
    b.ButtonClose();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(o->ActiveSelf());
    // Both calls hide the backdrop, but ButtonClose() runs the callback while Deactivate()
    // discards it, so the close after it must leave the count at 1.
    b.Activate([&calls] { ++calls; });
    b.Deactivate();
    b.ButtonClose();
    EXPECT_EQ(calls, 1) << "a deactivated backdrop forgets its callback";
}

}  // namespace
}  // namespace ih::test
