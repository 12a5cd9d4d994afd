/*
 * Holds the player's progress and mends what a save file brings in. During a load, OnReadJson
 * corrects the upgrade levels in the parsed JSON before it is applied, then OnAfterLoad checks the
 * tutorial step and the level to load on the object itself. When no file can be read, ResetData
 * sets the defaults and OnAfterLoad still runs. Completing a tutorial step writes the whole
 * record.
 */
#include "persistence/PlayerSave.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

IH_TYPE(PlayerSave::FTUEData) {
    t.Field("TutoFinished", &PlayerSave::FTUEData::TutoFinished);
    t.Field("TutoStep", &PlayerSave::FTUEData::TutoStep);
}

// OnReadJson looks up the nine level fields by these same names, so a rename must be made in both
// places.
IH_TYPE(PlayerSave) {
    t.Field("saveConfig", &PlayerSave::saveConfig);
    t.Field("Ftue", &PlayerSave::Ftue);
    t.Field("LevelToLoad", &PlayerSave::LevelToLoad);
    t.Field("upgradeBought", &PlayerSave::upgradeBought);
    t.Field("BagLevel", &PlayerSave::BagLevel);
    t.Field("SpeedLevel", &PlayerSave::SpeedLevel);
    t.Field("BubbleLevel", &PlayerSave::BubbleLevel);
    t.Field("HealthLevel", &PlayerSave::HealthLevel);
    t.Field("AttackLevel", &PlayerSave::AttackLevel);
    t.Field("ForkLevel", &PlayerSave::ForkLevel);
    t.Field("AxeLevel", &PlayerSave::AxeLevel);
    t.Field("RodLevel", &PlayerSave::RodLevel);
    t.Field("SyctheLevel", &PlayerSave::SyctheLevel);
    // Authoring commands, not debug commands.
    t.Method("SaveInEditor", &PlayerSave::SaveInEditor, std::nullopt);
    t.Method("LoadInEditor", &PlayerSave::LoadInEditor, std::nullopt);
    t.Method("DeleteFileInEditor", &PlayerSave::DeleteFileInEditor, std::nullopt);
}

void PlayerSave::FTUEData::StepCompleted() {
    TutoStep += 1;
    // Listeners get the new number, 4 after step 3, and run before the save, so what they change
    // in the record goes into the same write.
    TutoStepCompleted.Invoke(TutoStep);
    // A record with no owner counts and notifies but writes nothing.
    if (_owner) _owner->Save();
}

void PlayerSave::FTUEData::Reset() {
    TutoStep = 0;
    TutoFinished = false;
}

void PlayerSave::OnAfterLoad() {
    // The base call puts the authored saveConfig back over the one read from the file.
    Super::OnAfterLoad();
    Ftue.Repair();
    if (LevelToLoad >= 0) return;
    ih::Log::Warning("[Save] PlayerSave LevelToLoad " + std::to_string(LevelToLoad) +
                     " is below 0: level 0 is loaded");
    LevelToLoad = 0;
}

void PlayerSave::FTUEData::Repair() {
    // Step 10 is kept, while 11 becomes 10 and marks the tutorial finished. A step of -1 becomes 0
    // and leaves TutoFinished as it was.
    if (TutoStep > LAST_STEP) {
        ih::Log::Warning("[Save] PlayerSave Ftue.TutoStep " + std::to_string(TutoStep) +
                         " is beyond the last step: the tutorial is finished");
        TutoStep = LAST_STEP;
        TutoFinished = true;
    } else if (TutoStep < 0) {
        ih::Log::Warning("[Save] PlayerSave Ftue.TutoStep " + std::to_string(TutoStep) +
                         " is below 0: the tutorial starts again");
        TutoStep = 0;
    }
}

void PlayerSave::OnReadJson(ih::Json& json) {
    Super::OnReadJson(json);
    if (!json.is_object()) return;
    for (const char* key : {"BagLevel", "SpeedLevel", "BubbleLevel", "HealthLevel", "AttackLevel",
                            "ForkLevel", "AxeLevel", "RodLevel", "SyctheLevel"}) {
        auto it = json.find(key);
        // A missing key is left alone.
        if (it == json.end()) continue;
        // What the level codec takes: a whole number within an int.
        const bool number = it->is_number() && std::isfinite(it->get<double>());
        const double d = number ? it->get<double>() : 0.0;
        // A double holds each int exactly, so both limits compare without rounding. 3.0 and -2
        // pass unchanged; 2.5 does not.
        if (number && d == std::trunc(d) && d >= double(std::numeric_limits<int>::min()) &&
            d <= double(std::numeric_limits<int>::max()))
            continue;
        // 2.7 becomes 2, a string becomes 0 and 5e12 becomes 1000000000. Clamping comes before the
        // cast because converting a double outside the int range is undefined.
        const int level = int(std::clamp(std::trunc(d), -1.0e9, 1.0e9));
        ih::Log::Warning("[Save] PlayerSave " + std::string(key) + " " + it->dump() +
                         " is not a whole number: level " + std::to_string(level) + " is used");
        *it = level;
    }
}

void PlayerSave::ResetData() {
    // saveConfig is not reset, so the record keeps its file location. The values below must match
    // the defaults in the class.
    Super::ResetData();
    Ftue.Reset();
    LevelToLoad = 0;
    upgradeBought = 1;
    BagLevel = SpeedLevel = BubbleLevel = HealthLevel = AttackLevel = 0;
    ForkLevel = AxeLevel = RodLevel = SyctheLevel = 0;
}
