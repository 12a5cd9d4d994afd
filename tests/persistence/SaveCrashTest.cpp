// Kill tests: a child process plays a payment, a level-up and a purchase with the game's
// own records and the game's save mode (a writer thread, one commit per frame), and is
// killed at every point where a commit flushes or renames (IH_CRASH_AT_WRITE), then at
// random moments. After each kill the next start (journal recovery, the vault, the zone
// file, the zone's start) must show no lost payment, no stuck zone and no error line.
#include "persistence/PlayerSave.hpp"
#include "platform/storage/SaveService.hpp"
#include "zones/ZoneFixture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

namespace ih::test {
namespace {

using PallimorTools::Core::Save::DirectoryMode;
using PallimorTools::Core::Save::FileConfiguration;

constexpr float START_GOLD = 200;
constexpr float PRICE[] = {50, 80};  // Shaft levels 0 and 1, paid in ticks of 10 %
constexpr float UPGRADE_COST = 15;   // one bag upgrade at the anvil

class SaveCrashTest : public ZoneTest {
protected:
    UnlockConditionsByPriceData& Prices() { return MakeConditions({{{gold, 50}}, {{gold, 80}}}); }

    std::unique_ptr<PlayerSave> MakePlayerSave() {
        auto save = std::make_unique<PlayerSave>();
        save->saveConfig = FileConfiguration(DirectoryMode::RelativeToPersistentDataPath, "",
                                             "PlayerSave", "save");
        save->Load();
        return save;
    }

    // The child's run: the devil pays the shaft through both levels, then buys upgrades
    // (money from the vault, the level in the player save, in one frame each).
    [[noreturn]] void PlayAndExit(const char* crashAt) {
        if (crashAt) setenv("IH_CRASH_AT_WRITE", crashAt, 1);
        SaveService::SetMode(SaveService::Mode::Deferred);
        NextRun();
        auto& zone = MakeZone("Shaft", &Prices(), {}, 0.1f, 10);
        auto player = MakePlayerSave();
        SampleCharacter& devil = MakeCharacter("Devil", {0, 0, 0});
        if (player->BagLevel == 0 && zone.Level() == 0 && devil.Account()->Get(gold) == 0)
            devil.Account()->Gain(gold, START_GOLD);  // the first run's money
        for (int i = 0; i < 400 && zone.Level() < 2; ++i)
            Frames(1);
        devil.GetTransform().SetPosition(OUTSIDE);
        Frames(2);
        for (int i = 0; i < 3; ++i) {
            if (!devil.Account()->Enough(gold, UPGRADE_COST)) break;
            devil.Account()->Spend(gold, UPGRADE_COST);
            ++player->BagLevel;
            player->Save();
            Frames(1);
        }
        SaveService::Flush();
        _exit(zone.Level() == 2 ? 0 : 4);
    }

    // Runs the child; whether it was killed (by its crash point or by `killAfter`).
    bool RunChild(const char* crashAt, std::chrono::microseconds killAfter = {}) {
        const pid_t pid = fork();
        if (pid == 0) PlayAndExit(crashAt);
        if (killAfter.count() > 0) {
            std::this_thread::sleep_for(killAfter);
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        return WIFSIGNALED(status);
    }

    // The next start, as the program makes it; what it finds must add up.
    void CheckNextStart(const std::string& what) {
        log.Clear();
        Storage::RemoveLeftoverTemporaryFiles(data->Path());
        Storage::RecoverJournal(data->Path());
        NextRun();
        auto& zone = MakeZone("Shaft", &Prices(), {}, 0.1f, 10);
        auto player = MakePlayerSave();
        Frames(1);  // the zone starts (and completes a level it already holds)
        Account* devil = Vault::OpenAccount("Devil");
        const int level = zone.Level();
        ASSERT_GE(level, 0) << what;
        ASSERT_LE(level, 2) << what;
        float spent = 0;
        for (int l = 0; l < level; ++l)
            spent += PRICE[l];
        spent += UPGRADE_COST * float(player->BagLevel);
        const float held = devil->Get(gold) + zone.Account()->Get(gold);
        // The very first commit may not have happened: then nothing was ever paid.
        if (!(devil->Get(gold) == 0 && level == 0 && zone.Account()->Get(gold) == 0)) {
            EXPECT_FLOAT_EQ(held + spent, START_GOLD) << what;
        }
        if (level < 2) {
            EXPECT_LT(zone.Account()->Get(gold), PRICE[level]) << what << ": stuck";
        }
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << what;
        EXPECT_FALSE(Storage::FileExists(data->File(std::string(Storage::JOURNAL_NAME)))) << what;
    }

    void FreshFolder() {
        for (const std::string& f : Storage::ListFiles(data->Path()))
            Storage::RemoveFile(f);
    }
};

TEST_F(SaveCrashTest, AKillAtEveryWritePointLosesNoPaymentAndLeavesNoZoneStuck) {
    int point = 1;
    for (; point < 2000; ++point) {
        FreshFolder();
        const bool killed = RunChild(std::to_string(point).c_str());
        CheckNextStart("killed at write point " + std::to_string(point));
        if (!killed) break;  // the run got past its last write point
        if (HasFailure()) break;
    }
    RecordProperty("write_points", point);
    // Commits merge while the writer is busy, so the count varies with the disk; a run has
    // at least a single-file commit (3 points) and a level-up's journal commit (9 points).
    EXPECT_GT(point, 12) << "the run should pass many write points";
}

TEST_F(SaveCrashTest, RandomKillsLoseNoPaymentAndLeaveNoZoneStuck) {
    // How long an undisturbed run takes, to spread the kills over it.
    FreshFolder();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_FALSE(RunChild(nullptr));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - t0);
    std::mt19937 random(21);
    for (int i = 0; i < 200 && !HasFailure(); ++i) {
        // Runs go on from where the last one was killed, as a player's would.
        if (i % 10 == 0) FreshFolder();
        const auto at = std::chrono::microseconds(
            std::uniform_int_distribution<int64_t>(1, whole.count())(random));
        RunChild(nullptr, at);
        CheckNextStart("killed after " + std::to_string(at.count()) + " us (kill " +
                       std::to_string(i) + ")");
    }
}

}  // namespace
}  // namespace ih::test
