/*
 * Turns the upgrade levels kept in the player's save into stat values and prices from authored
 * tables, and sells the next level through a panel. PlayerData holds the tables and checks them
 * when loaded. PlayerDataManager reads a saved level through CheckedLevel, which first brings it
 * into the table's range; UpgradePlayer raises the level and announces the type. UpgradePanel
 * shows one type, and a click checks the balance, spends the price and then asks the manager for
 * the upgrade. UpgradePlayer takes no money itself, so charging is up to its caller.
 */
#include "player/PlayerDataManager.hpp"

#include "debug/Zarbo.hpp"
#include "economy/Price.hpp"
#include "economy/Vault.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "player/Player.hpp"
#include "services/GameSounds.hpp"
#include "zones/Blacksmith.hpp"

#include <algorithm>
#include <cmath>

using PallimorTools::Vault::DataValue;

IH_TYPE(PlayerData) {
    t.Field("PlayerSpeedData", &PlayerData::PlayerSpeedData);
    t.Field("PlayerBubbleSizeData", &PlayerData::PlayerBubbleSizeData);
    t.Field("PlayerHealthData", &PlayerData::PlayerHealthData);
    t.Field("PlayerAttackDamageData", &PlayerData::PlayerAttackDamageData);
    t.Field("PlayerForkInteractTimerData", &PlayerData::PlayerForkInteractTimerData);
    t.Field("PlayerAxeInteractTimerData", &PlayerData::PlayerAxeInteractTimerData);
    t.Field("PlayerRodInteractTimerData", &PlayerData::PlayerRodInteractTimerData);
    t.Field("PlayerSyctheInteractTimerData", &PlayerData::PlayerSyctheInteractTimerData);
}

IH_TYPE(PlayerDataManager) {
    t.Field("_playerData", &PlayerDataManager::_playerData);
    t.Field("_player", &PlayerDataManager::_player);
    t.Method("UpgradePlayerZarbo", &PlayerDataManager::UpgradePlayerZarbo).Params({"type"});
}

IH_TYPE(UpgradePanel) {
    t.Field("_type", &UpgradePanel::_type);
    t.Field("_spendCurrency", &UpgradePanel::_spendCurrency);
    t.Field("_upgradePrice", &UpgradePanel::_upgradePrice);
    t.Field("_statLevel", &UpgradePanel::_statLevel);
    t.Field("_statDescription", &UpgradePanel::_statDescription);
    t.Field("_statValue", &UpgradePanel::_statValue);
    t.Field("_upgradeButton", &UpgradePanel::_upgradeButton);
    t.Field("_blacksmith", &UpgradePanel::_blacksmith);
    t.Field("_player", &UpgradePanel::_player);
    t.Method("OnClickUpgradeButton", &UpgradePanel::OnClickUpgradeButton, std::nullopt);
}

namespace {

std::string TypeName(UpgradeType type) {
    // Looks the name up in the enum's reflection data; a value not listed there is printed as its
    // number, so log lines still tell which type was meant.
    const ih::EnumInfo::Entry* e = ih::EnumTraits<UpgradeType>::Info().FindValue(int64_t(type));
    return e ? std::string(e->name) : std::to_string(int(type));
}

}  // namespace

// --- PlayerData ------------------------------------------------------------------------

const std::vector<DataValue>* PlayerData::Table(UpgradeType type) const {
    // BAG has no table and falls to the default, so callers must be ready for null.
    switch (type) {
        case UpgradeType::SPEED:
            return &PlayerSpeedData;
        case UpgradeType::BUBBLE:
            return &PlayerBubbleSizeData;
        case UpgradeType::HEALTH:
            return &PlayerHealthData;
        case UpgradeType::ATTACK:
            return &PlayerAttackDamageData;
        case UpgradeType::FORK:
            return &PlayerForkInteractTimerData;
        case UpgradeType::AXE:
            return &PlayerAxeInteractTimerData;
        case UpgradeType::ROD:
            return &PlayerRodInteractTimerData;
        case UpgradeType::SYCTHE:
            return &PlayerSyctheInteractTimerData;
        default:
            return nullptr;
    }
}

std::string PlayerData::Validate() const {
    // Indexed by the numeric value of UpgradeType, so the order here must follow the enum. Index 0
    // is a blank filler, as the loop starts at 1.
    static constexpr const char* names[] = {"",
                                            "PlayerSpeedData",
                                            "PlayerBubbleSizeData",
                                            "PlayerHealthData",
                                            "PlayerAttackDamageData",
                                            "PlayerForkInteractTimerData",
                                            "PlayerAxeInteractTimerData",
                                            "PlayerRodInteractTimerData",
                                            "PlayerSyctheInteractTimerData"};
    for (int i = 1; i < UPGRADE_TYPE_COUNT; ++i) {
        // Dereferenced without a check: each type from 1 up to UPGRADE_TYPE_COUNT needs its case
        // in Table. A new upgrade type therefore needs both that case and a name above.
        const std::vector<DataValue>& table = *Table(UpgradeType(i));
        if (table.empty()) return std::string(names[i]) + " is empty";
        for (size_t k = 0; k < table.size(); ++k) {
            const std::string where = std::string(names[i]) + "[" + std::to_string(k) + "]";
            // Entry 0's price is never asked, but a non-number there is still a broken table.
            if (!std::isfinite(table[k].PriceValue) || table[k].PriceValue < 0)
                return where + ".PriceValue is not a finite price";
            // Unlike a price, a stat may be negative; it only has to be finite.
            if (!std::isfinite(table[k].StatValue))
                return where + ".StatValue is not a finite number";
        }
    }
    return "";
}

void PlayerData::OnLoaded() {
    // Validate returns the first fault it finds, or an empty string for good tables, so a single
    // message is reported even when several entries are broken.
    const std::string fault = Validate();
    if (!fault.empty()) ih::Content::ReportFatal("PlayerData " + ResourceName() + ": " + fault);
}

// --- PlayerDataManager -----------------------------------------------------------------

void PlayerDataManager::Awake() {
    Singleton::Awake();
    PallimorTools::Zarbo::Zarbo::Subscribe(this);
}

void PlayerDataManager::OnDestroy() {
    PallimorTools::Zarbo::Zarbo::UnSubscribe(this);
    Singleton::OnDestroy();
}

int* PlayerDataManager::SavedLevel(PlayerSave& save, UpgradeType type) {
    // Returns a pointer into the save itself, so that CheckedLevel and UpgradePlayer change the
    // stored level in place. A value without a field gives null.
    switch (type) {
        case UpgradeType::BAG:
            return &save.BagLevel;
        case UpgradeType::SPEED:
            return &save.SpeedLevel;
        case UpgradeType::BUBBLE:
            return &save.BubbleLevel;
        case UpgradeType::HEALTH:
            return &save.HealthLevel;
        case UpgradeType::ATTACK:
            return &save.AttackLevel;
        case UpgradeType::FORK:
            return &save.ForkLevel;
        case UpgradeType::AXE:
            return &save.AxeLevel;
        case UpgradeType::ROD:
            return &save.RodLevel;
        case UpgradeType::SYCTHE:
            return &save.SyctheLevel;
    }
    return nullptr;
}

int PlayerDataManager::CheckedLevel(UpgradeType type, const std::vector<DataValue>& table) {
    // Gives a level that can index the table directly, which is why callers turn away an empty
    // table first. Without a save the level is 0.
    PlayerSave* save = SaveMaster::PlayerSave();
    int* level = save ? SavedLevel(*save, type) : nullptr;
    if (!level) return 0;
    const int last = int(table.size()) - 1;
    if (*level < 0 || *level > last) {
        // A save from other tables (or a damaged one): it reads as the nearest level, and is
        // written so with the next save.
        const int fixed = std::clamp(*level, 0, std::max(last, 0));
        ih::Log::Warning("[Upgrade] saved level " + std::to_string(*level) + " of " +
                         TypeName(type) + " is outside its table (0 … " + std::to_string(last) +
                         "): level " + std::to_string(fixed) + " is used");
        *level = fixed;
    }
    return *level;
}

float PlayerDataManager::GetPlayerStatValue(UpgradeType type) {
    // A type without a table, or a manager without its data, reads as 0 here instead of failing.
    const auto* table = _playerData ? _playerData->Table(type) : nullptr;
    if (!table || table->empty()) return 0;
    return (*table)[size_t(CheckedLevel(type, *table))].StatValue;
}

float PlayerDataManager::GetPlayerStatValue(UpgradeType type, int level) {
    const auto* table = _playerData ? _playerData->Table(type) : nullptr;
    if (!table || table->empty()) return 0;
    // The level comes from the caller and the save is not touched; it is clamped silently, so
    // level 9 of a five-entry table reads entry 4.
    return (*table)[size_t(std::clamp(level, 0, int(table->size()) - 1))].StatValue;
}

float PlayerDataManager::GetPlayerNextLevelPrice(UpgradeType type) {
    const auto* table = _playerData ? _playerData->Table(type) : nullptr;
    if (!table || table->empty()) return 0;
    // An entry's price is what it costs to reach that entry, so the price asked at level 1 stands
    // in entry 2. At the last level there is no next entry and the result is 0;
    // PlayerReachMaxLevel tells that apart from a real price of 0.
    const size_t next = size_t(CheckedLevel(type, *table)) + 1;
    return next < table->size() ? (*table)[next].PriceValue : 0;
}

bool PlayerDataManager::PlayerReachMaxLevel(UpgradeType type) {
    const auto* table = _playerData ? _playerData->Table(type) : nullptr;
    // No table means no known ceiling, so the answer is false.
    if (!table) return false;
    // An empty table (refused as content, so only code-built) has nothing to buy.
    if (table->empty()) return true;
    // With five entries, level 4 is the maximum (4 + 1 >= 5), while level 3 still has one to buy.
    return size_t(CheckedLevel(type, *table)) + 1 >= table->size();
}

int PlayerDataManager::GetPlayerStatLevel(UpgradeType type) {
    const auto* table = _playerData ? _playerData->Table(type) : nullptr;
    if (!table || table->empty()) return 0;
    return CheckedLevel(type, *table);
}

void PlayerDataManager::UpgradePlayer(UpgradeType type) {
    PlayerSave* save = SaveMaster::PlayerSave();
    // Points at the field inside the save, so the increment below is already the new saved level.
    int* level = save ? SavedLevel(*save, type) : nullptr;
    if (!level) return;
    // BAG is exempt because it has no table to set a limit.
    if (type != UpgradeType::BAG && PlayerReachMaxLevel(type)) {
        ih::Log::Warning("[Upgrade] " + TypeName(type) + " is at its maximum level");
        return;
    }
    *level += 1;
    GameSounds::Play(GameSound::Purchase);
    if (save->Ftue.TutoStep == 5) save->Ftue.StepCompleted();
    // Listeners run after the level has been raised, so a stat they read back through the manager
    // is the new one. Saving comes last and thus takes in both the level and any tutorial step
    // completed above.
    OnUpgradePlayer.Invoke(type);
    save->Save();
}

// --- UpgradePanel ----------------------------------------------------------------------

void UpgradePanel::Init(Blacksmith& blacksmith) {
    // The panel keeps the stall for OnClickUpgradeButton, and the two subscriptions in members.
    // Their callbacks capture this panel, so they must not outlive it.
    _blacksmith = &blacksmith;
    _showCanvas =
        blacksmith.OnShowUpgradeCanvas.Subscribe([this](Player* p) { OnShowUpgradeCanvas(p); });
    _updatePanel = blacksmith.OnUpdatePanel.Subscribe([this] { UpdatePanel(); });
}

void UpgradePanel::OnShowUpgradeCanvas(Player* player) {
    // Remembers who is shopping before filling the panel: SetUpgradeButton needs the player's
    // account to decide whether the button can be pressed.
    _player = player;
    SetPanel();
}

void UpgradePanel::SetPanel() {
    PlayerDataManager* manager = PlayerDataManager::Instance();
    if (!manager) return;
    ih::Button* button = _upgradeButton.Get();
    if (auto* t = _statValue.Get())
        t->text = PallimorTools::Vault::AmountText(manager->GetPlayerStatValue(_type));
    // At the top level the price, level and description give way to fixed texts and the button is
    // switched off. The stat value set above stays visible.
    if (manager->PlayerReachMaxLevel(_type)) {
        if (auto* t = _upgradePrice.Get()) t->text = MAX_PRICE_TEXT;
        if (auto* t = _statLevel.Get()) t->text = MAX_LEVEL_TEXT;
        if (auto* t = _statDescription.Get()) t->text = MAX_DESCRIPTION_TEXT;
        if (button) button->interactable = false;
        return;
    }
    if (auto* t = _upgradePrice.Get())
        t->text = PallimorTools::Vault::Vault::FormatCurrencyAmount(
            manager->GetPlayerNextLevelPrice(_type));
    // Levels are stored from 0 but shown from 1, so a new save reads "Level 1".
    if (auto* t = _statLevel.Get())
        t->text = "Level " + std::to_string(manager->GetPlayerStatLevel(_type) + 1);
    if (button) button->interactable = SetUpgradeButton();
}

bool UpgradePanel::SetUpgradeButton() {
    PlayerDataManager* manager = PlayerDataManager::Instance();
    Player* player = _player.Get();
    // Answers whether the next level can be bought now; a missing manager, player, currency or
    // account counts as no. A balance equal to the price is enough.
    if (!manager || !player || !_spendCurrency) return false;
    if (manager->PlayerReachMaxLevel(_type)) return false;
    const PallimorTools::Vault::Account* account = player->Account();
    return account && account->Get(_spendCurrency) >= manager->GetPlayerNextLevelPrice(_type);
}

void UpgradePanel::OnClickUpgradeButton() {
    PlayerDataManager* manager = PlayerDataManager::Instance();
    Player* player = _player.Get();
    // The button may be pressed in the frame the money went elsewhere: no free levels.
    if (!manager || !player || !SetUpgradeButton()) return;
    // Read before the upgrade, since afterwards the same call would give the price of the level
    // after this one. The log line below needs the amount actually paid.
    const float price = manager->GetPlayerNextLevelPrice(_type);
    // The account needs no null check of its own: SetUpgradeButton has just returned true, which
    // requires one.
    player->Account()->Spend(_spendCurrency, price, player->GetTransform().Position());
    manager->UpgradePlayer(_type);
    ih::Log::Info("[Upgrade] " + TypeName(_type) + " bought for " +
                  PallimorTools::Vault::AmountText(price) + " " +
                  (_spendCurrency ? _spendCurrency->Name() : std::string("money")));
    // Refilled after both the spending and the upgrade, so the price, level and button reflect the
    // new level and the reduced balance before OnUpgrade and the stall are told.
    SetPanel();
    OnUpgrade.Invoke();
    if (Blacksmith* stall = _blacksmith.Get()) stall->OnUpgrade();
}
