/*
 * Turns the engine's JSON state report and its live UI into plain records. ReadState fills the
 * report half of a View, and ReadButtons and ReadPriceLabels return the UI half separately, so the
 * caller has to store their results in the same View. The small parsers are shared: Position and
 * Get check the JSON type before converting, while ParseAmount and SpriteName take a label's text
 * apart. Input that is absent or of the wrong type becomes a default or an empty optional, not an
 * error.
 */
#include "bot/BotView.hpp"

#include "platform/scene/Engine.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/UiSystem.hpp"
#include "player/PlayerDataManager.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

namespace Bot {

namespace {

// Takes exactly three numbers. An array of another length or with a non-number in it reads as no
// position at all, never as a partly filled one.
std::optional<ih::Vec3> Position(const ih::Json& j) {
    if (!j.is_array() || j.size() != 3) return std::nullopt;
    for (const auto& c : j)
        if (!c.is_number()) return std::nullopt;
    return ih::Vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
}

template <class T>
std::optional<T> Get(const ih::Json& j, const char* key) {
    // The type is tested before the conversion, so a wrong type gives none just like a missing
    // key, and callers choose their default with value_or.
    if (!j.is_object()) return std::nullopt;
    auto it = j.find(key);
    if (it == j.end()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) return it->get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) return it->get<std::string>();
    } else {
        if (it->is_number()) return it->get<T>();
    }
    return std::nullopt;
}

// The text with its rich-text tags removed and its ends trimmed.
std::string PlainText(std::string_view text) {
    std::string out;
    bool inTag = false;
    // The order of the three tests matters: '<' switches copying off before it would be copied,
    // and '>' switches it on again only after it was skipped. "2M<sprite name=Money>" becomes
    // "2M".
    for (char c : text) {
        if (c == '<') inTag = true;
        if (!inTag) out += c;
        if (c == '>') inTag = false;
    }
    // The parameter is unsigned char because std::isspace is undefined for negative char values,
    // which UTF-8 bytes can be.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    out.erase(out.begin(), std::find_if(out.begin(), out.end(), notSpace));
    out.erase(std::find_if(out.rbegin(), out.rend(), notSpace).base(), out.end());
    return out;
}

}  // namespace

// The pointer leads into `zones`, so it is valid only while that vector is unchanged. The first
// zone of the name wins.
const ZoneView* View::Zone(std::string_view name) const {
    for (const ZoneView& z : zones)
        if (z.name == name) return &z;
    return nullptr;
}

// Adds up amounts of different goods as one load. Money is not among them because ReadState stores
// it in its own field.
float View::Goods() const {
    float sum = 0;
    for (const auto& [name, amount] : goods)
        sum += amount;
    return sum;
}

// A currency the account does not list counts as 0, the same as having none of it.
float View::Amount(std::string_view currency) const {
    if (currency == "Money") return money;
    auto it = goods.find(std::string(currency));
    return it == goods.end() ? 0.0f : it->second;
}

// Each section is read on its own, so a report lacking one still fills the others. Anything but an
// object yields a View with its default values.
View ReadState(const ih::Json& state) {
    View v;
    if (!state.is_object()) return v;
    v.time = Get<double>(state, "time").value_or(0);
    const std::string gameState = Get<std::string>(state, "gameState").value_or("");
    v.playing = gameState == "GAME";
    if (auto menus = state.find("menus"); menus != state.end() && menus->is_object()) {
        const std::string mainMenu = Get<std::string>(*menus, "MainMenu").value_or("");
        // Both conditions are needed: the game state must be MENU and the main menu itself fully
        // "Shown".
        v.inMenu = gameState == "MENU" && mainMenu == "Shown";
    }
    if (auto p = state.find("player"); p != state.end() && p->is_object()) {
        if (auto pos = p->find("position"); pos != p->end()) v.playerPosition = Position(*pos);
        // These fallbacks repeat the defaults of View's own members, so a player section without
        // the flags reads the same as no player section. Change them together.
        v.canMove = Get<bool>(*p, "canMove").value_or(true);
        v.weak = Get<bool>(*p, "weak").value_or(false);
        v.inHell = Get<bool>(*p, "inHell").value_or(true);
    }
    if (auto a = state.find("accounts"); a != state.end() && a->is_object())
        if (auto player = a->find("Player"); player != a->end() && player->is_object())
            for (const auto& [name, amount] : player->items()) {
                if (!amount.is_number()) continue;
                if (name == "Money")
                    v.money = amount.get<float>();
                else
                    v.goods[name] = amount.get<float>();
            }
    if (auto u = state.find("upgrades"); u != state.end() && u->is_object())
        for (const auto& [name, level] : u->items())
            if (level.is_number_integer()) v.upgrades[name] = level.get<int>();
    if (auto t = state.find("tutorial"); t != state.end() && t->is_object()) {
        // Set whenever the section exists, even an empty one, so an empty `tutorial` means that
        // the report had none.
        TutorialView tv;
        tv.step = Get<int>(*t, "step").value_or(0);
        tv.finished = Get<bool>(*t, "finished").value_or(false);
        tv.target = Get<std::string>(*t, "target").value_or("");
        if (auto tp = t->find("targetPosition"); tp != t->end()) tv.targetPosition = Position(*tp);
        tv.banner = Get<std::string>(*t, "banner").value_or("");
        v.tutorial = tv;
    }
    if (auto z = state.find("zones"); z != state.end() && z->is_object())
        for (const auto& [name, entry] : z->items()) {
            if (!entry.is_object()) continue;
            ZoneView zv;
            zv.name = name;
            if (auto pos = entry.find("position"); pos != entry.end()) zv.position = Position(*pos);
            // Left without value_or on purpose: IsNode asks whether the key was there, so a node
            // that cannot be collected now (false) must differ from a zone that is no node (none).
            zv.collectable = Get<bool>(entry, "collectable");
            zv.currency = Get<std::string>(entry, "currency").value_or("");
            zv.open = Get<bool>(entry, "open");
            zv.available = Get<bool>(entry, "available");
            zv.level = Get<int>(entry, "level");
            v.zones.push_back(std::move(zv));
        }
    // The cauldron has a section of its own in the report. Listing it as one more zone lets
    // Zone("Cauldron") find it, with just a name and perhaps a position set.
    if (auto c = state.find("cauldron"); c != state.end() && c->is_object()) {
        ZoneView zv;
        zv.name = "Cauldron";
        if (auto pos = c->find("position"); pos != c->end()) zv.position = Position(*pos);
        v.zones.push_back(std::move(zv));
    }
    v.camera = Get<std::string>(state, "camera").value_or("");
    return v;
}

// For "1.5K<sprite name=Money>" the tag goes first, from_chars reads 1.5 and stops at 'K', and the
// suffix "K" scales the result to 1500.
std::optional<float> ParseAmount(std::string_view text) {
    const std::string plain = PlainText(text);
    if (plain.empty()) return std::nullopt;
    float value = 0;
    const char* begin = plain.data();
    const char* end = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars also accepts "inf" and "nan", so the finite test keeps such words from passing as
    // amounts.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    const std::string_view suffix(ptr, size_t(end - ptr));
    static constexpr std::pair<std::string_view, float> MAGNITUDES[] = {
        {"", 1.0f}, {"K", 1e3f}, {"M", 1e6f}, {"B", 1e9f}, {"T", 1e12f}};
    // The whole rest of the text must equal a suffix, case included. "150 / 200" leaves " / 200"
    // and "2k" leaves "k", so both give none.
    for (const auto& [s, scale] : MAGNITUDES)
        if (suffix == s) return value * scale;
    return std::nullopt;
}

std::string SpriteName(std::string_view text) {
    constexpr std::string_view tag = "<sprite name=";
    const size_t at = text.find(tag);
    if (at == std::string_view::npos) return "";
    const size_t start = at + tag.size();
    const size_t close = text.find('>', start);
    if (close == std::string_view::npos) return "";
    std::string name(text.substr(start, close - start));
    // Both name="Money" and name=Money give Money. The size test keeps a single quote character
    // from counting as the opening and the closing one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

std::vector<ButtonView> ReadButtons() {
    std::vector<ButtonView> out;
    for (ih::Button* button : ih::FindObjectsOfType<ih::Button>(false)) {
        if (!button->IsActiveAndEnabled()) continue;
        auto* rect = button->GetComponent<ih::RectTransform>();
        if (!rect) continue;
        const ih::Vec2 centre = rect->WorldRect().Center();
        // Seen only where a tap at its centre would reach it: on screen and not covered.
        if (ih::UiSystem::ButtonOf(ih::Ui::HitTest(centre)) != button) continue;
        ButtonView b;
        b.name = button->Owner().Name();
        b.centre = centre;
        b.interactable = button->IsInteractable();
        ih::SceneObject* row = &button->Owner();
        // For an upgrade the search for texts widens from the button to its whole panel, since the
        // price may stand beside the button and not on it.
        if (auto* panel = button->GetComponentInParent<UpgradePanel>()) {
            b.upgradeRow = true;
            row = &panel->Owner();
        }
        for (ih::Text* t : row->GetComponentsInChildren<ih::Text>()) {
            b.labels.push_back(t->text);
            // The first text that parses as an amount becomes the price, and later numbers in the
            // row do not replace it.
            if (b.upgradeRow && !b.price) b.price = ParseAmount(t->text);
        }
        out.push_back(std::move(b));
    }
    return out;
}

std::map<std::string, std::vector<PriceLabel>> ReadPriceLabels(
    const std::vector<std::string>& zones) {
    std::map<std::string, std::vector<PriceLabel>> out;
    const std::set<std::string, std::less<>> wanted(zones.begin(), zones.end());
    ih::Engine::Current().Scenes().ForEachObject(
        [&](ih::SceneObject& o) {
            // Once a name has an entry, further objects of the same name are skipped, so labels of
            // two objects are never mixed.
            if (!wanted.contains(o.Name()) || out.contains(o.Name())) return;
            // Creates the entry before any label is read: a zone that was found without price
            // labels has an empty list, one that was not found has no entry.
            auto& labels = out[o.Name()];
            for (ih::Text* t : o.GetComponentsInChildren<ih::Text>()) {
                const std::string icon = SpriteName(t->text);
                const auto amount = ParseAmount(t->text);
                // A price label needs both parts: "120<sprite name=Money>" gives Money and 120,
                // while a plain caption or a lone number is passed over.
                if (!icon.empty() && amount) labels.push_back(PriceLabel{icon, *amount});
            }
        },
        false);
    return out;
}

}  // namespace Bot
