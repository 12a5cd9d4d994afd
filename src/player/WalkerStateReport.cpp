// --state-out "player": the Player (position, speed, bubble and weak state, the tool in
// hand, the number of items on its back stack), or else the joystick-driven character's
// position and speed; "upgrades": the saved level of every upgrade type.
#include "_Game/Menus/InGame.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "player/CharacterMovement.hpp"
#include "player/Player.hpp"

#include <cctype>

namespace {

using PallimorTools::CharacterController::Scripts::Runtime::Controllers::SimpleCharacterController;

ih::Json Vec(const ih::Vec3& p) {
    return ih::Json::array({p.x, p.y, p.z});
}

// Lower-cases an enum name for use as a JSON key: "SPEED" becomes "speed".
std::string LowerName(std::string_view name) {
    std::string out(name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a plain char may be negative.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "bubbleLeft" and "tool" start as null and are filled in below only when they apply, so both keys
// are present in every player report.
ih::Json PlayerReport(Player& player) {
    ih::Json j{{"position", Vec(player.GetTransform().Position())},
               {"speed", player.CurrentSpeed()},
               {"inHell", player.InHell()},
               {"weak", player.IsWeak()},
               {"canMove", player.CanMove()},
               {"bubbleLeft", nullptr},
               {"tool", nullptr},
               {"stack", player.StackCount()}};
    // The time left is read from the in-game menu, not from the player. Without a countdown, a
    // menu or a value from it, the field stays null.
    if (player.InCountdown())
        if (Menus::InGame* hud = Menus::InGame::Created())
            if (auto left = hud->CountdownLeft()) j["bubbleLeft"] = *left;
    if (auto tool = player.ShownTool())
        j["tool"] = std::string(ih::EnumTraits<Tools>::Info().FindValue(int64_t(*tool))->name);
    return j;
}

// A Player takes precedence. Failing that, the first character controller with a joystick is
// reported, and null when there is neither.
ih::Json WalkerReport() {
    if (Player* player = ih::FindObjectOfType<Player>(false)) return PlayerReport(*player);
    SimpleCharacterController* walker = nullptr;
    for (SimpleCharacterController* c : ih::FindObjectsOfType<SimpleCharacterController>(false))
        if (c->Joystick()) {
            walker = c;
            break;
        }
    if (!walker) return nullptr;
    return ih::Json{{"position", Vec(walker->GetTransform().Position())},
                    {"speed", walker->Speed()}};
}

// Null without a player save, which a reader can tell apart from levels of 0.
ih::Json UpgradesReport() {
    PlayerSave* save = SaveMaster::PlayerSave();
    if (!save) return nullptr;
    ih::Json j = ih::Json::object();
    // Walks the reflected enum entries, so a type added to IH_ENUM is picked up here. A type for
    // which SavedLevel finds no field is left out of the object.
    for (const auto& e : ih::EnumTraits<UpgradeType>::Info().entries)
        if (const int* level = PlayerDataManager::SavedLevel(*save, UpgradeType(e.value)))
            j[LowerName(e.name)] = *level;
    return j;
}

}  // namespace

IH_STATE_REPORT(55, "player", WalkerReport)
IH_STATE_REPORT(56, "upgrades", UpgradesReport)
