/*
 * Tests what a price costs at a level, who can afford it, how it is spent and how it prints. The
 * fixture adds a cost stat and a player account to the currencies of EconomyTest, and the tests
 * combine these with prices built in code or read from JSON through a small settings asset. A
 * derived fixture adds a canvas and a text label, so printed prices also pass through rich text
 * parsing. That fixture changes the application's screen settings and has to put them back.
 */
#include "economy/EconomyFixture.hpp"
#include "economy/Price.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/UiSystem.hpp"
#include "player/IncrementalStat.hpp"

#include <string>
#include <vector>

namespace ih::test {
namespace {

using PallimorTools::Tierwork::IncrementalStat;
using PallimorTools::Vault::CurvePrice;
using PallimorTools::Vault::DataValue;
using PallimorTools::Vault::FormulaPrice;
using PallimorTools::Vault::MoneyToExchange;
using PallimorTools::Vault::Price;
using PallimorTools::Vault::PriceRender;
using PallimorTools::Vault::SimplePrice;

// Prices as content writes them inside a settings asset.
class PriceTable final : public SettingsAsset {
    IH_CLASS(PriceTable, SettingsAsset)
public:
    std::vector<SimplePrice> simple;
    CurvePrice curve;
    std::vector<FormulaPrice> formula;
    MoneyToExchange exchange;
    std::vector<DataValue> levels;
};

}  // namespace
}  // namespace ih::test

// The strings are the JSON keys and also appear in error paths such as simple[0].amount, so
// renaming one changes both.
IH_TYPE(ih::test::PriceTable) {
    t.Field("simple", &ih::test::PriceTable::simple);
    t.Field("curve", &ih::test::PriceTable::curve);
    t.Field("formula", &ih::test::PriceTable::formula);
    t.Field("exchange", &ih::test::PriceTable::exchange);
    t.Field("levels", &ih::test::PriceTable::levels);
}

namespace ih::test {
namespace {

// Adds one formula-driven stat and an account named player, which starts each test without gold or
// gems.
class PriceTest : public EconomyTest {
protected:
    void SetUp() override {
        EconomyTest::SetUp();
        // The store takes ownership and stat only borrows the object. The cast is valid because
        // the registered object was made as an IncrementalStat on the spot. The name given here is
        // the one @settings/ShaftCost refers to in the JSON test.
        stat = static_cast<IncrementalStat*>(engine->GetService<AssetStore>().Register(
            "ShaftCost", std::make_unique<IncrementalStat>()));
        stat->saveLevelInPlayerPrefs = false;
        // Gives 10 at level 1, 40 at level 2, 90 at level 3 and 250 at level 5; the expected
        // values below rely on it.
        stat->costFormula = "10 * Level ^ 2";
        // Has to follow the assignment of costFormula, so that the update works from the new
        // formula.
        stat->UpdateContent();
        player = Vault::OpenAccount("player");
    }
    // Each key lists time, value, in tangent and out tangent, and the level is the time at which
    // the curve is read.
    CurvePrice Curve(Currency* c, std::vector<Keyframe> keys) {
        CurvePrice p;
        p.currency = c;
        p.amount = AnimationCurve(std::move(keys));
        return p;
    }
    // The price points at the shared stat and holds no numbers of its own, so its cost follows the
    // stat's formula.
    FormulaPrice Formula(Currency* c) {
        FormulaPrice p;
        p.currency = c;
        p.amount = stat;
        return p;
    }
    IncrementalStat* stat = nullptr;
    Account* player = nullptr;
};

// One row: a level and the amount each kind of price should give there.
struct AmountCase {
    int level;
    float simple, curve, formula;
};

TEST_F(PriceTest, EachKindGivesItsAmountAtALevel) {
    const SimplePrice simple(gold, 30);
    // Keys (0, 10) and (10, 100) with the line's slope as tangents: a straight line.
    const CurvePrice curve = Curve(gold, {{0, 10, 9, 9}, {10, 100, 9, 9}});
    const FormulaPrice formula = Formula(gold);
    const Price base(gold);
    const AmountCase cases[] = {
        {0, 30, 10, 0},  // formula costs start at level 1
        {1, 30, 19, 10},     {5, 30, 55, 250},
        {10, 30, 100, 1000}, {20, 30, 100, 4000},  // curves hold their last key
    };
    for (const AmountCase& c : cases) {
        EXPECT_FLOAT_EQ(simple.Get(c.level), c.simple) << c.level;
        // The line is 10 + 9 * level, so level 5 gives 55. Level 20 lies past the last key and
        // stays at 100.
        EXPECT_NEAR(curve.Get(c.level), c.curve, 1e-4f) << c.level;
        // At level 0 the test only asks that price and stat agree; the formula column of the table
        // counts from level 1 on.
        EXPECT_FLOAT_EQ(formula.Get(c.level), stat->GetCostAtLevel(c.level)) << c.level;
        if (c.level > 0) {
            EXPECT_FLOAT_EQ(formula.Get(c.level), c.formula) << c.level;
        }
        // A plain Price has a currency but no amount, so it costs 0 at each level.
        EXPECT_FLOAT_EQ(base.Get(c.level), 0);
    }
    // Without a stat the amount is 0, not a failure.
    FormulaPrice noStat;
    noStat.currency = gold;
    EXPECT_FLOAT_EQ(noStat.Get(3), 0);
}

TEST_F(PriceTest, CanPayWithExactlyTheAmountButNotOneUnitLess) {
    const SimplePrice price(gold, 30);
    player->Gain(gold, 29);
    EXPECT_FALSE(price.Can(*player, 0));
    EXPECT_FALSE(player->CanBuyPrice(&price, 0));
    player->Gain(gold, 1);
    EXPECT_TRUE(price.Can(*player, 0));
    EXPECT_TRUE(player->CanBuyPrice(&price, 0));
    // A null price cannot be bought; it does not count as free.
    EXPECT_FALSE(player->CanBuyPrice(nullptr, 0));

    const SimplePrice unknown(stray, 0);  // not in the vault: never affordable
    // The cost of 0 would be covered by any balance, so the refusal comes from the currency alone.
    EXPECT_FALSE(unknown.Can(*player, 0));

    const FormulaPrice byLevel = Formula(gold);  // 10 at level 1, 40 at level 2
    // The balance is 30 here, which covers 10 but not 40.
    EXPECT_TRUE(byLevel.Can(*player, 1));
    EXPECT_FALSE(byLevel.Can(*player, 2));
}

TEST_F(PriceTest, LabelsShowTheAmountWithTheIconAndTheAffordabilityColour) {
    const SimplePrice price(gold, 30);
    const SimplePrice half(gem, 2.5f);
    const SimplePrice unknown(stray, 4);
    EXPECT_EQ(price.Print(0), "30<sprite name=GoldIcon>");
    EXPECT_EQ(half.Print(0), "2.5<sprite name=GemIcon>");
    // The fixture gives this currency an icon as well, but outside the vault the label falls back
    // to its name and type in place of the sprite tag.
    EXPECT_EQ(unknown.Print(0), "4Stray (PallimorTools.Vault.Currency)");

    player->Gain(gold, 30);
    // Printing for an account puts a colour tag in front: white when it can pay, grey when it
    // cannot.
    EXPECT_EQ(price.Print(player, 0), "<color=#FFFFFFFF>30<sprite name=GoldIcon>");
    EXPECT_EQ(half.Print(player, 0), "<color=#808080FF>2.5<sprite name=GemIcon>");
    EXPECT_EQ(unknown.Print(player, 0), "<color=#808080FF>4Stray (PallimorTools.Vault.Currency)");
    // No account counts as unable to pay, so the label is grey.
    EXPECT_EQ(price.Print(nullptr, 0), "<color=#808080FF>30<sprite name=GoldIcon>");
    const CurvePrice curve = Curve(gold, {{0, 10, 9, 9}, {10, 100, 9, 9}});
    // The curve gives 10 + 9 * 2 = 28 at level 2, within the 30 held, and 37 at level 3, which is
    // above it.
    EXPECT_EQ(curve.Print(player, 2), "<color=#FFFFFFFF>28<sprite name=GoldIcon>");
    EXPECT_EQ(curve.Print(player, 3), "<color=#808080FF>37<sprite name=GoldIcon>");
}

TEST_F(PriceTest, ListsArePaidOnlyInFullAndInOrder) {
    const std::vector<SimplePrice> none;
    // An empty list is not a free purchase: it is refused.
    EXPECT_FALSE(player->CanBuyPrices(none, 0));

    const std::vector<SimplePrice> prices{{gold, 10}, {gem, 5}};
    player->Gain(gold, 25);
    player->Gain(gem, 4);
    // 25 gold covers the first price but 4 gems miss the second by one, so the whole list must
    // fail before any gold is taken.
    EXPECT_FALSE(player->CanBuyPrices(prices, 0));
    EXPECT_FALSE(player->TryBuyPrices(prices, 0));
    EXPECT_FLOAT_EQ(player->Get(gold), 25);  // nothing taken

    std::vector<std::string> spent;
    // The handler writes into spent, which is declared first and therefore outlives watch.
    Subscription watch = player->Changed.Subscribe([&spent](const Currency* c, float a, Vec3) {
        spent.push_back(c->Name() + " " + std::to_string(int(a)));
    });
    player->Gain(gem, 1);
    // Drops what the gain above recorded, so that only the purchase is compared.
    spent.clear();
    EXPECT_TRUE(player->TryBuyPrices(prices, 0));
    // Spending is reported as negative amounts, in the order of the list.
    EXPECT_EQ(spent, (std::vector<std::string>{"Gold -10", "Gem -5"}));
    EXPECT_FLOAT_EQ(player->Get(gold), 15);
    EXPECT_FLOAT_EQ(player->Get(gem), 0);

    const SimplePrice ten(gold, 10);
    const std::vector<const Price*> withAHole{&ten, nullptr};
    // The balance of 15 would pay for ten, so it is the null entry that makes the list unbuyable.
    EXPECT_FALSE(player->CanBuyPrices(withAHole, 0));
    const std::vector<const Price*> pointers{&ten};
    EXPECT_TRUE(player->TryBuyPrice(&ten, 0));
    EXPECT_FALSE(player->TryBuyPrice(&ten, 0));  // 5 left
    EXPECT_FALSE(player->TryBuyPrices(pointers, 0));
    player->SpendPrice(&ten, 0);  // no check: the balance clamps at 0
    EXPECT_FLOAT_EQ(player->Get(gold), 0);
}

TEST_F(PriceTest, ContentWritesPricesByValueWithCurrenciesAndStatsByName) {
    // Currencies and stats are written as @settings/ references to registered assets, amounts as
    // plain values.
    const Json json = Json::parse(R"({
        "simple": [ { "currency": "@settings/Gold", "amount": 30 },
                    { "currency": "@settings/Gem", "amount": 2.5 } ],
        "curve": { "currency": "@settings/Wood",
                   "amount": { "keys": [ { "time": 0, "value": 10, "inTangent": 9, "outTangent": 9 },
                                         { "time": 10, "value": 100, "inTangent": 9, "outTangent": 9 } ] } },
        "formula": [ { "currency": "@settings/Gold", "amount": "@settings/ShaftCost" } ],
        "exchange": { "Currency": "@settings/Gem", "Value": 3 },
        "levels": [ { "PriceValue": 20, "StatValue": 5.5 } ] })");
    PriceTable table;
    JsonReader reader("prices.json");
    ASSERT_TRUE(FromJson(table, json, reader)) << reader.Error();
    ASSERT_EQ(table.simple.size(), 2u);
    EXPECT_EQ(table.simple[1].currency, gem);
    // A simple price ignores the level, so 7 is as good as any.
    EXPECT_FLOAT_EQ(table.simple[1].Get(7), 2.5f);
    EXPECT_EQ(table.curve.currency, wood);
    EXPECT_NEAR(table.curve.Get(5), 55, 1e-4f);
    ASSERT_EQ(table.formula.size(), 1u);
    EXPECT_EQ(table.formula[0].amount, stat);
    // 10 * 3 ^ 2 = 90, which shows that the reference led to the live stat.
    EXPECT_FLOAT_EQ(table.formula[0].Get(3), 90);
    EXPECT_EQ(table.exchange.Currency, gem);
    EXPECT_FLOAT_EQ(table.exchange.Value, 3);
    ASSERT_EQ(table.levels.size(), 1u);
    EXPECT_FLOAT_EQ(table.levels[0].StatValue, 5.5f);

    // Written back the same way.
    const Json out = ToJson(table);
    // Compares the whole object, so an extra or missing key would fail as well.
    EXPECT_EQ(out["simple"][0], Json::parse(R"({"currency":"@settings/Gold","amount":30.0})"));
    EXPECT_EQ(out["formula"][0]["amount"], "@settings/ShaftCost");

    PriceTable bad;
    JsonReader badReader("prices.json");
    EXPECT_FALSE(
        FromJson(bad, Json::parse(R"({"simple": [ { "amount": "thirty" } ]})"), badReader));
    // The message must lead to the exact element and field that could not be read.
    EXPECT_NE(badReader.Error().find("simple[0].amount"), std::string::npos) << badReader.Error();
}

// The labels as the UI draws them: the icon resolves in the game's sprite atlas.
class PriceLabelTest : public PriceTest {
protected:
    // Keeps the current screen values before overriding them, since they belong to the application
    // and not to this test. The base SetUp has to run first because it creates gold.
    void SetUp() override {
        PriceTest::SetUp();
        _w = App::ScreenWidth();
        _h = App::ScreenHeight();
        _dpi = App::ScreenDpi();
        App::SetScreen(1080, 1920, 420);
        gold->icon = "Money";
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        SceneObject* o = SceneObject::Create("Price", canvas->GetTransform());
        o->AddComponent<RectTransform>().sizeDelta = {400, 100};
        label = &o->AddComponent<Text>();
    }
    // The screen is restored last, after the base fixture has been torn down.
    void TearDown() override {
        PriceTest::TearDown();
        App::SetScreen(_w, _h, _dpi);
    }
    Text* label = nullptr;

private:
    int _w = 0, _h = 0;
    float _dpi = 0;
};

TEST_F(PriceLabelTest, PriceLabelsParseAsTheAmountInTheirColourFollowedByTheIcon) {
    const SimplePrice price(gold, 30);
    label->text = price.Print(player, 0);
    // The parse result is read after a layout pass, which takes in the new text.
    UiSystem::Get().Layout();
    const RichTextParse& parsed = label->Parsed();
    EXPECT_TRUE(parsed.missingSprites.empty());
    // The colour tag yields no item of its own; it only shows up in the style of the items after
    // it.
    ASSERT_EQ(parsed.items.size(), 3u);  // '3', '0', the icon
    EXPECT_EQ(parsed.items[0].kind, RichTextItem::Kind::Char);
    EXPECT_EQ(parsed.items[2].kind, RichTextItem::Kind::Sprite);
    // An item stores an index into the shared style list, not the style itself.
    const RichTextStyle& style = parsed.styles[parsed.items[0].style];
    EXPECT_TRUE(style.hasColor);
    EXPECT_NEAR(style.color.r, 128.0f / 255.0f, 1e-3f);  // grey: 30 is not affordable

    PriceRender& render = label->Owner().AddComponent<PriceRender>();
    render._priceText = label;
    render.Init(gold);
    EXPECT_EQ(render.Currency(), gold);
    render.UdpateDisplay(1500, gold->icon);
    // 1500 is shortened to 1.5K, while 999 below is printed in full. Neither gets a colour tag.
    EXPECT_EQ(label->text, "1.5K<sprite name=Money>");
    render.UdpateDisplay(999, gold->icon);
    EXPECT_EQ(label->text, "999<sprite name=Money>");
    UiSystem::Get().Layout();
    EXPECT_TRUE(label->Parsed().missingSprites.empty());
    EXPECT_EQ(label->Parsed().items.back().kind, RichTextItem::Kind::Sprite);

    // Only the component's reference is cleared; the label lives on and must keep its last text.
    render._priceText.Reset();
    render.UdpateDisplay(5, gold->icon);  // no label: nothing to write
    EXPECT_EQ(label->text, "999<sprite name=Money>");
}

}  // namespace
}  // namespace ih::test
