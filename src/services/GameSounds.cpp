/*
 * Forwards each request to the registered audio manager, which looks the sound up by its enum
 * value's name.
 */
#include "services/GameSounds.hpp"

#include "services/AudioManager.hpp"

using PallimorTools::AudioManager::AudioManager;
using PallimorTools::AudioManager::Music;

void GameSounds::Play(GameSound sound) {
    if (AudioManager* manager = AudioManager::Registered()) manager->Play(sound);
}

void GameSounds::Strike(int tool) {
    // Tool 2 gives 1 + 2 = 3, Strike_Rod; without this check tool 4 would play Sell.
    if (tool < 0 || tool > 3) return;
    Play(GameSound(int(GameSound::Strike_Fork) + tool));
}

// "Music 1" is the menu's loop, "Music 2" the level's.
void GameSounds::MenuMusic() {
    if (AudioManager* manager = AudioManager::Registered()) manager->Play(Music::Music_1);
}

void GameSounds::LevelMusic() {
    if (AudioManager* manager = AudioManager::Registered()) manager->Play(Music::Music_2);
}
