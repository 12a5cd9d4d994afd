/*
 * Tests how save records get to disk and back: how a location is built and judged, how a taken
 * file name is resolved, and what the JSON and binary routes do with missing, partial and damaged
 * files. The tests share a small record, ProbeSave, which notes its hook calls, so that both the
 * text on disk and the order of the hooks can be compared. The EngineTest fixture supplies the
 * data folder and the captured log. Loops over damaged input clear that log before each load, so
 * that a message counts for its own case. File text and most messages are compared literally,
 * which makes key order and wording part of what is tested.
 */
#include "persistence/SaveData.hpp"
#include "platform/json/Json.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ih::test {
namespace {

using namespace PallimorTools::Core::Save;
using Mode = SerializationManager::ExistingFileResolveMode;

// A record that notes its hooks.
class ProbeSave : public SaveData<ProbeSave> {
    IH_CLASS(ProbeSave, SaveData<ProbeSave>)
public:
    // The starting values equal those that ResetData assigns, so a new probe and a reset one write
    // the same JSON.
    int count = 0;
    std::string name = "x";
    std::vector<int> list;

    // The hook record is not among the fields registered below, so it does not show up in the
    // expected file text.
    std::vector<std::string> calls;
    // Notes itself and restores the three saved fields, but leaves calls alone; clearing it here
    // would lose the OnBeforeLoad entry that precedes a reset.
    void ResetData() override {
        calls.push_back("ResetData");
        count = 0;
        name = "x";
        list.clear();
    }
    void OnBeforeSave() override { calls.push_back("OnBeforeSave"); }
    void OnAfterSave() override { calls.push_back("OnAfterSave"); }
    void OnBeforeLoad() override { calls.push_back("OnBeforeLoad"); }
    void OnAfterLoad() override { calls.push_back("OnAfterLoad"); }
};

}  // namespace
}  // namespace ih::test

// The order of these lines is the key order in the file text the tests expect: count, name, list.
// Reordering them breaks the literal comparisons.
IH_TYPE(ih::test::ProbeSave) {
    t.Field("count", &ih::test::ProbeSave::count);
    t.Field("name", &ih::test::ProbeSave::name);
    t.Field("list", &ih::test::ProbeSave::list);
}

namespace ih::test {
namespace {

// The result of the read is dropped, so a test that must tell a missing file from an empty one
// asks Storage::FileExists.
std::string ReadText(const std::string& path) {
    std::string text;
    Storage::ReadFile(path, text);
    return text;
}

// Puts exact bytes on disk without going through the save code. Parent folders are made first
// because an ofstream does not create them, and cases such as dir_1234/mySave.save need one.
void WriteRaw(const std::string& path, std::string_view text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before the caller loads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives the message without its reason. The JSON tests append " (" and search for that as a
// substring, while the binary test looks for this text as it stands.
std::string LoadError(const std::string& path) {
    return "[Save] Error, fail to load file at " + path;
}

class SaveFileTest : public EngineTest {};

// --- file locations --------------------------------------------------------------------

TEST_F(SaveFileTest, DefaultConfigurationIsMySaveInTheDataFolderItself) {
    FileConfiguration c;
    EXPECT_EQ(c.fileDirectory(), Storage::DataDir());
    EXPECT_EQ(c.GetFilePath(), data->File("mySave.save"));
    // In relative mode the directory is joined under the data folder; in full mode, further down,
    // it is used as given. Only strings are compared, so none of these folders has to exist.
    FileConfiguration sub(DirectoryMode::RelativeToPersistentDataPath, "slots/a", "s", "dat");
    EXPECT_EQ(sub.GetFilePath(), data->File("slots/a/s.dat"));
    FileConfiguration full(DirectoryMode::FullPath, "/somewhere", "s", "dat");
    EXPECT_EQ(full.fileDirectory(), "/somewhere");
}

TEST_F(SaveFileTest, FullPathConstructorGivesThePathBack) {
    // The last path has two dots in its name. Wherever it is split into name and extension,
    // joining the parts again must give y.tar.gz.
    for (const std::string& path : {data->File("mySave.save"), data->File("a/b/slot_0002.json"),
                                    std::string("/x/y.tar.gz")}) {
        FileConfiguration c(path);
        EXPECT_EQ(c.directoryMode, DirectoryMode::FullPath);
        EXPECT_EQ(c.GetFilePath(), path);
    }
    // The split itself: the folder loses its trailing slash and the extension is held without its
    // dot.
    FileConfiguration c(data->File("a/b.save"));
    EXPECT_EQ(c.directory, data->File("a"));
    EXPECT_EQ(c.fileName, "b");
    EXPECT_EQ(c.fileExtension, "save");
}

TEST_F(SaveFileTest, IterationNames) {
    // Iterations up to 1 stand for the bare name, and numbering starts at 2. The number is padded
    // to at least four digits but not cut, so 37 gives slot_0037 and 12345 gives slot_12345.
    struct Case {
        int iteration;
        const char* expected;
    } cases[] = {{-1, "slot"},      {0, "slot"},         {1, "slot"},          {2, "slot_0002"},
                 {37, "slot_0037"}, {9999, "slot_9999"}, {12345, "slot_12345"}};
    for (const Case& c : cases)
        EXPECT_EQ(FileConfiguration::GetFileIterationName("slot", c.iteration), c.expected)
            << c.iteration;
}

TEST_F(SaveFileTest, CreateIterationFromTakesTheFirstFreeNameOrTheGivenIndex) {
    const FileConfiguration base(DirectoryMode::RelativeToPersistentDataPath, "", "slot", "save");
    // An index of -1 asks for a search of the disk. With no file there, the bare name is free and
    // is taken.
    EXPECT_EQ(FileConfiguration::CreateIterationFrom(base, -1).GetFilePath(),
              data->File("slot.save"));
    WriteRaw(data->File("slot.save"), "{}");
    // slot.save counts as the first iteration, so the next name is slot_0002, not slot_0001. The
    // result comes back in full path mode although the base is relative.
    const FileConfiguration next = FileConfiguration::CreateIterationFrom(base, -1);
    EXPECT_EQ(next.directoryMode, DirectoryMode::FullPath);
    EXPECT_EQ(next.GetFilePath(), data->File("slot_0002.save"));
    WriteRaw(data->File("slot_0002.save"), "{}");
    EXPECT_EQ(FileConfiguration::CreateIterationFrom(base, -1).GetFilePath(),
              data->File("slot_0003.save"));
    // A given index does not look at the disk.
    EXPECT_EQ(FileConfiguration::CreateIterationFrom(base, 2).GetFilePath(),
              data->File("slot_0002.save"));
    // Index 0 gives the bare name even though slot.save exists by now, which again shows that a
    // given index skips the search.
    EXPECT_EQ(FileConfiguration::CreateIterationFrom(base, 0).GetFilePath(),
              data->File("slot.save"));
}

TEST_F(SaveFileTest, OnlyLocationsInsideTheDataFolderAreSafe) {
    const auto rel = DirectoryMode::RelativeToPersistentDataPath;
    const auto full = DirectoryMode::FullPath;
    // The verdict follows where the path ends up, not whether it contains dots: slots/../other
    // stays inside, while slots/../../x climbs out. The file name has stricter rules: it may not
    // be empty or hold a separator, so a/b is refused although it would lie under the data folder.
    struct Case {
        DirectoryMode mode;
        std::string directory, name, extension;
        bool inside;
    } cases[] = {
        {rel, "", "UserSave", "save", true},
        {rel, "slots/one", "a", "save", true},
        {rel, "/etc", "a", "save", true},  // relative mode: still under the data folder
        {rel, "slots/../other", "a", "save", true},
        {rel, "..", "a", "save", false},
        {rel, "slots/../../x", "a", "save", false},
        {rel, "", "../a", "save", false},
        {rel, "", "a/b", "save", false},
        {rel, "", "a", "../../b", false},
        {rel, "", "", "save", false},
        {rel, "", "..", "", false},
        {full, data->File("saves"), "a", "save", true},
        {full, data->Path(), "a", "save", true},
        {full, "/etc", "passwd", "save", false},
        {full, data->File(".."), "a", "save", false},
        {full, "relative/dir", "a", "save", false},
    };
    for (const Case& c : cases) {
        const FileConfiguration config(c.mode, c.directory, c.name, c.extension);
        // The path in the failure message identifies the case, as the table has no labels.
        EXPECT_EQ(config.IsInsideDataFolder(), c.inside) << config.GetFilePath();
    }
}

// --- resolving existing files ----------------------------------------------------------

TEST_F(SaveFileTest, ResolveModes) {
    // ok tells the caller whether to write. Ignore refuses a free path as well as a taken one, and
    // a mode outside the enum is refused too. Increment tries numbers from _0001, unlike
    // CreateIterationFrom, which starts at _0002. It fills gaps, and it continues a number that
    // already ends the file name: slot_0009 leads to slot_0010. Digits in a folder name, as in
    // dir_1234, do not count as such a number.
    struct Case {
        const char* label;
        Mode mode;
        std::vector<std::string> existing;
        std::string path, expected;
        bool ok;
    } cases[] = {
        {"replace, free", Mode::Replace, {}, "mySave.save", "mySave.save", true},
        {"replace, taken", Mode::Replace, {"mySave.save"}, "mySave.save", "mySave.save", true},
        {"ignore, free", Mode::Ignore, {}, "mySave.save", "mySave.save", false},
        {"ignore, taken", Mode::Ignore, {"mySave.save"}, "mySave.save", "mySave.save", false},
        {"unknown mode", Mode(7), {}, "mySave.save", "mySave.save", false},
        {"increment, free", Mode::Increment, {}, "mySave.save", "mySave.save", true},
        {"increment, taken",
         Mode::Increment,
         {"mySave.save"},
         "mySave.save",
         "mySave_0001.save",
         true},
        {"increment, two taken",
         Mode::Increment,
         {"mySave.save", "mySave_0001.save"},
         "mySave.save",
         "mySave_0002.save",
         true},
        {"increment, gap",
         Mode::Increment,
         {"mySave.save", "mySave_0002.save"},
         "mySave.save",
         "mySave_0001.save",
         true},
        {"underscore word",
         Mode::Increment,
         {"my_save.save"},
         "my_save.save",
         "my_save_0001.save",
         true},
        {"numbered name",
         Mode::Increment,
         {"slot_0009.save"},
         "slot_0009.save",
         "slot_0010.save",
         true},
        {"folder with a number",
         Mode::Increment,
         {"dir_1234/mySave.save"},
         "dir_1234/mySave.save",
         "dir_1234/mySave_0001.save",
         true},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the files of one case from occupying names in the next.
        TempDir dir;
        for (const std::string& f : c.existing)
            WriteRaw(dir.File(f), "{}");
        std::string resolved;
        EXPECT_EQ(SerializationManager::ResolveExistingFile(c.mode, dir.File(c.path), resolved),
                  c.ok)
            << c.label;
        // The resolved path is checked for refused cases too: it is then the path that was asked
        // for.
        EXPECT_EQ(resolved, dir.File(c.expected)) << c.label;
    }
}

TEST_F(SaveFileTest, IncrementGivesUpAfterAThousandNames) {
    WriteRaw(data->File("mySave.save"), "{}");
    // Together with the bare name this occupies 1001 names, which uses up the candidates _0001 to
    // _1000.
    for (int i = 1; i <= 1000; ++i) {
        // The longest name, mySave_1000.save, has 16 characters and a terminator, so it fits.
        char name[32];
        std::snprintf(name, sizeof name, "mySave_%04d.save", i);
        WriteRaw(data->File(name), "{}");
    }
    std::string resolved;
    // Running out of candidates still counts as resolved; the info message below is what tells
    // this apart from finding a free name.
    EXPECT_TRUE(SerializationManager::ResolveExistingFile(Mode::Increment,
                                                          data->File("mySave.save"), resolved));
    EXPECT_EQ(resolved, data->File("mySave_1000.save"));  // the last candidate, taken
    EXPECT_TRUE(log.Contains(LogLevel::Info, "count OUT, more than 1000 file with same user name"));
}

TEST_F(SaveFileTest, ResolvingCreatesTheFoldersAndIgnoreWritesNothing) {
    std::string resolved;
    EXPECT_TRUE(SerializationManager::ResolvePathConflict(data->File("a/b/c.save"), resolved,
                                                          Mode::Replace));
    // Resolving a path prepares its parent folders, so a later write does not have to.
    EXPECT_TRUE(Storage::DirectoryExists(data->File("a/b")));

    // This probe has no file configuration. SaveToJson takes the path as an argument, so it works
    // without one, unlike the record's own Save.
    ProbeSave probe;
    const std::string path = data->File("ignored.save");
    EXPECT_FALSE(SerializationManager::SaveToJson(probe, path, Mode::Ignore));
    EXPECT_FALSE(Storage::FileExists(path));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[Save] Error, can not solve conflict with file path name " + path));

    // The old text is not JSON, so the increment depends on the file being there and not on its
    // being readable.
    WriteRaw(data->File("inc.save"), "old");
    EXPECT_TRUE(SerializationManager::SaveToJson(probe, data->File("inc.save"), Mode::Increment));
    EXPECT_EQ(ReadText(data->File("inc.save")), "old");
    EXPECT_EQ(ReadText(data->File("inc_0001.save")), R"({"count":0,"name":"x","list":[]})");
}

// --- save records ----------------------------------------------------------------------

TEST_F(SaveFileTest, CreateByNameWritesCompactJsonAndSavingAgainReplacesIt) {
    // A bare name becomes a file in the data folder itself, with the extension save.
    auto zone = ProbeSave::Create("SaveZone");
    zone->count = 3;
    zone->list = {1, 2};
    ASSERT_TRUE(zone->Save());
    const std::string path = data->File("SaveZone.save");
    EXPECT_EQ(ReadText(path), R"({"count":3,"name":"x","list":[1,2]})");
    zone->name = "quote\"d";
    ASSERT_TRUE(zone->Save());
    EXPECT_EQ(ReadText(path), R"({"count":3,"name":"quote\"d","list":[1,2]})");
    // One file after two saves: the second took the place of the first and left no numbered copy
    // or temporary file beside it.
    EXPECT_EQ(Storage::ListFiles(data->Path()).size(), 1u);
    // Saving runs its two hooks around each write and does not call ResetData or the load hooks.
    EXPECT_EQ(zone->calls, (std::vector<std::string>{"OnBeforeSave", "OnAfterSave", "OnBeforeSave",
                                                     "OnAfterSave"}));
}

TEST_F(SaveFileTest, LoadWithoutAFileResetsAndStillRunsTheHooks) {
    auto probe = ProbeSave::Create("missing");
    // A value other than the default, so that the zero below can come only from the reset.
    probe->count = 9;
    EXPECT_FALSE(probe->Load());
    EXPECT_EQ(probe->count, 0);
    // The reset falls between the two load hooks, so OnAfterLoad already sees default values. A
    // missing file is the normal first run and logs no error.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"OnBeforeLoad", "ResetData", "OnAfterLoad"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(SaveFileTest, OlderAndNewerFilesLoad) {
    auto probe = ProbeSave::Create("versions");
    const std::string path = data->File("versions.save");

    // An older file lacks a field: it keeps the value it had.
    WriteRaw(path, R"({"count":5})");
    // Differs from the default "x", so a kept value can be told from a reset one.
    probe->name = "kept";
    EXPECT_TRUE(probe->Load());
    EXPECT_EQ(probe->count, 5);
    EXPECT_EQ(probe->name, "kept");
    // ResetData is missing from the list: a load that succeeds does not reset first, and that is
    // why a field absent from the file keeps its value.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"OnBeforeLoad", "OnAfterLoad"}));

    // A newer file has extra keys: they load without error and go at the next save.
    WriteRaw(path, R"({"future":{"deep":[1,2,3]},"count":6,"name":"n","list":[4],"more":true})");
    EXPECT_TRUE(probe->Load());
    EXPECT_EQ(probe->count, 6);
    EXPECT_EQ(probe->list, std::vector<int>{4});
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    ASSERT_TRUE(probe->Save());
    // The file is rebuilt from the registered fields, so the keys future and more are gone.
    EXPECT_EQ(ReadText(path), R"({"count":6,"name":"n","list":[4]})");
}

TEST_F(SaveFileTest, BrokenFilesGiveTheErrorAndDefaultsAndTheNextSaveReplacesThem) {
    // Several kinds of damage: text that is not JSON or is cut short, an empty file, a root that
    // is not an object, and well-formed JSON whose values do not fit the fields. In the last
    // group, 1.5 is not a whole number, and 99999999999 is beyond the 2147483647 that a 32-bit int
    // can hold.
    const std::string broken[] = {
        "garbage",
        R"({"count":5,"na)",
        "",
        "\xff\xfe{",
        R"([1,2,3])",
        "null",
        R"({"count":"five","name":"y"})",
        R"({"count":1.5})",
        R"({"list":[1,"two"]})",
        std::string(100, '[') + std::string(100, ']'),
        R"({"count":99999999999})",
    };
    for (const std::string& text : broken) {
        // A new record for each text, so its hook list holds this round's calls.
        auto probe = ProbeSave::Create("broken");
        const std::string path = data->File("broken.save");
        WriteRaw(path, text);
        // Both fields are moved off their defaults, so the checks below show that the failed load
        // reset them and did not just leave them alone.
        probe->count = 42;
        probe->name = "before";
        log.Clear();
        EXPECT_FALSE(probe->Load()) << text;
        EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, LoadError(path) + " (")) << text;
        // One message per failed load, so the player's log does not repeat the same problem.
        EXPECT_EQ(log.Count(LogLevel::Error), 1u) << text;
        EXPECT_EQ(probe->count, 0) << text;
        EXPECT_EQ(probe->name, "x") << text;
        EXPECT_EQ(probe->calls.back(), "OnAfterLoad");
        // What the file held is kept aside before the next save replaces it.
        EXPECT_EQ(ReadText(path + ".unreadable"), text);
        // Removed so that the copy compared in the next round must have been made in that round.
        std::filesystem::remove(path + ".unreadable");
        EXPECT_TRUE(log.Contains(LogLevel::Warning,
                                 "[Save] The unreadable file is kept at " + path + ".unreadable"));
        // Saving and loading again shows that a damaged file does not block the record: the next
        // save writes defaults, and these load.
        ASSERT_TRUE(probe->Save());
        EXPECT_EQ(ReadText(path), R"({"count":0,"name":"x","list":[]})") << text;
        EXPECT_TRUE(probe->Load()) << text;
    }
}

TEST_F(SaveFileTest, TheLoadErrorSaysWhatIsWrongAndWhere) {
    ProbeSave probe;
    const std::string path = data->File("bad.save");
    // Columns count from 1. In the first text the comma is at column 11 and the closing brace at
    // 12, so the error points at the brace, where another key had to follow the comma.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"count":1,})", "line 1, column 12"},  // a JSON error and its position
        {R"({"count":"five"})", "count"},          // the field that does not read
    };
    for (const auto& [text, reason] : cases) {
        WriteRaw(path, text);
        log.Clear();
        EXPECT_FALSE(SerializationManager::OverwriteFromJson(probe, path));
        // Must be an ASSERT: the next line takes the front of the log, which needs at least one
        // entry.
        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        const std::string line = log.Lines().front().text;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // line begins with the prefix.
        EXPECT_EQ(line.rfind(LoadError(path) + " (", 0), 0u) << line;
        EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
}

TEST_F(SaveFileTest, AFileThatFailsHalfwayChangesNothing) {
    ProbeSave probe;
    probe.name = "untouched";
    const std::string path = data->File("half.save");
    // Two fields are good and one is bad. The good ones must not reach the record, or it would
    // hold a mixture of old and new values.
    WriteRaw(path, R"({"name":"changed","list":[7],"count":"five"})");
    // OverwriteFromJson leaves the record as it was when it fails. Going to default values is what
    // the record's own Load adds.
    EXPECT_FALSE(SerializationManager::OverwriteFromJson(probe, path));
    EXPECT_EQ(probe.name, "untouched");
    EXPECT_TRUE(probe.list.empty());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, LoadError(path) + " ("));
}

TEST_F(SaveFileTest, EveryJsonTestSuiteCaseLoadsOrGivesTheError) {
    const std::string corpus = RepoPath("tests/fixtures/json-test-suite/test_parsing");
    // Stops here if the fixtures are absent, since the loop would then have no files to go
    // through.
    ASSERT_TRUE(Storage::DirectoryExists(corpus)) << corpus;
    // One record serves the whole corpus, so a refused file must reset it whatever earlier files
    // left in it.
    auto probe = ProbeSave::Create("corpus");
    const std::string path = data->File("corpus.save");
    int loaded = 0, refused = 0;
    for (const std::string& file : Storage::ListFiles(corpus, ".json")) {
        std::string text;
        ASSERT_TRUE(Storage::ReadFile(file, text));
        // Copied to the record's own path, because Load reads from there and takes no path.
        WriteRaw(path, text);
        log.Clear();
        probe->count = 42;
        const bool ok = probe->Load();
        const std::string name = std::filesystem::path(file).filename().string();
        // Either outcome is allowed, but it must agree with the log and the record: a load without
        // errors, or a refusal with the message and defaults.
        if (ok) {
            ++loaded;
            EXPECT_EQ(log.Count(LogLevel::Error), 0u) << name;
        } else {
            ++refused;
            EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, LoadError(path) + " (")) << name;
            EXPECT_EQ(probe->count, 0) << name;  // defaults
        }
        // Files whose names begin with n_ are the invalid ones and must be refused. The others may
        // go either way, because valid JSON such as an array still does not fit a record.
        if (name.rfind("n_", 0) == 0) {
            EXPECT_FALSE(ok) << name << " is not JSON";
        }
        // Whatever the file held, the record must still be able to save over it.
        ASSERT_TRUE(probe->Save()) << name;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(SaveFileTest, RecordsWithoutOrOutsideTheirPlaceAreRefused) {
    // Built directly and not through Create, so it has no location to save to or load from.
    ProbeSave unconfigured;
    EXPECT_FALSE(unconfigured.Save());
    EXPECT_FALSE(unconfigured.Load());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "has no file configuration"));

    TempDir outside;
    // Three ways out of the data folder: an absolute path, climbing in the directory, and climbing
    // in the file name. The second reaches the same outside folder when both temporary folders
    // share a parent.
    const FileConfiguration escapes[] = {
        {DirectoryMode::FullPath, outside.Path(), "stolen", "save"},
        {DirectoryMode::RelativeToPersistentDataPath,
         "../" + std::filesystem::path(outside.Path()).filename().string(), "stolen", "save"},
        {DirectoryMode::RelativeToPersistentDataPath, "", "../stolen", "save"},
    };
    for (const FileConfiguration& config : escapes) {
        auto probe = ProbeSave::Create(config);
        probe->count = 5;
        log.Clear();
        EXPECT_FALSE(probe->Save()) << config.GetFilePath();
        EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "must stay inside the data folder"));
        // A refused location is handled like a failed load: the result is false and the count of 5
        // goes back to 0.
        EXPECT_FALSE(probe->Load());
        EXPECT_EQ(probe->count, 0);
        probe->DeleteFile();
    }
    EXPECT_TRUE(Storage::ListFiles(outside.Path()).empty());
    // The third configuration points at the parent of the data folder and not at the outside
    // folder, so it needs a check of its own.
    EXPECT_FALSE(Storage::FileExists(std::filesystem::path(data->Path()).parent_path().string() +
                                     "/stolen.save"));
}

TEST_F(SaveFileTest, DeleteFileRemovesTheFile) {
    auto probe = ProbeSave::Create("gone");
    ASSERT_TRUE(probe->Save());
    probe->DeleteFile();
    EXPECT_FALSE(Storage::FileExists(data->File("gone.save")));
    probe->DeleteFile();  // nothing there: no message
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(SaveFileTest, DeleteFailureIsLogged) {
    // Root can delete from a folder without write permission, so the failure could not be
    // provoked.
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    auto probe = ProbeSave::Create(
        FileConfiguration(DirectoryMode::RelativeToPersistentDataPath, "locked", "kept", "save"));
    ASSERT_TRUE(probe->Save());
    const std::string dir = data->File("locked");
    // Removing a file needs write permission on its folder, not on the file. Read and execute
    // stay, so the file can still be found.
    std::filesystem::permissions(
        dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    probe->DeleteFile();
    // Restored before the checks so that the folder can be cleaned up even when one of them fails.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    EXPECT_TRUE(log.Contains(
        LogLevel::Error, "[Save] Error deleting the file at " + data->File("locked/kept.save")));
    EXPECT_TRUE(Storage::FileExists(data->File("locked/kept.save")));
}

TEST_F(SaveFileTest, SaveManagerLoadBuildsANewRecord) {
    const std::string path = data->File("fresh.save");
    // Here a missing file gives a null pointer, where a record's own Load gives defaults and
    // false. Callers have to test the result.
    EXPECT_EQ(SaveManager<ProbeSave>::Load(path), nullptr);
    WriteRaw(path, R"({"count":8,"name":"made"})");
    auto made = SaveManager<ProbeSave>::Load(path);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->count, 8);
    EXPECT_EQ(made->name, "made");
    // A damaged file gives null as well, not a record with default values.
    WriteRaw(path, "{");
    EXPECT_EQ(SaveManager<ProbeSave>::Load(path), nullptr);
}

TEST_F(SaveFileTest, BinaryPairRoundTripsAndRefusesBadFiles) {
    ProbeSave probe;
    probe.count = 12;
    probe.name = "binary";
    probe.list = {3, 1};
    const std::string path = data->File("probe.bin");
    ASSERT_TRUE(SerializationManager::SaveToBinary(probe, path, Mode::Replace));
    // The loader returns the base type, so the concrete class must be recovered by a cast. back
    // keeps ownership, and read is valid only while back lives.
    std::unique_ptr<Reflectable> back = SerializationManager::LoadFromBinary(path);
    auto* read = dynamic_cast<ProbeSave*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->count, 12);
    EXPECT_EQ(read->name, "binary");
    EXPECT_EQ(read->list, (std::vector<int>{3, 1}));

    EXPECT_EQ(SerializationManager::LoadFromBinary(data->File("none.bin")), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[Save] Error, can not load from path " + data->File("none.bin")));
    // The first two do not decode as a saved record. The last two are well-formed CBOR that is
    // refused for its content: one names another type, the other holds text where count needs a
    // number.
    const std::string bad[] = {"not cbor", std::string(200, '\x9f'),
                               DumpCbor(Json{{"type", "SceneObject"}, {"fields", Json::object()}}),
                               DumpCbor(Json{{"type", "ProbeSave"}, {"fields", {{"count", "x"}}}})};
    for (const std::string& bytes : bad) {
        WriteRaw(path, bytes);
        log.Clear();
        EXPECT_EQ(SerializationManager::LoadFromBinary(path), nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, LoadError(path)));
    }
    // The resolve mode applies to binary files as it does to JSON: Ignore writes nothing and
    // returns false, even over an existing file.
    EXPECT_FALSE(SerializationManager::SaveToBinary(probe, path, Mode::Ignore));
}

}  // namespace
}  // namespace ih::test
