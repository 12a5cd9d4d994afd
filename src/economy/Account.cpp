/*
 * Keeps the balances of one wallet and passes each change through Store, which checks it, raises
 * Stored and saves the vault. Gain and Spend turn a currency into its index through the vault,
 * work out the new balance from Get, and raise Changed only once Store has accepted it. Stored
 * therefore comes before the save and Changed after it.
 */
#include "economy/Account.hpp"

#include "economy/Vault.hpp"
#include "platform/log/Log.hpp"

#include <charconv>
#include <cmath>

namespace PallimorTools::Vault {

float Account::Get(int index) const {
    if (index < 0 || size_t(index) >= currencies.size()) return 0;
    return currencies[size_t(index)];
}

float Account::Get(const Currency* currency) const {
    int index;
    return Vault::TryGetCurrencyIndex(currency, index) ? Get(index) : 0.0f;
}

bool Account::Store(int index, float amount) {
    if (index < 0) {
        ih::Log::Error("Account '" + id + "': no currency has the index " + std::to_string(index));
        return false;
    }
    if (!std::isfinite(amount)) {
        ih::Log::Warning("Account '" + id + "': the new amount of currency " +
                         std::to_string(index) + " is not a finite number; the balance is kept");
        return false;
    }
    // An index past the end fills the gap with zeros: storing at 3 in a list of one entry makes it
    // four long, with 0 at 1 and 2.
    if (currencies.size() <= size_t(index)) currencies.resize(size_t(index) + 1, 0.0f);
    currencies[size_t(index)] = amount;
    if (!_blockEvents) Stored.Invoke(index, amount);
    Vault::Save(true);
    return true;
}

void Account::Gain(const Currency* currency, float amount, ih::Vec3 position) {
    int index;
    if (!Vault::TryGetCurrencyIndex(currency, index)) return;
    if (!Store(index, Get(index) + amount)) return;
    if (!_blockEvents) Changed.Invoke(currency, amount, position);
}

void Account::Spend(const Currency* currency, float amount, ih::Vec3 position) {
    int index;
    if (!Vault::TryGetCurrencyIndex(currency, index)) return;
    float next = Get(index) - amount;
    // With 5 held, spending 8 gives -3, which is stored as 0. NaN fails this test and goes on to
    // Store, which refuses it.
    if (next <= 0) next = 0;
    if (!Store(index, next)) return;
    if (!_blockEvents) Changed.Invoke(currency, -amount, position);
}

void Account::Empty() {
    for (size_t i = 0; i < currencies.size(); ++i) {
        Currency* c;
        if (Vault::TryGetIndexCurrency(int(i), c) && c) Spend(c, currencies[i]);
    }
}

std::map<int, float> Account::SpendAllCurrencies(ih::Vec3 position) {
    std::map<int, float> taken;
    for (size_t i = 0; i < currencies.size(); ++i) {
        const float amount = currencies[i];
        // Written as a negation so that NaN is skipped too.
        if (!(amount > 0)) continue;
        taken[int(i)] = amount;
        Store(int(i), 0);
        Currency* c;
        // An unregistered currency is still zeroed and returned, but raises no Changed.
        if (!_blockEvents && Vault::TryGetIndexCurrency(int(i), c) && c)
            Changed.Invoke(c, -amount, position);
    }
    return taken;
}

bool Account::Enough(const Currency* currency, float amount) const {
    int index;
    return Vault::TryGetCurrencyIndex(currency, index) && amount <= Get(index);
}

}  // namespace PallimorTools::Vault
