/*
 * Turns a currency and a level into an amount, an answer on whether an account can pay it, and a
 * rich-text label. Printing, checking and spending all read the amount through the virtual Get, so
 * a kind of price changes all three by overriding that one method. Account and Price call each
 * other: CanBuyPrice asks Price::Can, which hands the amount back to Account::Enough. SpendPrice
 * does not repeat that check, so it has to come first.
 */
#include "economy/Price.hpp"

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "economy/Vault.hpp"
#include "platform/ui/Graphics.hpp"
#include "player/IncrementalStat.hpp"

#include <charconv>

using PallimorTools::Vault::CurvePrice;
using PallimorTools::Vault::DataValue;
using PallimorTools::Vault::FormulaPrice;
using PallimorTools::Vault::MoneyToExchange;
using PallimorTools::Vault::Price;
using PallimorTools::Vault::PriceRender;
using PallimorTools::Vault::SimplePrice;

IH_TYPE(PallimorTools::Vault::Price) {
    t.Field("currency", &Price::currency);
}

IH_TYPE(PallimorTools::Vault::SimplePrice) {
    t.Field("amount", &SimplePrice::amount);
}

IH_TYPE(PallimorTools::Vault::CurvePrice) {
    t.Field("amount", &CurvePrice::amount);
}

IH_TYPE(PallimorTools::Vault::FormulaPrice) {
    t.Field("amount", &FormulaPrice::amount);
}

IH_TYPE(PallimorTools::Vault::MoneyToExchange) {
    t.Field("Currency", &MoneyToExchange::Currency);
    t.Field("Value", &MoneyToExchange::Value);
}

IH_TYPE(PallimorTools::Vault::DataValue) {
    t.Field("PriceValue", &DataValue::PriceValue);
    t.Field("StatValue", &DataValue::StatValue);
}

IH_TYPE(PallimorTools::Vault::PriceRender) {
    t.Field("_priceText", &PriceRender::_priceText);
}

namespace PallimorTools::Vault {

using Menus::Utils::RichText;

std::string CurrencyText(const Currency* currency) {
    if (!currency) return {};
    return currency->Name() + " (" + currency->GetType().fullName + ")";
}

// std::to_chars writes no terminating zero, so the end of the string comes from res.ptr. The
// shortest form of a float fits well within 48 characters.
std::string AmountText(float amount) {
    char buf[48];
    auto res = std::to_chars(buf, buf + sizeof buf, amount);
    return std::string(buf, res.ptr);
}

namespace {

// The amount followed by the currency's icon, or by its text when the vault lacks it.
std::string AmountAndIcon(const Currency* currency, float amount) {
    Currency* found = nullptr;
    if (Vault::TryGetCurrency(currency, found) && found)
        return AmountText(amount) + "<sprite name=" + found->icon + ">";
    // A null currency is not found and adds no text here, so an amount of 30 prints as plain "30".
    return AmountText(amount) + CurrencyText(currency);
}

}  // namespace

std::string Price::Print(int level) const {
    return AmountAndIcon(currency, Get(level));
}

std::string Price::Print(const Account* account, int level) const {
    const bool affordable = account && account->CanBuyPrice(this, level);
    return "<color=#" + RichText::HexRGBA(affordable ? AFFORDABLE_COLOR : UNAFFORDABLE_COLOR) +
           ">" + AmountAndIcon(currency, Get(level));
}

float Price::Get(int) const {
    return 0;
}

bool Price::Can(const Account& account, int level) const {
    return account.Enough(currency, Get(level));
}

float SimplePrice::Get(int) const {
    return amount;
}

float CurvePrice::Get(int level) const {
    return amount.Evaluate(float(level));
}

float FormulaPrice::Get(int level) const {
    return amount ? amount->GetCostAtLevel(level) : 0.0f;
}

// Takes the icon name from the caller and does not look at _currency. Without a label it does
// nothing.
void PriceRender::UdpateDisplay(int value, const std::string& iconName) {
    ih::Text* label = _priceText.Get();
    if (!label) return;
    label->text = Vault::FormatCurrencyAmount(float(value)) + "<sprite name=" + iconName + ">";
}

// --- Account ---------------------------------------------------------------------------

bool Account::CanBuyPrice(const Price* price, int level) const {
    return price && price->Can(*this, level);
}

// The check and the payment each call Get with the same level, so Get must return the same amount
// both times. A null price fails the check and nothing is spent.
bool Account::TryBuyPrice(const Price* price, int level) {
    if (!CanBuyPrice(price, level)) return false;
    SpendPrice(price, level);
    return true;
}

// Makes no check of its own; TryBuyPrice and TryBuyPrices make it before they get here. A null
// price is skipped.
void Account::SpendPrice(const Price* price, int level) {
    if (price) Spend(price->currency, price->Get(level));
}

}  // namespace PallimorTools::Vault
