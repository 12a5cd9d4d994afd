/*
 * Chooses the bot's next action from one view of the run, keeping between calls what a single view
 * cannot show: the last sale's price, the cheapest upgrade, a full bag, a stalled place. Decide is
 * the entry: it handles the menu and an open canvas first, then picks a goal for a retreat, the
 * tutorial or free play, and finally lets the stall watch replace it. The choosers hand on Choice
 * values whose goal None means "not possible, try something else", and Act turns the last one into
 * a walk. Decide returns early without a player position, which the distance code below
 * dereferences unchecked.
 */
#include "bot/BotPolicy.hpp"

#include "bot/BotSteering.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace Bot {

namespace {

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool IsShaft(std::string_view name) {
    return StartsWith(Lower(name), "shaft");
}

// What changes when the devil gets something done: its account, the step, the levels.
std::string Signature(const View& v) {
    // Amounts are floored, so money moving from 12.2 to 12.9 counts as no change while 12.9 to
    // 13.0 does.
    std::string s = std::to_string(int(std::floor(v.money)));
    for (const auto& [name, amount] : v.goods)
        s += "," + name + "=" + std::to_string(int(std::floor(amount)));
    if (v.tutorial) s += ";step" + std::to_string(v.tutorial->step);
    for (const ZoneView& z : v.zones)
        if (z.level) s += ";" + z.name + std::to_string(*z.level);
    for (const auto& [name, level] : v.upgrades)
        s += ";" + name + std::to_string(level);
    return s;
}

constexpr float NEVER = std::numeric_limits<float>::infinity();

}  // namespace

Policy::Policy(int screenWidth, int screenHeight) : _width(screenWidth), _height(screenHeight) {}

bool Policy::UpgradeCanvasShown(const View& v) const {
    return std::any_of(v.buttons.begin(), v.buttons.end(),
                       [](const ButtonView& b) { return b.upgradeRow; });
}

// Null when no upgrade row is both interactable and priced; of equal prices the first row is kept.
const ButtonView* Policy::CheapestUpgrade(const View& v) const {
    const ButtonView* best = nullptr;
    for (const ButtonView& b : v.buttons)
        if (b.upgradeRow && b.interactable && b.price && (!best || *b.price < *best->price))
            best = &b;
    return best;
}

// Only a currency held below 1 counts as missing. With 3 of the 10 a label asks for, this returns
// "" and the tutorial goes to pay; CanAffordZone is the stricter test, wanting every amount in
// full.
std::string Policy::MissingCurrency(const View& v, const std::string& zone) const {
    auto it = v.priceLabels.find(zone);
    if (it == v.priceLabels.end()) return "";
    for (const PriceLabel& l : it->second)
        if (l.amount > 0 && v.Amount(l.currency) < 1) return l.currency;
    return "";
}

// A result of 0 reaches Earn as an unknown need, which switches off selling early.
float Policy::LabelAmount(const View& v, const std::string& zone, const std::string& currency) {
    auto it = v.priceLabels.find(zone);
    if (it != v.priceLabels.end())
        for (const PriceLabel& l : it->second)
            if (l.currency == currency) return l.amount;
    return 0;
}

// A zone without labels counts as not affordable, so a shaft whose price is not visible is never
// chosen for payment in free play.
bool Policy::CanAffordZone(const View& v, const std::string& zone) const {
    auto it = v.priceLabels.find(zone);
    if (it == v.priceLabels.end() || it->second.empty()) return false;
    for (const PriceLabel& l : it->second)
        if (v.Amount(l.currency) < l.amount) return false;
    return true;
}

Policy::Choice Policy::GoTo(const View& v, Goal goal, const std::string& place) {
    const ZoneView* z = v.Zone(place);
    if (!z || !z->position) return {};
    return {goal, place, *z->position};
}

// Prefers the nearest collectable node and otherwise waits at the nearest one still refilling. If
// no node yields the wanted currency it asks again for any node; that second call has an empty
// currency, so the recursion ends there.
Policy::Choice Policy::Harvest(const View& v, const std::string& currency) {
    const ZoneView* best = nullptr;
    const ZoneView* waiting = nullptr;  // one to wait at while every node refills
    float bestDistance = NEVER, waitingDistance = NEVER;
    for (const ZoneView& z : v.zones) {
        if (!z.IsNode() || !z.position) continue;
        if (!currency.empty() && z.currency != currency) continue;
        const float d = Steering::GroundDistance(*v.playerPosition, *z.position);
        if (*z.collectable && d < bestDistance) {
            best = &z;
            bestDistance = d;
        }
        if (d < waitingDistance) {
            waiting = &z;
            waitingDistance = d;
        }
    }
    const ZoneView* z = best ? best : waiting;
    if (!z) return currency.empty() ? Choice{} : Harvest(v, "");
    return {Goal::Harvest, z->name, *z->position};
}

Policy::Choice Policy::Sell(const View& v) {
    for (const ZoneView& z : v.zones)
        if (Lower(z.name) == "shop" && z.position) return {Goal::Sell, z.name, *z.position};
    return {};
}

// A known need can trigger a sale below SELL_LOAD: with 10 money, 5 goods and 2 money per good, a
// need of 20 is met (10 + 5 * 2), so it sells at once instead of gathering 12. With no node to
// harvest, whatever is carried is sold too.
Policy::Choice Policy::Earn(const View& v, const std::string& currency, float need) {
    if (currency.empty() || currency == "Money") {
        const bool anyNode = Harvest(v, "").goal != Goal::None;
        // What it carries would pay for what it needs, at the price the last sale gave.
        const bool enough =
            need > 0 && _moneyPerGood > 0 && v.money + v.Goods() * _moneyPerGood >= need;
        if (v.Goods() > 0 && (v.Goods() >= SELL_LOAD || _bagFull || !anyNode || enough))
            return Sell(v);
        return Harvest(v, "");
    }
    if (currency == "Eye") {
        // Eyes come by way of the cauldron: one AngelHuman in hand is enough to go and feed it,
        // otherwise one is harvested first. If the cauldron has no known position, harvesting goes
        // on.
        if (v.Amount("AngelHuman") >= 1) {
            Choice c = GoTo(v, Goal::Feed, "Cauldron");
            if (c.goal != Goal::None) return c;
        }
        return Harvest(v, "AngelHuman");
    }
    return Harvest(v, currency);
}

namespace {
// Where each step is done, for the moments the tutorial points at nothing (its arrow is
// off during a camera tour): "" for a harvest step.
std::string StepPlace(int step) {
    switch (step) {
        case 2:
        case 6:
            return "Shaft_1";
        case 4:
            return "Shop";
        case 5:
            return "Anvil";
        case 8:
            return "Cauldron";
        case 9:
            return "Shaft_2";
        default:
            return "";
    }
}
}  // namespace

// Needs v.tutorial to be set. It works on a copy, so a missing target name can be filled in from
// the step or from the nearest zone, and all later branches can go by that name.
Policy::Choice Policy::ChooseTutorial(const View& v) {
    TutorialView t = *v.tutorial;
    if (t.target.empty() && !t.targetPosition) {
        t.target = StepPlace(t.step);
        if (t.target.empty()) {
            Choice c = Harvest(v, "AngelHuman");
            return c.goal != Goal::None ? c : ChooseFreePlay(v);
        }
    }
    const ZoneView* z = t.target.empty() ? nullptr : v.Zone(t.target);
    if (!z && t.targetPosition) {
        // A target the zones do not name (a marker beside a place): the place it marks.
        float best = TARGET_MATCH_RADIUS;
        // The nearest zone strictly inside the radius wins. If none is, the raw target position is
        // still used and ends as a plain Visit.
        for (const ZoneView& candidate : v.zones)
            if (candidate.position) {
                const float d = Steering::GroundDistance(*candidate.position, *t.targetPosition);
                if (d < best) {
                    best = d;
                    z = &candidate;
                }
            }
        if (z) t.target = z->name;
    }
    std::optional<ih::Vec3> position = z && z->position ? z->position : t.targetPosition;
    if (!position) return ChooseFreePlay(v);
    const std::string name = Lower(t.target);
    if (z && z->IsNode()) {
        // Any node emptied completes a harvest step: the target while it can be harvested,
        // the nearest of its kind otherwise.
        if (*z->collectable) return {Goal::Harvest, z->name, *position};
        return Harvest(v, z->currency);
    }
    if (name == "shop")
        return v.Goods() > 0 ? Choice{Goal::Sell, t.target, *position} : Harvest(v, "");
    if (name == "anvil") {
        // A price of 0 means the anvil's canvas has not been read yet, so the devil goes there to
        // learn it rather than earning towards an unknown sum.
        const bool tooPoor = _knownUpgradePrice > 0 && v.money < _knownUpgradePrice;
        if (tooPoor) return Earn(v, "Money", _knownUpgradePrice);
        return {Goal::Upgrade, t.target, *position};
    }
    if (IsShaft(name)) {
        // Only a currency it holds none of sends the devil off to earn; with part of the price in
        // hand it goes to the shaft.
        const std::string missing = MissingCurrency(v, t.target);
        if (!missing.empty()) return Earn(v, missing, LabelAmount(v, t.target, missing));
        return {Goal::Pay, t.target, *position};
    }
    if (name == "cauldron") {
        if (v.Amount("AngelHuman") < 1) return Harvest(v, "AngelHuman");
        return {Goal::Feed, t.target, *position};
    }
    return {Goal::Visit, t.target, *position};
}

Policy::Choice Policy::ChooseFreePlay(const View& v) {
    // The order sets the priorities: unload, pay a shaft, upgrade, harvest. An empty load is never
    // sold, even while the bag is marked full.
    if (v.Goods() > 0 && (v.Goods() >= SELL_LOAD || _bagFull)) {
        Choice c = Sell(v);
        if (c.goal != Goal::None) return c;
    }
    for (const ZoneView& z : v.zones)
        if (IsShaft(z.name) && z.available.value_or(false) && z.position &&
            CanAffordZone(v, z.name))
            return {Goal::Pay, z.name, *z.position};
    const float firstLook = 15;  // visit the anvil once there is something to spend
    // Until a price is known, 15 money is enough for a first visit; after that the devil waits for
    // the cheapest price seen.
    const float wanted = _knownUpgradePrice > 0 ? _knownUpgradePrice : firstLook;
    if (v.money >= wanted) {
        Choice c = GoTo(v, Goal::Upgrade, "Anvil");
        if (c.goal != Goal::None) return c;
    }
    // With no node left to go to, even a small load is worth selling.
    Choice c = Harvest(v, "");
    if (c.goal == Goal::None && v.Goods() > 0) return Sell(v);
    return c;
}

// Has side effects: it restarts the watch whenever the devil is away from the place, the place
// differs or the signature changes. Arriving at time 10 with nothing changing gives true from time
// 14 on. Decide reaches it at most once per call.
bool Policy::Stalled(const View& v, const Choice& c) {
    const std::string signature = Signature(v);
    const bool there =
        Steering::GroundDistance(*v.playerPosition, c.position) <= Steering::ARRIVE_RADIUS * 2;
    if (!there || c.place != _watchPlace || signature != _watchSignature) {
        _watchPlace = c.place;
        _watchSignature = signature;
        _watchSince = v.time;
        return false;
    }
    return v.time - _watchSince >= STALL_SECONDS;
}

Action Policy::Act(const View& /*v*/, const Choice& c) {
    if (c.goal == Goal::None) return {};
    return {Action::Kind::Walk, ih::Vec2(0.0f), c.position, c.place};
}

const ButtonView* Policy::FindButton(const View& v, std::string_view name) {
    for (const ButtonView& b : v.buttons)
        if (b.name == name) return &b;
    return nullptr;
}

// Makes at most one press per call and relies on later calls to go on: at the shop, sell all
// first, then close once the goods are gone or the button cannot be used. An empty action means
// waiting, either for the interval or for a usable Close button.
Action Policy::UseCanvas(const View& v, const ZoneView& stall) {
    if (v.time - _lastPress < PRESS_INTERVAL) return {};  // the canvas refreshes meanwhile
    auto press = [&](const ButtonView& b, const char* what) {
        _lastPress = v.time;
        return Action{Action::Kind::Press, b.centre, ih::Vec3(0.0f), what};
    };
    if (Lower(stall.name) == "shop") {
        const ButtonView* sellAll = FindButton(v, "SellAll");
        if (v.Goods() > 0 && sellAll && sellAll->interactable) return press(*sellAll, "sell all");
    } else if (UpgradeCanvasShown(v)) {
        float cheapest = NEVER;
        for (const ButtonView& b : v.buttons)
            if (b.upgradeRow && b.price) cheapest = std::min(cheapest, *b.price);
        // Stays infinite when no row shows a price; money then never reaches it, and free play
        // does not pick the anvil until a later look at the canvas finds one.
        _knownUpgradePrice = cheapest;
        // The tutorial's money goes to its shafts: one upgrade when it asks for one.
        const bool tutorial = v.tutorial && !v.tutorial->finished;
        // An empty target falls back to the step's place, as in ChooseTutorial, so step 5 still
        // counts as asking for the anvil while the arrow is off.
        const std::string target = tutorial && v.tutorial->target.empty()
                                       ? StepPlace(v.tutorial->step)
                                   : v.tutorial ? v.tutorial->target
                                                : "";
        const bool wanted = !tutorial || Lower(target) == "anvil";
        if (const ButtonView* b = CheapestUpgrade(v); b && wanted) return press(*b, "upgrade");
    }
    if (const ButtonView* close = FindButton(v, "Close"); close && close->interactable)
        return press(*close, "close");
    return {};
}

// Call it with views in time order: sales, bag state and stalls are all found by comparing a view
// with the ones before.
Action Policy::Decide(const View& v) {
    if (v.inMenu) {
        if (v.time - _lastMenuTap < MENU_TAP_INTERVAL) return {};
        _lastMenuTap = v.time;
        return {Action::Kind::Tap, ih::Vec2(float(_width) * 0.5f, float(_height) * 0.5f),
                ih::Vec3(0.0f), "start"};
    }
    if (!v.playing || !v.playerPosition) return {};
    if (!_spawnSeen) {
        _spawn = *v.playerPosition;
        _spawnSeen = true;
    }
    // Overwritten on every look in hell, so once the devil steps out it holds the last spot known
    // to be inside.
    if (v.inHell) _lastHellPosition = *v.playerPosition;
    // A bag that takes nothing more: goods stop growing while a node is harvested.
    const float goods = v.Goods();
    // A sale: goods gone and money gained in one look give the price of a good.
    if (_lastLookSeen && goods < _lastGoods && v.money > _lastMoney)
        _moneyPerGood = (v.money - _lastMoney) / (_lastGoods - goods);
    // Stored only after the price above was worked out from the old values: goods going from 12 to
    // 0 while money goes from 5 to 29 gives 24 / 12 = 2 per good.
    _lastMoney = v.money;
    _lastLookSeen = true;
    // Any change in goods, a sale included, shows the bag is not stuck and restarts its clock.
    if (goods != _lastGoods) {
        _bagFull = false;
        _lastGoods = goods;
        _goodsSince = v.time;
    }
    // Must come before the canMove test: the devil is frozen while a canvas is open, so testing
    // movement first would idle and never close it.
    for (const ZoneView& z : v.zones)
        if (z.open.value_or(false)) return UseCanvas(v, z);
    if (!v.canMove) return {};

    Choice c;
    if (v.weak && !v.inHell && _lastHellPosition) {
        // Past the edge where hell was last felt, so the devil ends up well inside it.
        ih::Vec3 back = *_lastHellPosition - *v.playerPosition;
        // Height is dropped so the retreat is measured along the ground.
        back.y = 0;
        // Four units out, the target lies 6.5 away: back to the last hell position and 2.5 beyond.
        // Under 0.1 the direction is unreliable and dividing could be by zero, so the spawn serves
        // instead.
        const float length = glm::length(back);
        const ih::Vec3 inside =
            length > 0.1f ? *_lastHellPosition + back / length * RETREAT_DEPTH : _spawn;
        c = {Goal::Retreat, "hell", inside};
    } else if (v.tutorial && !v.tutorial->finished)
        c = ChooseTutorial(v);
    else
        c = ChooseFreePlay(v);
    // Goods are tested first, so an empty bag is never taken for a full one. The flag does not
    // alter this choice; it makes the next decision sell.
    if (c.goal == Goal::Harvest && goods > 0 && Stalled(v, c) && _watchPlace == c.place &&
        v.time - _goodsSince >= STALL_SECONDS) {
        // Standing at a node that gives nothing more while it is collectable: the bag is full.
        _bagFull = true;
    } else if (c.goal != Goal::Harvest && c.goal != Goal::Retreat && c.goal != Goal::None &&
               Stalled(v, c)) {
        // A place that takes nothing of what the devil has: earn money, then come back.
        _stalledPlace = c.place;
        // Kept so that the place is avoided until the account, step or levels differ from this
        // moment.
        _stalledSignature = Signature(v);
    }
    if (!_stalledPlace.empty() && c.place == _stalledPlace) {
        // The detour lasts while nothing has changed or goods are still carried, so freshly
        // harvested goods are sold before coming back. If the stalled place is the shop itself,
        // selling there would loop, so it harvests instead. Once something changed and the bag is
        // empty, the mark is cleared and the original choice stands.
        if (Signature(v) == _stalledSignature || v.Goods() > 0) {
            Choice earn = Earn(v, "Money");
            if (earn.goal == Goal::Sell && earn.place == _stalledPlace) earn = Harvest(v, "");
            if (earn.goal != Goal::None) c = earn;
        } else {
            _stalledPlace.clear();
        }
    }
    return Act(v, c);
}

}  // namespace Bot
