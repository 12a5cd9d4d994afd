/*
 * Shows a visual for a fixed time and then calls back, or calls back at once where the splash is
 * not used. Show() starts a routine that switches the visual on, waits and switches it off;
 * Dispose() removes the whole object.
 */
#include "startup/SplashScreen.hpp"

#include "framework/BuildSetting.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(PallimorFramework::SplashScreen) {
    using S = PallimorFramework::SplashScreen;
    t.Field("_useForAndroid", &S::_useForAndroid);
    t.Field("_useForIos", &S::_useForIos);
    t.Field("_splash", &S::_splash);
    t.Field("splashDuration", &S::splashDuration);
}

namespace PallimorFramework {
namespace {

// The parameters are taken by value because the routine reads them after Show() has returned.
// `self` is tested again after the wait.
ih::Routine SplashRoutine(ih::Ref<SplashScreen> self, float duration, std::function<void()> atEnd) {
    if (self) self->EnableSplashScreen(true);
    co_await ih::WaitSeconds(duration);
    if (self) self->EnableSplashScreen(false);
    if (atEnd) atEnd();
}

}  // namespace

bool SplashScreen::UsedOnThisPlatform() const {
    using PallimorTools::Core::BuildHelpers::BuildSetting;
    // Any platform other than Android follows the _useForIos flag.
    return BuildSetting::RunningPlatform() == Platforms::Android ? _useForAndroid : _useForIos;
}

void SplashScreen::Show(std::function<void()> atEnd) {
    if (UsedOnThisPlatform()) {
        StartRoutine(SplashRoutine(ih::Ref<SplashScreen>(this), splashDuration, std::move(atEnd)));
        return;
    }
    if (atEnd) atEnd();
}

void SplashScreen::EnableSplashScreen(bool value) {
    if (ih::SceneObject* s = _splash.Get()) s->SetActive(value);
}

void SplashScreen::Dispose() {
    if (SplashScreen* s = Instance()) ih::Destroy(&s->Owner());
}

}  // namespace PallimorFramework
