/*
 * Exercises AudioSource playback on stepped engine frames: a test makes a source, sets its fields,
 * calls Play and advances the clock with Step, then reads state, time, volume and pan back from
 * the component. Frame counts are worked out from the clip's own length, so they hold only while
 * one Step is one DT. Volume and pan are computed on demand from the fields and positions, which
 * is why those tests need neither Play nor Step. The failure cases check that a bad clip leaves
 * the source silent and check what reaches the log. The last test reads the fields from JSON.
 */
#include "platform/audio/AudioSource.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

// Seconds per stepped frame; the tests divide clip lengths by it to get frame counts.
constexpr double DT = 1.0 / 60.0;

class AudioSourceTest : public EngineTest {
protected:
    // Does not start playback: it returns the component so that a test can set loop, pitch or the
    // spatial fields before calling Play.
    AudioSource& MakeSource(const std::string& clip, Vec3 position = {0, 0, 0}) {
        SceneObject* o = SceneObject::Create("Source");
        o->GetTransform().SetPosition(position);
        AudioSource& s = o->AddComponent<AudioSource>();
        s.clip = AudioClip(clip);
        return s;
    }
    // A main camera at the origin looking along +z (right is +x).
    void MakeListener() {
        SceneObject* o = SceneObject::Create("Camera");
        o->AddComponent<Camera>().isMain = true;
    }
};

TEST_F(AudioSourceTest, TheDeviceOpensWithoutAWindowOnTheDummyDriver) {
    AudioSource& s = MakeSource("PickUp.wav");
    s.Play();
    EXPECT_TRUE(Audio::IsDeviceOpen());
    // A driver named in the environment takes the place of the default, so the name is checked
    // only when the variable is not set.
    if (!std::getenv("SDL_AUDIODRIVER")) {
        EXPECT_EQ(Audio::DriverName(), "dummy");
    }
}

TEST_F(AudioSourceTest, PlaybackFollowsTheEngineClockAndEndsWithTheClip) {
    AudioSource& s = MakeSource("PickUp.wav");
    const float length = s.clip.Length();
    ASSERT_NEAR(length, 0.16f, 0.01f);  // tools/make_sounds.py's pick-up
    s.Play();
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_GE(s.MixerChannel(), 0);
    // The cast rounds down: 0.16 s is 9.6 frames, giving 9. After 8 frames (0.133 s) the clip
    // still plays; 2 more make 10 frames (0.167 s), past its end.
    const int frames = int(length / DT);
    Step(frames - 1);
    EXPECT_TRUE(s.IsPlaying());
    EXPECT_NEAR(s.Time(), (frames - 1) * DT, 1e-3);
    Step(2);
    EXPECT_FALSE(s.IsPlaying());
    // Time goes back to 0 at the end instead of resting at the clip's length.
    EXPECT_EQ(s.Time(), 0);
}

TEST_F(AudioSourceTest, ALoopGoesRoundAndPitchShortensThePlay) {
    AudioSource& looped = MakeSource("PickUp.wav");
    looped.loop = true;
    looped.Play();
    AudioSource& fast = MakeSource("PickUp.wav");
    fast.pitch = 2;
    fast.Play();
    const float length = looped.clip.Length();
    // With 0.16 s this is 4 - 1 = 3 frames, or 0.1 s of the clip at double speed. Two more frames
    // make 0.167 s of clip, just past the end.
    Step(int(length / 2 / DT) - 1);
    EXPECT_TRUE(fast.IsPlaying());
    Step(2);
    EXPECT_FALSE(fast.IsPlaying());  // twice as fast: half the time
    // About 27 further frames, so the loop has passed its end at least three times by now.
    Step(int(length / DT) * 3);
    EXPECT_TRUE(looped.IsPlaying());
    EXPECT_LT(looped.Time(), length);
    // A loop switched off takes effect at the next play, as pitch does.
    looped.loop = false;
    EXPECT_TRUE(looped.IsPlaying());
    // Play on a source that is already playing starts it afresh, which is when the changed loop
    // flag is read.
    looped.Play();
    Step(int(length / DT) + 1);
    EXPECT_FALSE(looped.IsPlaying());
}

TEST_F(AudioSourceTest, PitchIsClampedToThePlayableRange) {
    AudioSource& slow = MakeSource("PickUp.wav");
    slow.pitch = 0;  // would never end
    slow.Play();
    const float length = slow.clip.Length();
    // A pitch of 0 is raised to MIN_PITCH, so the play lasts length / MIN_PITCH seconds. The 2
    // extra frames cover the rounding down and leave one to spare.
    Step(int(length / Audio::MIN_PITCH / DT) + 2);
    EXPECT_FALSE(slow.IsPlaying());
}

TEST_F(AudioSourceTest, PauseHoldsThePositionAndUnPauseGoesOn) {
    // Needs a clip longer than the 1 s played here in two halves; PickUp.wav would end during the
    // first.
    AudioSource& s = MakeSource("MusicLevel.wav");
    s.Play();
    Step(30);
    const float at = s.Time();
    s.Pause();
    EXPECT_TRUE(s.IsPaused());
    EXPECT_FALSE(s.IsPlaying());
    Step(30);
    // The 30 frames spent paused add nothing to the position, so playback later resumes from the
    // same value.
    EXPECT_FLOAT_EQ(s.Time(), at);
    s.UnPause();
    Step(30);
    EXPECT_NEAR(s.Time(), at + 30 * DT, 1e-3);
    s.Stop();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_FALSE(s.IsPaused());
}

TEST_F(AudioSourceTest, DisablingTheObjectStopsAndPlayOnAwakeStartsOnEnable) {
    SceneObject* o = SceneObject::Create("Source");
    // Made inactive before the component is added, so that the enabling which triggers playOnAwake
    // comes only after the clip and the flag are set.
    o->SetActive(false);
    AudioSource& s = o->AddComponent<AudioSource>();
    s.clip = AudioClip("MusicMenu.wav");
    s.playOnAwake = true;
    EXPECT_FALSE(s.IsPlaying());
    o->SetActive(true);
    EXPECT_TRUE(s.IsPlaying());
    o->SetActive(false);
    EXPECT_FALSE(s.IsPlaying());
}

TEST_F(AudioSourceTest, AMissingClipIsOneErrorNamingItAndSilence) {
    AudioSource& s = MakeSource("Nope.wav");
    s.Play();
    EXPECT_FALSE(s.IsPlaying());
    s.Play();
    // A second source with the same name adds no error: three plays on two sources log one line,
    // so the report is made per clip name and not per play or per source.
    MakeSource("Nope.wav").Play();
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "\"Nope.wav\" is missing"));
    EXPECT_EQ(s.clip.Length(), 0);
}

TEST_F(AudioSourceTest, ACorruptClipIsOneErrorNamingItAndSilence) {
    ASSERT_TRUE(Storage::CreateDirectories(data->File("content/audio")));
    // The file exists and begins like a wave file, so the failure comes from reading its contents,
    // not from looking it up.
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("content/audio/Bad.wav"), "RIFF not a wave"));
    // The root must point at the test's folder before Play looks for the clip.
    Content::SetRoot(data->File("content"));
    AudioSource& s = MakeSource("Bad.wav");
    s.Play();
    s.Play();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "\"Bad.wav\" cannot be read"));
}

TEST_F(AudioSourceTest, AClipNameThatLeavesTheAudioFolderIsRefused) {
    AudioSource& s = MakeSource("../settings/Money.json");
    s.Play();
    EXPECT_FALSE(s.IsPlaying());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "is not a file of content/audio"));
}

TEST_F(AudioSourceTest, MuteSilencesWithoutStopping) {
    AudioSource& s = MakeSource("MusicLevel.wav");
    s.volume = 0.7f;
    s.Play();
    EXPECT_FLOAT_EQ(s.EffectiveVolume(), 0.7f);
    // No Step follows: the mute flag counts as soon as the volume is next asked for.
    s.mute = true;
    EXPECT_EQ(s.EffectiveVolume(), 0);
    EXPECT_TRUE(s.IsPlaying());
}

struct SpatialCase {
    Vec3 position;
    float blend;
    float volume;  // expected effective volume
    float pan;     // expected pan
};

TEST_F(AudioSourceTest, SpatialBlendPansAndAttenuatesFromTheMainCamera) {
    MakeListener();
    // Volume falls linearly from minDistance to maxDistance: at 6, with limits 1 and 11, it is (11
    // - 6) / (11 - 1) = 0.5. The blend then mixes the 2D and 3D results, so 0.5 gives a volume of
    // (1 + 0.5) / 2 = 0.75 and a pan of (0 + 1) / 2 = 0.5.
    const SpatialCase cases[] = {
        {{6, 0, 0}, 0.0f, 1.0f, 0.0f},     // 2D: position does not matter
        {{6, 0, 0}, 1.0f, 0.5f, 1.0f},     // right, halfway from min to max distance
        {{-6, 0, 0}, 1.0f, 0.5f, -1.0f},   // left
        {{0, 0, 6}, 1.0f, 0.5f, 0.0f},     // straight ahead
        {{0, 0, 0.5f}, 1.0f, 1.0f, 0.0f},  // inside the minimum distance
        {{0, 0, 20}, 1.0f, 0.0f, 0.0f},    // beyond the maximum
        {{6, 0, 0}, 0.5f, 0.75f, 0.5f},    // half 3D
    };
    for (const SpatialCase& c : cases) {
        AudioSource& s = MakeSource("PickUp.wav", c.position);
        s.spatialBlend = c.blend;
        s.minDistance = 1;
        s.maxDistance = 11;
        EXPECT_NEAR(s.EffectiveVolume(), c.volume, 1e-4) << c.position.x << "," << c.position.z;
        EXPECT_NEAR(s.Pan(), c.pan, 1e-4) << c.position.x << "," << c.position.z;
    }
}

TEST_F(AudioSourceTest, WithoutAListenerA3DSoundPlaysAs2D) {
    AudioSource& s = MakeSource("PickUp.wav", {30, 0, 0});
    s.spatialBlend = 1;
    // With no main camera to measure from, the source keeps its full volume and a centred pan
    // instead of falling silent.
    EXPECT_EQ(s.EffectiveVolume(), 1);
    EXPECT_EQ(s.Pan(), 0);
}

TEST_F(AudioSourceTest, ContentNamesAClipByFileNameOrNull) {
    SceneObject* o = SceneObject::Create("Source");
    AudioSource& s = o->AddComponent<AudioSource>();
    JsonReader r("test");
    Json j = Json::parse(R"({"clip": "Sell.wav", "volume": 0.5, "loop": true})");
    ASSERT_TRUE(ReadFields(AudioSource::StaticType(), &s, j, r)) << r.Error();
    EXPECT_EQ(s.clip.Name(), "Sell.wav");
    EXPECT_TRUE(s.loop);
    // Read into the same component, so null has to clear the name left by the read before.
    j = Json::parse(R"({"clip": null})");
    ASSERT_TRUE(ReadFields(AudioSource::StaticType(), &s, j, r));
    EXPECT_TRUE(s.clip.IsEmpty());
    j = Json::parse(R"({"clip": 3})");
    EXPECT_FALSE(ReadFields(AudioSource::StaticType(), &s, j, r));
    EXPECT_NE(r.Error().find("audio file name"), std::string::npos) << r.Error();
}

}  // namespace
}  // namespace ih::test
