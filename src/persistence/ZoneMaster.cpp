#include "persistence/ZoneMaster.hpp"

#include "persistence/IUnlockZone.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"

IH_TYPE(ZoneMaster::ZoneSaveData) {
    t.Field("Id", &ZoneMaster::ZoneSaveData::Id);
    t.Field("IsAvailable", &ZoneMaster::ZoneSaveData::IsAvailable);
    t.Field("Level", &ZoneMaster::ZoneSaveData::Level);
}

IH_TYPE(ZoneMaster::AllZoneSaveData) {
    t.Field("zoneSaveDatas", &ZoneMaster::AllZoneSaveData::zoneSaveDatas);
}

namespace {
// The class-wide record, fresh with every engine.
struct ZoneMasterState final : ih::EngineService {
    std::unique_ptr<ZoneMaster::AllZoneSaveData> zoneDatas;
};

ZoneMasterState* State() {
    ih::Engine* e = ih::Engine::TryCurrent();
    return e ? &e->GetService<ZoneMasterState>() : nullptr;
}
}  // namespace

ZoneMaster::AllZoneSaveData* ZoneMaster::ZoneDatas() {
    ZoneMasterState* s = State();
    return s ? s->zoneDatas.get() : nullptr;
}

ZoneMaster::AllZoneSaveData& ZoneMaster::Datas() {
    // A zone that stores before the start-up load would otherwise overwrite the file with
    // itself alone: load first.
    ZoneMasterState& s = *State();
    if (!s.zoneDatas) LoadAllZoneData(false);
    return *s.zoneDatas;
}

void ZoneMaster::LoadAllZoneData(bool /*_updateLevelWithSave*/) {
    ZoneMasterState& s = *State();
    s.zoneDatas = AllZoneSaveData::Create(c_filename);
    if (!s.zoneDatas->Load()) s.zoneDatas->Init();
}

void ZoneMaster::SaveZoneData(const PallimorTools::UnlockZone::IUnlockZone& zone) {
    AllZoneSaveData& all = Datas();
    const std::string id = zone.Id();
    ZoneSaveData* record = GetZoneData(id);
    if (!record) {
        record = &all.zoneSaveDatas.emplace_back();
        record->Id = id;
    }
    record->IsAvailable = zone.IsAvailable();
    record->Level = zone.Level();
    all.Save();
}

void ZoneMaster::UpdateZone(PallimorTools::UnlockZone::IUnlockZone& zone) {
    Datas();  // a stored record must be found before the zone's own state is stored
    const std::string id = zone.Id();
    ZoneSaveData* found = GetZoneData(id);
    if (!found) {
        SaveZoneData(zone);
        found = GetZoneData(id);
    }
    if (found) {
        const ZoneSaveData record = *found;  // the zone may store again from SetSave
        zone.SetSave(record);
    }
}

ZoneMaster::ZoneSaveData* ZoneMaster::GetZoneData(const std::string& id) {
    AllZoneSaveData* all = ZoneDatas();
    if (!all) return nullptr;
    for (ZoneSaveData& z : all->zoneSaveDatas)
        if (z.Id == id) return &z;
    return nullptr;
}

void ZoneMaster::RemoveAllZones() {
    AllZoneSaveData& all = Datas();
    all.zoneSaveDatas.clear();
    all.Save();
}

namespace {
ih::Json ZonesReport() {
    ZoneMaster::AllZoneSaveData* all = ZoneMaster::ZoneDatas();
    if (!all) return nullptr;
    ih::Json out = ih::Json::object();
    for (const ZoneMaster::ZoneSaveData& z : all->zoneSaveDatas) {
        if (out.contains(z.Id)) continue;  // the first record of an id is the one zones use
        ih::Json zone = ih::Json::object();
        zone["level"] = z.Level;
        zone["available"] = z.IsAvailable;
        out[z.Id] = std::move(zone);
    }
    return out;
}
}  // namespace

IH_STATE_REPORT(80, "zones", ZonesReport)
