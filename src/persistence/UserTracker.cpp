/*
 * Records when the user becomes active or inactive and measures durations from those moments.
 * Focus and pause messages both end in OnPlayerBecomeActive, while pause and quit also save when
 * the setting allows it.
 */
#include "persistence/UserTracker.hpp"

#include "persistence/SaveMaster.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(UserTracker) {
    t.Field("_autoSaveWhenAppLoseFocus", &UserTracker::_autoSaveWhenAppLoseFocus);
    t.Field("IsUserActive", &UserTracker::IsUserActive);
}

bool UserTracker::AutoSaveWhenAppLoseFocus() {
    UserTracker* t = Registered();
    return t && t->_autoSaveWhenAppLoseFocus;
}

double UserTracker::SessionDuration() const {
    return ih::DateTime::Now().SecondsSince(SessionStartDate);
}

double UserTracker::InactivityDuration() const {
    return IsUserActive ? 0.0 : ih::DateTime::Now().SecondsSince(_lastInactiveDate);
}

double UserTracker::ActivityDuration() const {
    return IsUserActive ? ih::DateTime::Now().SecondsSince(_lastActiveDate) : 0.0;
}

void UserTracker::OnPlayerBecomeActive(bool isActive) {
    IsUserActive = isActive;
    (isActive ? _lastActiveDate : _lastInactiveDate) = ih::DateTime::Now();
    // Invoked after the flag and date are set, so a listener that asks for a duration gets the new
    // state.
    OnUserActivityChange.Invoke(isActive);
}

void UserTracker::Save() {
    ::UserSave* save = SaveMaster::UserSave();
    if (!save) return;
    save->LastTimePlayed.Set(ih::DateTime::Now());
    save->Save();
}

void UserTracker::Awake() {
    Super::Awake();
    // All three dates share one instant, so durations have a starting point before the first focus
    // change.
    SessionStartDate = _lastActiveDate = _lastInactiveDate = ih::DateTime::Now();
}

void UserTracker::OnApplicationFocus(bool focused) {
    OnPlayerBecomeActive(focused);
}

void UserTracker::OnApplicationPause(bool paused) {
    OnPlayerBecomeActive(!paused);
    if (paused && _autoSaveWhenAppLoseFocus) Save();
}

void UserTracker::OnApplicationQuit() {
    // The save comes before the event, so quit listeners run after it.
    if (_autoSaveWhenAppLoseFocus) Save();
    OnPlayerQuitApp.Invoke();
}
