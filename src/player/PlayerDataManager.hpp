// The player's upgrades: the stat tables (PlayerData), the single instance that answers
// what a stat is worth at the saved level and raises levels (PlayerDataManager), and the
// row of the blacksmith's canvas that shows and buys one stat (UpgradePanel).
//
// Levels live in the player save (PlayerSave *Level fields); entry k of a table is level
// k, its PriceValue the price of reaching it from level k - 1.
#pragma once

#include "core/Singleton.hpp"
#include "economy/Currency.hpp"
#include "economy/Price.hpp"
#include "platform/event/Event.hpp"
#include "platform/ui/Graphics.hpp"

#include <vector>

class PlayerSave;
class Player;
class Blacksmith;

enum class UpgradeType {
    BAG = 0,
    SPEED = 1,
    BUBBLE = 2,
    HEALTH = 3,
    ATTACK = 4,
    FORK = 5,
    AXE = 6,
    ROD = 7,
    SYCTHE = 8
};
inline constexpr int UPGRADE_TYPE_COUNT = 9;

// The stat tables. An empty table or a price or value that is not a finite number is a
// content error naming the asset.
class PlayerData final : public ih::SettingsAsset {
    IH_CLASS(PlayerData, ih::SettingsAsset)

public:
    using DataValue = PallimorTools::Vault::DataValue;
    std::vector<DataValue> PlayerSpeedData;
    std::vector<DataValue> PlayerBubbleSizeData;
    std::vector<DataValue> PlayerHealthData;
    std::vector<DataValue> PlayerAttackDamageData;
    std::vector<DataValue> PlayerForkInteractTimerData;
    std::vector<DataValue> PlayerAxeInteractTimerData;
    std::vector<DataValue> PlayerRodInteractTimerData;
    std::vector<DataValue> PlayerSyctheInteractTimerData;

    // The table of a type; none for BAG and unknown types.
    const std::vector<DataValue>* Table(UpgradeType type) const;
    // The first fault of the tables, "" when there is none.
    std::string Validate() const;
    void OnLoaded() override;
};

class PlayerDataManager : public PallimorTools::Core::DesignPatterns::Singleton<PlayerDataManager> {
    IH_CLASS(PlayerDataManager, Singleton<PlayerDataManager>)

public:
    // It lives with the level it serves; never made on demand (it needs its tables).
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Disable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::Component};

private:
    PlayerData* _playerData = nullptr;
    ih::Ref<Player> _player;

public:
    ih::Event<UpgradeType> OnUpgradePlayer;

    // The queries read the saved level L of the type and its table T; every one answers 0
    // (or false) for BAG and unknown types. A saved level outside T is brought into range
    // (once, with a warning) before it is read.
    float GetPlayerStatValue(UpgradeType type);             // T[L].StatValue
    float GetPlayerStatValue(UpgradeType type, int level);  // T[level], level clamped
    float GetPlayerNextLevelPrice(UpgradeType type);        // T[L + 1].PriceValue, 0 at max
    bool PlayerReachMaxLevel(UpgradeType type);             // L + 1 >= size of T
    int GetPlayerStatLevel(UpgradeType type);               // L
    // One level more (BagLevel too), the tutorial's upgrade step, OnUpgradePlayer, then the
    // player save is written. The caller pays first. A stat at its maximum stays there.
    void UpgradePlayer(UpgradeType type);
    // Debug command: the same.
    void UpgradePlayerZarbo(UpgradeType type) { UpgradePlayer(type); }

    // The saved level field of a type; none for unknown types.
    static int* SavedLevel(PlayerSave& save, UpgradeType type);

    void Awake() override;
    void OnDestroy() override;

private:
    // The saved level of a table type, held inside its table.
    int CheckedLevel(UpgradeType type, const std::vector<PallimorTools::Vault::DataValue>& table);
};

// One row of the blacksmith's upgrade canvas: the price, the level and the buy button of
// one stat.
class UpgradePanel : public ih::Component {
    IH_CLASS(UpgradePanel, ih::Component)

public:
    static constexpr const char* MAX_PRICE_TEXT = "MAX";
    static constexpr const char* MAX_LEVEL_TEXT = "Level Max";
    static constexpr const char* MAX_DESCRIPTION_TEXT = "Value maximum";

private:
    UpgradeType _type = UpgradeType::SPEED;
    PallimorTools::Vault::Currency* _spendCurrency = nullptr;
    ih::Ref<ih::Text> _upgradePrice;
    ih::Ref<ih::Text> _statLevel;
    ih::Ref<ih::Text> _statDescription;
    ih::Ref<ih::Text> _statValue;  // optional: the stat's value at the current level
    ih::Ref<ih::Button> _upgradeButton;
    ih::Ref<Blacksmith> _blacksmith;  // set by Init
    ih::Ref<Player> _player;          // set when the canvas opens

public:
    // Raised after a purchase, before the stall refreshes every row.
    ih::Event<> OnUpgrade;

    // Joins the stall: learns the player when its canvas opens and lays itself out again
    // whenever the stall asks.
    void Init(Blacksmith& blacksmith);
    void OnShowUpgradeCanvas(Player* player);
    void UpdatePanel() { SetPanel(); }
    void SetPanel();
    // The player's account holds the next price in _spendCurrency and the stat is not at
    // its maximum.
    bool SetUpgradeButton();
    // Spends the next price, upgrades, refreshes. Nothing when the account cannot pay.
    void OnClickUpgradeButton();

private:
    ih::Subscription _showCanvas, _updatePanel;
};

IH_ENUM(UpgradeType, BAG, SPEED, BUBBLE, HEALTH, ATTACK, FORK, AXE, ROD, SYCTHE)
