// Price conditions of unlock zones: what a zone's level costs and one payment tick.
//
// UnlockConditionsByPriceData holds the prices of every level, in one of three flows:
//   ByLevels                          entry n of `_conditionsBySimplePrices` is level n's
//                                     list of SimplePrice; past the last entry the zone is
//                                     complete and nothing is paid
//   ByLevelsWithLoopOnLastCondition   the same, but every level past the last entry costs
//                                     the last entry again
//   ByFormula                         every FormulaPrice of `_conditionsByFormulaPrices`
//                                     applies at every level, its amount computed for it
//
//   { "type": "UnlockConditionsByPriceData", "_conditionsFlow": "ByLevels",
//     "_conditionsBySimplePrices": [
//       { "Prices": [ { "currency": "@settings/AngelHuman", "amount": 6 } ] },
//       { "Prices": [ { "currency": "@settings/Money", "amount": 30 } ] } ] }
//
// A payment tick moves, for every price of the zone's level still unpaid, what the
// character can give (at most StackPercent of the price, at least one unit, never more
// than what is missing) from the character's account into the zone's account.
#pragma once

#include "economy/Price.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/reflect/Enum.hpp"

#include <vector>

namespace PallimorTools::Vault {
class ICollecter;
}

namespace PallimorTools::UnlockZone {

class CurrencyUnlockZone;

enum class EReturnCondition {
    False = 0,  // nothing happened
    True = 1,   // progress
    Ended = 2,  // the condition is complete
};

enum class ConditionsFlowType { ByLevels = 0, ByLevelsWithLoopOnLastCondition = 1, ByFormula = 2 };

// Base of the arguments a condition is asked with.
class UnlockConditionArgs {
public:
    virtual ~UnlockConditionArgs() = default;
};

class UnlockPriceConditionArgs final : public UnlockConditionArgs {
public:
    UnlockPriceConditionArgs() = default;
    UnlockPriceConditionArgs(Vault::ICollecter* collecter, CurrencyUnlockZone* zone,
                             float stackPercent)
        : Collecter(collecter), UnlockZone(zone), StackPercent(stackPercent) {}

    Vault::ICollecter* Collecter = nullptr;
    CurrencyUnlockZone* UnlockZone = nullptr;
    float StackPercent = 100;
};

class UnlockConditionsData : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(UnlockConditionsData, ih::SettingsAsset)

public:
    virtual EReturnCondition CheckCurrentCondition(const UnlockConditionArgs& args) = 0;
    virtual EReturnCondition TryExecute(const UnlockConditionArgs& args) = 0;
};

// The simple prices of one level.
struct LevelPriceConditions {
    IH_RECORD(LevelPriceConditions)
public:
    std::vector<Vault::SimplePrice> Prices;
};

class UnlockConditionsByPriceData final : public UnlockConditionsData {
    IH_CLASS(UnlockConditionsByPriceData, UnlockConditionsData)

public:
    ConditionsFlowType ConditionsFlow() const { return _conditionsFlow; }
    bool _useByFormula() const { return _conditionsFlow == ConditionsFlowType::ByFormula; }
    // Replace the prices and the flow.
    void SetConditions(ConditionsFlowType type, std::vector<LevelPriceConditions> prices);
    void SetConditions(ConditionsFlowType type, std::vector<Vault::FormulaPrice> formulaPrices);

    // The prices the zone pays now, into `out`; false (and `out` empty) when there are
    // none: past the last level of ByLevels, for a negative level, without entries.
    bool GetPrices(const CurrencyUnlockZone& zone, std::vector<const Vault::Price*>& out) const;
    // The same without a list: how many, and price `index` (none outside).
    size_t GetPriceCount(const CurrencyUnlockZone& zone) const;
    const Vault::Price* GetPrice(const CurrencyUnlockZone& zone, size_t index) const;
    // Length of the active array: formula prices, or levels.
    int GetConditionsLenght() const;
    // Amount and currency of price `index` at the zone's level; 0 and none outside.
    float GetAmount(const CurrencyUnlockZone& zone, size_t index) const;
    Vault::Currency* GetCurrency(const CurrencyUnlockZone& zone, size_t index) const;

    // True when the zone's own account already covers the prices of level `index`.
    EReturnCondition Check(const UnlockConditionArgs& args, int index) const;
    EReturnCondition CheckCurrentCondition(const UnlockConditionArgs& args) override;
    // One payment tick: False when nothing was paid, Ended when the tick completed the
    // level, True otherwise.
    EReturnCondition TryExecute(const UnlockConditionArgs& args) override;

private:
    ConditionsFlowType _conditionsFlow = ConditionsFlowType::ByLevels;
    std::vector<LevelPriceConditions> _conditionsBySimplePrices;
    std::vector<Vault::FormulaPrice> _conditionsByFormulaPrices;

private:
    // The level list's entry that level `level` pays; none when there is none.
    const LevelPriceConditions* LevelEntry(int level) const;
};

}  // namespace PallimorTools::UnlockZone

IH_ENUM(PallimorTools::UnlockZone::EReturnCondition, False, True, Ended)
IH_ENUM(PallimorTools::UnlockZone::ConditionsFlowType, ByLevels, ByLevelsWithLoopOnLastCondition,
        ByFormula)
