// The bot's choices on views built by hand: the menu, the tutorial's targets and what they
// need, the anvil's canvas, free play, and the way back to hell when weak.
#include "bot/BotPolicy.hpp"

#include <gtest/gtest.h>

namespace {

using Bot::Action;
using Bot::ButtonView;
using Bot::View;
using Bot::ZoneView;

ZoneView Node(const char* name, ih::Vec3 at, bool collectable,
              const char* currency = "AngelHuman") {
    ZoneView z;
    z.name = name;
    z.position = at;
    z.collectable = collectable;
    z.currency = currency;
    return z;
}
ZoneView Place(const char* name, ih::Vec3 at, std::optional<int> level = std::nullopt) {
    ZoneView z;
    z.name = name;
    z.position = at;
    z.level = level;
    if (level) z.available = true;
    return z;
}

// The devil in hell at the origin, in play, with the level's places.
View Playing(double time = 10) {
    View v;
    v.time = time;
    v.playing = true;
    v.playerPosition = ih::Vec3(0, 0, -6);
    v.zones = {Node("Cloud_Human_1", {-3, 0, 3}, true),
               Node("Cloud_Human_2", {2, 0, 2}, true),
               Node("Cloud_Cat_1", {0, 0, 1}, true, "AngelCat"),
               Place("Shop", {6, 0, -8}),
               Place("Anvil", {-6, 0, -8}),
               Place("Shaft_1", {-3, 0, -5}, 1),
               Place("Cauldron", {3.5f, 0, -4.5f})};
    return v;
}

View WithTutorial(View v, int step, const char* target, ih::Vec3 at) {
    v.tutorial = Bot::TutorialView{step, false, target, at, "BANNER"};
    return v;
}

void ExpectWalk(const Action& a, ih::Vec3 to, const std::string& place) {
    EXPECT_EQ(a.kind, Action::Kind::Walk) << place;
    EXPECT_EQ(a.target, to) << place;
    EXPECT_EQ(a.what, place);
}

TEST(BotPolicy, TapsTheMainMenuAwayOnceASecond) {
    Bot::Policy p(1080, 1920);
    View menu;
    menu.inMenu = true;
    menu.time = 3;
    const Action a = p.Decide(menu);
    EXPECT_EQ(a.kind, Action::Kind::Tap);
    EXPECT_EQ(a.screen, ih::Vec2(540, 960));
    menu.time = 3.5;
    EXPECT_EQ(p.Decide(menu).kind, Action::Kind::Idle) << "the first tap is still arriving";
    menu.time = 4.1;
    EXPECT_EQ(p.Decide(menu).kind, Action::Kind::Tap);
}

TEST(BotPolicy, FollowsTheTutorialTargetToWhereItIsUsed) {
    Bot::Policy p(1080, 1920);
    // A node: its harvest spot, not the object's position the arrow points at.
    ExpectWalk(p.Decide(WithTutorial(Playing(), 0, "Cloud_Human_1", {-3, 1.5f, 4})), {-3, 0, 3},
               "Cloud_Human_1");
    // Emptied target: the nearest of its kind, never another kind.
    View emptied = WithTutorial(Playing(), 1, "Cloud_Human_2", {2, 0, 2});
    emptied.zones[1].collectable = false;
    ExpectWalk(p.Decide(emptied), {-3, 0, 3}, "Cloud_Human_1");
    // A marker the zones do not name, beside a place: that place's spot.
    ExpectWalk(p.Decide(WithTutorial(Playing(), 2, "ShaftMarker", {-2.2f, 2, -5.5f})), {-3, 0, -5},
               "Shaft_1");
    // A target the zones do not list, far from every place: its own position.
    ExpectWalk(p.Decide(WithTutorial(Playing(), 9, "Shaft_2", {5, 0, -1})), {5, 0, -1}, "Shaft_2");
    View cannotMove = WithTutorial(Playing(), 3, "Cloud_Human_1", {-3, 0, 3});
    cannotMove.canMove = false;
    EXPECT_EQ(p.Decide(cannotMove).kind, Action::Kind::Idle) << "during a camera tour";
}

TEST(BotPolicy, WhenTheTutorialPointsAtNothingItGoesWhereTheStepIsDone) {
    Bot::Policy p(1080, 1920);
    auto pointless = [](int step) {
        View v = Playing();
        v.goods["AngelHuman"] = 6;
        v.tutorial = Bot::TutorialView{step, false, "", std::nullopt, "BANNER"};
        return v;
    };
    ExpectWalk(p.Decide(pointless(2)), {-3, 0, -5}, "Shaft_1");
    ExpectWalk(p.Decide(pointless(4)), {6, 0, -8}, "Shop");
    ExpectWalk(p.Decide(pointless(8)), {3.5f, 0, -4.5f}, "Cauldron");
    {
        SCOPED_TRACE("a harvest step: human angels");
        ExpectWalk(p.Decide(pointless(3)), {2, 0, 2}, "Cloud_Human_2");
    }
}

TEST(BotPolicy, EarnsWhatTheTargetNeedsFirst) {
    Bot::Policy p(1080, 1920);
    // Nothing to sell: harvest the nearest node first (the cat cloud is nearest).
    ExpectWalk(p.Decide(WithTutorial(Playing(), 4, "Shop", {6, 0, -8})), {0, 0, 1}, "Cloud_Cat_1");
    View carrying = WithTutorial(Playing(), 4, "Shop", {6, 0, -8});
    carrying.goods["AngelHuman"] = 3;
    ExpectWalk(p.Decide(carrying), {6, 0, -8}, "Shop");

    // The cauldron takes human angels: harvest those, not the nearer cat cloud.
    ExpectWalk(p.Decide(WithTutorial(Playing(), 8, "Cauldron", {3.5f, 0, -4.5f})), {2, 0, 2},
               "Cloud_Human_2");

    // The shaft's label asks for money the devil has none of.
    View shaft = WithTutorial(Playing(), 6, "Shaft_1", {-3, 0, -5});
    shaft.priceLabels["Shaft_1"] = {{"Money", 30}};
    ExpectWalk(p.Decide(shaft), {0, 0, 1}, "Cloud_Cat_1");
    shaft.goods["AngelCat"] = Bot::Policy::SELL_LOAD;
    {
        SCOPED_TRACE("a load to sell for the money");
        ExpectWalk(p.Decide(shaft), {6, 0, -8}, "Shop");
    }
    shaft.goods.clear();
    shaft.money = 5;
    {
        SCOPED_TRACE("part of it is worth paying");
        ExpectWalk(p.Decide(shaft), {-3, 0, -5}, "Shaft_1");
    }
}

// A stall's canvas open: the devil stands frozen at it until a button closes it.
View AtStall(View v, const char* stall) {
    for (ZoneView& z : v.zones)
        if (z.name == stall) {
            z.open = true;
            v.playerPosition = z.position;
        }
    v.canMove = false;
    return v;
}

TEST(BotPolicy, BuysTheCheapestUpgradeItCanAffordOnTheAnvilCanvasThenClosesIt) {
    Bot::Policy p(1080, 1920);
    View v = AtStall(WithTutorial(Playing(), 5, "Anvil", {-6, 0, -8}), "Anvil");
    v.money = 45;
    v.buttons = {ButtonView{"Buy", {100, 500}, true, true, 40.0f, {"40", "Level 2"}},
                 ButtonView{"Buy", {100, 700}, true, true, 15.0f, {"15", "Level 2"}},
                 ButtonView{"Buy", {100, 900}, false, true, 50.0f, {"50", "Level 2"}},
                 ButtonView{"Close", {900, 1500}, true, false, std::nullopt, {"X"}}};
    const Action a = p.Decide(v);
    EXPECT_EQ(a.kind, Action::Kind::Press);
    EXPECT_EQ(a.screen, ih::Vec2(100, 700));
    v.time += 0.1;
    EXPECT_EQ(p.Decide(v).kind, Action::Kind::Idle) << "the canvas gets time to refresh";
    EXPECT_FLOAT_EQ(p.KnownUpgradePrice(), 15);

    // The step is done: the tutorial wants no more upgrades, so the canvas is closed.
    v.tutorial->step = 6;
    v.tutorial->target = "Shaft_1";
    v.time += 1;
    const Action close = p.Decide(v);
    EXPECT_EQ(close.kind, Action::Kind::Press);
    EXPECT_EQ(close.screen, ih::Vec2(900, 1500));

    // The tutorial pointing at nothing at the upgrade step still wants its upgrade.
    Bot::Policy unpointed(1080, 1920);
    View noTarget = v;
    noTarget.tutorial = Bot::TutorialView{5, false, "", std::nullopt, "UPGRADE STAMINA"};
    const Action buy = unpointed.Decide(noTarget);
    EXPECT_EQ(buy.kind, Action::Kind::Press);
    EXPECT_EQ(buy.screen, ih::Vec2(100, 700));

    // Back at the anvil with too little: it goes and earns, remembering the price it saw.
    View poor = WithTutorial(Playing(12), 5, "Anvil", {-6, 0, -8});
    poor.money = 5;
    const Action earn = p.Decide(poor);
    EXPECT_EQ(earn.kind, Action::Kind::Walk);
    EXPECT_NE(earn.what, "Anvil");
}

TEST(BotPolicy, SellsEverythingAtTheShopCanvasThenClosesIt) {
    Bot::Policy p(1080, 1920);
    View v = AtStall(WithTutorial(Playing(), 4, "Shop", {6, 0, -8}), "Shop");
    v.goods["AngelHuman"] = 6;
    v.buttons = {ButtonView{"Sell", {300, 600}, true, false, std::nullopt, {"Sell"}},
                 ButtonView{"SellAll", {540, 400}, true, false, std::nullopt, {"SELL ALL"}},
                 ButtonView{"Close", {900, 1500}, true, false, std::nullopt, {"X"}}};
    const Action sell = p.Decide(v);
    EXPECT_EQ(sell.kind, Action::Kind::Press);
    EXPECT_EQ(sell.screen, ih::Vec2(540, 400));
    v.goods.clear();
    v.money = 18;
    v.time += 0.6;
    const Action close = p.Decide(v);
    EXPECT_EQ(close.kind, Action::Kind::Press);
    EXPECT_EQ(close.screen, ih::Vec2(900, 1500));
}

TEST(BotPolicy, SellsAsSoonAsItsLoadPaysForWhatItNeedsAtThePriceItLearnt) {
    Bot::Policy p(1080, 1920);
    View before = Playing(10);
    before.goods["AngelHuman"] = 4;
    p.Decide(before);
    View after = Playing(10.1);
    after.money = 20;
    p.Decide(after);
    EXPECT_FLOAT_EQ(p.MoneyPerGood(), 5) << "four goods fetched 20";

    View anvil = AtStall(WithTutorial(Playing(11), 5, "Anvil", {-6, 0, -8}), "Anvil");
    anvil.money = 20;
    anvil.buttons = {ButtonView{"Buy", {100, 700}, false, true, 25.0f, {"25", "Level 2"}},
                     ButtonView{"Close", {900, 1500}, true, false, std::nullopt, {"X"}}};
    EXPECT_EQ(p.Decide(anvil).screen, ih::Vec2(900, 1500)) << "nothing affordable: closed";
    EXPECT_FLOAT_EQ(p.KnownUpgradePrice(), 25);

    View oneShort = WithTutorial(Playing(12), 5, "Anvil", {-6, 0, -8});
    oneShort.money = 20;
    oneShort.goods["AngelHuman"] = 1;
    ExpectWalk(p.Decide(oneShort), {6, 0, -8}, "Shop");
    oneShort.goods.clear();
    ExpectWalk(p.Decide(oneShort), {0, 0, 1}, "Cloud_Cat_1");
}

TEST(BotPolicy, FreePlaySellsPaysAndUpgradesInThatOrderOtherwiseHarvests) {
    Bot::Policy p(1080, 1920);
    View v = Playing();
    v.tutorial = Bot::TutorialView{10, true, "", std::nullopt, ""};
    ExpectWalk(p.Decide(v), {0, 0, 1}, "Cloud_Cat_1");

    v.money = 20;
    {
        SCOPED_TRACE("enough to look at the anvil");
        ExpectWalk(p.Decide(v), {-6, 0, -8}, "Anvil");
    }

    v.priceLabels["Shaft_1"] = {{"Money", 20}};
    {
        SCOPED_TRACE("an affordable shaft first");
        ExpectWalk(p.Decide(v), {-3, 0, -5}, "Shaft_1");
    }
    v.zones[5].available = false;
    {
        SCOPED_TRACE("an unavailable shaft is not paid");
        ExpectWalk(p.Decide(v), {-6, 0, -8}, "Anvil");
    }

    v.goods["AngelHuman"] = Bot::Policy::SELL_LOAD;
    {
        SCOPED_TRACE("a full load goes to the shop first");
        ExpectWalk(p.Decide(v), {6, 0, -8}, "Shop");
    }
}

TEST(BotPolicy, WeakOutsideHellItWalksBackToWhereHellWas) {
    Bot::Policy p(1080, 1920);
    View v = WithTutorial(Playing(), 0, "Cloud_Human_1", {-3, 0, 3});
    v.playerPosition = ih::Vec3(0, 0, -0.5f);
    p.Decide(v);  // last seen in hell here
    v.playerPosition = ih::Vec3(-2, 0, 2.5f);
    v.inHell = false;
    {
        SCOPED_TRACE("the bubble still holds");
        ExpectWalk(p.Decide(v), {-3, 0, 3}, "Cloud_Human_1");
    }
    v.weak = true;
    // Past that edge, well inside hell.
    const ih::Vec3 back = glm::normalize(ih::Vec3(2, 0, -3));
    const Action a = p.Decide(v);
    EXPECT_EQ(a.what, "hell");
    EXPECT_NEAR(glm::length(a.target - (ih::Vec3(0, 0, -0.5f) + back * Bot::Policy::RETREAT_DEPTH)),
                0.0f, 1e-4f);
}

}  // namespace
