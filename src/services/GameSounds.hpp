// The game's sounds, by the IDs of their assets in content/settings, played through the
// audio manager when one runs (silent otherwise: tests and tools without the start scene).
//
//   GameSounds::Play(GameSound::Sell);     // goods traded at the shop
//   GameSounds::Strike(toolIndex);         // a harvest hit with a Tools value (FORK = 0 ...)
#pragma once

#include "platform/reflect/Enum.hpp"

// Value names are the asset IDs.
enum class GameSound {
    PickUp = 0,       // a collectible lands on the character
    Strike_Fork = 1,  // harvest hits, one per tool
    Strike_Axe = 2,
    Strike_Rod = 3,
    Strike_Scythe = 4,
    Sell = 5,          // goods turned into money (coins)
    Purchase = 6,      // an upgrade bought
    Level_Up = 7,      // a zone's level-up fanfare
    Payment_Tick = 8,  // one payment tick into a zone
    Button_Click = 9,
    Weak_Warning = 10,  // the bubble ran out: the character turns weak
};

class GameSounds {
public:
    static void Play(GameSound sound);
    // Tools index: FORK 0, AXE 1, ROD 2, SYCTHE 3; others play nothing.
    static void Strike(int tool);
    // The music loops: the main menu's and the level's (one music plays at a time).
    static void MenuMusic();
    static void LevelMusic();
};

IH_ENUM(GameSound, PickUp, Strike_Fork, Strike_Axe, Strike_Rod, Strike_Scythe, Sell, Purchase,
        Level_Up, Payment_Tick, Button_Click, Weak_Warning)
