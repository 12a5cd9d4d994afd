// The loading screen: a full-screen overlay shown while the level loads, with a smoothed
// progress bar and an optional information text. One per run, placed in the start scene
// and kept across scene loads; the start-up chain shows and hides it, loads feed it.
#pragma once

#include "core/Singleton.hpp"
#include "platform/ui/Graphics.hpp"

#include <string>

namespace PallimorFramework {

class SceneLoadingScreen
    : public PallimorTools::Core::DesignPatterns::Singleton<SceneLoadingScreen> {
    IH_CLASS(SceneLoadingScreen, PallimorTools::Core::DesignPatterns::Singleton<SceneLoadingScreen>)

public:
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::SceneObject};

private:
    ih::Ref<ih::CanvasGroup> _group;     // its alpha is forced to 1 at creation
    ih::Ref<ih::Image> _progressBar;     // the fill amount shows the progress
    ih::Ref<ih::Text> _infoTxt;          // optional
    float _progressBarSmoothing = 0.1f;  // seconds
    float _progressVelocity = 0;
    float _smoothProgress = 0;

public:
    // Empties the bar (the smoothing keeps its state) and activates the screen.
    void Show();
    void Hide();
    // A load's progress (0 … 1): the single instance's bar moves one damped step toward it.
    // Nothing without an instance or a bar.
    static void UpdateProgress(float progress);
    // One damped step of this screen's smoothing toward `progress` (over this frame's
    // time); the bar is not touched.
    float GetSmoothLoadProgress(float progress);
    void SetLoadingInfo(const std::string& info);

    void Awake() override;
};

}  // namespace PallimorFramework
