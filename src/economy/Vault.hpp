// The vault: the currency list, every account and their save file, amount formatting.
//
// One Vault component sits in the game scene; it initialises in its creation step
// (before components of default order), after which the class-wide API below works for
// everybody. The class-wide state lives in an engine service, so each engine (each test)
// starts with no vault.
//
// The save file is "<data folder>/vault.save", compact JSON {"accounts":[{"id":…,
// "currencies":[…]},…]}, written atomically on every amount change: a crash at any moment
// leaves the previous or the new file. A file that cannot be read gives an empty vault and
// one error line; negative or non-finite amounts read as 0 with a warning. Amounts are
// stored by currency index: reordering `items` reinterprets saved amounts.
#pragma once

#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "persistence/SaveData.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PallimorTools::Vault {

class CurrencyCollectible;

// The vault's save record: every account, in opening order.
class VaultSaveData final : public PallimorTools::Core::Save::SaveData<VaultSaveData> {
    IH_CLASS(VaultSaveData, PallimorTools::Core::Save::SaveData<VaultSaveData>)

public:
    std::vector<std::unique_ptr<Account>> accounts;

    void ResetData() override;  // no accounts
    // Amounts that are negative or not finite read as 0, with a warning.
    void OnAfterLoad() override;
};

class Vault final : public ih::Component {
    IH_CLASS(Vault, ih::Component)

public:
    static constexpr int EXECUTION_ORDER = -1;
    static constexpr const char* SAVE_NAME = "vault";
    static constexpr double DEFAULT_MIN_SAVE_INTERVAL = 5.0;  // until a vault initialises

    bool initializedOnCreation = true;
    std::string format = "{0}{1}";  // {0} scaled amount, {1} magnitude suffix, {2} unscaled amount
    std::vector<std::string> formats;  // suffix by power of 1000; index 0 below 1000
    float minSaveIntervalDelay = 2;    // game seconds between two unforced saves
    ih::Vec2 jumpAnimationForceInterval{2, 3};
    std::vector<Currency*> items;  // the currency list; the order fixes the indices

    void Awake() override;
    void OnDisable() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    // Copies the authored values, loads the save file, runs the OnInitialized actions. A
    // second vault initialising replaces the accounts with those in the file; accounts
    // handed out before stay valid (but are no longer saved).
    void Initialize();

    // --- class-wide ---
    static bool IsInitialized();
    // Runs `action` now when initialised, else when the vault initialises.
    static void OnInitialized(std::function<void()> action);

    static Currency* MainCurrency();  // items[0]; none without currencies
    static const std::vector<Currency*>& Currencies();
    static bool TryGetCurrencyIndex(const Currency* currency,
                                    int& index);  // false and 0 when absent
    static bool TryGetCurrency(const Currency* currency, Currency*& found);
    static bool TryGetIndexCurrency(int index, Currency*& currency);

    // The account with that id, or a new empty one (opening does not save). None, with an
    // error, before initialisation. Accounts live as long as the engine.
    static Account* OpenAccount(const std::string& id);
    static bool TryGetAccount(const std::string& id, Account*& account);
    // Takes the account out of the vault (its object stays valid, unsaved).
    static bool TryCloseAccount(const std::string& id);
    static bool TryGain(const std::string& id, const Currency* currency, float amount);
    static bool TrySpend(const std::string& id, const Currency* currency, float amount);

    // Writes now when forced or when the last write is older than the minimum interval;
    // otherwise (re)starts the delayed save, which waits the full interval.
    static void Save(bool forceSave);
    static ih::Routine DelaySave(float delay);
    static bool HasPendingSave();

    // A short label such as "1.5K" from `format` and `formats`.
    static std::string FormatCurrencyAmount(float amount);

    // --- objects of the animations and stacks (VaultObjects.cpp) ---
    // A display object from the currency's template (pooled), or a 0.5 cube of its colour
    // (pooled too); none for a currency the vault does not know.
    static ih::SceneObject* CreateCurrencyDisplay(const Currency* currency,
                                                  const ih::Vec3& position);
    // A pickable item worth `amountGain`, from the currency's collectible template; none
    // (with an error when the template is missing) otherwise.
    static CurrencyCollectible* CreateCurrencyCollectible(const Currency* currency,
                                                          float amountGain,
                                                          const ih::Vec3& position,
                                                          const ih::Quat& rotation);
    // The same, turned about the vertical axis by a random angle when asked.
    static CurrencyCollectible* CreateCurrencyCollectible(const Currency* currency,
                                                          float amountGain,
                                                          const ih::Vec3& position,
                                                          bool randomizeRotation);
    // A display object jumps from `from` to `to` (one arc of a random height within
    // JumpAnimationForceInterval), then `then` runs and the object goes back to the pool.
    static void CurrencyJumpAnimation(const Currency* currency, const ih::Vec3& from,
                                      const ih::Vec3& to, float duration,
                                      std::function<void()> then = {});
    // A collectible worth `amount` jumps with its volume off; at the end `then(item)` runs,
    // the volume is on again and, with destroyAtEnd, the item goes back to the pool.
    static void CurrencyJumpIntoCollectible(const Currency* currency, float amount,
                                            const ih::Vec3& from, const ih::Vec3& to,
                                            float duration,
                                            std::function<void(CurrencyCollectible&)> then = {},
                                            bool destroyAtEnd = false);

    static VaultSaveData* Data();  // none before initialisation
    static const std::string& Format();
    static const std::vector<std::string>& Formats();
    static ih::Vec2 JumpAnimationForceInterval();

private:
    static void FlushPendingSave();
};

}  // namespace PallimorTools::Vault
