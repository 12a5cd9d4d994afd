// The options (sound, music, haptics): each change is applied at once and stored in the
// user save's GameOptions, which is written.
#pragma once

class GameOptionsService {
public:
    static bool IsSoundMuted();
    static bool IsMusicMuted();
    static bool HapticsEnabled();

    static void MuteSound(bool value);
    static void MuteMusic(bool value);
    static void EnableHaptics(bool value);
    // The new value (the negation of the saved one), applied and stored.
    static bool ToggleSound();
    static bool ToggleMusic();
    static bool ToggleHaptics();

    // Applies the saved options to the audio manager and the haptics gate without writing
    // (the start-up, once the user save is loaded).
    static void ApplySavedOptions();
};
