/*
 * Switches sound, music and haptics on the live systems and keeps the choices in the user save. A
 * setter acts on the audio manager or haptics gate first, then writes its flag and saves, while
 * the getters read the save alone. A missing save or manager is tolerated, so a change can take
 * effect without being stored, or be stored without being heard.
 */
#include "services/GameOptionsService.hpp"

#include "persistence/SaveMaster.hpp"
#include "persistence/UserSave.hpp"
#include "platform/app/Application.hpp"
#include "services/AudioManager.hpp"
#include "services/Haptics.hpp"

using PallimorTools::AudioManager::AudioManager;
using PallimorTools::AudioManager::Channels;

namespace {

// Points into the save itself, so writing through it changes what Store() saves. It is null
// without a save and is fetched anew by each caller.
GameOptionData* Options() {
    UserSave* save = SaveMaster::UserSave();
    return save ? &save->GameOptions : nullptr;
}

void Store() {
    if (UserSave* save = SaveMaster::UserSave()) save->Save();
}

void MuteChannel(Channels channel, bool value) {
    if (AudioManager* manager = AudioManager::Registered()) manager->Mute(channel, value);
}

}  // namespace

bool GameOptionsService::IsSoundMuted() {
    const GameOptionData* o = Options();
    return o && o->IsSoundMuted;
}

bool GameOptionsService::IsMusicMuted() {
    const GameOptionData* o = Options();
    return o && o->IsMusicMuted;
}

// Without a save haptics count as on, just as sound and music count as unmuted.
bool GameOptionsService::HapticsEnabled() {
    const GameOptionData* o = Options();
    return o ? o->HapticsEnabled : true;
}

void GameOptionsService::MuteSound(bool value) {
    MuteChannel(Channels::SFX, value);
    if (GameOptionData* o = Options()) o->IsSoundMuted = value;
    Store();
}

void GameOptionsService::MuteMusic(bool value) {
    MuteChannel(Channels::Music, value);
    if (GameOptionData* o = Options()) o->IsMusicMuted = value;
    Store();
}

void GameOptionsService::EnableHaptics(bool value) {
    Haptics::SetUseHaptics(value);
    if (GameOptionData* o = Options()) o->HapticsEnabled = value;
    Store();
}

bool GameOptionsService::ToggleSound() {
    const bool value = !IsSoundMuted();
    MuteSound(value);
    return value;
}

bool GameOptionsService::ToggleMusic() {
    const bool value = !IsMusicMuted();
    MuteMusic(value);
    return value;
}

bool GameOptionsService::ToggleHaptics() {
    const bool value = !HapticsEnabled();
    EnableHaptics(value);
    return value;
}

// Passes on false values too, so a channel muted earlier is unmuted when the save says so.
void GameOptionsService::ApplySavedOptions() {
    MuteChannel(Channels::SFX, IsSoundMuted());
    MuteChannel(Channels::Music, IsMusicMuted());
    Haptics::SetUseHaptics(HapticsEnabled());
}

namespace {
// What the player hears and feels: true is on.
ih::Json OptionsReport() {
    // Null rather than an object, since the getters' defaults would otherwise report everything as
    // on.
    if (!SaveMaster::UserSave()) return nullptr;
    ih::Json j = ih::Json::object();
    j["sound"] = !GameOptionsService::IsSoundMuted();
    j["music"] = !GameOptionsService::IsMusicMuted();
    j["haptics"] = GameOptionsService::HapticsEnabled();
    return j;
}
}  // namespace

IH_STATE_REPORT(65, "options", OptionsReport)
