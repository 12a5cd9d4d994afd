/*
 * Checks how the audio manager, the haptic limiter and the saved game options behave inside a
 * stepped test engine. Most tests register sound data by name, group it into channel entries,
 * build a manager from those entries and then read the state of the sources the manager made. The
 * data must be registered before the manager that lists it, because the entries hold plain
 * pointers. The options fixture adds a loaded user save, so that a toggle can be followed both to
 * the sources and to the file. The output fixture lets the mixer write to disk and measures
 * loudness from the samples.
 */
#include "persistence/SaveMaster.hpp"
#include "persistence/UserSave.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/json/Json.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/storage/Storage.hpp"
#include "services/AudioManager.hpp"
#include "services/GameOptionsService.hpp"
#include "services/GameSounds.hpp"
#include "services/Haptics.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace ih::test {
namespace {

using namespace PallimorTools::AudioManager;

constexpr double DT = 1.0 / 60.0;

class AudioManagerTest : public EngineTest {
protected:
    // Ownership passes to the asset store of the current engine, so the returned reference is good
    // only while that engine lives. A test that replaces the engine has to register its data
    // afterwards.
    AudioData& Data(const std::string& name, Channels channel, const std::string& clip) {
        auto* d = static_cast<AudioData*>(
            engine->GetService<AssetStore>().Register(name, std::make_unique<AudioData>()));
        d->channel = channel;
        d->audioClip = AudioClip(clip);
        // Runs by hand once the fields are set. Tests that change the clip list later call
        // OnEnable again before they ask for a clip.
        d->OnEnable();
        return *d;
    }
    // No channel is given here: the manager takes it from the first data in the list, so the name
    // serves as a label for the objects and the error messages.
    AudioManager::ChannelData Entry(const std::string& name, int sources, bool canOverride,
                                    std::vector<AudioData*> list) {
        AudioManager::ChannelData e;
        e.name = name;
        e.maxAudioSources = sources;
        e.canOverride = canOverride;
        e.audioDataList = std::move(list);
        return e;
    }
    // A manager whose fields are set before its set-up runs (as content sets them).
    AudioManager& Manager(std::vector<AudioManager::ChannelData> entries, float global = 1) {
        SceneObject* o = SceneObject::Create("AudioManager");
        // The object is switched off before the component is added, because on an active object
        // the set-up would run while channelsData is still empty. SetActive(true) below sets it
        // off.
        o->SetActive(false);
        AudioManager& m = o->AddComponent<AudioManager>();
        m.globalVolume = global;
        m.channelsData = std::move(entries);
        o->SetActive(true);
        return m;
    }
    // The channel's sources in object order (k = 1 ...).
    static AudioSource* SourceOf(const AudioManager& m, size_t channel, size_t k) {
        // k counts from 0 while the object names count from 1, so k = 0 reaches the source on the
        // object whose name ends in _1.
        return m.ChannelList()[channel].audioObjects[k].Get()->Source();
    }
};

TEST_F(AudioManagerTest, SourceCountsAreClampedToOneAndNineHundredNinetyNine) {
    AudioData& a = Data("A", Channels::SFX, "PickUp.wav");
    // Each pair is the count asked for and the count made: 0 and -4 are raised to 1, 3 passes
    // unchanged and 5000 is cut to 999.
    const std::pair<int, size_t> cases[] = {{0, 1}, {-4, 1}, {3, 3}, {5000, 999}};
    for (auto [asked, made] : cases) {
        AudioManager& m = Manager({Entry("SFX", asked, true, {&a})});
        ASSERT_EQ(m.ChannelList().size(), 1u);
        EXPECT_EQ(m.ChannelList()[0].audioObjects.size(), made) << asked;
        EXPECT_EQ(m.AllAudioObjects().size(), made) << asked;
        // Named "{entry}_{k}" under the channel's object, under the manager.
        Transform& holder = m.GetTransform().GetChild(m.GetTransform().ChildCount() - 1);
        EXPECT_EQ(holder.Owner().Name(), "SFX");
        EXPECT_EQ(holder.ChildCount(), made);
        EXPECT_EQ(holder.GetChild(0).Owner().Name(), "SFX_1");
        // Destroy leaves the object pending, and the step lets the removal happen, so the next
        // case does not start beside the previous manager.
        Destroy(&m.Owner());
        Step();
    }
}

// The label "Anything" matches no channel, so Music can only come from the data. The entry's
// canOverride must also be copied down to the audio object, where it is read here.
TEST_F(AudioManagerTest, TheChannelIsTheFirstDataOfTheEntryNotItsName) {
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("Anything", 1, false, {&music})});
    ASSERT_EQ(m.ChannelList().size(), 1u);
    EXPECT_EQ(m.ChannelList()[0].channel, Channels::Music);
    EXPECT_EQ(m.AllAudioObjects()[0]->channel, Channels::Music);
    EXPECT_FALSE(m.AllAudioObjects()[0]->canOverride);
}

TEST_F(AudioManagerTest, TheSameMusicDoesNotRestartWithoutOverrideAndAnotherSwitches) {
    AudioData& one = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioData& two = Data("Music 2", Channels::Music, "MusicLevel.wav");
    // Looping keeps either clip from running out during the steps, which would free the source and
    // hide what is being tested.
    one.loop = two.loop = true;
    AudioManager& m = Manager({Entry("Music", 1, false, {&one, &two})});
    m.Play(Music::Music_1);
    // 30 steps are about half a second, which puts the play head past 0.4 s. A restart would then
    // show as a drop back to 0.
    Step(30);
    AudioSource* s = SourceOf(m, 0, 0);
    const float at = s->Time();
    ASSERT_GT(at, 0.4f);
    m.Play(Music::Music_1);
    EXPECT_FLOAT_EQ(s->Time(), at);  // not restarted
    // Without override the repeat of the same data is ignored, but different data still takes over
    // the single source and starts from the beginning.
    m.Play(Music::Music_2);
    EXPECT_EQ(s->clip.Name(), "MusicLevel.wav");
    EXPECT_EQ(s->Time(), 0);
    EXPECT_TRUE(s->IsPlaying());
}

// The set-up differs from the test above in canOverride = true: after the same half second, the
// second Play puts the play head back to 0.
TEST_F(AudioManagerTest, WithOverrideTheSameSoundRestarts) {
    AudioData& one = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("Music", 1, true, {&one})});
    m.Play(&one);
    Step(30);
    m.Play(&one);
    EXPECT_EQ(SourceOf(m, 0, 0)->Time(), 0);
}

TEST_F(AudioManagerTest, ThreeQuickPlaysOnTwoSourcesReplaceTheFirst) {
    AudioData& a = Data("A", Channels::SFX, "Sell.wav");
    AudioData& b = Data("B", Channels::SFX, "Purchase.wav");
    AudioData& c = Data("C", Channels::SFX, "LevelUp.wav");
    AudioManager& m = Manager({Entry("SFX", 2, true, {&a, &b, &c})});
    // No step runs between the plays, so both sources are still busy when C arrives. A holds index
    // 0 and B index 1; C takes index 0, the one used first, and B goes on playing.
    m.Play("A");
    m.Play("B");
    m.Play("C");
    EXPECT_EQ(m.ChannelList()[0].audioObjects[0]->currentAudioData, &c);
    EXPECT_EQ(m.ChannelList()[0].audioObjects[1]->currentAudioData, &b);
    EXPECT_EQ(SourceOf(m, 0, 0)->clip.Name(), "LevelUp.wav");
    EXPECT_TRUE(SourceOf(m, 0, 1)->IsPlaying());
}

TEST_F(AudioManagerTest, AnEnumValueFindsTheAssetWithASpaceForItsUnderscore) {
    AudioData& one = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("Music", 1, false, {&one})});
    // The ID is the name with its space turned into an underscore, a form an enumerator can have.
    // That lets Play(Music::Music_1) look the data up by the enumerator's own text.
    EXPECT_EQ(one.ID(), "Music_1");
    EXPECT_EQ(m.Find("Music_1"), &one);
    EXPECT_EQ(m.Find("Music 1"), nullptr);  // IDs, not names
    m.Play(Music::Music_1);
    EXPECT_EQ(m.ChannelList()[0].audioObjects[0]->currentAudioData, &one);
    // Music_2 is a valid enumerator without registered data, so the call ends in a warning. The
    // overload taking an ID has a warning of its own wording.
    m.Play(Music::Music_2);
    EXPECT_TRUE(
        log.Contains(LogLevel::Warning,
                     "(Play) Music_2 AudioData was not found or is not an audio enum value."));
    m.Play("Nope");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "(Play) Nope AudioData ID was not found."));
}

TEST_F(AudioManagerTest, VolumeIsRatioTimesVolumeTimesGlobalAndChangeVolumeScalesIt) {
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    music.loop = true;
    music.volumeRatio = 0.8f;
    AudioManager& m = Manager({Entry("Music", 1, false, {&music})}, 1);
    // 0.8 (ratio) x 0.5 (asked) x 1 (global) = 0.4.
    m.Play(&music, 0.5f);
    AudioSource* s = SourceOf(m, 0, 0);
    EXPECT_NEAR(s->volume, 0.4f, 0.004f);
    EXPECT_NEAR(s->EffectiveVolume(), 0.4f, 0.004f);
    // The change reaches a source that is already playing: halving the global volume takes 0.4 to
    // 0.2 without another Play.
    m.ChangeVolume(0.5f);
    EXPECT_NEAR(s->volume, 0.2f, 0.002f);
    EXPECT_NEAR(s->EffectiveVolume(), 0.2f, 0.002f);
    // The default volume (999) is the data's own.
    m.Play(&music);  // the same clip, not overridden: nothing changes
    EXPECT_NEAR(s->volume, 0.2f, 0.002f);
    // Stopping frees the source, so the next Play is no longer an ignored repeat and works the
    // volume out afresh. The 0.5 asked for earlier is gone: 1 x 0.8 x 0.5 = 0.4.
    m.StopAll();
    m.Play(&music);
    EXPECT_NEAR(s->volume, 1 * 0.8f * 0.5f, 1e-5f);
}

TEST_F(AudioManagerTest, ChangeVolumeClampsTheGlobalVolume) {
    AudioData& a = Data("A", Channels::SFX, "Sell.wav");
    AudioManager& m = Manager({Entry("SFX", 1, true, {&a})}, 0.5f);
    // The global volume is held between 0 and 1: 3 becomes 1, -1 becomes 0 and 0.25 is kept. All
    // three results have exact float forms, so they can be compared for equality.
    const std::pair<float, float> cases[] = {{3, 1}, {-1, 0}, {0.25f, 0.25f}};
    for (auto [asked, kept] : cases) {
        m.ChangeVolume(asked);
        EXPECT_EQ(m.globalVolume, kept) << asked;
    }
}

// The choosing methods are called on the data directly, without a manager or source, so many draws
// can be made without any playback.
TEST_F(AudioManagerTest, ShuffleModesChooseClipsAsTheyPromise) {
    AudioData& d = Data("Multi", Channels::SFX, "");
    d.multi = true;
    d.audioClips = {AudioClip("Sell.wav"), AudioClip("Purchase.wav")};
    d.shuffleMode = ShuffleModes::RandomWithoutRepetitions;
    d.OnEnable();
    // Empty matches no clip name, so the first draw has nothing to collide with.
    std::string previous;
    for (int i = 0; i < 40; ++i) {
        const std::string clip = d.GetRandomAudioClipWithoutRepetition().Name();
        EXPECT_NE(clip, previous) << i;  // two clips: they alternate
        previous = clip;
    }
    d.audioClips.push_back(AudioClip("LevelUp.wav"));
    d.OnEnable();
    // Cleared so that the first draw after OnEnable is not compared with the last draw of the
    // two-clip round.
    previous.clear();
    // With three clips there are two candidates for each draw and no fixed pattern to expect, so
    // the rule itself is checked over many draws.
    for (int i = 0; i < 60; ++i) {
        const std::string clip = d.GetRandomAudioClipWithoutRepetition().Name();
        EXPECT_NE(clip, previous) << i;
        previous = clip;
    }
    // After OnEnable the ordered walk begins at the first clip. The fourth expected name shows it
    // wrapping from the third clip back to the first.
    d.OnEnable();
    const std::string order[] = {"Sell.wav", "Purchase.wav", "LevelUp.wav", "Sell.wav"};
    for (const std::string& expected : order)
        EXPECT_EQ(d.GetAudioClipInOrder().Name(), expected);
    // One clip without repetition: replayed. No clips: nothing.
    d.audioClips = {AudioClip("Sell.wav")};
    d.OnEnable();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.GetRandomAudioClipWithoutRepetition().Name(), "Sell.wav");
    d.audioClips.clear();
    d.OnEnable();
    // Each of the three choosers is asked separately, because each has to cope with a list of
    // length zero.
    EXPECT_TRUE(d.GetRandomAudioClipWithoutRepetition().IsEmpty());
    EXPECT_TRUE(d.GetAudioClipInOrder().IsEmpty());
    EXPECT_TRUE(d.GetRandomAudioClip().IsEmpty());
}

// The shuffle mode is left at its default, which gives the clips in list order. Override is
// allowed, so the second Play replaces the first clip on the single source instead of being
// ignored.
TEST_F(AudioManagerTest, AMultiSoundPlaysItsShuffledClipOnTheSource) {
    AudioData& d = Data("Multi", Channels::SFX, "");
    d.multi = true;
    d.audioClips = {AudioClip("Sell.wav"), AudioClip("Purchase.wav")};
    d.OnEnable();
    AudioManager& m = Manager({Entry("SFX", 1, true, {&d})});
    m.Play(&d);
    EXPECT_EQ(SourceOf(m, 0, 0)->clip.Name(), "Sell.wav");
    m.Play(&d);
    EXPECT_EQ(SourceOf(m, 0, 0)->clip.Name(), "Purchase.wav");
}

TEST_F(AudioManagerTest, PauseResumeAndStopActOnTheFirstSourceOfTheSound) {
    AudioData& a = Data("A", Channels::SFX, "LevelUp.wav");
    AudioData& b = Data("B", Channels::SFX, "Sell.wav");
    AudioManager& m = Manager({Entry("SFX", 3, true, {&a, &b})});
    // Two plays of A occupy sources 0 and 1 of the three, which makes it possible to tell acting
    // on the first match from acting on every match.
    m.Play(&a);
    m.Play(&a);
    m.Pause("A");
    EXPECT_TRUE(SourceOf(m, 0, 0)->IsPaused());
    EXPECT_TRUE(SourceOf(m, 0, 1)->IsPlaying());  // only the first found
    m.Resume(&a);
    EXPECT_TRUE(SourceOf(m, 0, 0)->IsPlaying());
    m.Stop("A");
    EXPECT_FALSE(SourceOf(m, 0, 0)->IsPlaying());
    // B belongs to the channel but was not played, so it gets the "not currently playing" warning.
    // The unknown ID Z below fails earlier, at the lookup, with a different text.
    m.Pause(&b);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "(Pause) B AudioData was not found or was not currently playing."));
    m.Resume("Z");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "(Resume) Z AudioData ID was not found."));
    // Laser has no registered data here, so stopping by enumerator ends in a warning too, under
    // the action name "(Stop)".
    m.Stops(SFX::Laser);
    EXPECT_TRUE(log.Contains(
        LogLevel::Warning, "(Stop) Laser AudioData was not found or is not an audio enum value."));
}

TEST_F(AudioManagerTest, MuteSilencesOneChannelAtOnce) {
    AudioData& a = Data("A", Channels::SFX, "LevelUp.wav");
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("SFX", 2, true, {&a}), Entry("Music", 1, false, {&music})});
    m.Play(&a);
    m.Play(&music);
    m.Mute(Channels::SFX, true);
    EXPECT_EQ(SourceOf(m, 0, 0)->EffectiveVolume(), 0);
    // Source 1 has not played anything: a mute covers the idle sources of the channel as well, so
    // a later sound on them starts silent.
    EXPECT_TRUE(SourceOf(m, 0, 1)->mute);
    EXPECT_GT(SourceOf(m, 1, 0)->EffectiveVolume(), 0);
    m.MuteAllChannels(true);
    EXPECT_EQ(SourceOf(m, 1, 0)->EffectiveVolume(), 0);
    // This also lifts the mute set on SFX alone, so mutes do not add up: after two mutes, one call
    // with false makes the channel audible again.
    m.MuteAllChannels(false);
    EXPECT_GT(SourceOf(m, 0, 0)->EffectiveVolume(), 0);
}

TEST_F(AudioManagerTest, BadChannelEntriesAreOneErrorEach) {
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioData& a = Data("A", Channels::SFX, "Sell.wav");
    // Two separate mistakes: the first entry has no data and is dropped whole, while the second
    // keeps its SFX channel and loses only the Music data. That leaves one channel and two errors.
    AudioManager& m = Manager({Entry("Empty", 4, true, {}), Entry("SFX", 2, true, {&a, &music})});
    EXPECT_EQ(m.ChannelList().size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "\"Empty\" lists no AudioData"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Music_1 plays on the Music channel"));
    // The asset exists, but its entry rejected it, so no channel of this manager can play it.
    m.Play(&music);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "(Play) Music_1 AudioData was not found."));
}

TEST_F(AudioManagerTest, SpatializedSoundsWarnOnAChannelAndRegisterOnTheirFirstPlay) {
    AudioData& a = Data("Boom", Channels::SFX, "StrikeAxe.wav");
    a.spatialBlend = 1;
    AudioManager& m = Manager({Entry("SFX", 1, true, {&a})});
    // An ordinary Play still makes the sound on the channel's source; the wrong choice of method
    // costs a warning, not the sound.
    m.Play(&a);
    EXPECT_TRUE(SourceOf(m, 0, 0)->IsPlaying());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Warning,
                                      "playing a spatialized audio (Boom) without using the "
                                      "method \"PlaySpatialized\""));
    SceneObject* o = SceneObject::Create("Tree");
    AudioObject& free = o->AddComponent<AudioObject>();
    // The object brings no data of its own. PlaySpatialized finds "Boom" by ID and gives it to the
    // object, which is why free.Play() below works without an argument.
    m.PlaySpatialized("Boom", &free);
    EXPECT_EQ(m.AllAudioObjects().back().Get(), &free);
    EXPECT_TRUE(free.Source()->IsPlaying());
    EXPECT_EQ(free.Source()->spatialBlend, 1);
    free.Play();
    // One channel source and the free object make 2. Playing the free object again must not add it
    // a second time.
    EXPECT_EQ(m.AllAudioObjects().size(), 2u);  // registered once
}

TEST_F(AudioManagerTest, AnAudioObjectWithoutDataCannotPlay) {
    SceneObject* o = SceneObject::Create("Lonely");
    AudioObject& object = o->AddComponent<AudioObject>();
    object.Play();
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "there is no AudioData attached to \"Lonely\" AudioObject. Can't "
                             "play audio."));
}

TEST_F(AudioManagerTest, MusicPausesInTheBackgroundAndResumesWhenBack) {
    AudioData& a = Data("A", Channels::SFX, "LevelUp.wav");
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    music.loop = true;
    AudioManager& m = Manager({Entry("SFX", 1, true, {&a}), Entry("Music", 1, false, {&music})});
    m.Play(&music);
    m.Play(&a);
    // Losing focus pauses the Music source and leaves the SFX source running.
    engine->NotifyFocus(false);
    EXPECT_TRUE(SourceOf(m, 1, 0)->IsPaused());
    EXPECT_TRUE(SourceOf(m, 0, 0)->IsPlaying());
    // The pause arrives while the music is already stopped for lost focus. Regaining focus resumes
    // it although the pause has not been lifted yet, and the later NotifyPause(false) finds
    // nothing left to resume.
    engine->NotifyPause(true);  // both notifications: paused once, resumed once
    engine->NotifyFocus(true);
    EXPECT_TRUE(SourceOf(m, 1, 0)->IsPlaying());
    engine->NotifyPause(false);
    EXPECT_TRUE(SourceOf(m, 1, 0)->IsPlaying());
    // Music the player paused stays paused when the application comes back.
    m.Pause(&music);
    engine->NotifyFocus(false);
    engine->NotifyFocus(true);
    EXPECT_TRUE(SourceOf(m, 1, 0)->IsPaused());
}

TEST_F(AudioManagerTest, GameSoundsAreSilentWithoutAManager) {
    GameSounds::Play(GameSound::PickUp);
    GameSounds::Strike(2);
    GameSounds::LevelMusic();
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_EQ(AudioManager::Registered(), nullptr);  // and none was made
}

// --- haptics --------------------------------------------------------------------------------

TEST_F(AudioManagerTest, HapticsAreSpacedByATenthOfASecondUnlessForced) {
    EXPECT_FALSE(Haptics::PlayHaptic());  // off at start
    Haptics::SetUseHaptics(true);
    // A full second is well beyond the 0.1 s spacing, so the next call cannot be refused for
    // coming too early.
    StepSeconds(1);
    EXPECT_TRUE(Haptics::PlayHaptic(HapticPreset::HeavyImpact));
    EXPECT_FALSE(Haptics::PlayHaptic());
    Step(3);  // 0.05 s
    EXPECT_FALSE(Haptics::PlayHaptic());
    // At 0.05 s the plain call is refused, but a forced one goes through and starts the spacing
    // again from this moment.
    EXPECT_TRUE(Haptics::PlayHaptic(HapticPreset::LightImpact, true));
    // 7 steps are about 0.117 s. 6 steps would land on 0.1 s itself, where rounding could decide
    // the result.
    Step(7);  // past 0.1 s since the forced one
    EXPECT_TRUE(Haptics::PlayHaptic());
    // Always the light-impact preset.
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::LightImpact), 3);
    EXPECT_EQ(HapticFeedback::PlayCount(HapticPreset::HeavyImpact), 0);
}

// --- options --------------------------------------------------------------------------------

class GameOptionsTest : public AudioManagerTest {
protected:
    // The tests read options through UserSave(), so a missing save has to stop them here: after a
    // fatal failure in SetUp, GoogleTest does not run the test body.
    void SetUp() override {
        AudioManagerTest::SetUp();
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
        ASSERT_NE(SaveMaster::UserSave(), nullptr);
        SaveMaster::LoadAll();
    }
    // Reads the file again at each call instead of asking the service, so a toggle that changed
    // only memory would be noticed. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    Json SavedOptions() const {
        std::string text, error;
        Json j;
        EXPECT_TRUE(Storage::ReadFile(SaveMaster::UserSave()->saveConfig.GetFilePath(), text));
        EXPECT_TRUE(ParseJson(text, j, error)) << error;
        return j["GameOptions"];
    }
};

TEST_F(GameOptionsTest, ToggleSoundOnFreshOptionsMutesSfxAndStoresIt) {
    AudioData& a = Data("A", Channels::SFX, "LevelUp.wav");
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("SFX", 2, true, {&a}), Entry("Music", 1, false, {&music})});
    // The toggle returns the new muted state, so on fresh options the first call gives true and
    // the next one false.
    EXPECT_TRUE(GameOptionsService::ToggleSound());
    EXPECT_TRUE(GameOptionsService::IsSoundMuted());
    EXPECT_TRUE(SourceOf(m, 0, 0)->mute);
    EXPECT_TRUE(SourceOf(m, 0, 1)->mute);
    EXPECT_FALSE(SourceOf(m, 1, 0)->mute);
    EXPECT_EQ(SavedOptions()["IsSoundMuted"], true);
    EXPECT_FALSE(GameOptionsService::ToggleSound());
    EXPECT_EQ(SavedOptions()["IsSoundMuted"], false);
}

TEST_F(GameOptionsTest, MusicAndHapticsTogglesApplyAndStore) {
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("Music", 1, false, {&music})});
    EXPECT_TRUE(GameOptionsService::ToggleMusic());
    EXPECT_TRUE(SourceOf(m, 0, 0)->mute);
    EXPECT_EQ(SavedOptions()["IsMusicMuted"], true);
    // The result has the opposite sense to ToggleMusic: it tells whether haptics are now enabled,
    // not whether they are silenced.
    EXPECT_FALSE(GameOptionsService::ToggleHaptics());  // on by default: now off
    EXPECT_FALSE(Haptics::UseHaptics());
    EXPECT_EQ(SavedOptions()["HapticsEnabled"], false);
    EXPECT_TRUE(GameOptionsService::ToggleHaptics());
    EXPECT_TRUE(Haptics::UseHaptics());
}

TEST_F(GameOptionsTest, SavedOptionsApplyAtTheNextStart) {
    // No manager exists at this point, so the choice has to reach the save even with no source to
    // mute.
    GameOptionsService::MuteSound(true);
    GameOptionsService::EnableHaptics(false);
    // A new run over the same data folder.
    engine.reset();
    // The reset above comes first because assigning directly would build the new engine while the
    // old one was still alive.
    engine = std::make_unique<Engine>(EngineConfig{1});
    SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
    SaveMaster::LoadAll();
    AudioData& a = Data("A", Channels::SFX, "LevelUp.wav");
    AudioData& music = Data("Music 1", Channels::Music, "MusicMenu.wav");
    AudioManager& m = Manager({Entry("SFX", 1, true, {&a}), Entry("Music", 1, false, {&music})});
    // Called once the manager stands, so that the stored mute has sources to land on.
    GameOptionsService::ApplySavedOptions();
    EXPECT_TRUE(SourceOf(m, 0, 0)->mute);
    EXPECT_FALSE(SourceOf(m, 1, 0)->mute);
    EXPECT_FALSE(Haptics::UseHaptics());
    EXPECT_TRUE(GameOptionsService::IsSoundMuted());
}

// --- what is mixed: SDL's disk driver writes the output to a file ----------------------------

class AudioOutputTest : public AudioManagerTest {
protected:
    // SDL picks its driver from the environment when audio is opened, so the old device is closed
    // and the variables are set before a test makes its manager.
    void SetUp() override {
        AudioManagerTest::SetUp();
        Audio::CloseDevice();  // the next source opens the disk driver
        file = data->File("mix.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);  // milliseconds per buffer: faster than real time
    }
    // The device is closed first, so nothing is still writing to the mix file when the base
    // tear-down runs. The variables are then removed so that later tests in the same process do
    // not inherit the disk driver.
    void TearDown() override {
        Audio::CloseDevice();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
        AudioManagerTest::TearDown();
    }
    // Waits (on the mixer's thread, not a clock) until the channel is rendered, then closes
    // the device so the file is complete; the 16-bit samples written.
    std::vector<int16_t> MixedOutput(int channel) {
        // The wait is bounded: after 10000 sleeps of at least 1 ms each, the check below reports a
        // channel that is still mixing instead of hanging the run.
        for (int i = 0; i < 10000 && Audio::IsMixing(channel); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(Audio::IsMixing(channel));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last buffer's write
        Audio::CloseDevice();
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Two bytes make one sample, and the division drops an odd last byte: 4097 bytes give 2048
        // samples, and 4096 bytes are copied.
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // The loudest window's RMS (2048 samples: 46 ms of stereo at 22050 Hz), as a share of
    // full scale.
    static double PeakRms(const std::vector<int16_t>& s) {
        const size_t window = 2048;
        double best = 0;
        // Windows overlap by half (starts at 0, 1024, 2048 ...), so a short sound that falls
        // across one window's edge lies further inside the next. Fewer than 2048 samples give no
        // window and a result of 0.
        for (size_t start = 0; start + window <= s.size(); start += window / 2) {
            double sum = 0;
            // The squares are summed in double because 2048 of them can reach 2 to the power 41,
            // far beyond an int.
            for (size_t i = start; i < start + window; ++i)
                sum += double(s[i]) * s[i];
            // Dividing by 32768 makes the result a share of full scale: a steady 16384 gives 0.5.
            best = std::max(best, std::sqrt(sum / double(window)) / 32768.0);
        }
        return best;
    }
    std::string file;
};

TEST_F(AudioOutputTest, ThePickUpSoundIsHeardAndSilentWhenSfxIsMuted) {
    auto* pickUp = Assets::Settings<AudioData>("PickUp");  // the shipped sound
    ASSERT_NE(pickUp, nullptr);
    AudioManager& m = Manager({Entry("SFX", 4, true, {pickUp})});
    ASSERT_EQ(Audio::DriverName(), "disk");
    GameSounds::Play(GameSound::PickUp);
    const int channel = SourceOf(m, 0, 0)->MixerChannel();
    const double heard = PeakRms(MixedOutput(channel));
    EXPECT_GT(heard, 0.05);

    // The same sound with the channel muted, on a fresh output file.
    std::remove(file.c_str());
    // MixedOutput closed the device to complete the file, so it is opened again. The old file is
    // removed first so that the first sound cannot be read as part of the muted output.
    ASSERT_TRUE(Audio::OpenDevice());
    m.Mute(Channels::SFX, true);
    GameSounds::Play(GameSound::PickUp);
    // The second play goes to the next source, so its mixer channel is taken from index 1.
    const std::vector<int16_t> muted = MixedOutput(SourceOf(m, 0, 1)->MixerChannel());
    // PeakRms gives 0 for an empty vector as well, so the output must be shown to hold samples
    // before its silence means anything.
    ASSERT_FALSE(muted.empty());
    EXPECT_EQ(PeakRms(muted), 0);
}

}  // namespace
}  // namespace ih::test
