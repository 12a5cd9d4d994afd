// The bot's choices, a small state machine over what it sees (View): follow the
// tutorial's target while the tutorial runs; afterwards sell a full load, pay a shaft it
// can afford, buy the cheapest upgrade it can afford at the anvil, and otherwise harvest
// the nearest node. Whatever a place needs that the devil lacks (goods to sell, money
// for an upgrade, angels for the cauldron) it earns first. Weak outside hell, it walks
// back to where hell was.
#pragma once

#include "bot/BotView.hpp"

#include <string>

namespace Bot {

struct Action {
    enum class Kind {
        Idle,   // let the stick go and wait
        Tap,    // tap the screen at `screen` (the main menu)
        Walk,   // walk to `target` and stand still there
        Press,  // tap the button at `screen`
    };
    Kind kind = Kind::Idle;
    ih::Vec2 screen{0.0f};
    ih::Vec3 target{0.0f};
    std::string what;  // for the log: "harvest Cloud_Human_1", "sell", …
};

class Policy {
public:
    // Free play sells once the devil carries this many goods (or its bag stops filling).
    static constexpr float SELL_LOAD = 12;
    // Standing at a place this long without anything changing: it needs what the devil
    // lacks, or it is done.
    static constexpr double STALL_SECONDS = 4.0;
    // Between two presses of the same canvas, so it can refresh.
    static constexpr double PRESS_INTERVAL = 0.5;
    static constexpr double MENU_TAP_INTERVAL = 1.0;
    // How far past the last place where it was in hell a weak devil walks back.
    static constexpr float RETREAT_DEPTH = 2.5f;
    // A tutorial target the zones do not name stands for the place within this distance.
    static constexpr float TARGET_MATCH_RADIUS = 1.5f;

    Policy(int screenWidth, int screenHeight);

    Action Decide(const View& view);

    // The cheapest upgrade price seen on the anvil's canvas, 0 before it was seen.
    float KnownUpgradePrice() const { return _knownUpgradePrice; }
    // Money one good fetched at the last sale seen, 0 before one.
    float MoneyPerGood() const { return _moneyPerGood; }

private:
    enum class Goal { None, Harvest, Sell, Upgrade, Pay, Feed, Visit, Retreat };

    struct Choice {
        Goal goal = Goal::None;
        std::string place;  // zone name
        ih::Vec3 position{0.0f};
    };

    Choice ChooseTutorial(const View& v);
    Choice ChooseFreePlay(const View& v);
    // What to do to get `currency` (money: harvest and sell; a good: harvest its node).
    // `need`: the amount wanted (0: unknown); money is then sold for as soon as the load
    // carried pays for it.
    Choice Earn(const View& v, const std::string& currency, float need = 0);
    static float LabelAmount(const View& v, const std::string& zone, const std::string& currency);
    Choice Harvest(const View& v, const std::string& currency);
    Choice Sell(const View& v);
    Choice GoTo(const View& v, Goal goal, const std::string& place);
    // Of what a zone's labels show missing, the currency the devil holds none of, or "".
    std::string MissingCurrency(const View& v, const std::string& zone) const;
    bool CanAffordZone(const View& v, const std::string& zone) const;
    const ButtonView* CheapestUpgrade(const View& v) const;
    bool UpgradeCanvasShown(const View& v) const;
    Action Act(const View& v, const Choice& c);
    // A stall's canvas is open (the devil stands frozen at it): sell everything at the
    // shop, buy the cheapest affordable upgrade at the anvil when it wants one, then close.
    Action UseCanvas(const View& v, const ZoneView& stall);
    static const ButtonView* FindButton(const View& v, std::string_view name);
    // Standing at the chosen place with nothing changing for STALL_SECONDS.
    bool Stalled(const View& v, const Choice& c);

    int _width, _height;
    double _lastMenuTap = -1e9;
    double _lastPress = -1e9;
    float _knownUpgradePrice = 0;
    std::optional<ih::Vec3> _lastHellPosition;
    ih::Vec3 _spawn{0.0f};  // where play began, in hell
    bool _spawnSeen = false;
    // Stall watch of the current place.
    std::string _watchPlace;
    std::string _watchSignature;
    double _watchSince = 0;
    std::string _stalledPlace;  // the place found stalled, until something changes
    std::string _stalledSignature;
    bool _bagFull = false;
    float _moneyPerGood = 0;
    float _lastMoney = 0;
    bool _lastLookSeen = false;
    float _lastGoods = 0;
    double _goodsSince = 0;
};

}  // namespace Bot
