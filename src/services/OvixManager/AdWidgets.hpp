// Advert widgets for authored screens: rewarded-video buttons, a yes/no rewarded choice and
// a closable backdrop shown while an advert loads. Clicks reach them through their buttons'
// code listeners (`button`, `_closeButton`, MenuButton::Clicked) or direct calls.
#pragma once

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "platform/event/Event.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/tween/Tween.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

#include <functional>
#include <string>

namespace PallimorTools::OvixManager {

// The advert's success.
using ClickAfterRewardedEvent = ih::Event<bool>;

namespace Advertisements::RewardedButtons {

// Follows the service's rewarded-video availability; a click asks the service for a video.
class RewardedButton : public ih::Component {
    IH_ABSTRACT_CLASS(RewardedButton, ih::Component)
public:
    std::string rewardedPlacement = "Undefined";
    ih::Event<> OnClickBeforeRewarded;
    ClickAfterRewardedEvent OnClickAfterRewarded;

    virtual void OnClick();

    void OnEnable() override;
    void OnDisable() override;

protected:
    virtual void OnRewardedVideoAvailable() = 0;
    virtual void OnRewardedVideoNotAvailable() = 0;

private:
    ih::Subscription _available, _notAvailable;
};

enum class RotationDirections { Right = 0, Left = 1 };

// Swaps its image's sprite and interactability with the availability; optionally spins a
// stepped "loading" rotation while no video is available and drains a progression fill.
class RewardedButtonSwitchSprite : public RewardedButton {
    IH_CLASS(RewardedButtonSwitchSprite, RewardedButton)
public:
    ih::Ref<ih::Button> button;
    ih::Ref<ih::Image> image;
    std::string spriteVideoAvailable;
    std::string spriteVideoNotAvailable;
    bool rotateVideoNotAvailable = false;
    float rotateSpeed = 1;  // seconds per turn
    int rotateStep = 8;
    RotationDirections rotationDirection = RotationDirections::Right;
    ih::Ref<ih::Image> imageProgression;
    bool autoProgression = false;
    float autoProgressionDuration = 3;
    bool showProgression = false;

    ih::TweenHandle rotateTweener;
    ih::TweenHandle progressionTween;

    void StartProgression(float d);
    void ShowProgression();
    // The image's angle about the view axis for a tween value: snapped down to a step.
    static float SnappedAngle(float angle, int steps);

    void OnEnable() override;
    void OnDisable() override;

protected:
    void OnRewardedVideoAvailable() override;
    void OnRewardedVideoNotAvailable() override;

private:
    ih::Subscription _click;
};

}  // namespace Advertisements::RewardedButtons

// A yes/no choice whose "no" appears after a delay, so the player sees the offer first.
class ButtonYesNoRewarded : public ih::Component {
    IH_CLASS(ButtonYesNoRewarded, ih::Component)
public:
    ih::Ref<ih::CanvasGroup> noButtonCanvasGroup;
    float noButtonDelay = 1;  // real seconds
    ih::Event<> OnNo;
    ih::Event<> OnYesBeforeRewarded;
    ClickAfterRewardedEvent OnYesAfterRewarded;

    void OnClickNo();
    void OnClickYesBeforeRewarded();
    void OnClickYesAfterRewarded(bool value);

    void OnEnable() override;
    void OnDisable() override;

private:
    ih::TweenHandle _fade;
};

// A full-screen backdrop shown while an advert loads; its close button frees the screen when
// the advert's answer never comes.
class LoadingAdsBackground : public ih::Component {
    IH_CLASS(LoadingAdsBackground, ih::Component)
public:
    void Activate(std::function<void()> callback = {});
    void Deactivate();
    void ButtonClose();
    bool HasCallback() const { return bool(callback); }

    void Awake() override;
    void OnDestroy() override;

private:
    ih::Ref<ih::Button> _closeButton;  // optional: clicks run ButtonClose
    std::function<void()> callback;
    ih::Subscription _close;
};

}  // namespace PallimorTools::OvixManager

namespace PallimorTools::Menus::Utils {

// A button that talks to the SDK directly: ready while the SDK has a rewarded video (asking
// again every CHECK_DELAY real seconds until it has one), and a click plays it.
class RewardedVideoButton : public MenuButton {
    IH_CLASS(RewardedVideoButton, MenuButton)
public:
    static constexpr float CHECK_DELAY = 0.75f;

    bool IsReady = false;
    std::function<void()> OnRvSuccess;
    std::function<void()> OnRvFail;

    bool FreeRvMode() const { return _freeRvMode; }
    void SetFreeRvMode(bool value);

    bool IsWaitingAnswer() const { return _waitingAnswer; }

    void WatchRv();
    // The answer to the request in flight; a second answer to one request is ignored.
    void RewardedWasWatched(bool success);

    void OnEnable() override;
    void OnDisable() override;

private:
    bool _freeRvMode = false;
    std::string _placementName;
    ih::Ref<ih::SceneObject> _readyObject;
    ih::Ref<ih::SceneObject> _fetchingObject;
    bool _simulateNoInternet = false;
    bool _simulateFreeRvMode = false;

    void CheckReadiness();
    void SetReady();
    void ShowState(bool ready);
    ih::RoutineHandle _checker;
    ih::Subscription _watch;
    bool _waitingAnswer = false;
    uint64_t _request = 0;
};

}  // namespace PallimorTools::Menus::Utils

IH_ENUM(PallimorTools::OvixManager::Advertisements::RewardedButtons::RotationDirections, Right,
        Left)
