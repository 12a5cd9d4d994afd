/*
 * Writes vault.save by hand, creates a vault over it and checks what was loaded, logged and left
 * on disk. The order matters: the vault reads the file as it is created, and a later Gain writes
 * it again. Amounts are stored by position, so index 0 is gold, 1 gem and 2 wood. Some tests load
 * a VaultSaveData record directly, which shows what is on disk and not what an account holds in
 * memory.
 */
#include "economy/VaultFixture.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ih::test {
namespace {

// An empty player list stands for no such account, both for files that fail and for files that
// hold no accounts.
struct LoadCase {
    const char* name;
    const char* file;
    bool loads;                 // false: an error line and an empty vault
    std::vector<float> player;  // the player's amounts after loading
    size_t warnings;
};

class VaultLoadTest : public VaultTestBase, public ::testing::WithParamInterface<LoadCase> {};
class VaultSaveTest : public VaultTestBase {};

// One bad file must cost no more than its own contents: the vault still starts, the old file is
// set aside under another name, and the next gain produces a file that loads.
TEST_P(VaultLoadTest, ReadsWhatItCanAndNeverCrashes) {
    const LoadCase& c = GetParam();
    WriteSave(c.file);
    CreateVault();
    const std::string errorLine = "[Save] Error, fail to load file at " + SavePath();
    EXPECT_EQ(log.ContainsSubstring(LogLevel::Error, errorLine + " ("), !c.loads);
    EXPECT_EQ(log.Count(LogLevel::Error), c.loads ? 0u : 1u);
    // A file that cannot be read is kept aside (one warning) before the next write replaces it.
    EXPECT_EQ(log.Count(LogLevel::Warning), c.loads ? c.warnings : 1u);
    EXPECT_EQ(Storage::FileExists(SavePath() + ".unreadable"), !c.loads);
    ASSERT_TRUE(Vault::IsInitialized());
    Account* found = nullptr;
    const bool has = Vault::TryGetAccount("player", found);
    EXPECT_EQ(has, c.loads && !c.player.empty());
    if (has) {
        // The whole list is compared, length included: a list of one amount is not padded to
        // three, and a list of five is not cut to three.
        EXPECT_EQ(found->currencies, c.player);
        for (float v : found->currencies)
            EXPECT_GE(v, 0.0f);
    }
    if (!c.loads) {
        EXPECT_TRUE(Vault::Data()->accounts.empty());
    }
    // The next change writes a good file over whatever was there.
    Vault::OpenAccount("player")->Gain(gold, 1);
    // A fresh record reads the disk again, so this shows that Gain had already written the file.
    auto reread = VaultSaveData::Create("vault");
    EXPECT_TRUE(reread->Load());
}

// Bad numbers and bad structure are treated differently. -5 becomes 0 with one warning and the
// rest of the list is kept, so [-5,3] gives {0, 3}; 1e39 and -1e39 are two bad amounts and give
// two warnings. A wrong type, even one null amount, rejects the whole file.
INSTANTIATE_TEST_SUITE_P(
    Files, VaultLoadTest,
    ::testing::Values(
        LoadCase{"Good",
                 R"({"accounts":[{"id":"player","currencies":[1,2.5,0]}]})",
                 true,
                 {1, 2.5f, 0},
                 0},
        LoadCase{"Empty", R"({"accounts":[]})", true, {}, 0},
        LoadCase{"OlderFileWithoutAccounts", R"({})", true, {}, 0},
        LoadCase{"ExtraKeysAreIgnored",
                 R"({"version":3,"accounts":[{"id":"player","currencies":[4],"x":1}]})",
                 true,
                 {4},
                 0},
        LoadCase{"NegativeReadsAsZero",
                 R"({"accounts":[{"id":"player","currencies":[-5,3]}]})",
                 true,
                 {0, 3},
                 1},
        // Too large for a float; JSON itself has no infinities (1e400 does not parse).
        LoadCase{"OverflowReadsAsZero",
                 R"({"accounts":[{"id":"player","currencies":[1e39,2,-1e39]}]})",
                 true,
                 {0, 2, 0},
                 2},
        LoadCase{"NumberOutOfRange",
                 R"({"accounts":[{"id":"player","currencies":[1e400]}]})",
                 false,
                 {},
                 0},
        LoadCase{"UnknownCurrenciesAreKept",
                 R"({"accounts":[{"id":"player","currencies":[1,2,3,4,5]}]})",
                 true,
                 {1, 2, 3, 4, 5},
                 0},
        LoadCase{"NotJson", R"({"accounts":[{"id":"player")", false, {}, 0},
        LoadCase{"Empty file", "", false, {}, 0},
        LoadCase{"NotAnObject", R"([{"id":"player","currencies":[1]}])", false, {}, 0},
        LoadCase{"AccountsNotAList", R"({"accounts":"player"})", false, {}, 0},
        LoadCase{"AmountNotANumber",
                 R"({"accounts":[{"id":"player","currencies":["lots"]}]})",
                 false,
                 {},
                 0},
        LoadCase{
            "NullAmount", R"({"accounts":[{"id":"player","currencies":[null]}]})", false, {}, 0},
        LoadCase{"NullAccount", R"({"accounts":[null]})", false, {}, 0},
        LoadCase{"IdNotAString", R"({"accounts":[{"id":7,"currencies":[1]}]})", false, {}, 0},
        LoadCase{
            "TooDeep",
            "{\"accounts\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
            "[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
            "]]"
            "]]]]]]]]}",
            false,
            {},
            0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the space goes; "Emptyfile"
        // stays distinct from "Empty".
        std::string n = info.param.name;
        std::erase(n, ' ');
        return n;
    });

TEST_F(VaultSaveTest, AMissingFileIsAnEmptyVaultWithoutMessages) {
    CreateVault();
    EXPECT_TRUE(Vault::Data()->accounts.empty());
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u);
    EXPECT_FALSE(Storage::FileExists(SavePath()));
}

TEST_F(VaultSaveTest, DuplicateAccountsAreMergedIntoTheFirstWithOneWarning) {
    WriteSave(
        R"({"accounts":[{"id":"player","currencies":[1,2]},{"id":"Shaft_1","currencies":[5]},)"
        R"({"id":"player","currencies":[10,0,3]},{"id":"Shaft_1","currencies":[1]},)"
        R"({"id":"player","currencies":[100]}]})");
    CreateVault();
    ASSERT_EQ(Vault::Data()->accounts.size(), 2u);
    EXPECT_EQ(Vault::Data()->accounts[0]->id, "player");
    // Amounts add up by position and the list grows to the longest one: 1 + 10 + 100 = 111, 2 + 0
    // = 2, and 3 from the second entry alone.
    EXPECT_EQ(Vault::Data()->accounts[0]->currencies, (std::vector<float>{111, 2, 3}));
    EXPECT_EQ(Vault::Data()->accounts[1]->currencies, (std::vector<float>{6}));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Vault: the save file holds account 'player', 'Shaft_1' more than "
                             "once; the amounts are merged into the first"));
    // The next write keeps one account of each id.
    Vault::OpenAccount("player")->Gain(gold, 1);
    Restart();
    CreateVault();
    EXPECT_EQ(Vault::Data()->accounts.size(), 2u);
    EXPECT_FLOAT_EQ(Vault::OpenAccount("player")->Get(gold), 112);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(VaultSaveTest, ALeftoverTemporaryFileIsNotRead) {
    WriteSave(R"({"accounts":[{"id":"player","currencies":[8]}]})");
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("half"), R"({"accounts":[{"id":"pla)"));
    // A cut-off file next to the good one, under the suffix of temporary files, is what an
    // interrupted write leaves behind.
    std::filesystem::rename(data->File("half"), SavePath() + std::string(Storage::TEMP_SUFFIX));
    CreateVault();
    EXPECT_FLOAT_EQ(Vault::OpenAccount("player")->Get(gold), 8);
    // Another process's leftover: removed by the start's clean-up, never reused by a write.
    Vault::OpenAccount("player")->Gain(gold, 1);
    // The gain was saved through a temporary file of another name, or this one would have been
    // renamed away.
    EXPECT_TRUE(Storage::FileExists(SavePath() + std::string(Storage::TEMP_SUFFIX)));
    Storage::RemoveLeftoverTemporaryFiles(data->Path());
    EXPECT_FALSE(Storage::FileExists(SavePath() + std::string(Storage::TEMP_SUFFIX)));
    EXPECT_FLOAT_EQ(Vault::OpenAccount("player")->Get(gold), 9);
}

// Every parsing case of the JSON test suite as vault.save: a load or a clear error.
TEST_F(VaultSaveTest, JsonTestSuiteFilesLoadOrFailCleanly) {
    const std::string corpus = RepoPath("tests/fixtures/json-test-suite/test_parsing");
    ASSERT_TRUE(Storage::DirectoryExists(corpus)) << corpus;
    int files = 0;
    for (const std::string& f : Storage::ListFiles(corpus, ".json")) {
        std::string text;
        ASSERT_TRUE(Storage::ReadFile(f, text));
        WriteSave(text);
        log.Clear();
        auto record = VaultSaveData::Create("vault");
        const bool ok = record->Load();
        const std::string name = std::filesystem::path(f).filename().string();
        if (!ok) {
            EXPECT_EQ(log.Count(LogLevel::Error), 1u) << name;
            EXPECT_TRUE(record->accounts.empty()) << name;
        }
        // In this suite a name starting with n marks input that must be rejected. The others are
        // not held to loading, since valid JSON need not have the shape of a vault.
        if (name[0] == 'n') {
            EXPECT_FALSE(ok) << name;
        }
        for (auto& a : record->accounts)
            for (float v : a->currencies)
                EXPECT_TRUE(std::isfinite(v) && v >= 0) << name;
        ++files;
    }
    // Guards against a nearly empty folder, where the loop would pass having checked next to
    // nothing.
    EXPECT_GT(files, 300);
}

// A process killed at any moment while it saves leaves a readable vault.save holding the
// previous or the new state.
TEST_F(VaultSaveTest, KilledWhileSavingLeavesAReadableFile) {
    CreateVault();
    Account* account = Vault::OpenAccount("player");
    account->Gain(gold, 1);
    // The seed is fixed, so each run draws the same delays; they spread the kill over different
    // points of a write.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> waitUs(0, 8000);
    float last = 1;
    constexpr int ROUNDS = 40;
    for (int round = 0; round < ROUNDS; ++round) {
        // The child's gains happen in its own copy of memory, so the parent's account lags behind
        // the file. If the last round left 57, this sets 57 and the child's first write holds 58.
        account->currencies[0] = last;  // continue from what the file holds
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each write holds the next whole number; the parent hears of the first one.
            close(ready[0]);
            account->Gain(gold, 1);
            // Sent only after the first Gain has returned, so once the byte arrives the file holds
            // at least last + 1.
            [[maybe_unused]] const ssize_t n = write(ready[1], "w", 1);
            for (int i = 0; i < 1000000; ++i)
                account->Gain(gold, 1);
            // _exit ends the child without running the clean-up that belongs to the parent's test
            // run.
            _exit(0);
        }
        close(ready[1]);
        pollfd p{ready[0], POLLIN, 0};
        const int wrote = poll(&p, 1, 30000);
        close(ready[0]);
        // Killed before the assertion can leave the test, so the child does not go on writing to
        // the folder.
        if (wrote != 1) kill(child, SIGKILL);
        ASSERT_EQ(wrote, 1) << "the child never wrote";
        std::this_thread::sleep_for(std::chrono::microseconds(waitUs(random)));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        // The child is gone once waitpid returns, so the file no longer changes while it is read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));

        std::string text;
        ASSERT_TRUE(Storage::ReadFile(SavePath(), text)) << "round " << round;
        Json json;
        std::string error;
        ASSERT_TRUE(ParseJson(text, json, error)) << "round " << round << ": " << error << "\n"
                                                  << text;
        log.Clear();
        auto record = VaultSaveData::Create("vault");
        ASSERT_TRUE(record->Load()) << "round " << round;
        EXPECT_EQ(log.Count(LogLevel::Error), 0u);
        ASSERT_EQ(record->accounts.size(), 1u);
        const float now = record->accounts[0]->currencies.at(0);
        EXPECT_GT(now, last) << "round " << round;  // at least the child's first write
        EXPECT_EQ(now, std::floor(now)) << "round " << round;
        last = now;
    }
}

}  // namespace
}  // namespace ih::test
