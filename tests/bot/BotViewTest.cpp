// What the bot reads from the state report and the labels it sees.
#include "bot/BotView.hpp"

#include <gtest/gtest.h>

namespace {

// Shaft_1 also holds AngelHuman, to show that another account is not mixed into the player's. The
// cauldron stands outside "zones", and Broken has a position of two numbers.
const char* STATE = R"({
  "time": 12.5, "gameState": "GAME", "menus": {"MainMenu": "Hidden", "InGame": "Shown"},
  "accounts": {"Player": {"Money": 7.0, "AngelHuman": 3.0, "Eye": 1.0},
               "Shaft_1": {"AngelHuman": 2.0}},
  "player": {"position": [1.5, 0.0, -4.0], "inHell": false, "weak": true, "canMove": false},
  "upgrades": {"speed": 1, "bubble": 0},
  "tutorial": {"step": 4, "finished": false, "target": "Shop", "targetPosition": [6, 0, -8],
               "banner": "TRADE ANGELS FOR MONEY"},
  "zones": {
    "Shaft_1": {"level": 1, "available": true, "position": [-3, 0, -5], "bubbleScale": 9},
    "Cloud_Human_1": {"strikesLeft": 3, "collectable": true, "position": [-2, 0, 3],
                      "currency": "AngelHuman", "tool": "FORK"},
    "Shop": {"open": false, "position": [6, 0, -8]},
    "Broken": {"position": [1, 2]}
  },
  "cauldron": {"queue": 0, "output": 0, "position": [3.5, 0, -4.5]},
  "camera": "VCam_main"
})";

TEST(BotView, ReadsThePlayerTheAccountTheTutorialAndTheZones) {
    const Bot::View v = Bot::ReadState(ih::Json::parse(STATE));
    EXPECT_DOUBLE_EQ(v.time, 12.5);
    EXPECT_TRUE(v.playing);
    EXPECT_FALSE(v.inMenu);
    ASSERT_TRUE(v.playerPosition);
    EXPECT_EQ(*v.playerPosition, ih::Vec3(1.5f, 0, -4));
    EXPECT_FALSE(v.inHell);
    EXPECT_TRUE(v.weak);
    EXPECT_FALSE(v.canMove);
    EXPECT_FLOAT_EQ(v.money, 7);
    // 3 AngelHuman and 1 Eye make 4; the 7 of Money and the 2 in the shaft's account stay out.
    EXPECT_FLOAT_EQ(v.Goods(), 4) << "the player's goods only, money apart";
    EXPECT_FLOAT_EQ(v.Amount("AngelHuman"), 3);
    EXPECT_FLOAT_EQ(v.Amount("Money"), 7);
    // A good the account does not list reads as 0, so callers need no check first.
    EXPECT_FLOAT_EQ(v.Amount("Wheat"), 0);
    EXPECT_EQ(v.upgrades.at("speed"), 1);
    ASSERT_TRUE(v.tutorial);
    EXPECT_EQ(v.tutorial->step, 4);
    EXPECT_EQ(v.tutorial->target, "Shop");
    EXPECT_EQ(v.tutorial->banner, "TRADE ANGELS FOR MONEY");
    ASSERT_TRUE(v.tutorial->targetPosition);
    EXPECT_EQ(v.camera, "VCam_main");

    // Zone returns a pointer, so each one is asserted before its members are read.
    const Bot::ZoneView* cloud = v.Zone("Cloud_Human_1");
    ASSERT_NE(cloud, nullptr);
    EXPECT_TRUE(cloud->IsNode());
    EXPECT_EQ(cloud->currency, "AngelHuman");
    EXPECT_EQ(*cloud->position, ih::Vec3(-2, 0, 3));
    const Bot::ZoneView* shaft = v.Zone("Shaft_1");
    ASSERT_NE(shaft, nullptr);
    EXPECT_FALSE(shaft->IsNode());
    EXPECT_EQ(shaft->level, 1);
    EXPECT_EQ(shaft->available, true);
    // The cauldron is found like a zone under a capitalised name, though the report writes it as
    // "cauldron" at the top level.
    ASSERT_NE(v.Zone("Cauldron"), nullptr);
    EXPECT_EQ(*v.Zone("Cauldron")->position, ih::Vec3(3.5f, 0, -4.5f));
    // A bad position does not drop the zone: it is still listed, with the position empty, so code
    // that steers to a zone must test the position before using it.
    ASSERT_NE(v.Zone("Broken"), nullptr);
    EXPECT_FALSE(v.Zone("Broken")->position) << "a position needs three numbers";
}

TEST(BotView, TheMainMenuAndAStateWithoutTheGame) {
    const Bot::View menu = Bot::ReadState(
        ih::Json::parse(R"({"time": 3, "gameState": "MENU", "menus": {"MainMenu": "Shown"}})"));
    EXPECT_TRUE(menu.inMenu);
    EXPECT_FALSE(menu.playing);
    EXPECT_FALSE(menu.playerPosition);
    EXPECT_FALSE(menu.tutorial);
    // Valid JSON that is an array, not an object: reading it gives a view with nothing in it
    // instead of failing.
    const Bot::View empty = Bot::ReadState(ih::Json::parse("[1, 2]"));
    EXPECT_FALSE(empty.inMenu);
    EXPECT_TRUE(empty.zones.empty());
}

TEST(BotView, AmountsAsTheLabelsWriteThem) {
    struct Case {
        const char* text;
        std::optional<float> amount;
    };
    // A number may carry K for thousands or M for millions, so 1.5K is 1.5 × 1000 = 1500, and may
    // be followed by a sprite tag with spaces around it. Other text after the number voids the
    // whole label: "12 apples" is no amount, not 12.
    const Case cases[] = {
        {"150", 150.0f},
        {"1.5K", 1500.0f},
        {"2M", 2e6f},
        {"30<sprite name=Money>", 30.0f},
        {" 6 <sprite name=AngelHuman>", 6.0f},
        {"MAX", std::nullopt},
        {"Level 2", std::nullopt},
        {"12 apples", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both sides are optionals, so a label without an amount must give nullopt; a 0 would not
        // pass.
        EXPECT_EQ(Bot::ParseAmount(c.text), c.amount) << c.text;
    }
    EXPECT_EQ(Bot::SpriteName("30<sprite name=Money>"), "Money");
    // The quotes are not part of the name, and the tag may come before the number. A tag that is
    // never closed gives an empty name, as does a label without one.
    EXPECT_EQ(Bot::SpriteName("<sprite name=\"Eye\"> 10"), "Eye");
    EXPECT_EQ(Bot::SpriteName("30"), "");
    EXPECT_EQ(Bot::SpriteName("<sprite name=Money"), "");
}

}  // namespace
