/*
 * Works out what an unlock zone's current level costs and moves one instalment at a time from a
 * character's account to the zone's. The zone's account is the record of what has been paid, so
 * the missing part is always the price minus that balance. LevelEntry picks the entry for a level,
 * GetPriceCount and GetPrice build on it, and the display getters and TryExecute go through those
 * two. The checks only read; TryExecute alone moves currency, and raising the level is left to the
 * caller.
 */
#include "zones/UnlockConditions.hpp"

#include "economy/ICollecter.hpp"
#include "economy/Vault.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "zones/CurrencyUnlockZone.hpp"

#include <algorithm>

using PallimorTools::UnlockZone::LevelPriceConditions;
using PallimorTools::UnlockZone::UnlockConditionsByPriceData;
using PallimorTools::UnlockZone::UnlockConditionsData;

IH_TYPE(PallimorTools::UnlockZone::UnlockConditionsData) {}

IH_TYPE(PallimorTools::UnlockZone::LevelPriceConditions) {
    t.Field("Prices", &LevelPriceConditions::Prices);
}

// These strings are the keys used in the settings JSON, so renaming one cuts off the data already
// written with it.
IH_TYPE(PallimorTools::UnlockZone::UnlockConditionsByPriceData) {
    t.Field("_conditionsFlow", &UnlockConditionsByPriceData::_conditionsFlow);
    t.Field("_conditionsBySimplePrices", &UnlockConditionsByPriceData::_conditionsBySimplePrices);
    t.Field("_conditionsByFormulaPrices", &UnlockConditionsByPriceData::_conditionsByFormulaPrices);
}

namespace PallimorTools::UnlockZone {

using Vault::Account;
using Vault::Currency;
using Vault::Price;

// Only the simple list is replaced; formula prices set earlier stay stored but unread. The type
// has to be one of the two level flows, since ByFormula would make the getters read the other
// list.
void UnlockConditionsByPriceData::SetConditions(ConditionsFlowType type,
                                                std::vector<LevelPriceConditions> prices) {
    _conditionsFlow = type;
    _conditionsBySimplePrices = std::move(prices);
}

void UnlockConditionsByPriceData::SetConditions(ConditionsFlowType type,
                                                std::vector<Vault::FormulaPrice> formulaPrices) {
    _conditionsFlow = type;
    _conditionsByFormulaPrices = std::move(formulaPrices);
}

// The negative test has to precede the cast to size_t, which would turn -1 into a huge index. With
// two entries, level 5 yields entry 1 in the looping flow and null in ByLevels. The pointer leads
// into the list and is invalid after the next SetConditions.
const LevelPriceConditions* UnlockConditionsByPriceData::LevelEntry(int level) const {
    if (level < 0 || _conditionsBySimplePrices.empty()) return nullptr;
    if (size_t(level) < _conditionsBySimplePrices.size())
        return &_conditionsBySimplePrices[size_t(level)];
    // Past the list: the looping flow pays its last entry again, the plain one is done.
    if (_conditionsFlow == ConditionsFlowType::ByLevelsWithLoopOnLastCondition)
        return &_conditionsBySimplePrices.back();
    return nullptr;
}

// A count of 0 is how callers learn that nothing is to be paid, be it a finished ByLevels zone, a
// negative level or an empty list.
size_t UnlockConditionsByPriceData::GetPriceCount(const CurrencyUnlockZone& zone) const {
    if (_useByFormula()) return _conditionsByFormulaPrices.size();
    const LevelPriceConditions* entry = LevelEntry(zone.Level());
    return entry ? entry->Prices.size() : 0;
}

const Price* UnlockConditionsByPriceData::GetPrice(const CurrencyUnlockZone& zone,
                                                   size_t index) const {
    if (_useByFormula())
        return index < _conditionsByFormulaPrices.size() ? &_conditionsByFormulaPrices[index]
                                                         : nullptr;
    const LevelPriceConditions* entry = LevelEntry(zone.Level());
    return entry && index < entry->Prices.size() ? &entry->Prices[index] : nullptr;
}

// The count and GetPrice follow the same flow and level, so no null pointer enters the list. The
// pointers belong to this object, not to the caller.
bool UnlockConditionsByPriceData::GetPrices(const CurrencyUnlockZone& zone,
                                            std::vector<const Price*>& out) const {
    out.clear();
    const size_t n = GetPriceCount(zone);
    for (size_t i = 0; i < n; ++i)
        out.push_back(GetPrice(zone, i));
    return !out.empty();
}

int UnlockConditionsByPriceData::GetConditionsLenght() const {
    return int(_useByFormula() ? _conditionsByFormulaPrices.size()
                               : _conditionsBySimplePrices.size());
}

// A simple price was already chosen by level through LevelEntry, so it is asked with 0; a formula
// price needs the real level to compute its amount.
float UnlockConditionsByPriceData::GetAmount(const CurrencyUnlockZone& zone, size_t index) const {
    const Price* p = GetPrice(zone, index);
    if (!p) return 0;
    return p->Get(_useByFormula() ? zone.Level() : 0);
}

Currency* UnlockConditionsByPriceData::GetCurrency(const CurrencyUnlockZone& zone,
                                                   size_t index) const {
    const Price* p = GetPrice(zone, index);
    return p ? p->currency : nullptr;
}

// The account asked is the zone's, not the character's, so Collecter may be null here. Arguments
// of another type, or without a zone, give False rather than an error.
EReturnCondition UnlockConditionsByPriceData::Check(const UnlockConditionArgs& args,
                                                    int index) const {
    const auto* a = dynamic_cast<const UnlockPriceConditionArgs*>(&args);
    if (!a || !a->UnlockZone) return EReturnCondition::False;
    const Account* account = a->UnlockZone->Account();
    if (!account) return EReturnCondition::False;
    bool can = false;
    if (_useByFormula()) {
        can = account->CanBuyPrices(_conditionsByFormulaPrices, index);
    } else if (index >= 0 && size_t(index) < _conditionsBySimplePrices.size()) {
        can = account->CanBuyPrices(_conditionsBySimplePrices[size_t(index)].Prices, index);
    }
    return can ? EReturnCondition::True : EReturnCondition::False;
}

EReturnCondition UnlockConditionsByPriceData::CheckCurrentCondition(
    const UnlockConditionArgs& args) {
    const auto* a = dynamic_cast<const UnlockPriceConditionArgs*>(&args);
    if (!a || !a->UnlockZone) return EReturnCondition::False;
    const int level = a->UnlockZone->Level();
    if (level < 0) return EReturnCondition::False;
    const int length = GetConditionsLenght();
    // With two entries, level 2 is past the end: ByLevels answers Ended without looking at the
    // account, while the looping flow checks entry 1 again. An empty looping list passes -1, which
    // Check turns down.
    if (level >= length) {
        if (_conditionsFlow == ConditionsFlowType::ByLevels) return EReturnCondition::Ended;
        return Check(args, length - 1);
    }
    return Check(args, level);
}

EReturnCondition UnlockConditionsByPriceData::TryExecute(const UnlockConditionArgs& args) {
    const auto* a = dynamic_cast<const UnlockPriceConditionArgs*>(&args);
    if (!a || !a->UnlockZone || !a->Collecter) return EReturnCondition::False;
    CurrencyUnlockZone& zone = *a->UnlockZone;
    Account* zoneAccount = zone.Account();
    Account* wallet = a->Collecter->Account();
    if (!zoneAccount || !wallet) return EReturnCondition::False;
    const int level = _useByFormula() ? zone.Level() : 0;
    // Count and level are read once, but GetPrice asks the zone again on each pass, so the zone's
    // level must not change before the loop ends.
    const size_t count = GetPriceCount(zone);
    if (count == 0) return EReturnCondition::False;

    bool paid = false, complete = true;
    for (size_t i = 0; i < count; ++i) {
        const Price* price = GetPrice(zone, i);
        if (!price) continue;
        const Currency* currency = price->currency;
        const float total = price->Get(level);
        const float remaining = total - zoneAccount->Get(currency);
        const float balance = wallet->Get(currency);
        // An empty wallet does not stop the tick: other currencies may still be paid. It only
        // keeps the level from being complete while this price has something missing.
        if (balance <= 0) {
            complete = complete && remaining <= 0;
        } else if (remaining > 0) {
            // For a price of 30 at 10 percent the step is 3; for a price of 6 it would be 0.6 and
            // is raised to 1, so small prices do not crawl. A balance of 2 or a missing 1.5 lowers
            // the payment further.
            const float step = std::max(1.0f, total * a->StackPercent / 100.0f);
            const float pay = std::min({balance, step, remaining});
            wallet->Spend(currency, pay);
            zoneAccount->Gain(currency, pay);
            Vault::Vault::CurrencyJumpAnimation(currency, a->Collecter->Position(currency),
                                                zone.GetTransform().Position(), 0.5f);
            // Sent after both accounts have changed, so listeners read the new balances. The value
            // is what is still missing, not what was paid.
            zone.CharacterPaid.Invoke(currency, remaining - pay);
            paid = true;
            complete = complete && remaining - pay <= 0;
        }
    }
    // A level whose prices were already covered also ends here with False, as no payment took
    // place in this tick.
    if (!paid) return EReturnCondition::False;
    return complete ? EReturnCondition::Ended : EReturnCondition::True;
}

}  // namespace PallimorTools::UnlockZone
