// The holder of the game's two save records, loaded by resource name before the first
// scene ("SaveMaster"): SaveMaster::UserSave() and SaveMaster::PlayerSave().
#pragma once

#include "core/Singleton.hpp"
#include "persistence/PlayerSave.hpp"
#include "persistence/UserSave.hpp"

class SaveMaster
    : public PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<SaveMaster> {
    IH_CLASS(SaveMaster, PallimorTools::Core::DesignPatterns::SingletonSettingsAssetOf<SaveMaster>)

public:
    static constexpr const char* RESOURCE_NAME = "SaveMaster";

    // The records of the loaded asset; none when the asset is missing.
    static ::UserSave* UserSave();
    static ::PlayerSave* PlayerSave();
    // Loads the user save, then the player save (a missing or unreadable file resets it).
    static void LoadAll();

private:
    ::UserSave* _userSave = nullptr;
    ::PlayerSave* _playerSave = nullptr;
};
