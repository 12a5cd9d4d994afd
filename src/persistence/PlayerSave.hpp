// The player save: game progress (level to load, upgrade levels, tutorial progress).
#pragma once

#include "persistence/SaveData.hpp"
#include "platform/event/Event.hpp"

class PlayerSave : public PallimorTools::Core::Save::AuthoredSaveData<PlayerSave> {
    IH_CLASS(PlayerSave, PallimorTools::Core::Save::AuthoredSaveData<PlayerSave>)

public:
    class FTUEData {
        IH_RECORD(FTUEData)

    public:
        bool TutoFinished = false;
        int TutoStep = 0;
        // The new step number, after StepCompleted; not saved.
        ih::Event<int> TutoStepCompleted;

        // TutoStep + 1, TutoStepCompleted, then the player save is written.
        void StepCompleted();
        // Marks the tutorial finished (written with the next player-save write).
        void TutoCompleted() { TutoFinished = true; }
        void Reset();
        // A step beyond the last one (a damaged or newer file) reads as finished; one below
        // 0 starts the tutorial again. One warning each.
        void Repair();

        static constexpr int LAST_STEP = 10;

    private:
        friend class PlayerSave;
        PlayerSave* _owner = nullptr;
    };

    FTUEData Ftue;
    int LevelToLoad = 0;
    int upgradeBought = 1;
    int BagLevel = 0;
    int SpeedLevel = 0;
    int BubbleLevel = 0;
    int HealthLevel = 0;
    int AttackLevel = 0;
    int ForkLevel = 0;
    int AxeLevel = 0;
    int RodLevel = 0;
    int SyctheLevel = 0;

    PlayerSave() { Ftue._owner = this; }
    PlayerSave(const PlayerSave&) = delete;
    PlayerSave& operator=(const PlayerSave&) = delete;

    void ResetData() override;
    // An upgrade level that is not a whole number reads as a whole number (0 for what is
    // not a number at all), with one warning, instead of losing the whole save.
    void OnReadJson(ih::Json& json) override;
    // A level below 0 (a damaged file) would leave the start-up with no level to load.
    void OnAfterLoad() override;
};
