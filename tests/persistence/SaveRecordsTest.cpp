/*
 * Tests the game's own save records, PlayerSave and UserSave, as the shipped SaveMaster asset
 * holds them, along with the UserTracker component that saves on pause and quit. The fixture fixes
 * the clock and loads the asset, and Restart stands for a second run by building a new engine over
 * the same data folder. Most tests put a file on disk or change a record, call Load or LoadAll,
 * and then compare the fields, the log and the file. Records are reached through the static
 * accessors of SaveMaster, so they must be fetched again after a restart.
 */
#include "core/Singleton.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/UserTracker.hpp"
#include "platform/json/Json.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <fstream>

namespace ih::test {
namespace {

using PallimorTools::Core::Save::DirectoryMode;
using PallimorTools::Core::Save::FileConfiguration;

std::string ReadText(const std::string& path) {
    std::string text;
    Storage::ReadFile(path, text);
    return text;
}

// Drops the parse result, since callers look up single keys and a file that did not parse fails
// their comparison.
Json ReadJson(const std::string& path) {
    Json j;
    std::string error;
    ParseJson(ReadText(path), j, error);
    return j;
}

class SaveRecordsTest : public EngineTest {
protected:
    void SetUp() override {
        // The base goes first: loading the asset below needs the engine it sets up.
        EngineTest::SetUp();
        // With a fixed clock the dates in files can be compared literally; this one is written as
        // 03/09/2024 14:05:07.
        DateTime::SetNowForTests(*DateTime::FromFields(2024, 3, 9, 14, 5, 7));
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);  // the shipped asset
        // A fatal failure in SetUp keeps the test body from running, where the path helpers would
        // use the records without a check.
        ASSERT_NE(SaveMaster::Instance(), nullptr);
    }
    void TearDown() override {
        // The time was set through a static call and would otherwise carry over into later tests
        // of the same process.
        DateTime::SetNowForTests(std::nullopt);
        EngineTest::TearDown();
    }
    // A new run of the program over the same data folder.
    void Restart() {
        // The old engine must be gone before the new one is built. Assigning alone would construct
        // the second while the first still exists. References to old components and records end
        // here.
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        SaveMaster::LoadByName(SaveMaster::RESOURCE_NAME);
    }
    std::string UserPath() const { return SaveMaster::UserSave()->saveConfig.GetFilePath(); }
    std::string PlayerPath() const { return SaveMaster::PlayerSave()->saveConfig.GetFilePath(); }
};

TEST_F(SaveRecordsTest, ShippedSaveMasterHoldsTwoRecordsInTwoFiles) {
    ASSERT_NE(SaveMaster::UserSave(), nullptr);
    ASSERT_NE(SaveMaster::PlayerSave(), nullptr);
    // With a shared path, each record's save would replace the other's file.
    EXPECT_NE(UserPath(), PlayerPath());
    EXPECT_TRUE(SaveMaster::UserSave()->saveConfig.IsInsideDataFolder());
    EXPECT_TRUE(SaveMaster::PlayerSave()->saveConfig.IsInsideDataFolder());
    EXPECT_EQ(UserPath(), data->File("UserSave.save"));
    EXPECT_EQ(PlayerPath(), data->File("PlayerSave.save"));
}

TEST_F(SaveRecordsTest, FreshPlayerSaveFileHasTheDocumentedLayout) {
    // There are no files yet, so the records take their reset values. Note that upgradeBought
    // starts at 1 while the levels start at 0.
    SaveMaster::LoadAll();
    PlayerSave* p = SaveMaster::PlayerSave();
    ASSERT_TRUE(p->Save());
    // Key names are compared letter by letter, SyctheLevel included. Renaming one would make
    // existing files look as if they lack the field, and its stored value would not be read.
    EXPECT_EQ(
        ReadText(PlayerPath()),
        R"({"saveConfig":{"directoryMode":0,"directory":"","fileName":"PlayerSave","fileExtension":"save"},)"
        R"("Ftue":{"TutoFinished":false,"TutoStep":0},"LevelToLoad":0,"upgradeBought":1,)"
        R"("BagLevel":0,"SpeedLevel":0,"BubbleLevel":0,"HealthLevel":0,"AttackLevel":0,)"
        R"("ForkLevel":0,"AxeLevel":0,"RodLevel":0,"SyctheLevel":0})");
}

TEST_F(SaveRecordsTest, FirstRunCountsOneSessionAndLeavesThePlayerSaveUnwritten) {
    SaveMaster::LoadAll();
    UserSave* u = SaveMaster::UserSave();
    EXPECT_EQ(u->SessionCount, 0);
    // Loading alone leaves the count at 0. This call adds one, stamps the current time and writes
    // the file at once.
    u->RegisterSessionStart();
    EXPECT_EQ(
        ReadText(UserPath()),
        R"({"saveConfig":{"directoryMode":0,"directory":"","fileName":"UserSave","fileExtension":"save"},)"
        R"("SessionCount":1,"LastTimePlayed":{"sDate":"03/09/2024 14:05:07"},)"
        R"("GameOptions":{"IsSoundMuted":false,"IsMusicMuted":false,"HapticsEnabled":true,)"
        R"("NoAds":false}})");
    EXPECT_FALSE(Storage::FileExists(PlayerPath()));

    // Each run adds exactly one.
    for (int run = 2; run <= 3; ++run) {
        // In the pass for run 2 the file holds 1, so loading gives run - 1 = 1 and registering
        // writes 2. Using run as the second gives each pass its own date.
        Restart();
        DateTime::SetNowForTests(*DateTime::FromFields(2024, 3, 10, 8, 0, run));
        SaveMaster::LoadAll();
        EXPECT_EQ(SaveMaster::UserSave()->SessionCount, run - 1);
        SaveMaster::UserSave()->RegisterSessionStart();
        EXPECT_EQ(ReadJson(UserPath())["SessionCount"], run);
        EXPECT_EQ(SaveMaster::UserSave()->LastTimePlayed.Get(),
                  *DateTime::FromFields(2024, 3, 10, 8, 0, run));
    }
}

TEST_F(SaveRecordsTest, UnreadableFilesGiveResetValues) {
    for (const std::string& path : {UserPath(), PlayerPath()})
        std::ofstream(path) << "{\"Sessi";
    UserSave* u = SaveMaster::UserSave();
    PlayerSave* p = SaveMaster::PlayerSave();
    // None of these are reset values, so the checks below cannot pass on fields that the failed
    // load left alone.
    u->SessionCount = 7;
    u->GameOptions.HapticsEnabled = false;
    p->LevelToLoad = 4;
    p->upgradeBought = 9;
    p->AxeLevel = 2;
    p->Ftue.TutoStep = 5;
    SaveMaster::LoadAll();
    EXPECT_EQ(u->SessionCount, 0);
    EXPECT_TRUE(u->GameOptions.HapticsEnabled);
    // A reset date is the current time, which the fixture has fixed, and not an empty one.
    EXPECT_EQ(u->LastTimePlayed.Text(), "03/09/2024 14:05:07");
    EXPECT_EQ(p->LevelToLoad, 0);
    EXPECT_EQ(p->upgradeBought, 1);
    EXPECT_EQ(p->AxeLevel, 0);
    EXPECT_EQ(p->Ftue.TutoStep, 0);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "[Save] Error, fail to load file at " + UserPath() + " ("));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error,
                                      "[Save] Error, fail to load file at " + PlayerPath() + " ("));
}

// Values a damaged file may hold that the game cannot go on from.
TEST_F(SaveRecordsTest, OutOfRangeCountsAreBroughtBackIntoRange) {
    // One bad value does not cost the player the rest: the load succeeds, -3 becomes 0 with a
    // warning, and AxeLevel keeps the 1 from the file.
    std::ofstream(PlayerPath()) << R"({"LevelToLoad":-3,"AxeLevel":1})";
    // This is the largest 32-bit int. Adding a session would overflow, so the count stays where it
    // is.
    std::ofstream(UserPath()) << R"({"SessionCount":2147483647})";
    PlayerSave* p = SaveMaster::PlayerSave();
    UserSave* u = SaveMaster::UserSave();
    EXPECT_TRUE(p->Load());
    EXPECT_EQ(p->LevelToLoad, 0);
    EXPECT_EQ(p->AxeLevel, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[Save] PlayerSave LevelToLoad -3 is below 0: level 0 is loaded"));
    EXPECT_TRUE(u->Load());
    u->RegisterSessionStart();
    EXPECT_EQ(u->SessionCount, 2147483647);
}

TEST_F(SaveRecordsTest, OlderPlayerSaveKeepsTheFieldsItLacks) {
    std::ofstream(PlayerPath()) << R"({"LevelToLoad":2,"upgradeBought":3,"AxeLevel":1})";
    PlayerSave* p = SaveMaster::PlayerSave();
    // Set before the load and absent from the file, so the 4 must survive while the fields the
    // file does hold are replaced.
    p->SyctheLevel = 4;
    EXPECT_TRUE(p->Load());
    EXPECT_EQ(p->LevelToLoad, 2);
    EXPECT_EQ(p->upgradeBought, 3);
    EXPECT_EQ(p->AxeLevel, 1);
    EXPECT_EQ(p->SyctheLevel, 4);
}

TEST_F(SaveRecordsTest, ALocationInsideTheFileDoesNotMoveTheSave) {
    TempDir elsewhere;
    // The file names a different folder and file name in its own saveConfig. That part must not
    // take effect, or a copied or edited file could redirect later saves.
    std::ofstream(UserPath())
        << R"({"saveConfig":{"directoryMode":1,"directory":")" << elsewhere.Path()
        << R"(","fileName":"moved","fileExtension":"save"},"SessionCount":4})";
    UserSave* u = SaveMaster::UserSave();
    ASSERT_TRUE(u->Load());
    EXPECT_EQ(u->SessionCount, 4);
    EXPECT_EQ(u->saveConfig.GetFilePath(), data->File("UserSave.save"));
    // Proves it with a write: 4 becomes 5 in the original file, and the other folder stays empty.
    u->RegisterSessionStart();
    EXPECT_EQ(ReadJson(data->File("UserSave.save"))["SessionCount"], 5);
    EXPECT_TRUE(Storage::ListFiles(elsewhere.Path()).empty());
}

TEST_F(SaveRecordsTest, DeletingBeforeAnySaveOrLoadUsesTheAuthoredLocation) {
    auto p = PlayerSave::Create();  // a record whose location has not been installed yet
    // Assigned straight to the field with no Save or Load in between, so the deletion has to work
    // from this value.
    p->saveConfig =
        FileConfiguration(DirectoryMode::RelativeToPersistentDataPath, "", "Spare", "save");
    std::ofstream(data->File("Spare.save")) << "{}";
    ASSERT_TRUE(Storage::FileExists(data->File("Spare.save")));
    p->DeleteFileInEditor();
    EXPECT_FALSE(Storage::FileExists(data->File("Spare.save")));
}

TEST_F(SaveRecordsTest, SerializedDateReadsBackAndUnreadableTextGivesNow) {
    SerializedDate d;
    // Each part has a different value, so a swapped order would show. The text puts the month
    // first and uses a 24-hour clock.
    const DateTime when = *DateTime::FromFields(1999, 12, 31, 23, 59, 58);
    d.Set(when);
    EXPECT_EQ(d.Text(), "12/31/1999 23:59:58");
    EXPECT_EQ(d.Get(), when);
    JsonReader r;
    // Reading succeeds because the value is a string; that it is no date shows only in the logged
    // error and in Get falling back to the current time. The fixed clock makes the two times
    // equal.
    ASSERT_TRUE(FromJson(d, Json{{"sDate", "yesterday-ish"}}, r));
    EXPECT_EQ(d.Get(), DateTime::Now());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cant parse yesterday-ish"));
}

TEST_F(SaveRecordsTest, TutorialStepsWriteThePlayerSave) {
    SaveMaster::LoadAll();
    PlayerSave::FTUEData& ftue = SaveMaster::PlayerSave()->Ftue;
    std::vector<int> steps;
    // Runs inside StepCompleted. At step 1 there is no file yet, and at step 2 the file still says
    // 1, so in both cases the stored step differs from s. Listeners therefore must not read the
    // new step from disk.
    Subscription sub = ftue.TutoStepCompleted.Subscribe([&](int s) {
        steps.push_back(s);
        EXPECT_FALSE(Storage::FileExists(PlayerPath()) &&
                     ReadJson(PlayerPath())["Ftue"]["TutoStep"] == s)
            << "the event comes before the write";
    });
    ftue.StepCompleted();
    ftue.StepCompleted();
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadJson(PlayerPath())["Ftue"]["TutoStep"], 2);

    ftue.TutoCompleted();
    EXPECT_TRUE(ftue.TutoFinished);
    // TutoCompleted changes the flag in memory only, so the file still has the false written by
    // the second step.
    EXPECT_EQ(ReadJson(PlayerPath())["Ftue"]["TutoFinished"], false);  // written by the next save
    ftue.Reset();
    EXPECT_EQ(ftue.TutoStep, 0);
    EXPECT_FALSE(ftue.TutoFinished);
}

TEST_F(SaveRecordsTest, OptionsReset) {
    GameOptionData o;
    // Each option is set to the opposite of its reset value. HapticsEnabled is the one that resets
    // to true, so it is the one turned off here.
    o.IsSoundMuted = o.IsMusicMuted = true;
    o.HapticsEnabled = false;
    o.NoAds = true;
    o.Reset();
    EXPECT_FALSE(o.IsSoundMuted);
    EXPECT_FALSE(o.IsMusicMuted);
    EXPECT_TRUE(o.HapticsEnabled);
    EXPECT_FALSE(o.NoAds);
}

TEST_F(SaveRecordsTest, AUserSaveFromBeforeTheNoAdsOptionReadsWithAdvertsOn) {
    // GameOptions is present but has no NoAds key. A missing key inside a nested object is treated
    // like one at the top level: no error, and the value stays.
    std::ofstream(UserPath())
        << R"({"saveConfig":{"directoryMode":0,"directory":"","fileName":"UserSave","fileExtension":"save"},)"
           R"("SessionCount":4,"LastTimePlayed":{"sDate":"03/08/2024 10:00:00"},)"
           R"("GameOptions":{"IsSoundMuted":true,"IsMusicMuted":false,"HapticsEnabled":true}})";
    SaveMaster::LoadAll();
    const UserSave* u = SaveMaster::UserSave();
    EXPECT_EQ(u->SessionCount, 4);
    EXPECT_TRUE(u->GameOptions.IsSoundMuted);
    EXPECT_FALSE(u->GameOptions.NoAds) << "the file says nothing: adverts stay on";
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(SaveRecordsTest, WithoutTheAssetLoadAllReportsAndTheAccessorsGiveNone) {
    Restart();
    // Restart has just loaded the asset again, so the instance has to be dropped to get the state
    // without one.
    engine->GetService<PallimorTools::Core::DesignPatterns::detail::SettingsInstances>()
        .byType.clear();
    EXPECT_EQ(SaveMaster::UserSave(), nullptr);
    EXPECT_EQ(SaveMaster::PlayerSave(), nullptr);
    SaveMaster::LoadAll();
    // The single error comes from LoadAll; the two accessor calls before it return null without
    // logging.
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(SaveRecordsTest, AnAssetOfAnotherClassUnderTheNameIsReported) {
    Restart();
    // Clears the SaveMaster that Restart loaded; otherwise Instance would not be null below,
    // whatever the load of the wrong asset did.
    engine->GetService<PallimorTools::Core::DesignPatterns::detail::SettingsInstances>()
        .byType.clear();
    // The name resolves to an existing asset, so this reaches the type check and not the case of
    // an unknown name.
    engine->GetService<AssetStore>().Register("NotAMaster", std::make_unique<PlayerSave>());
    SaveMaster::LoadByName("NotAMaster");
    EXPECT_EQ(SaveMaster::Instance(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "The settings asset NotAMaster is a PlayerSave, not a SaveMaster"));
}

// --- the user tracker ------------------------------------------------------------------

class UserTrackerTest : public SaveRecordsTest {
protected:
    // Sets the option through the reflected field, as stored data would, after the component has
    // been added. The returned reference belongs to the engine's scene and ends at the next
    // Restart.
    UserTracker& MakeTracker(bool autoSave) {
        SceneObject* o = SceneObject::Create("Tracker");
        UserTracker& t = o->AddComponent<UserTracker>();
        JsonReader r;
        EXPECT_TRUE(FromJson(t, Json{{"_autoSaveWhenAppLoseFocus", autoSave}}, r));
        return t;
    }
    // Sets a time on a fixed day at 15:00, so tests can speak in seconds. The argument must be
    // from 0 to 59.
    void At(int second) {
        DateTime::SetNowForTests(*DateTime::FromFields(2024, 3, 9, 15, 0, second));
    }
};

TEST_F(UserTrackerTest, PausingSavesOnlyWhenAskedTo) {
    for (bool autoSave : {false, true}) {
        // Each pass needs a new engine, because a second tracker beside the first would remove its
        // own object.
        Restart();
        // A file from an earlier pass would make the existence checks below meaningless.
        Storage::RemoveFile(UserPath());
        SaveMaster::LoadAll();
        UserTracker& tracker = MakeTracker(autoSave);
        EXPECT_EQ(UserTracker::AutoSaveWhenAppLoseFocus(), autoSave);
        At(10);
        engine->NotifyPause(true);
        EXPECT_FALSE(tracker.IsUserActive);
        EXPECT_EQ(Storage::FileExists(UserPath()), autoSave);
        if (autoSave) {
            EXPECT_EQ(ReadJson(UserPath())["LastTimePlayed"]["sDate"], "03/09/2024 15:00:10");
        }
        engine->NotifyPause(false);
        EXPECT_TRUE(tracker.IsUserActive);
        At(20);
        // A second pause after resuming must save again, with the new time and not the one from
        // second 10.
        engine->NotifyPause(true);
        if (autoSave) {
            EXPECT_EQ(ReadJson(UserPath())["LastTimePlayed"]["sDate"], "03/09/2024 15:00:20");
        }
        At(30);
        int quits = 0;
        tracker.OnPlayerQuitApp.Add([&] { ++quits; });
        engine->NotifyQuit();
        EXPECT_EQ(quits, 1);
        // In the pass without auto-save, two pauses and a quit have gone by and there is still no
        // file. The quit event itself is raised in both passes.
        EXPECT_EQ(Storage::FileExists(UserPath()), autoSave);
        if (autoSave) {
            EXPECT_EQ(ReadJson(UserPath())["LastTimePlayed"]["sDate"], "03/09/2024 15:00:30");
        }
    }
}

TEST_F(UserTrackerTest, FocusOnlyMarksActivityAndDurationsFollowIt) {
    // Set before the tracker is made, because its durations are measured from that moment.
    At(0);
    // Auto-save is on, so the missing file at the end shows that losing focus is not treated as a
    // pause.
    UserTracker& tracker = MakeTracker(true);
    std::vector<bool> changes;
    tracker.OnUserActivityChange.Add([&](bool a) { changes.push_back(a); });
    At(5);
    EXPECT_DOUBLE_EQ(tracker.SessionDuration(), 5.0);
    EXPECT_DOUBLE_EQ(tracker.ActivityDuration(), 5.0);
    EXPECT_DOUBLE_EQ(tracker.InactivityDuration(), 0.0);
    engine->NotifyFocus(false);
    EXPECT_FALSE(tracker.IsUserActive);
    At(12);
    // Focus was lost at second 5, so at 12 the user has been inactive for 12 - 5 = 7 seconds, and
    // activity reads 0 meanwhile.
    EXPECT_DOUBLE_EQ(tracker.InactivityDuration(), 7.0);
    EXPECT_DOUBLE_EQ(tracker.ActivityDuration(), 0.0);
    engine->NotifyFocus(true);
    At(15);
    // Activity restarts from the return of focus at 12, giving 15 - 12 = 3. The session runs on
    // through the gap and reads the full 15.
    EXPECT_DOUBLE_EQ(tracker.ActivityDuration(), 3.0);
    EXPECT_DOUBLE_EQ(tracker.SessionDuration(), 15.0);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
    EXPECT_FALSE(Storage::FileExists(UserPath()));  // focus alone never writes
}

TEST_F(UserTrackerTest, ASecondTrackerRemovesItsObject) {
    UserTracker& first = MakeTracker(false);
    // The Ref can be tested after the object is destroyed, which a raw pointer would not allow.
    Ref<SceneObject> second(SceneObject::Create("Second"));
    second->AddComponent<UserTracker>();
    // The check for removal comes after a step of the engine, not straight after AddComponent.
    Step();
    EXPECT_FALSE(second);
    EXPECT_EQ(UserTracker::Instance(), &first);
    // The surviving tracker's object lies in the persistent scene.
    EXPECT_EQ(first.Owner().GetScene(), &engine->Scenes().Persistent());
}

}  // namespace
}  // namespace ih::test
