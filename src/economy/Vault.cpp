/*
 * Holds the game's accounts and currencies in one state object per engine, which the static
 * functions of Vault share. A Vault component copies its settings into that state in Initialize,
 * loads the save record and then tells those waiting. Until then accounts cannot be opened and
 * look-ups find nothing. Account pointers come from the loaded record, and the state keeps
 * replaced records and closed accounts alive behind them. Unforced saves are spaced out by a
 * minimum interval, with a routine on the host component writing the delayed one.
 */
#include "economy/Vault.hpp"

#include "economy/Price.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using PallimorTools::Vault::Account;
using PallimorTools::Vault::Currency;
using PallimorTools::Vault::Vault;
using PallimorTools::Vault::VaultSaveData;

// Accounts are held by pointer so that references handed out stay put as the list grows.
template <>
struct ih::CodecOf<std::unique_ptr<Account>> {
    static const Codec& Get() {
        static const Codec c{FieldKind::Record, "record",
                             [](const void* v, Json& out, JsonWriter& w) {
                                 const auto& a = *static_cast<const std::unique_ptr<Account>*>(v);
                                 out = Json::object();
                                 // A null pointer is written as an empty object.
                                 if (a) WriteFields(Account::StaticType(), a.get(), out, w);
                             },
                             [](void* v, const Json& in, JsonReader& r) {
                                 if (!in.is_object()) return r.Fail("an object", in);
                                 auto& a = *static_cast<std::unique_ptr<Account>*>(v);
                                 // An account that already exists is read in place, so its address
                                 // does not change.
                                 if (!a) a = std::make_unique<Account>();
                                 return ReadFields(Account::StaticType(), a.get(), in, r);
                             },
                             []() { return &Account::StaticType(); }};
        return c;
    }
};

IH_TYPE(PallimorTools::Vault::Currency) {
    t.Field("icon", &Currency::icon);
    t.Field("displayTemplate", &Currency::displayTemplate);
    t.Field("collectible", &Currency::collectible);
    t.Field("color", &Currency::color);
    t.Field("hideIfZero", &Currency::hideIfZero);
}

// These names are the keys in the saved record, so renaming one cuts the link to amounts already
// saved.
IH_TYPE(PallimorTools::Vault::Account) {
    t.Field("id", &Account::id);
    t.Field("currencies", &Account::currencies);
}

IH_TYPE(PallimorTools::Vault::VaultSaveData) {
    t.Field("accounts", &VaultSaveData::accounts);
}

IH_TYPE(PallimorTools::Vault::Vault) {
    t.Field("initializedOnCreation", &Vault::initializedOnCreation);
    t.Field("format", &Vault::format);
    t.Field("formats", &Vault::formats);
    t.Field("minSaveIntervalDelay", &Vault::minSaveIntervalDelay);
    t.Field("jumpAnimationForceInterval", &Vault::jumpAnimationForceInterval);
    t.Field("items", &Vault::items);
}

namespace PallimorTools::Vault {
namespace {

// The class-wide values of the vault, fresh for every engine.
struct VaultState final : ih::EngineService {
    // Null until the first Initialize; the account functions test this pointer, not the
    // initialized flag.
    std::unique_ptr<VaultSaveData> data;
    // Records and accounts the vault let go of: references to them stay valid.
    std::vector<std::unique_ptr<VaultSaveData>> retired;
    std::vector<std::unique_ptr<Account>> closed;
    // Position i here belongs to entry i of an account's currencies, as the state report at the
    // end shows. Changing the order would pair saved amounts with other currencies.
    std::vector<Currency*> items;
    std::string format = "{0}{1}";
    std::vector<std::string> formats;
    ih::Vec2 jumpAnimationForceInterval{2, 3};
    ih::Event<> onInitialized;
    bool initialized = false;
    // Engine time of the last write made through Save.
    double lastTimeSaved = 0;
    double minSaveIntervalDelay = Vault::DEFAULT_MIN_SAVE_INTERVAL;
    ih::RoutineHandle scheduledSave;
    bool savePending = false;  // an unforced save is waiting for the interval
    // The component that last ran Initialize; it runs the delayed save.
    ih::Ref<Vault> host;
};

// Reads never create the state (components may ask while the engine shuts down).
VaultState* FindState() {
    return ih::Engine::FindCurrentService<VaultState>();
}

VaultState& State() {
    return ih::Engine::Current().GetService<VaultState>();
}

const std::vector<Currency*>& NoCurrencies() {
    static const std::vector<Currency*> none;
    return none;
}

const std::vector<std::string>& NoFormats() {
    static const std::vector<std::string> none;
    return none;
}

// Fixed decimals, halves away from zero, never "-0".
std::string Fixed(float v, int decimals) {
    // Infinity and NaN cannot be rounded usefully, so they are written as text such as "inf".
    if (!std::isfinite(v)) return AmountText(v);
    const double scale = decimals == 0 ? 1.0 : 10.0;
    // Rounds before printing because printf takes exact halves to the even digit: 2.5 with no
    // decimals would print "2", while this gives "3". The scale covers zero or one decimal, so
    // 0.25 with one decimal becomes 0.3.
    double r = std::round(double(v) * scale) / scale;
    if (r == 0) r = 0;  // drops the sign of -0
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    return buf;
}

// Composite format with {0}, {1}, {2}; "{{" and "}}" are braces; anything after ':' or ','
// inside a placeholder is ignored.
std::string Compose(const std::string& pattern, const std::string* args, size_t count) {
    std::string out;
    out.reserve(pattern.size() + 16);
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char ch = pattern[i];
        // Doubled braces are tested before placeholders, so "{{0}}" comes out as "{0}" and is not
        // replaced.
        if ((ch == '{' || ch == '}') && i + 1 < pattern.size() && pattern[i + 1] == ch) {
            out += ch;
            ++i;
            continue;
        }
        if (ch == '{') {
            const size_t close = pattern.find('}', i);
            if (close != std::string::npos) {
                size_t n = 0;
                size_t j = i + 1;
                bool digits = false;
                while (j < close && pattern[j] >= '0' && pattern[j] <= '9') {
                    n = n * 10 + size_t(pattern[j] - '0');
                    digits = true;
                    ++j;
                }
                // A placeholder with no number, or with a number outside the arguments, is copied
                // as it stands: with three arguments "{5}" stays "{5}". "{0:N1}" gives the same as
                // "{0}".
                if (digits && (j == close || pattern[j] == ':' || pattern[j] == ',') && n < count) {
                    out += args[n];
                    i = close;
                    continue;
                }
            }
        }
        out += ch;
    }
    return out;
}

}  // namespace

// --- VaultSaveData ---------------------------------------------------------------------

void VaultSaveData::ResetData() {
    accounts.clear();
}

// Repairs the amounts first and merges afterwards, so that a NaN or negative amount in a duplicate
// account cannot spoil the sum.
void VaultSaveData::OnAfterLoad() {
    for (auto& a : accounts) {
        for (size_t i = 0; i < a->currencies.size(); ++i) {
            float& v = a->currencies[i];
            if (!std::isfinite(v)) {
                ih::Log::Warning("Vault: account '" + a->id + "' holds an amount of currency " +
                                 std::to_string(i) + " that is not a finite number; read as 0");
                v = 0;
            } else if (v < 0) {
                ih::Log::Warning("Vault: account '" + a->id +
                                 "' holds a negative amount of currency " + std::to_string(i) +
                                 " (" + AmountText(v) + "); read as 0");
                v = 0;
            }
        }
    }
    // Every lookup finds the first account of an id, so a second one would never pay nor be
    // shown: its amounts join the first.
    std::vector<std::string> merged;
    for (size_t i = 0; i < accounts.size(); ++i) {
        Account& first = *accounts[i];
        // j moves on only when nothing is erased, because erasing shifts the next account into
        // place j.
        for (size_t j = i + 1; j < accounts.size();) {
            if (accounts[j]->id != first.id) {
                ++j;
                continue;
            }
            const std::vector<float>& more = accounts[j]->currencies;
            // The first account grows to the longer list before adding: {5} merged with {2, 3}
            // becomes {7, 3}.
            if (first.currencies.size() < more.size()) first.currencies.resize(more.size(), 0.0f);
            for (size_t c = 0; c < more.size(); ++c)
                first.currencies[c] += more[c];
            // An id that occurs three times is still named once in the warning.
            if (std::find(merged.begin(), merged.end(), first.id) == merged.end())
                merged.push_back(first.id);
            accounts.erase(accounts.begin() + std::ptrdiff_t(j));
        }
    }
    if (merged.empty()) return;
    std::string ids;
    for (const std::string& id : merged)
        ids += (ids.empty() ? "'" : ", '") + id + "'";
    ih::Log::Warning("Vault: the save file holds account " + ids +
                     " more than once; the amounts are merged into the first");
}

// --- Vault component -------------------------------------------------------------------

void Vault::Awake() {
    // With the flag off, the vault stays closed until other code calls Initialize.
    if (initializedOnCreation) Initialize();
}

void Vault::OnDisable() {
    // The delayed save dies with this component's routines: write it now.
    VaultState* s = FindState();
    // Disabling another Vault component leaves the waiting save alone, since its routine runs on
    // the host.
    if (s && s->host == this) FlushPendingSave();
}

// A paused application may be ended by the system without a quit call, so the waiting save is
// written now.
void Vault::OnApplicationPause(bool paused) {
    if (paused) FlushPendingSave();
}

void Vault::OnApplicationQuit() {
    FlushPendingSave();
}

// Publishes the settings, then loads, then calls the waiting actions, so these already find
// currencies and accounts. Calling it again replaces the record with a freshly loaded one.
void Vault::Initialize() {
    VaultState& s = State();
    s.items = items;
    s.formats = formats;
    s.format = format;
    s.minSaveIntervalDelay = minSaveIntervalDelay;
    s.jumpAnimationForceInterval = jumpAnimationForceInterval;
    s.host = this;
    // The old record is kept, not destroyed, because other code may still hold pointers to its
    // accounts. Those accounts are no longer found by id.
    if (s.data) s.retired.push_back(std::move(s.data));
    s.data = VaultSaveData::Create(SAVE_NAME);
    s.data->Load();
    ih::Log::Info("Load Vault data");
    if (s.onInitialized.HasSubscribers()) s.onInitialized.Invoke();
    // Set after the callbacks, so IsInitialized still returns false while they run, although
    // OpenAccount already works.
    s.initialized = true;
}

bool Vault::IsInitialized() {
    VaultState* s = FindState();
    return s && s->initialized;
}

void Vault::OnInitialized(std::function<void()> action) {
    // An empty action, or a call with no engine running, is dropped without notice.
    if (!action || !ih::Engine::TryCurrent()) return;
    VaultState& s = State();
    // On an initialised vault the action runs at once, before this call returns; otherwise it
    // waits for Initialize.
    if (s.initialized)
        action();
    else
        s.onInitialized.Add(std::move(action));
}

// The first entry of the list counts as the main currency; an empty list gives null.
Currency* Vault::MainCurrency() {
    const auto& items = Currencies();
    return items.empty() ? nullptr : items[0];
}

const std::vector<Currency*>& Vault::Currencies() {
    VaultState* s = FindState();
    return s ? s->items : NoCurrencies();
}

// On failure index is 0, which is also the main currency's index, so callers must test the
// returned value.
bool Vault::TryGetCurrencyIndex(const Currency* currency, int& index) {
    index = 0;
    if (!currency) return false;
    const auto& items = Currencies();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == currency) {
            index = int(i);
            return true;
        }
    return false;
}

// The pointer found equals the one passed in, but without const; the call both tests registration
// and gives write access.
bool Vault::TryGetCurrency(const Currency* currency, Currency*& found) {
    found = nullptr;
    int index;
    if (!TryGetCurrencyIndex(currency, index)) return false;
    found = Currencies()[size_t(index)];
    return true;
}

// A list entry may itself be null, in which case this returns true with a null currency.
bool Vault::TryGetIndexCurrency(int index, Currency*& currency) {
    currency = nullptr;
    const auto& items = Currencies();
    if (index < 0 || size_t(index) >= items.size()) return false;
    currency = items[size_t(index)];
    return true;
}

// Returns the existing account for a known id, so an id is not added twice. The vault keeps
// ownership, and a new account reaches the save file with the next write.
Account* Vault::OpenAccount(const std::string& id) {
    VaultState* s = FindState();
    if (!s || !s->data) {
        ih::Log::Error("Vault: account '" + id +
                       "' cannot be opened before the vault is initialised");
        return nullptr;
    }
    Account* found = nullptr;
    if (TryGetAccount(id, found)) return found;
    s->data->accounts.push_back(std::make_unique<Account>(id));
    return s->data->accounts.back().get();
}

bool Vault::TryGetAccount(const std::string& id, Account*& account) {
    account = nullptr;
    VaultState* s = FindState();
    if (!s || !s->data) return false;
    for (auto& a : s->data->accounts)
        if (a->id == id) {
            account = a.get();
            return true;
        }
    return false;
}

bool Vault::TryCloseAccount(const std::string& id) {
    VaultState* s = FindState();
    if (!s || !s->data) return false;
    auto& list = s->data->accounts;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->id == id) {
            // Moved out before the erase so that pointers to the account stay valid. Opening the
            // same id later creates a new, separate account.
            s->closed.push_back(std::move(*it));
            list.erase(it);
            return true;
        }
    return false;
}

// True means that the account exists; it says nothing about the currency or the amount.
bool Vault::TryGain(const std::string& id, const Currency* currency, float amount) {
    Account* a;
    if (!TryGetAccount(id, a)) return false;
    a->Gain(currency, amount);
    return true;
}

// As with TryGain, the result only reports that the account was found. Code that needs to know
// whether the amount is covered must ask the account first.
bool Vault::TrySpend(const std::string& id, const Currency* currency, float amount) {
    Account* a;
    if (!TryGetAccount(id, a)) return false;
    a->Spend(currency, amount);
    return true;
}

// Writes at once when forced or when the interval has passed, otherwise restarts the wait. With an
// interval of 10 and a write at 100, a call at 104 plans a write for 114; another at 106 moves it
// to 116, and a call at 111 writes immediately.
void Vault::Save(bool forceSave) {
    VaultState* s = FindState();
    if (!s || !s->data) return;
    const double now = ih::Time::GetTimeDouble();
    if (forceSave || now - s->lastTimeSaved > s->minSaveIntervalDelay) {
        s->lastTimeSaved = now;
        s->data->Save();
        return;
    }
    // The earlier routine is stopped first, so that at most one delayed save is waiting.
    if (s->scheduledSave.IsRunning()) ih::Engine::Current().Routines().Stop(s->scheduledSave.Id());
    s->scheduledSave = {};
    s->savePending = false;
    Vault* host = s->host.Get();
    // A missing or disabled host cannot carry the routine, so control falls through to the
    // immediate write below.
    if (host && host->IsActiveAndEnabled()) {
        s->scheduledSave = host->StartRoutine(DelaySave(float(s->minSaveIntervalDelay)));
        // Taken from the routine itself: if it did not start, nothing is pending and the write
        // happens now.
        s->savePending = s->scheduledSave.IsRunning();
        if (s->savePending) return;
    }
    // Nothing can wait for the interval: write now rather than lose the change.
    s->lastTimeSaved = now;
    s->data->Save();
}

ih::Routine Vault::DelaySave(float delay) {
    co_await ih::WaitSeconds(delay);
    // Cleared before writing, so a later flush does not write the same change again.
    if (VaultState* s = FindState()) s->savePending = false;
    // Forced, because an unforced call could find the interval not yet over and plan another wait.
    Save(true);
}

bool Vault::HasPendingSave() {
    VaultState* s = FindState();
    return s && s->savePending;
}

// Does nothing unless a save is waiting, so a pause followed by a quit writes once. The routine is
// stopped as well, or it would write a second time after its delay.
void Vault::FlushPendingSave() {
    VaultState* s = FindState();
    if (!s || !s->savePending) return;
    s->savePending = false;
    if (s->scheduledSave.IsRunning()) ih::Engine::Current().Routines().Stop(s->scheduledSave.Id());
    s->scheduledSave = {};
    Save(true);
}

// Divides by 1000 until the amount is below 1000 and picks the suffix by the number of divisions.
// With suffixes "", "K" and "M" and the pattern "{0}{1}", 1500 is divided once and becomes "1.5K".
std::string Vault::FormatCurrencyAmount(float amount) {
    const auto& suffixes = Formats();
    // Without suffixes the pattern is not used either, and the amount is shown as a whole number.
    if (suffixes.empty()) return Fixed(amount, 0);
    // Taken before the loop changes amount, since {2} stands for the full, undivided number.
    const std::string full = AmountText(amount);
    // Also decided on the undivided amount: exactly 1000 gives "1K", while 1001 gives "1.0K".
    const int decimals = amount > 1000 ? 1 : 0;
    size_t index = 0;
    // Infinity divided by 1000 stays infinity, so the loop would never end without this test.
    if (std::isfinite(amount))
        while (amount >= 1000) {
            amount /= 1000;
            ++index;
        }
    const std::string& suffix = index < suffixes.size() ? suffixes[index] : suffixes.back();
    const std::string args[3] = {Fixed(amount, decimals), suffix, full};
    return Compose(Format(), args, 3);
}

VaultSaveData* Vault::Data() {
    VaultState* s = FindState();
    return s ? s->data.get() : nullptr;
}

const std::string& Vault::Format() {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string fallback = "{0}{1}";
    VaultState* s = FindState();
    return s ? s->format : fallback;
}

const std::vector<std::string>& Vault::Formats() {
    VaultState* s = FindState();
    return s ? s->formats : NoFormats();
}

ih::Vec2 Vault::JumpAnimationForceInterval() {
    VaultState* s = FindState();
    return s ? s->jumpAnimationForceInterval : ih::Vec2(2, 3);
}

}  // namespace PallimorTools::Vault

// Accounts in --state-out: account id -> currency name -> amount.
IH_STATE_REPORT(50, "accounts", [] {
    // Before the first Initialize there is no record, and the report holds a null value instead of
    // an empty object.
    VaultSaveData* data = Vault::Data();
    if (!data) return ih::Json();
    const auto& items = Vault::Currencies();
    ih::Json out = ih::Json::object();
    for (const auto& a : data->accounts) {
        ih::Json amounts = ih::Json::object();
        // Amounts beyond the currency list, or at a null entry, have no name to be reported under
        // and are left out.
        for (size_t i = 0; i < a->currencies.size() && i < items.size(); ++i)
            if (items[i]) amounts[items[i]->Name()] = ih::detail::FloatForJson(a->currencies[i]);
        out[a->id] = std::move(amounts);
    }
    return out;
})
