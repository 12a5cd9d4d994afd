// What a character that collects items offers the collectibles and the resource zones.
#pragma once

#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "platform/core/Math.hpp"

namespace ih {
class SceneObject;
}

namespace PallimorTools::Vault {

class Collectible;

class ICollecter {
public:
    virtual ~ICollecter() = default;
    // May collect now; an inactive collecter is remembered and served when it becomes active.
    virtual bool Active() = 0;
    // While true, collectibles do not fly to it.
    virtual bool IsBagFull() = 0;
    // A collectible arrived (before the collectible's Collected event).
    virtual void OnCollect(Collectible* collectible) = 0;
    // A resource zone hands over `value` units of a harvested currency.
    virtual void OnCollectRessource(Currency* currency, float value) = 0;
    // Where items of that currency go; with none, the general collection point.
    virtual ih::Vec3 Position(const Currency* currency) = 0;
    virtual PallimorTools::Vault::Account* Account() = 0;
    virtual ih::SceneObject& SceneObject() = 0;
};

// Sellers (the sell zone) only name their object.
class ISeller {
public:
    virtual ~ISeller() = default;
    virtual ih::SceneObject& SceneObject() = 0;
};

}  // namespace PallimorTools::Vault
