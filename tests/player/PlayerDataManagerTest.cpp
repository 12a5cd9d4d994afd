// The upgrade service over code-built and shipped tables, the UpgradePanel row, and a
// purchase that survives the next run.
#include "economy/VaultFixture.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "player/Player.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::DataValue;
using CCR =
    PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;

// Entry k has the value firstValue + k and the price firstPrice * k, so entry 0, the starting
// level, is free. Table(3) holds prices 0, 10, 20 and values 1, 2, 3.
std::vector<DataValue> Table(size_t entries, float firstValue = 1, float firstPrice = 10) {
    std::vector<DataValue> out;
    for (size_t k = 0; k < entries; ++k)
        out.push_back(DataValue{k == 0 ? 0 : firstPrice * float(k), firstValue + float(k)});
    return out;
}

// Gives every upgrade type from index 1 upward the same table. Table() hands out a pointer to
// const; writing through the cast is defined because the PlayerData itself is not const.
void FillAll(PlayerData& d, size_t entries) {
    for (int i = 1; i < UPGRADE_TYPE_COUNT; ++i)
        *const_cast<std::vector<DataValue>*>(d.Table(UpgradeType(i))) = Table(entries);
}

// Works with real save files and the vault content, so a purchase can be followed from the panel
// to the disk and into a second engine. Tests pick between small generated tables, whose numbers
// are easy to derive, and the shipped ones.
class UpgradeTest : public ContentVaultTest {
protected:
    void SetUp() override {
        ContentVaultTest::SetUp();
        StartRun();
    }

    // The setup a run needs on top of a fresh engine: saves loaded and a floor to stand on. Used
    // both for the first run and after a restart.
    void StartRun() {
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        SaveMaster::LoadAll();
        SceneObject* ground = SceneObject::Create("Ground");
        // The box is 1 high and centred at -0.5, which puts its top surface at y = 0.
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>().size = {200, 1, 200};
    }

    // A new engine over the same data folder: the next run of the game.
    void NextRun() {
        // Destroyed first on purpose: in a plain assignment the new engine would be built while
        // the old one still existed. References to objects of the old run are dead from here on.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        // The new engine starts without the vault object, so it is instantiated again. A failed
        // ASSERT leaves this helper only, not the calling test.
        ASSERT_NE(Assets::InstantiateTemplate("Vault"), nullptr);
        StartRun();
    }

    // With the default five entries the levels run from 0 to 4. The asset store owns the data, and
    // the returned reference lets a test alter a table afterwards.
    PlayerData& MakeData(size_t entries = 5) {
        auto owned = std::make_unique<PlayerData>();
        FillAll(*owned, entries);
        return static_cast<PlayerData&>(
            *engine->GetService<AssetStore>().Register("TestPlayerData", std::move(owned)));
    }

    PlayerDataManager& MakeManager(PlayerData* data) {
        auto& m = SceneObject::Create("PlayerDataManager")->AddComponent<PlayerDataManager>();
        m._playerData = data;
        return m;
    }

    Player& MakeDevil() {
        SceneObject* o = Assets::InstantiateTemplate("Devil");
        // ASSERT macros need a function returning void, so this one can only record the failure.
        EXPECT_NE(o, nullptr);
        // Lets the new player run through one frame before a test uses it.
        Frames(1);
        return *o->GetComponent<Player>();
    }

    // The panel with the parts a test reads or presses; the scene owns them all.
    struct Row {
        UpgradePanel* panel;
        Text* price;
        Text* level;
        Text* description;
        Button* button;
    };
    Row MakePanel(UpgradeType type) {
        SceneObject* o = SceneObject::Create("Panel");
        auto& panel = o->AddComponent<UpgradePanel>();
        // Returning the address is fine although t is local: it refers to a component owned by the
        // scene.
        auto text = [&](const char* name, const char* initial) {
            Text& t = SceneObject::Create(name, o->GetTransform())->AddComponent<Text>();
            t.text = initial;
            return &t;
        };
        // The description starts with text, so a test can see whether the panel left it alone or
        // replaced it; the other labels start empty.
        Row row{&panel, text("Price", ""), text("Level", ""), text("Description", "Faster feet"),
                &o->AddComponent<Button>()};
        panel._type = type;
        panel._spendCurrency = Vault::MainCurrency();
        panel._upgradePrice = row.price;
        panel._statLevel = row.level;
        panel._statDescription = row.description;
        panel._upgradeButton = row.button;
        return row;
    }

    // Looked up on each call instead of cached, so it still gives the right save after NextRun has
    // replaced the engine.
    PlayerSave& Save() { return *SaveMaster::PlayerSave(); }
    float Money(Player& p) { return p.Account()->Get(Vault::MainCurrency()); }
};

TEST_F(UpgradeTest, QueriesReadTheSavedLevelOfTheirOwnTable) {
    PlayerDataManager& m = MakeManager(&MakeData());
    // At level 2 the value is 1 + 2 = 3 and the next price is that of entry 3, 30. An explicit
    // level, as in the query for level 4, takes the place of the saved one.
    Save().SpeedLevel = 2;
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType::SPEED), 3);
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType::SPEED, 4), 5);
    EXPECT_FLOAT_EQ(m.GetPlayerNextLevelPrice(UpgradeType::SPEED), 30);
    EXPECT_EQ(m.GetPlayerStatLevel(UpgradeType::SPEED), 2);
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType::BUBBLE), 1);  // still level 0
    // A type without a table has the value 0 and does not count as being at its maximum.
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType(42)), 0);
    EXPECT_FALSE(m.PlayerReachMaxLevel(UpgradeType(42)));
}

TEST_F(UpgradeTest, RodReachesItsMaximumIndependentlyOfAxe) {
    PlayerData& d = MakeData();
    // Three entries put the rod's maximum at level 2, while the axe keeps five entries and a
    // maximum of 4. With different tables and levels, reading the wrong one of either would change
    // an answer.
    d.PlayerRodInteractTimerData = Table(3);
    PlayerDataManager& m = MakeManager(&d);
    Save().RodLevel = 1;
    Save().AxeLevel = 4;
    EXPECT_FALSE(m.PlayerReachMaxLevel(UpgradeType::ROD));
    EXPECT_TRUE(m.PlayerReachMaxLevel(UpgradeType::AXE));
    Save().RodLevel = 2;
    EXPECT_TRUE(m.PlayerReachMaxLevel(UpgradeType::ROD));
    Save().AxeLevel = 3;
    EXPECT_FALSE(m.PlayerReachMaxLevel(UpgradeType::AXE));
}

TEST_F(UpgradeTest, UpgradingRaisesTheLevelAnnouncesItAndWritesThePlayerSave) {
    PlayerDataManager& m = MakeManager(&MakeData());
    std::vector<UpgradeType> announced;
    auto sub = m.OnUpgradePlayer.Subscribe([&](UpgradeType t) { announced.push_back(t); });
    m.UpgradePlayer(UpgradeType::HEALTH);
    // The second entry point must do the same as the first: raise the level, announce it and save
    // it.
    m.UpgradePlayerZarbo(UpgradeType::BAG);
    EXPECT_EQ(Save().HealthLevel, 1);
    EXPECT_EQ(Save().BagLevel, 1);
    EXPECT_EQ(announced, (std::vector<UpgradeType>{UpgradeType::HEALTH, UpgradeType::BAG}));
    std::string text;
    // Reads the file from disk with no save call in the test, so the upgrade itself must have
    // written it.
    ASSERT_TRUE(Storage::ReadFile(Save().saveConfig.GetFilePath(), text));
    EXPECT_NE(text.find("\"HealthLevel\":1"), std::string::npos) << text;
    EXPECT_NE(text.find("\"BagLevel\":1"), std::string::npos) << text;
}

TEST_F(UpgradeTest, AStatAtItsMaximumIsNotRaisedFurther) {
    // Two entries allow only level 1, so the second upgrade below is refused: no event, no new
    // level, just a warning.
    PlayerDataManager& m = MakeManager(&MakeData(2));
    int announced = 0;
    auto sub = m.OnUpgradePlayer.Subscribe([&](UpgradeType) { ++announced; });
    m.UpgradePlayer(UpgradeType::SPEED);
    m.UpgradePlayer(UpgradeType::SPEED);
    EXPECT_EQ(Save().SpeedLevel, 1);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "SPEED is at its maximum level"));
}

TEST_F(UpgradeTest, BuyingAnyStatAtTutorialStepFiveCompletesThatStep) {
    PlayerDataManager& m = MakeManager(&MakeData());
    // Purchases at step 4 and at step 6 leave the step alone; only one made at step 5 moves it on.
    // With five entries the three rod levels bought here all fit in the table.
    Save().Ftue.TutoStep = 4;
    m.UpgradePlayer(UpgradeType::ROD);
    EXPECT_EQ(Save().Ftue.TutoStep, 4);
    Save().Ftue.TutoStep = 5;
    m.UpgradePlayer(UpgradeType::ROD);
    EXPECT_EQ(Save().Ftue.TutoStep, 6);
    m.UpgradePlayer(UpgradeType::ROD);
    EXPECT_EQ(Save().Ftue.TutoStep, 6);
}

TEST_F(UpgradeTest, SavedLevelsOutsideTheTableAreBroughtIntoRangeWithOneWarning) {
    PlayerDataManager& m = MakeManager(&MakeData());
    Save().SpeedLevel = 9;
    Save().BubbleLevel = -3;
    // The saved 9 is cut to 4, the last index of five entries, giving 1 + 4 = 5. That is the
    // maximum, so the next price is 0.
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType::SPEED), 5);
    EXPECT_TRUE(m.PlayerReachMaxLevel(UpgradeType::SPEED));
    EXPECT_FLOAT_EQ(m.GetPlayerNextLevelPrice(UpgradeType::SPEED), 0);
    EXPECT_EQ(m.GetPlayerStatLevel(UpgradeType::BUBBLE), 0);
    EXPECT_FLOAT_EQ(m.GetPlayerNextLevelPrice(UpgradeType::BUBBLE), 10);
    // The corrected level is written back to the save. Later queries then find it in range, which
    // fits the count of one warning per stat although each stat is queried more than once.
    EXPECT_EQ(Save().SpeedLevel, 4);
    EXPECT_EQ(Save().BubbleLevel, 0);
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "saved level 9 of SPEED"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "saved level -3 of BUBBLE"));
}

TEST_F(UpgradeTest, APanelOfAFiveEntryTableShowsTheNextLevelThenMax) {
    PlayerDataManager& m = MakeManager(&MakeData(5));
    Player& player = MakeDevil();
    player.Account()->Gain(Vault::MainCurrency(), 100);
    // One below the last index of five entries, so a single purchase reaches the maximum. Entry 4
    // costs 40, which leaves 60 of the 100.
    Save().SpeedLevel = 3;
    Row row = MakePanel(UpgradeType::SPEED);
    row.panel->OnShowUpgradeCanvas(&player);
    EXPECT_EQ(row.level->text, "Level 4");
    EXPECT_EQ(row.price->text, Vault::FormatCurrencyAmount(40));
    EXPECT_EQ(row.description->text, "Faster feet");
    EXPECT_TRUE(row.button->interactable);

    int refreshed = 0;
    // Subscribed after the panel was shown, so only the purchase is counted.
    auto sub = row.panel->OnUpgrade.Subscribe([&] { ++refreshed; });
    row.panel->OnClickUpgradeButton();
    EXPECT_EQ(Save().SpeedLevel, 4);
    EXPECT_FLOAT_EQ(Money(player), 60);
    // The player's speed has to follow the purchase at once, without a respawn or reload.
    EXPECT_FLOAT_EQ(player.CurrentSpeed(), m.GetPlayerStatValue(UpgradeType::SPEED));
    EXPECT_EQ(row.price->text, "MAX");
    EXPECT_EQ(row.level->text, "Level Max");
    EXPECT_EQ(row.description->text, "Value maximum");
    EXPECT_FALSE(row.button->interactable);
    EXPECT_EQ(refreshed, 1);
    row.panel->OnClickUpgradeButton();  // nothing more to buy
    EXPECT_FLOAT_EQ(Money(player), 60);
}

TEST_F(UpgradeTest, TheButtonTurnsOnOnlyWhenThePanelIsRefreshed) {
    PlayerData& d = MakeData();
    // Entry 1 is the next level from 0. At 100 it costs 10 more than the player is given first.
    d.PlayerBubbleSizeData[1].PriceValue = 100;
    MakeManager(&d);
    Player& player = MakeDevil();
    player.Account()->Gain(Vault::MainCurrency(), 90);
    Row row = MakePanel(UpgradeType::BUBBLE);
    row.panel->OnShowUpgradeCanvas(&player);
    EXPECT_FALSE(row.button->interactable);
    row.panel->OnClickUpgradeButton();  // a press that cannot pay buys nothing
    EXPECT_EQ(Save().BubbleLevel, 0);
    EXPECT_FLOAT_EQ(Money(player), 90);
    player.Account()->Gain(Vault::MainCurrency(), 10);
    // The balance now covers the price exactly, but the button keeps its old state: the panel does
    // not react to money, only to a refresh.
    EXPECT_FALSE(row.button->interactable);
    row.panel->UpdatePanel();
    EXPECT_TRUE(row.button->interactable);
}

// Money from the debug command buys a speed level through the panel; the walk is faster
// at once and the level is read back in the next run.
TEST_F(UpgradeTest, ABoughtSpeedLevelWalksFasterAndSurvivesTheNextRun) {
    // Returns the average speed: 100 frames make up two seconds, and the distance covered is
    // halved.
    auto walkedInTwoSeconds = [&](Player& player) {
        // Switched off so that the input given to the state below is what moves the player.
        player.GetComponent<CCR>()->SetEnabled(false);
        auto* state = player._simpleState.Get();
        const Vec3 from = player.GetTransform().Position();
        for (int i = 0; i < 100; ++i) {
            state->UpdateInput({0, 1});
            Frames(1);
        }
        const Vec3 d = player.GetTransform().Position() - from;
        // Only x and z count, so any settling onto the ground does not add to the walked distance.
        return glm::length(Vec2(d.x, d.z)) / 2;
    };
    // The shipped speed table starts at 5 and has 5.5 at level 1, the two speeds measured in this
    // test.
    MakeManager(Assets::Settings<PlayerData>("PlayerData"));
    Player& player = MakeDevil();
    EXPECT_NEAR(walkedInTwoSeconds(player), 5, 0.05);
    player.GainMoney();
    Row row = MakePanel(UpgradeType::SPEED);
    row.panel->OnShowUpgradeCanvas(&player);
    ASSERT_TRUE(row.button->interactable);
    row.panel->OnClickUpgradeButton();
    EXPECT_EQ(Save().SpeedLevel, 1);
    EXPECT_FLOAT_EQ(Money(player), 130);
    EXPECT_NEAR(walkedInTwoSeconds(player), 5.5, 0.05);

    // From here on the old player and row are gone, which is why the second run builds a new
    // player.
    NextRun();
    EXPECT_EQ(Save().SpeedLevel, 1);
    MakeManager(Assets::Settings<PlayerData>("PlayerData"));
    Player& again = MakeDevil();
    // Nothing is bought in this run, so 5.5 can only come from the saved level; the balance on the
    // next line shows that the money was saved too.
    EXPECT_FLOAT_EQ(again.CurrentSpeed(), 5.5f);
    EXPECT_FLOAT_EQ(Money(again), 130);
    EXPECT_NEAR(walkedInTwoSeconds(again), 5.5, 0.05);
}

// --- the tables ------------------------------------------------------------------------

TEST_F(UpgradeTest, TheShippedTablesHoldTheGameNumbers) {
    auto* d = Assets::Settings<PlayerData>("PlayerData");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(Content::HasFatalError()) << Content::FatalError();
    auto values = [](const std::vector<DataValue>& t) {
        std::vector<float> v;
        for (auto& e : t)
            v.push_back(e.StatValue);
        return v;
    };
    // Exact comparison works because these numbers, such as 5.5 and 1.25, are represented exactly
    // as floats.
    EXPECT_EQ(values(d->PlayerSpeedData), (std::vector<float>{5, 5.5f, 6, 6.5f, 7}));
    EXPECT_EQ(values(d->PlayerBubbleSizeData), (std::vector<float>{8, 10, 12, 15, 18}));
    EXPECT_EQ(values(d->PlayerAxeInteractTimerData),
              (std::vector<float>{1, 1.25f, 1.5f, 1.75f, 2}));
    EXPECT_EQ(values(d->PlayerHealthData), (std::vector<float>{100, 120, 150}));
    EXPECT_EQ(values(d->PlayerAttackDamageData), (std::vector<float>{1, 2, 3}));
    EXPECT_FLOAT_EQ(d->PlayerSpeedData[4].PriceValue, 300);
    EXPECT_FLOAT_EQ(d->PlayerBubbleSizeData[1].PriceValue, 15);
}

TEST_F(UpgradeTest, BrokenTablesAreContentErrorsNamingTheAsset) {
    // Each case damages one thing in an otherwise good set of tables and gives the exact message,
    // including the index of the bad entry.
    struct Case {
        const char* name;
        std::function<void(PlayerData&)> breakIt;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"empty", [](PlayerData& d) { d.PlayerRodInteractTimerData.clear(); },
         "PlayerRodInteractTimerData is empty"},
        {"nan price", [](PlayerData& d) { d.PlayerSpeedData[2].PriceValue = std::nanf(""); },
         "PlayerSpeedData[2].PriceValue is not a finite price"},
        {"infinite price", [](PlayerData& d) { d.PlayerHealthData[1].PriceValue = INFINITY; },
         "PlayerHealthData[1].PriceValue is not a finite price"},
        {"negative price", [](PlayerData& d) { d.PlayerAxeInteractTimerData[1].PriceValue = -5; },
         "PlayerAxeInteractTimerData[1].PriceValue is not a finite price"},
        {"nan stat", [](PlayerData& d) { d.PlayerBubbleSizeData[0].StatValue = std::nanf(""); },
         "PlayerBubbleSizeData[0].StatValue is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error from the previous case is cleared, so the text compared below belongs to this
        // one.
        Content::ClearFatalError();
        PlayerData& d = MakeData();
        // The data must pass before it is damaged; otherwise the fault could come from the
        // generated tables.
        EXPECT_EQ(d.Validate(), "");
        c.breakIt(d);
        EXPECT_EQ(d.Validate(), c.fault);
        // Loading runs the same check and reports the fault as a content error, with the type and
        // asset name in front.
        d.OnLoaded();
        EXPECT_EQ(Content::FatalError(), std::string("PlayerData TestPlayerData: ") + c.fault);
    }
    // Keeps the last provoked error from being left behind when the test ends.
    Content::ClearFatalError();
}

TEST_F(UpgradeTest, AnEmptyTableNeverSellsALevel) {
    PlayerData& d = MakeData();
    d.PlayerSpeedData.clear();
    PlayerDataManager& m = MakeManager(&d);
    // With no entries there is no next level, so the stat counts as maxed. Without that, the price
    // of 0 below could be taken for a free upgrade.
    EXPECT_TRUE(m.PlayerReachMaxLevel(UpgradeType::SPEED));
    EXPECT_FLOAT_EQ(m.GetPlayerNextLevelPrice(UpgradeType::SPEED), 0);
    EXPECT_FLOAT_EQ(m.GetPlayerStatValue(UpgradeType::SPEED), 0);
}

}  // namespace
}  // namespace ih::test
