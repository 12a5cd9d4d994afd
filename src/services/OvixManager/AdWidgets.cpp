/*
 * Runs the ad widgets: buttons offering a rewarded video, a yes/no choice whose No appears late,
 * and a backdrop with a close button. RewardedButton and its sprite-switching variant follow the
 * registered Advertisement through its events, whereas RewardedVideoButton polls the SDK itself.
 * Enabling a button starts its subscriptions, tweens or polling, and disabling it ends them.
 * Callbacks hold a Ref and test it before use, because a click, tween or ad answer may arrive
 * after its widget is gone.
 */
#include "services/OvixManager/AdWidgets.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/sdk/PallimorSDK.hpp"
#include "platform/ui/UiTweens.hpp"
#include "services/OvixManager/Advertisement.hpp"

#include <cmath>

using PallimorTools::Menus::Utils::RewardedVideoButton;
using PallimorTools::OvixManager::Advertisement;
using PallimorTools::OvixManager::ButtonYesNoRewarded;
using PallimorTools::OvixManager::LoadingAdsBackground;
using PallimorTools::OvixManager::Advertisements::RewardedButtons::RewardedButton;
using PallimorTools::OvixManager::Advertisements::RewardedButtons::RewardedButtonSwitchSprite;
using PallimorTools::OvixManager::Advertisements::RewardedButtons::RotationDirections;

// The registered names are plain strings: renaming a member leaves its string as it was. Runtime
// state such as subscriptions and tweens is not registered.
IH_TYPE(PallimorTools::OvixManager::Advertisements::RewardedButtons::RewardedButton) {
    t.Field("rewardedPlacement", &RewardedButton::rewardedPlacement);
}
IH_TYPE(PallimorTools::OvixManager::Advertisements::RewardedButtons::RewardedButtonSwitchSprite) {
    t.Field("button", &RewardedButtonSwitchSprite::button);
    t.Field("image", &RewardedButtonSwitchSprite::image);
    t.Field("spriteVideoAvailable", &RewardedButtonSwitchSprite::spriteVideoAvailable);
    t.Field("spriteVideoNotAvailable", &RewardedButtonSwitchSprite::spriteVideoNotAvailable);
    t.Field("rotateVideoNotAvailable", &RewardedButtonSwitchSprite::rotateVideoNotAvailable);
    t.Field("rotateSpeed", &RewardedButtonSwitchSprite::rotateSpeed);
    t.Field("rotateStep", &RewardedButtonSwitchSprite::rotateStep);
    t.Field("rotationDirection", &RewardedButtonSwitchSprite::rotationDirection);
    t.Field("imageProgression", &RewardedButtonSwitchSprite::imageProgression);
    t.Field("autoProgression", &RewardedButtonSwitchSprite::autoProgression);
    t.Field("autoProgressionDuration", &RewardedButtonSwitchSprite::autoProgressionDuration);
    t.Field("showProgression", &RewardedButtonSwitchSprite::showProgression);
}
IH_TYPE(PallimorTools::OvixManager::ButtonYesNoRewarded) {
    t.Field("noButtonCanvasGroup", &ButtonYesNoRewarded::noButtonCanvasGroup);
    t.Field("noButtonDelay", &ButtonYesNoRewarded::noButtonDelay);
}
IH_TYPE(PallimorTools::OvixManager::LoadingAdsBackground) {
    t.Field("_closeButton", &LoadingAdsBackground::_closeButton);
}
IH_TYPE(PallimorTools::Menus::Utils::RewardedVideoButton) {
    t.Field("_freeRvMode", &RewardedVideoButton::_freeRvMode);
    t.Field("_placementName", &RewardedVideoButton::_placementName);
    t.Field("_readyObject", &RewardedVideoButton::_readyObject);
    t.Field("_fetchingObject", &RewardedVideoButton::_fetchingObject);
    t.Field("_simulateNoInternet", &RewardedVideoButton::_simulateNoInternet);
    t.Field("_simulateFreeRvMode", &RewardedVideoButton::_simulateFreeRvMode);
}

namespace PallimorTools::OvixManager {

// --- RewardedButton --------------------------------------------------------------------

namespace Advertisements::RewardedButtons {

// Sets the state from the current availability before subscribing, so the button is right even if
// no event ever follows. Without a manager it shows as not available and stays so until enabled
// again.
void RewardedButton::OnEnable() {
    Advertisement* ads = Advertisement::Registered();
    if (ads && ads->IsRewardedVideoAvailable())
        OnRewardedVideoAvailable();
    else
        OnRewardedVideoNotAvailable();
    if (!ads) return;
    ads->ProposeRewardedVideo(rewardedPlacement);
    ih::Ref<RewardedButton> self(this);
    _available = ads->OnRewardedVideoAvailable.Subscribe([self] {
        if (self) self->OnRewardedVideoAvailable();
    });
    _notAvailable = ads->OnRewardedVideoNotAvailable.Subscribe([self] {
        if (self) self->OnRewardedVideoNotAvailable();
    });
}

void RewardedButton::OnDisable() {
    _available.Unsubscribe();
    _notAvailable.Unsubscribe();
}

// OnClickBeforeRewarded fires on every click, even when no video can be shown;
// OnClickAfterRewarded then never follows. Listeners must not count on the two coming in pairs.
void RewardedButton::OnClick() {
    OnClickBeforeRewarded.Invoke();
    Advertisement* ads = Advertisement::Registered();
    if (!ads || !ads->IsRewardedVideoAvailable()) return;
    ih::Ref<RewardedButton> self(this);
    ads->ShowRewardedVideo(rewardedPlacement, [self](bool result) {
        if (self) self->OnClickAfterRewarded.Invoke(result);
    });
}

// --- RewardedButtonSwitchSprite --------------------------------------------------------

void RewardedButtonSwitchSprite::OnEnable() {
    Super::OnEnable();
    if (!showProgression)
        if (ih::Image* p = imageProgression.Get()) p->Owner().SetActive(false);
    // Comes after the hiding above, because StartProgression shows the image again and sets
    // showProgression.
    if (autoProgression) StartProgression(autoProgressionDuration);
    if (ih::Button* b = button.Get()) {
        ih::Ref<RewardedButtonSwitchSprite> self(this);
        _click = b->onClick.Subscribe([self] {
            if (self) self->OnClick();
        });
    }
}

void RewardedButtonSwitchSprite::OnDisable() {
    Super::OnDisable();
    _click.Unsubscribe();
    // Cleared so that the next OnEnable hides the progression image, unless autoProgression starts
    // it anew.
    showProgression = false;
    progressionTween.Kill();
    rotateTweener.Kill();
    rotateTweener = {};
}

void RewardedButtonSwitchSprite::ShowProgression() {
    showProgression = true;
    if (ih::Image* p = imageProgression.Get()) p->Owner().SetActive(true);
}

// Empties the image from full to nothing at an even rate over d. A countdown still running is
// killed first, so two tweens never write the same fillAmount.
void RewardedButtonSwitchSprite::StartProgression(float d) {
    ShowProgression();
    ih::Image* p = imageProgression.Get();
    if (!p) return;
    p->fillAmount = 1;
    progressionTween.Kill();
    progressionTween = ih::Tweens::FillAmount(*p, 0, d).SetEase(ih::Ease::Linear);
}

// Rounds down to a multiple of 360 / steps. With 8 steps the step is 45, so 100 becomes 90, and
// -100 becomes -135 because floor goes towards minus infinity. Zero or fewer steps turn snapping
// off and avoid the division by zero.
float RewardedButtonSwitchSprite::SnappedAngle(float angle, int steps) {
    if (steps <= 0) return angle;
    const float step = 360.0f / float(steps);
    return std::floor(angle / step) * step;
}

// Undoes what the waiting state did: the image is set upright again, since the rotation may have
// stopped at any step, and the tween handle is cleared so a later wait can start a new rotation.
void RewardedButtonSwitchSprite::OnRewardedVideoAvailable() {
    if (ih::Image* i = image.Get()) {
        i->sprite = spriteVideoAvailable;
        i->GetTransform().SetLocalEulerAngles({0, 0, 0});
    }
    if (ih::Button* b = button.Get()) b->interactable = true;
    rotateTweener.Kill();
    rotateTweener = {};
}

void RewardedButtonSwitchSprite::OnRewardedVideoNotAvailable() {
    ih::Image* i = image.Get();
    if (i) i->sprite = spriteVideoNotAvailable;
    if (ih::Button* b = button.Get()) b->interactable = false;
    // A repeated "not available" event leaves a running rotation alone instead of restarting it
    // from zero.
    if (!rotateVideoNotAvailable || !i || rotateTweener.IsActive()) return;
    const float to = rotationDirection == RotationDirections::Right ? 360.0f : -360.0f;
    // Copied into the tween, so changing rotateStep affects the next rotation and not the running
    // one.
    const int steps = rotateStep;
    ih::Ref<ih::Image> target(i);
    rotateTweener =
        ih::Tweens::Float(
            0, to, rotateSpeed,
            [target, steps](float angle) {
                if (ih::Image* img = target.Get())
                    img->GetTransform().SetLocalEulerAngles({0, 0, SnappedAngle(angle, steps)});
            })
            .SetEase(ih::Ease::Linear)
            .SetLoops(-1, ih::LoopType::Incremental)
            .SetTarget(ih::Ref<ih::EngineObject>(i));
}

}  // namespace Advertisements::RewardedButtons

// --- ButtonYesNoRewarded ---------------------------------------------------------------

void ButtonYesNoRewarded::OnEnable() {
    ih::CanvasGroup* g = noButtonCanvasGroup.Get();
    if (!g) return;
    g->alpha = 0;
    g->interactable = false;
    g->blocksRaycasts = false;
    _fade.Kill();
    ih::Ref<ih::CanvasGroup> group(g);
    _fade =
        ih::Tweens::Fade(*g, 1, 0.25f).SetDelay(noButtonDelay).SetUpdate(true).OnComplete([group] {
            // Input is given back only here, at full alpha, so a tap on the half-faded button does
            // nothing.
            if (ih::CanvasGroup* cg = group.Get()) {
                cg->interactable = true;
                cg->blocksRaycasts = true;
            }
        });
}

// The next OnEnable hides the button and starts the delay from the beginning.
void ButtonYesNoRewarded::OnDisable() {
    _fade.Kill();
}

void ButtonYesNoRewarded::OnClickNo() {
    OnNo.Invoke();
}
void ButtonYesNoRewarded::OnClickYesBeforeRewarded() {
    OnYesBeforeRewarded.Invoke();
}
void ButtonYesNoRewarded::OnClickYesAfterRewarded(bool value) {
    OnYesAfterRewarded.Invoke(value);
}

// --- LoadingAdsBackground --------------------------------------------------------------

void LoadingAdsBackground::Awake() {
    if (ih::Button* b = _closeButton.Get()) {
        ih::Ref<LoadingAdsBackground> self(this);
        _close = b->onClick.Subscribe([self] {
            if (self) self->ButtonClose();
        });
    }
}

void LoadingAdsBackground::OnDestroy() {
    _close.Unsubscribe();
}

void LoadingAdsBackground::Activate(std::function<void()> _callback) {
    Owner().SetActive(true);
    callback = std::move(_callback);
}

// Drops the callback without calling it; only the close button runs it.
void LoadingAdsBackground::Deactivate() {
    Owner().SetActive(false);
    callback = {};
}

void LoadingAdsBackground::ButtonClose() {
    // Taken first: the callback may activate the backdrop again with a new one.
    std::function<void()> cb = std::move(callback);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    callback = {};
    if (cb) cb();
    Deactivate();
}

}  // namespace PallimorTools::OvixManager

// --- RewardedVideoButton ---------------------------------------------------------------

namespace PallimorTools::Menus::Utils {

void RewardedVideoButton::OnEnable() {
    MenuButton::OnEnable();
    ih::Ref<RewardedVideoButton> self(this);
    _watch = Clicked.Subscribe([self] {
        if (self) self->WatchRv();
    });
    if (_simulateFreeRvMode) SetFreeRvMode(true);
    CheckReadiness();
}

void RewardedVideoButton::OnDisable() {
    _watch.Unsubscribe();
    StopRoutine(_checker);
    _checker = {};
}

// Turning the mode on makes the button ready at once. Turning it off changes just the flag; what
// is shown stays until the next CheckReadiness.
void RewardedVideoButton::SetFreeRvMode(bool value) {
    _freeRvMode = value;
    if (value) SetReady();
}

void RewardedVideoButton::ShowState(bool ready) {
    if (ih::SceneObject* r = _readyObject.Get()) r->SetActive(ready);
    if (ih::SceneObject* f = _fetchingObject.Get()) f->SetActive(!ready);
}

void RewardedVideoButton::SetReady() {
    IsReady = true;
    ShowState(true);
    SetInteractable(true);
}

// Starts from a clean state: the old poll is stopped so that two never run together, and the
// button is blocked until a video is known to be there. Free mode and an available video end here,
// without polling.
void RewardedVideoButton::CheckReadiness() {
    StopRoutine(_checker);
    _checker = {};
    if (!_freeRvMode) ShowState(false);
    SetInteractable(_freeRvMode);
    if (_freeRvMode) {
        SetReady();
        return;
    }
    if (!_simulateNoInternet) {
        IsReady = PallimorSDK::Advertisement::IsRewardedVideoAvailable();
        if (IsReady) {
            SetReady();
            return;
        }
    } else {
        IsReady = false;
    }
    // Without internet (simulated) the button is ready once the flag is cleared; otherwise
    // once the SDK has a video.
    _checker = StartRoutine([](ih::Ref<RewardedVideoButton> self, bool noInternet) -> ih::Routine {
        while (self) {
            co_await ih::WaitRealSeconds(CHECK_DELAY);
            // The button may have been destroyed during the wait.
            if (!self) co_return;
            if (noInternet ? !self->_simulateNoInternet
                           : PallimorSDK::Advertisement::IsRewardedVideoAvailable())
                break;
        }
        if (self) self->SetReady();
    }(ih::Ref<RewardedVideoButton>(this), _simulateNoInternet));
}

void RewardedVideoButton::WatchRv() {
    SetInteractable(false);
    _waitingAnswer = true;
    // Numbers each showing so that a late answer is recognised. If the button is disabled and
    // enabled while request 1 is open, a new click makes request 2, and the answer to 1 no longer
    // matches and is dropped.
    const uint64_t request = ++_request;
    if (_freeRvMode) {
        RewardedWasWatched(true);
        return;
    }
    ih::Ref<RewardedVideoButton> self(this);
    PallimorSDK::Advertisement::ShowRewardedVideo(_placementName, [self, request](bool success) {
        if (self && self->_request == request) self->RewardedWasWatched(success);
    });
}

void RewardedVideoButton::RewardedWasWatched(bool success) {
    // Accepts one answer per click; a second answer to the same request would otherwise run the
    // callbacks, and perhaps the reward, twice.
    if (!_waitingAnswer) return;
    _waitingAnswer = false;
    SetInteractable(true);
    if (success) {
        if (OnRvSuccess) OnRvSuccess();
    } else if (OnRvFail) {
        OnRvFail();
    }
    // Checks again after success and failure alike, since another video may not be available yet.
    // It runs after the callbacks, so they still see the earlier IsReady.
    CheckReadiness();
}

}  // namespace PallimorTools::Menus::Utils
