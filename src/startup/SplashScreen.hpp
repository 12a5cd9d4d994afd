// The splash screen: a full-screen visual shown for a fixed time before the start-up
// chain begins, on the platforms it is used for. One per run, placed in the start scene
// and kept across scene loads; the game-load stage destroys it.
#pragma once

#include "core/Singleton.hpp"

#include <functional>

namespace PallimorFramework {

class SplashScreen : public PallimorTools::Core::DesignPatterns::Singleton<SplashScreen> {
    IH_CLASS(SplashScreen, PallimorTools::Core::DesignPatterns::Singleton<SplashScreen>)

public:
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::SceneObject};

private:
    bool _useForAndroid = false;
    bool _useForIos = true;
    ih::Ref<ih::SceneObject> _splash;  // the visual, active while shown
public:
    float splashDuration = 1;  // game seconds

    // On a platform the splash is used for (BuildSetting::RunningPlatform), shows the
    // visual for splashDuration and then calls `atEnd`; otherwise calls `atEnd` at once.
    void Show(std::function<void()> atEnd);
    void EnableSplashScreen(bool value);
    // Destroys the splash screen's object, when there is one.
    static void Dispose();
    // Whether the splash is used on the running platform.
    bool UsedOnThisPlatform() const;
};

}  // namespace PallimorFramework
