/*
 * Shows load progress on a bar that follows the reported value with damping. The bar moves only
 * when UpdateProgress() is called, and position and velocity are kept between calls, so each
 * report continues the motion of the one before.
 */
#include "startup/SceneLoadingScreen.hpp"

#include "platform/core/Math.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <limits>

IH_TYPE(PallimorFramework::SceneLoadingScreen) {
    using S = PallimorFramework::SceneLoadingScreen;
    t.Field("_group", &S::_group);
    t.Field("_progressBar", &S::_progressBar);
    t.Field("_infoTxt", &S::_infoTxt);
    t.Field("_progressBarSmoothing", &S::_progressBarSmoothing);
    t.Field("_progressVelocity", &S::_progressVelocity);
    t.Field("_smoothProgress", &S::_smoothProgress);
}

namespace PallimorFramework {

void SceneLoadingScreen::Awake() {
    Super::Awake();
    // Makes the group opaque whatever alpha it was set up with, since Show() only activates the
    // object.
    if (ih::CanvasGroup* g = _group.Get()) g->alpha = 1;
}

void SceneLoadingScreen::Show() {
    if (ih::Image* bar = _progressBar.Get()) bar->fillAmount = 0;
    Owner().SetActive(true);
}

void SceneLoadingScreen::Hide() {
    Owner().SetActive(false);
}

void SceneLoadingScreen::UpdateProgress(float progress) {
    SceneLoadingScreen* s = Instance();
    if (!s) return;
    ih::Image* bar = s->_progressBar.Get();
    if (!bar) return;
    s->_smoothProgress = s->GetSmoothLoadProgress(progress);
    bar->fillAmount = s->_smoothProgress;
}

float SceneLoadingScreen::GetSmoothLoadProgress(float progress) {
    // SmoothDamp also updates _progressVelocity, so calling this advances the smoothing even if
    // the result is discarded. Infinity means no speed limit.
    return ih::math::SmoothDamp(_smoothProgress, progress, _progressVelocity, _progressBarSmoothing,
                                std::numeric_limits<float>::infinity(), ih::Time::DeltaTime());
}

void SceneLoadingScreen::SetLoadingInfo(const std::string& info) {
    if (ih::Text* label = _infoTxt.Get()) label->text = info;
}

}  // namespace PallimorFramework
