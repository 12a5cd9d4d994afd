// Follows the user's activity (focus, pause, quit) and, when asked to, writes the user
// save as the application goes to the background or quits.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"
#include "platform/time/DateTime.hpp"

class UserTracker : public PallimorTools::Core::DesignPatterns::Singleton<UserTracker> {
    IH_CLASS(UserTracker, PallimorTools::Core::DesignPatterns::Singleton<UserTracker>)

public:
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::SceneObject};

    // The application starts in the foreground.
    bool IsUserActive = true;
    ih::Event<> OnPlayerQuitApp;
    ih::Event<bool> OnUserActivityChange;
    ih::DateTime SessionStartDate;

    // The live instance's setting; false without one.
    static bool AutoSaveWhenAppLoseFocus();

    double SessionDuration() const;
    // 0 while active: seconds since the user became inactive.
    double InactivityDuration() const;
    // 0 while inactive: seconds since the user became active.
    double ActivityDuration() const;

    void OnPlayerBecomeActive(bool isActive);
    // LastTimePlayed = now, then the user save is written.
    void Save();

    void Awake() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    bool _autoSaveWhenAppLoseFocus = false;
    ih::DateTime _lastActiveDate;
    ih::DateTime _lastInactiveDate;
};
