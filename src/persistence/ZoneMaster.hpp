// Zone persistence: one record per unlock zone (identifier, availability, level), all in
// "SaveZone.save" in the data folder. Zones fetch their record when they start
// (UpdateZone) and store their state after every upgrade (SaveZoneData).
#pragma once

#include "persistence/SaveData.hpp"

#include <memory>
#include <string>
#include <vector>

namespace PallimorTools::UnlockZone {
class IUnlockZone;
}

class ZoneMaster {
public:
    static constexpr const char* c_filename = "SaveZone";

    class ZoneSaveData {
        IH_RECORD(ZoneSaveData)
    public:
        std::string Id;
        bool IsAvailable = false;
        int Level = 0;
    };

    class AllZoneSaveData : public PallimorTools::Core::Save::SaveData<AllZoneSaveData> {
        IH_CLASS(AllZoneSaveData, PallimorTools::Core::Save::SaveData<AllZoneSaveData>)
    public:
        std::vector<ZoneSaveData> zoneSaveDatas;
        // An empty list.
        void Init() { zoneSaveDatas.clear(); }
    };

    // Creates and loads the record; no file or an unreadable one gives an empty list.
    // The argument is not used. Storing before it loads the file first.
    static void LoadAllZoneData(bool _updateLevelWithSave);
    // Stores the zone's current state (appending a record the first time) and writes the
    // file.
    static void SaveZoneData(const PallimorTools::UnlockZone::IUnlockZone& zone);
    // Gives the zone its record, storing the zone's current state first when it has none.
    static void UpdateZone(PallimorTools::UnlockZone::IUnlockZone& zone);
    // The first record with that identifier (exact match), or none. Valid until the next
    // store.
    static ZoneSaveData* GetZoneData(const std::string& id);
    // Empties the list and writes the file.
    static void RemoveAllZones();

    // The loaded record, or none before LoadAllZoneData.
    static AllZoneSaveData* ZoneDatas();

private:
    static AllZoneSaveData& Datas();
};
