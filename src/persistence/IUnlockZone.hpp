// What zone persistence needs of an unlock zone.
#pragma once

#include "persistence/ZoneMaster.hpp"

#include <string>

namespace PallimorTools::UnlockZone {

class IUnlockZone {
public:
    virtual ~IUnlockZone() = default;
    virtual std::string Id() const = 0;
    virtual bool IsAvailable() const = 0;
    virtual void SetIsAvailable(bool available) = 0;
    virtual int Level() const = 0;
    // The zone takes its availability and level from its stored record.
    virtual void SetSave(const ZoneMaster::ZoneSaveData& zoneSaveData) = 0;
};

}  // namespace PallimorTools::UnlockZone
