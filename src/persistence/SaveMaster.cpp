/*
 * Gives static access to the user and player saves held by one shared settings asset. Both getters
 * answer null when the asset is absent, so callers must check, and LoadAll skips a record that is
 * not set.
 */
#include "persistence/SaveMaster.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(SaveMaster) {
    t.Field("_userSave", &SaveMaster::_userSave);
    t.Field("_playerSave", &SaveMaster::_playerSave);
}
IH_SETTINGS_SINGLETON(SaveMaster, SaveMaster::RESOURCE_NAME)

UserSave* SaveMaster::UserSave() {
    SaveMaster* m = Instance();
    return m ? m->_userSave : nullptr;
}

PlayerSave* SaveMaster::PlayerSave() {
    SaveMaster* m = Instance();
    return m ? m->_playerSave : nullptr;
}

void SaveMaster::LoadAll() {
    if (!Instance()) {
        ih::Log::Error("SaveMaster settings asset is missing: no save can be loaded");
        return;
    }
    if (auto* u = UserSave()) u->Load();
    if (auto* p = PlayerSave()) p->Load();
}
