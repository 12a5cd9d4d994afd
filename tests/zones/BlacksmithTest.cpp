// The anvil: standing still on its spot opens the upgrade canvas with every row told the
// player first; a purchase refreshes every row; closing frees the devil.
#include "StallFixture.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "zones/SampleCharacter.hpp"

namespace ih::test {
namespace {

using PallimorTools::Vault::DataValue;

// Records, when the canvas is switched on, whether every row already knew the player.
class CanvasProbe : public Component {
    IH_CLASS(CanvasProbe, Component)
public:
    std::vector<UpgradePanel*> rows;
    // Gets one entry each time the canvas is enabled, so its size also counts the openings.
    std::vector<bool> rowsKnewThePlayer;
    void OnEnable() override {
        // An empty list records false, so a test that forgets to fill rows can't pass by accident.
        bool all = !rows.empty();
        for (UpgradePanel* row : rows)
            all = all && row->_player.Get() != nullptr;
        rowsKnewThePlayer.push_back(all);
    }
};
IH_TYPE(CanvasProbe) {}

// Builds an anvil stall by hand on top of the shared stall fixture. MakeAnvil has to come before
// AddRow, which hangs its rows on the canvas and lists them in the stall; the pointers below stay
// null until then.
class BlacksmithTest : public StallTest {
protected:
    // Every stat: values 1, 2, 3; prices 20 then 40 (bubble 15 then 30).
    PlayerData& MakeData() {
        auto owned = std::make_unique<PlayerData>();
        // Starts at 1, so the type with value 0 gets no table. Table returns a const pointer,
        // hence the cast to overwrite the contents.
        for (int i = 1; i < UPGRADE_TYPE_COUNT; ++i)
            *const_cast<std::vector<DataValue>*>(owned->Table(UpgradeType(i))) = {
                DataValue{0, 1}, DataValue{20, 2}, DataValue{40, 3}};
        // Entry 0 is the starting level and costs nothing; the price in entry n is what it takes
        // to reach level n. A lower bubble price lets a test tell the rows apart.
        owned->PlayerBubbleSizeData[1].PriceValue = 15;
        owned->PlayerBubbleSizeData[2].PriceValue = 30;
        return static_cast<PlayerData&>(
            *engine->GetService<AssetStore>().Register("TestPlayerData", std::move(owned)));
    }

    struct Row {
        UpgradePanel* panel;
        Text* price;
        Text* level;
        Button* button;
    };
    Row AddRow(UpgradeType type) {
        // As children of the canvas, the rows are switched on and off with it.
        SceneObject* o = SceneObject::Create("Row", anvilCanvas->GetTransform());
        auto& panel = o->AddComponent<UpgradePanel>();
        auto text = [&](const char* name) {
            return &SceneObject::Create(name, o->GetTransform())->AddComponent<Text>();
        };
        Row row{&panel, text("Price"), text("Level"), &o->AddComponent<Button>()};
        panel._type = type;
        panel._spendCurrency = Vault::MainCurrency();
        panel._upgradePrice = row.price;
        panel._statLevel = row.level;
        panel._upgradeButton = row.button;
        // The stall reaches its rows through this list, both to tell them the player and to
        // refresh them.
        anvil->_panels.emplace_back(&panel);
        return row;
    }

    // The upgrade service, the stall (rows added before the next frame) and its spot.
    Blacksmith& MakeAnvil() {
        auto& m = SceneObject::Create("PlayerDataManager")->AddComponent<PlayerDataManager>();
        m._playerData = &MakeData();
        SceneObject* o = SceneObject::Create("Anvil");
        o->GetTransform().SetPosition(ANVIL_AT);
        anvilCanvas = SceneObject::Create("UpgradeCanvas", o->GetTransform());
        // Sits on the canvas object itself, so its OnEnable runs exactly when the canvas is
        // switched on.
        probe = &anvilCanvas->AddComponent<CanvasProbe>();
        anvil = &o->AddComponent<Blacksmith>();
        anvil->_upgradeCanvas = anvilCanvas;
        anvilSpot = &MakeSpotObject(*o, ANVIL_SPOT).AddComponent<BlacksmithInteractZone>();
        anvilSpot->_interactTimer = DELAY;
        return *anvil;
    }

    Blacksmith* anvil = nullptr;
    SceneObject* anvilCanvas = nullptr;
    CanvasProbe* probe = nullptr;
    BlacksmithInteractZone* anvilSpot = nullptr;
};

TEST_F(BlacksmithTest, StandingStillOpensTheCanvasOnceWithEveryRowToldThePlayerFirst) {
    Blacksmith& stall = MakeAnvil();
    Row speed = AddRow(UpgradeType::SPEED);
    Row bubble = AddRow(UpgradeType::BUBBLE);
    probe->rows = {speed.panel, bubble.panel};
    Player& player = MakeDevil();
    player.Account()->Gain(Money(), 100);
    ASSERT_FALSE(stall.IsOpen());      // hidden at the stall's start
    probe->rowsKnewThePlayer.clear();  // the canvas was on until then
    // MakeAnvil never connects the two explicitly, so this shows that the components found each
    // other.
    ASSERT_EQ(stall.Interact(), anvilSpot);

    StandOn(player, ANVIL_SPOT);
    ASSERT_TRUE(stall.IsOpen());
    // Time to spare on the spot, in which a repeated opening would add a second entry to the
    // probe.
    FramesFor(2);
    EXPECT_EQ(probe->rowsKnewThePlayer, std::vector<bool>({true}));  // opened once
    EXPECT_FALSE(player.CanMove());
    EXPECT_FALSE(player._draw->Owner().ActiveSelf());
    // The text counts from 1 while the saved level counts from 0.
    EXPECT_EQ(speed.level->text, "Level 1");
    EXPECT_EQ(speed.price->text, Vault::FormatCurrencyAmount(20));
    EXPECT_TRUE(speed.button->interactable);

    stall.CloseCanvas();
    EXPECT_FALSE(stall.IsOpen());
    EXPECT_TRUE(player.CanMove());
    EXPECT_TRUE(player._draw->Owner().ActiveSelf());
    FramesFor(2);
    EXPECT_FALSE(stall.IsOpen());  // still on the spot: no reopening
    // Stepping off and coming back is what arms the spot again.
    MoveTo(player, AWAY);
    StandOn(player, ANVIL_SPOT);
    EXPECT_TRUE(stall.IsOpen());
    EXPECT_EQ(probe->rowsKnewThePlayer, std::vector<bool>({true, true}));
}

TEST_F(BlacksmithTest, APurchaseRefreshesEveryRowSoOneTheMoneyNoLongerBuysTurnsOff) {
    Blacksmith& stall = MakeAnvil();
    Row speed = AddRow(UpgradeType::SPEED);    // 20
    Row bubble = AddRow(UpgradeType::BUBBLE);  // 15
    Row rod = AddRow(UpgradeType::ROD);        // 20
    Player& player = MakeDevil();
    // 30 pays for any one row but for no two, the cheapest pair costing 35.
    player.Account()->Gain(Money(), 30);
    StandOn(player, ANVIL_SPOT);
    ASSERT_TRUE(stall.IsOpen());
    ASSERT_TRUE(speed.button->interactable);
    ASSERT_TRUE(bubble.button->interactable);
    ASSERT_TRUE(rod.button->interactable);
    int refreshes = 0;
    auto sub = stall.OnUpdatePanel.Subscribe([&] { ++refreshes; });

    // 30 - 20 leaves 10, which is less than each price now shown: 40, 15 and 20.
    speed.panel->OnClickUpgradeButton();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FLOAT_EQ(Held(player, Money()), 10);
    EXPECT_EQ(Save().SpeedLevel, 1);
    EXPECT_EQ(speed.level->text, "Level 2");
    EXPECT_FALSE(speed.button->interactable);   // 40 now
    EXPECT_FALSE(bubble.button->interactable);  // 15 > 10
    EXPECT_FALSE(rod.button->interactable);
    // Calling the handler skips the greyed-out button, so the handler has to check the price for
    // itself.
    bubble.panel->OnClickUpgradeButton();  // a stale press buys nothing
    EXPECT_EQ(Save().BubbleLevel, 0);
    EXPECT_FLOAT_EQ(Held(player, Money()), 10);
}

TEST_F(BlacksmithTest, WalkingOffBeforeTheDelayOpensNothing) {
    Blacksmith& stall = MakeAnvil();
    Row speed = AddRow(UpgradeType::SPEED);
    Player& player = MakeDevil();
    MoveTo(player, ANVIL_SPOT);
    // Leaves with a fifth of the delay still to go.
    FramesFor(DELAY * 0.8);
    MoveTo(player, AWAY);
    // Waits well past the delay, so a timer that kept running after the player left would open the
    // canvas here.
    FramesFor(DELAY * 2);
    EXPECT_FALSE(stall.IsOpen());
    EXPECT_TRUE(player.CanMove());
    // A row learns of the player only on opening, so it still has none.
    EXPECT_EQ(speed.panel->_player.Get(), nullptr);
}

// Another character crossing the spot while the canvas is open leaves the spot taken, so
// the canvas does not open a second time under the standing player.
TEST_F(BlacksmithTest, AnotherCharacterLeavingTheSpotDoesNotFreeIt) {
    Blacksmith& stall = MakeAnvil();
    AddRow(UpgradeType::SPEED);
    Player& player = MakeDevil();
    StandOn(player, ANVIL_SPOT);
    ASSERT_TRUE(stall.IsOpen());
    // The player stays on the spot after closing, and only the spot being taken holds back a new
    // opening.
    stall.CloseCanvas();
    SceneObject* other = SceneObject::Create("Walker");
    other->GetTransform().SetPosition(ANVIL_SPOT + Vec3{0.5f, 0, 0});
    other->AddComponent<SphereCollider>().radius = 0.4f;
    other->AddComponent<PallimorTools::UnlockZone::SampleCharacter>()._accountId = "walker";
    // Gives the walker time to be noticed on the spot before it is moved off again.
    Frames(2);
    other->GetTransform().SetPosition(AWAY + Vec3{3, 0, 0});
    Frames(1);
    EXPECT_TRUE(anvilSpot->IsTaken());
    // Had the walker's exit freed the spot, the standing player would have set off a new opening
    // within this time.
    FramesFor(DELAY * 2);
    EXPECT_FALSE(stall.IsOpen());
}

TEST_F(BlacksmithTest, AStallWithoutItsCanvasNeverFreezesThePlayer) {
    Blacksmith& stall = MakeAnvil();
    // Switched off by hand, because the stall can no longer hide it once the link is cleared.
    anvilCanvas->SetActive(false);
    stall._upgradeCanvas = nullptr;
    Player& player = MakeDevil();
    StandOn(player, ANVIL_SPOT);
    // Closing the canvas is what frees the player, so freezing without one would leave them stuck.
    EXPECT_TRUE(player.CanMove());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning, "has no upgrade canvas"));
}

TEST_F(BlacksmithTest, TheStateReportTellsWhetherEachStallIsOpenAndWhereToStand) {
    MakeAnvil();
    // A second stall nobody stands at, to show that the open flag is kept for each stall
    // separately.
    MakeShop();
    Player& player = MakeDevil();
    StandOn(player, ANVIL_SPOT);
    const Json zones = App::BuildStateReport()["zones"];
    // Stalls are keyed by object name; on failure the whole report is printed.
    ASSERT_TRUE(zones.contains("Anvil")) << zones.dump();
    EXPECT_EQ(zones["Anvil"]["open"], true);
    EXPECT_EQ(zones["Shop"]["open"], false);
    // The reported position is the spot to stand on and not the stall's own place; index 0 is x
    // and 2 is z. The tolerance allows for rounding on the way through JSON.
    EXPECT_NEAR(zones["Shop"]["position"][0].get<float>(), SHOP_SPOT.x, 1e-4);
    EXPECT_NEAR(zones["Shop"]["position"][2].get<float>(), SHOP_SPOT.z, 1e-4);
    EXPECT_NEAR(zones["Anvil"]["position"][2].get<float>(), ANVIL_SPOT.z, 1e-4);
}

}  // namespace
}  // namespace ih::test
