// What the bot sees: the run's observable state (the --state-out report) and the visible
// UI (buttons the hit test finds, the price labels over the zones), read into plain
// records. Reading never calls the game's logic, so the bot only knows what a player
// looking at the screen would.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/json/Json.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Bot {

struct TutorialView {
    int step = 0;
    bool finished = false;
    std::string target;  // empty: none
    std::optional<ih::Vec3> targetPosition;
    std::string banner;  // empty: none shown
};

// A place of the level that the state report lists under "zones" (and the cauldron).
struct ZoneView {
    std::string name;
    std::optional<ih::Vec3> position;  // where to stand to use it
    std::optional<bool> collectable;   // resource nodes
    std::string currency;              // resource nodes: what they yield
    std::optional<bool> open;          // shop, anvil
    std::optional<bool> available;     // unlock zones
    std::optional<int> level;

    bool IsNode() const { return collectable.has_value(); }
};

// A button the UI hit test finds at its own centre: on screen and not covered.
struct ButtonView {
    std::string name;  // the button's object
    ih::Vec2 centre{0.0f};
    bool interactable = false;
    bool upgradeRow = false;          // a row of the blacksmith's upgrade canvas
    std::optional<float> price;       // upgrade rows: the price their label shows
    std::vector<std::string> labels;  // texts on the button and its row
};

// The whole part of what a zone still misses, as its floating labels show it.
struct PriceLabel {
    std::string currency;  // the label's icon, named like the currency
    float amount = 0;
};

struct View {
    double time = 0;
    bool inMenu = false;  // the main menu waits for a tap
    bool playing = false;
    std::optional<ih::Vec3> playerPosition;
    bool canMove = true;
    bool weak = false;
    bool inHell = true;
    float money = 0;
    std::map<std::string, float> goods;  // the player's account without money
    std::map<std::string, int> upgrades;
    std::optional<TutorialView> tutorial;
    std::vector<ZoneView> zones;
    std::string camera;  // the live managed camera, when reported
    std::vector<ButtonView> buttons;
    std::map<std::string, std::vector<PriceLabel>> priceLabels;  // by zone name

    const ZoneView* Zone(std::string_view name) const;
    float Goods() const;  // everything carried but money
    float Amount(std::string_view currency) const;
};

// The state-report part of the view (buttons and labels stay empty).
View ReadState(const ih::Json& state);

// The visible buttons of the running engine's screen-space UI.
std::vector<ButtonView> ReadButtons();
// The price labels floating over each named zone of the running engine's scenes.
std::map<std::string, std::vector<PriceLabel>> ReadPriceLabels(
    const std::vector<std::string>& zones);

// "150", "1.5K", "2M<sprite name=Money>" → the number; none when the text does not start
// with one.
std::optional<float> ParseAmount(std::string_view text);
// The icon named by the first <sprite name=…> tag, or "".
std::string SpriteName(std::string_view text);

}  // namespace Bot
