/*
 * Exercises file writing, preferences and log escaping, chiefly in the cases where something goes
 * wrong. The storage tests work in the data folder of the engine fixture: they put files or
 * obstacles there, call the storage or preference functions, then read the result back from disk
 * and look in the captured log for an error. The rule behind the write tests is that a failed
 * write leaves the previous content whole. Preferences are reloaded to show that values come from
 * the file and not from memory. The escaping test needs no engine.
 */
#include "platform/storage/Prefs.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace ih::test {
namespace {

class StorageTest : public EngineTest {};

TEST_F(StorageTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = data->File("a.save");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "first"));
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "second"));
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(path, text));
    EXPECT_EQ(text, "second");
    // One file only: a temporary left behind by either write would make it two.
    EXPECT_EQ(Storage::ListFiles(data->Path()).size(), 1u);
}

TEST_F(StorageTest, FailedWriteLogsThePathAndKeepsThePreviousFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    const std::string dir = data->File("locked");
    ASSERT_TRUE(Storage::CreateDirectories(dir));
    const std::string path = Storage::JoinPath(dir, "v.save");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "whole"));
    // Without write permission on the folder no entry can be created or replaced in it. The file
    // itself stays writable, so code that overwrote it in place would succeed and fail this test.
    chmod(dir.c_str(), 0555);
    EXPECT_FALSE(Storage::WriteFileAtomic(path, "new"));
    // Permission is given back before the first assertion that could end the test, so that the
    // folder can still be cleaned up.
    chmod(dir.c_str(), 0755);
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(path, text));
    EXPECT_EQ(text, "whole");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, path));
}

TEST_F(StorageTest, FailureCreatingTheTemporaryKeepsThePreviousFile) {
    const std::string path = data->File("v.save");
    ASSERT_TRUE(Storage::WriteFileAtomic(path, "whole"));
    // A folder where the temporary file would go makes the write fail (even for root).
    ASSERT_TRUE(Storage::CreateDirectories(Storage::TemporaryPath(path)));
    EXPECT_FALSE(Storage::WriteFileAtomic(path, "new"));
    std::string text;
    ASSERT_TRUE(Storage::ReadFile(path, text));
    EXPECT_EQ(text, "whole");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, path));
}

TEST_F(StorageTest, WriteIntoAMissingFolderFailsCleanly) {
    const std::string path = data->File("missing/folder/v.save");
    // A write does not create missing parent folders; callers have to do that first with
    // CreateDirectories.
    EXPECT_FALSE(Storage::WriteFileAtomic(path, "x"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, path));
    EXPECT_FALSE(Storage::FileExists(path));
}

TEST_F(StorageTest, LeftoverTemporaryFilesAreRemoved) {
    const std::string keep = data->File("keep.save");
    ASSERT_TRUE(Storage::WriteFileAtomic(keep, "k"));
    const std::string tmp = keep + std::string(Storage::TEMP_SUFFIX);
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("other"), "o"));
    // Moves a finished file to the temporary name, which leaves the state of a write interrupted
    // before its final rename. The neighbour keep.save must survive the clean-up.
    std::filesystem::rename(data->File("other"), tmp);
    Storage::RemoveLeftoverTemporaryFiles(data->Path());
    EXPECT_FALSE(Storage::FileExists(tmp));
    EXPECT_TRUE(Storage::FileExists(keep));
}

TEST_F(StorageTest, PreferencesPersistAcrossReloads) {
    Prefs::SetInt("Tierwork_speed", 3);
    Prefs::SetString("AppVersion", "1.2");
    EXPECT_EQ(Prefs::GetInt("Tierwork_speed"), 3);
    // Reload is called with no separate save step in between, and the values must still be there.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("Tierwork_speed"), 3);
    EXPECT_EQ(Prefs::GetString("AppVersion"), "1.2");
    // The key exists but holds a string, so the caller's default is returned, just as for a
    // missing key.
    EXPECT_EQ(Prefs::GetInt("AppVersion", -1), -1);  // a string is not an integer
    EXPECT_EQ(Prefs::GetInt("missing", 11), 11);
    Prefs::DeleteKey("Tierwork_speed");
    // A deletion has to reach the file too, or the key would return here.
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("Tierwork_speed"));
}

TEST_F(StorageTest, CorruptPreferenceFileStartsEmptyWithAnError) {
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File(Prefs::FILE_NAME), "{not json"));
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("x", 5), 5);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    std::string kept;
    // The damaged file is set aside with its content intact, so nothing is lost when new
    // preferences are saved.
    EXPECT_TRUE(Storage::ReadFile(data->File(Prefs::FILE_NAME) + ".unreadable", kept));
    EXPECT_EQ(kept, "{not json");
    // Preferences must be usable again after the failure: a new value is stored and survives a
    // reload.
    Prefs::SetInt("x", 1);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("x"), 1);
}

}  // namespace
}  // namespace ih::test

namespace ih::test {
namespace {

TEST_F(StorageTest, AFolderForTheGameMustBeAWritableFolder) {
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("plain"), "x"));
    const struct {
        std::string dir;
        const char* reason;  // empty: usable
    } cases[] = {
        {data->File("new/nested"), ""},  // made on the way
        {data->Path(), ""},
        {data->File("plain"), "it is a file, not a folder"},
        {data->File("plain/below"), "the folder cannot be created"},
        {"/proc/self", "no file can be written in the folder"},
    };
    for (const auto& c : cases) {
        const std::string why = Storage::CheckWritableDirectory(c.dir);
        // The empty reason needs its own branch: as a prefix it would match every message, so a
        // refusal would go unnoticed.
        if (*c.reason == '\0') {
            EXPECT_EQ(why, "") << c.dir;
        } else {
            // rfind with position 0 is a starts-with test, so the message may go on after the
            // reason.
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.dir << ": " << why;
        }
    }
    EXPECT_TRUE(Storage::DirectoryExists(data->File("new/nested")));
    // Only "plain" is counted; the folder "new" is not a file.
    EXPECT_TRUE(Storage::ListFiles(data->Path()).size() == 1u) << "the probe file is gone";
}

TEST(LogPrintable, ControlCharactersAndBrokenUtf8AreEscaped) {
    const struct {
        // An escape is \x and two capital hex digits for each byte, so a newline becomes \x0A and
        // a character cut short after two bytes gives two escapes. The last input is built with a
        // length of 5, because a bare literal would end at its zero byte.
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xC3\xA9 \xE2\x89\xA5 0", "caf\xC3\xA9 \xE2\x89\xA5 0"},  // UTF-8 stays
        {"a\nb\tc", "a\\x0Ab\\x09c"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {"bad \xFF\xFE end", "bad \\xFF\\xFE end"},
        {"cut \xE2\x89", "cut \\xE2\\x89"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Log::Printable(c.in), c.out);
}

}  // namespace
}  // namespace ih::test
