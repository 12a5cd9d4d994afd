// The user save: about the person and the device (starts, last play, options).
#pragma once

#include "persistence/SaveData.hpp"
#include "persistence/SerializedDate.hpp"

class GameOptionData {
    IH_RECORD(GameOptionData)

public:
    bool IsSoundMuted = false;
    bool IsMusicMuted = false;
    bool HapticsEnabled = true;

    void Reset();
};

class UserSave : public PallimorTools::Core::Save::AuthoredSaveData<UserSave> {
    IH_CLASS(UserSave, PallimorTools::Core::Save::AuthoredSaveData<UserSave>)

public:
    int SessionCount = 0;
    SerializedDate LastTimePlayed;
    GameOptionData GameOptions;

    // A new application start: SessionCount + 1, LastTimePlayed = now, file written.
    void RegisterSessionStart();

    void ResetData() override;
};
