/*
 * Describes the user save's fields and authoring commands for reflection, and changes the record
 * at session start and on reset. RegisterSessionStart updates the count and date first and saves
 * last, so the file holds both new values.
 */
#include "persistence/UserSave.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <limits>

IH_TYPE(GameOptionData) {
    t.Field("IsSoundMuted", &GameOptionData::IsSoundMuted);
    t.Field("IsMusicMuted", &GameOptionData::IsMusicMuted);
    t.Field("HapticsEnabled", &GameOptionData::HapticsEnabled);
    t.Field("NoAds", &GameOptionData::NoAds);
}

IH_TYPE(UserSave) {
    t.Field("saveConfig", &UserSave::saveConfig);
    t.Field("SessionCount", &UserSave::SessionCount);
    t.Field("LastTimePlayed", &UserSave::LastTimePlayed);
    t.Field("GameOptions", &UserSave::GameOptions);
    // Authoring commands, not debug commands.
    t.Method("SaveInEditor", &UserSave::SaveInEditor, std::nullopt);
    t.Method("LoadInEditor", &UserSave::LoadInEditor, std::nullopt);
    t.Method("DeleteFileInEditor", &UserSave::DeleteFileInEditor, std::nullopt);
}

void GameOptionData::Reset() {
    IsSoundMuted = false;
    IsMusicMuted = false;
    // Haptics start switched on, as in the member's initialiser; the two must agree, or a reset
    // record would differ from a new one.
    HapticsEnabled = true;
    NoAds = false;
}

void UserSave::RegisterSessionStart() {
    if (SessionCount < std::numeric_limits<int>::max()) ++SessionCount;  // stays, never wraps
    LastTimePlayed.Set(ih::DateTime::Now());
    Save();
}

void UserSave::ResetData() {
    // The base class resets its part first; the lines below then set this class's own fields.
    Super::ResetData();
    SessionCount = 0;
    LastTimePlayed.Set(ih::DateTime::Now());
    GameOptions.Reset();
}
