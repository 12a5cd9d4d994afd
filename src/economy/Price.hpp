// Prices: a currency and an amount that may depend on a level, and the rich-text labels
// that show them.
//
//   SimplePrice   a fixed amount            { "currency": "@settings/Money", "amount": 30 }
//   CurvePrice    a curve read at `level`   { "currency": …, "amount": { "keys": [ … ] } }
//   FormulaPrice  a stat's cost at `level`  { "currency": …, "amount": "@settings/SpeedStat" }
//
// Prices are records authored by value inside settings assets (lists of SimplePrice or
// FormulaPrice); code may hold them through `const Price*`. Amounts are used as they are:
// labels write the unrounded amount, callers that want short labels format them with
// Vault::FormatCurrencyAmount.
#pragma once

#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Component.hpp"

#include <string>
#include <vector>

namespace ih {
class Text;
}
namespace PallimorTools::Tierwork {
class IncrementalStat;
}

namespace PallimorTools::Vault {

// "<name> (PallimorTools.Vault.Currency)" for a currency, "" for none: the text that
// labels and messages show for a currency the vault does not know.
std::string CurrencyText(const Currency* currency);

// Shortest text that reads back as the same float ("55", "0.5", "1e+07").
std::string AmountText(float amount);

namespace detail {
// Reads and writes a price record by value, through its own description.
template <class T>
const ih::Codec& PriceCodec() {
    static const ih::Codec c{ih::FieldKind::Record, "record",
                             [](const void* v, ih::Json& out, ih::JsonWriter& w) {
                                 out = ih::Json::object();
                                 ih::WriteFields(T::StaticType(), v, out, w);
                             },
                             [](void* v, const ih::Json& in, ih::JsonReader& r) {
                                 if (!in.is_object()) return r.Fail("an object", in);
                                 return ih::ReadFields(T::StaticType(), v, in, r);
                             },
                             []() { return &T::StaticType(); }};
    return c;
}
}  // namespace detail

class Price : public ih::Reflectable {
    IH_CLASS(Price, ih::Reflectable)

public:
    static constexpr ih::Color AFFORDABLE_COLOR = ih::Color::White();
    static constexpr ih::Color UNAFFORDABLE_COLOR{0.5f, 0.5f, 0.5f, 1.0f};

    Currency* currency = nullptr;

    Price() = default;
    explicit Price(Currency* c) : currency(c) {}

    // "30<sprite name=Money>"; an unregistered currency: the amount then its text.
    virtual std::string Print(int level) const;
    // The same behind an open "<color=#RRGGBBAA>" tag: white when `account` can pay it,
    // grey otherwise (and for no account).
    virtual std::string Print(const Account* account, int level) const;
    virtual float Get(int level) const;  // 0 here
    // The account holds Get(level) of a registered currency.
    virtual bool Can(const Account& account, int level) const;

    static const ih::Codec& JsonCodec() { return detail::PriceCodec<Price>(); }
};

class SimplePrice final : public Price {
    IH_CLASS(SimplePrice, Price)

public:
    float amount = 0;

    SimplePrice() = default;
    SimplePrice(Currency* c, float a) : Price(c), amount(a) {}

    float Get(int level) const override;
    static const ih::Codec& JsonCodec() { return detail::PriceCodec<SimplePrice>(); }
};

class CurvePrice final : public Price {
    IH_CLASS(CurvePrice, Price)

public:
    ih::AnimationCurve amount;  // read at time = level

    float Get(int level) const override;
    static const ih::Codec& JsonCodec() { return detail::PriceCodec<CurvePrice>(); }
};

class FormulaPrice final : public Price {
    IH_CLASS(FormulaPrice, Price)

public:
    Tierwork::IncrementalStat* amount = nullptr;  // its cost at `level`; none: 0

    float Get(int level) const override;
    static const ih::Codec& JsonCodec() { return detail::PriceCodec<FormulaPrice>(); }
};

// A currency amount authored on converters.
struct MoneyToExchange {
    IH_RECORD(MoneyToExchange)
public:
    PallimorTools::Vault::Currency* Currency = nullptr;
    float Value = 0;
};

// One level of a player stat: its price and its value.
struct DataValue {
    IH_RECORD(DataValue)
public:
    float PriceValue = 0;
    float StatValue = 0;
};

// The label of one remaining price over an unlock zone.
class PriceRender final : public ih::Component {
    IH_CLASS(PriceRender, ih::Component)

    ih::Ref<ih::Text> _priceText;

public:
    void Init(PallimorTools::Vault::Currency* currency) { _currency = currency; }
    PallimorTools::Vault::Currency* Currency() const { return _currency; }
    // "1.5K<sprite name=Money>": the formatted amount and the icon.
    void UdpateDisplay(int value, const std::string& iconName);

private:
    PallimorTools::Vault::Currency* _currency = nullptr;
};

// --- Account's operations on prices (declared in Account.hpp) ---------------------------

namespace detail {
inline const Price* AsPrice(const Price& p) {
    return &p;
}
inline const Price* AsPrice(const Price* p) {
    return p;
}
}  // namespace detail

template <class P>
bool Account::CanBuyPrices(const std::vector<P>& prices, int level) const {
    if (prices.empty()) return false;
    for (const P& p : prices)
        if (!CanBuyPrice(detail::AsPrice(p), level)) return false;
    return true;
}

template <class P>
bool Account::TryBuyPrices(const std::vector<P>& prices, int level) {
    if (!CanBuyPrices(prices, level)) return false;
    SpendPrices(prices, level);
    return true;
}

template <class P>
void Account::SpendPrices(const std::vector<P>& prices, int level) {
    for (const P& p : prices)
        SpendPrice(detail::AsPrice(p), level);
}

}  // namespace PallimorTools::Vault
