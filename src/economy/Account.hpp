// An account: a named wallet of float amounts by currency index, owned by the vault.
//
// Every write goes through Store, which raises Stored and writes the vault file at once.
// Amounts are never rounded. A spend never leaves a balance below 0. A write whose result
// is not a finite number (NaN, or a sum that overflows) is refused with a warning: it
// could not be saved.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/event/Event.hpp"
#include "platform/reflect/Reflect.hpp"

#include <map>
#include <string>
#include <vector>

namespace PallimorTools::Vault {

class Currency;
class Price;

class Account {
    IH_RECORD(Account)

public:
    std::string id;
    std::vector<float> currencies;  // by currency index; missing entries count as 0

    // After a gain (+amount) or a spend (-requested amount), with the caller's world position.
    ih::Event<const Currency*, float, ih::Vec3> Changed;
    // After every write of an amount: (currency index, new amount).
    ih::Event<int, float> Stored;

    Account() = default;
    explicit Account(std::string accountId) : id(std::move(accountId)) {}
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // While set, neither Changed nor Stored is raised (amounts still change and save).
    bool BlockEvents() const { return _blockEvents; }
    void SetBlockEvents(bool block) { _blockEvents = block; }

    float Get(int index) const;                 // 0 outside the list
    float Get(const Currency* currency) const;  // 0 for an unregistered currency
    // The single write path; grows the list with zeros. False when refused (negative index,
    // amount not finite).
    bool Store(int index, float amount);
    // Unregistered currencies are ignored. No check of the sign of `amount`.
    void Gain(const Currency* currency, float amount, ih::Vec3 position = {});
    // Takes `amount`, or all there is; Changed reports the requested amount.
    void Spend(const Currency* currency, float amount, ih::Vec3 position = {});
    // Spends what is held of every registered currency.
    void Empty();
    // Stores 0 for every positive amount; what was taken, by currency index.
    std::map<int, float> SpendAllCurrencies(ih::Vec3 position = {});
    // A registered currency and at least `amount` of it.
    bool Enough(const Currency* currency, float amount) const;

    // Prices (Price.hpp). A missing price cannot be bought; an empty list neither.
    bool CanBuyPrice(const Price* price, int level) const;
    // Pays only what can be paid in full; whether it paid.
    bool TryBuyPrice(const Price* price, int level);
    void SpendPrice(const Price* price, int level);  // no check: may clamp at 0
    // Lists of prices by value or by pointer (defined in Price.hpp).
    template <class P>
    bool CanBuyPrices(const std::vector<P>& prices, int level) const;
    template <class P>
    bool TryBuyPrices(const std::vector<P>& prices, int level);
    template <class P>
    void SpendPrices(const std::vector<P>& prices, int level);  // missing entries are skipped

private:
    bool _blockEvents = false;
};

}  // namespace PallimorTools::Vault
