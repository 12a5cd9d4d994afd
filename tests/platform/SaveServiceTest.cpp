/*
 * Checks when saved text reaches the disk, and that a commit of several files survives a kill. In
 * the deferred tests a mark only registers a callback, the end of a frame takes the snapshot
 * through it, and a writer thread fills the file, so most of them flush or wait before reading it
 * back. The commit tests call Storage directly: they kill a forked child in the middle of a commit
 * or write a journal by hand, then run recovery and look at what the folder holds.
 */
#include "platform/storage/SaveService.hpp"
#include "platform/storage/Storage.hpp"
#include "support/EngineFixture.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace ih::test {
namespace {

std::string Read(const std::string& path) {
    std::string text;
    return Storage::ReadFile(path, text) ? text : std::string("<missing>");
}

// A record as the service sees it: a path and the text it holds now.
struct Record {
    std::string path;
    std::string text;
    void Mark() {
        // The record's address is the key that IsDirty and Forget take later, and the callback
        // reads path and text through it when the snapshot is taken. So a record must not move or
        // be destroyed while its mark is pending.
        SaveService::MarkDirty(this, [this](std::string& p, std::string& t) {
            p = path;
            t = text;
            return true;
        });
    }
};

// The game's mode: a writer thread, commits at the end of frames.
class DeferredSaveTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SaveService::SetMode(SaveService::Mode::Deferred);
    }
    void TearDown() override {
        // The mode is not tied to the engine object, so without this reset it would carry over
        // into later tests in the same process.
        SaveService::SetMode(SaveService::Mode::Immediate);
        EngineTest::TearDown();
    }
};

TEST_F(DeferredSaveTest, AMarkIsWrittenAfterTheFrameWithItsTextAtTheFrameEnd) {
    Record r{data->File("a.save"), "first"};
    r.Mark();
    r.text = "second";  // changed later in the same frame: the snapshot is taken at its end
    EXPECT_EQ(Read(r.path), "<missing>");
    EXPECT_TRUE(SaveService::IsDirty(&r));
    Step();
    EXPECT_FALSE(SaveService::IsDirty(&r));
    // IsDirty turns false once the snapshot is taken, which may be before the writer thread has
    // finished, so the flush has to come before the read.
    SaveService::Flush();
    EXPECT_EQ(Read(r.path), "second");
}

TEST_F(DeferredSaveTest, SnapshotsComeAtMostOncePerIntervalAndNoChangeWaitsLonger) {
    Record r{data->File("vault.save"), "1"};
    r.Mark();
    Step();  // the first change after a quiet time goes at once
    // Waits only for what was already handed to the writer. Flush would also commit pending marks
    // and so get around the interval under test.
    SaveService::WaitForWriter();
    EXPECT_EQ(Read(r.path), "1");
    // A change every frame: the frames within the interval only mark.
    const int frames = int(SaveService::SNAPSHOT_INTERVAL * 60 + 0.5);
    // The step above took the snapshot that starts the interval; this loop adds frames - 1 steps
    // and the one after it completes the count. If the interval were 0.5 s, frames would be 30, i
    // would run from 2 to 30 in 29 steps, and the 30th step would take the snapshot.
    for (int i = 2; i <= frames; ++i) {
        r.text = std::to_string(i);
        r.Mark();
        Step();
        EXPECT_TRUE(SaveService::IsDirty(&r)) << "frame " << i;
    }
    r.text = "last";
    r.Mark();
    Step();  // the interval is over: the newest text goes
    EXPECT_FALSE(SaveService::IsDirty(&r));
    SaveService::WaitForWriter();
    EXPECT_EQ(Read(r.path), "last");
}

TEST_F(DeferredSaveTest, TheFilesOfOneFrameAreOneCommitAndMarksCoalesce) {
    Record a{data->File("vault.save"), "v1"};
    Record b{data->File("SaveZone.save"), "z1"};
    const SaveStats before = SaveService::Stats();
    for (int i = 0; i < 30; ++i)
        a.Mark();  // thirty pick-ups in one frame
    b.Mark();
    SaveService::Flush();
    const SaveStats after = SaveService::Stats();
    EXPECT_EQ(after.commits - before.commits, 1u);
    EXPECT_EQ(after.files - before.files, 2u);
    EXPECT_EQ(Read(a.path), "v1");
    EXPECT_EQ(Read(b.path), "z1");
    EXPECT_FALSE(Storage::FileExists(data->File(std::string(Storage::JOURNAL_NAME))));
}

TEST_F(DeferredSaveTest, QuitPauseAndFocusLossWriteWhatIsPending) {
    Record r{data->File("p.save"), ""};
    const std::function<void()> notifications[] = {
        [&] { engine->NotifyPause(true); },
        [&] { engine->NotifyFocus(false); },
        [&] { engine->NotifyQuit(); },
    };
    int n = 0;
    for (const auto& notify : notifications) {
        r.text = std::to_string(++n);
        r.Mark();
        notify();  // no frame in between
        // The file is read without a flush or wait, so the notification must have finished the
        // write before it returned.
        EXPECT_EQ(Read(r.path), r.text);
    }
}

TEST_F(DeferredSaveTest, AFailureIsReportedOnceAndTheFileIsWrittenWhenItWorksAgain) {
    // A folder where the file should be: every rename onto it fails.
    const std::string path = data->File("v.save");
    ASSERT_TRUE(Storage::CreateDirectories(path));
    std::vector<SaveStatus> seen;
    Subscription sub =
        SaveService::StatusChanged().Subscribe([&](const SaveStatus& s) { seen.push_back(s); });
    Record r{path, "kept"};
    // All three commits fail, but only the change from ok to failed is announced and logged, so
    // seen ends up with one entry.
    for (int i = 0; i < 3; ++i) {
        r.Mark();
        SaveService::Flush();
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_EQ(seen[0].path, path);
    EXPECT_FALSE(SaveService::Status().ok);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, path));

    // The folder goes: the next commit of any other file writes this one too.
    std::filesystem::remove(path);
    Record other{data->File("other.save"), "x"};
    other.Mark();
    SaveService::Flush();
    EXPECT_EQ(Read(path), "kept");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].ok);
    EXPECT_TRUE(SaveService::Status().ok);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "[Save] Saving works again"));
}

TEST_F(DeferredSaveTest, AForgottenRecordIsNotWritten) {
    Record r{data->File("gone.save"), "x"};
    r.Mark();
    SaveService::Forget(&r);
    SaveService::Flush();
    EXPECT_FALSE(Storage::FileExists(r.path));
}

// --- commits across files ------------------------------------------------------------

class CommitTest : public EngineTest {
protected:
    std::string Journal() const { return data->File(std::string(Storage::JOURNAL_NAME)); }
    // Runs `commit` in a child killed at its `point`th flush or rename; whether it was killed.
    bool KilledAt(int point, const std::function<void()>& commit) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("IH_CRASH_AT_WRITE", std::to_string(point).c_str(), 1);
            commit();
            // Ends the child without running exit handlers or destructors, which belong to the
            // parent's test run. The variable set above dies with the child, so the parent's own
            // writes are not cut short.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    }
};

TEST_F(CommitTest, SeveralFilesAreAllReplacedOrNoneAtEveryCrashPoint) {
    const std::string a = data->File("vault.save"), b = data->File("SaveZone.save");
    const std::vector<Storage::FileWrite> files = {{a, "vault new"}, {b, "zone new"}};
    int point = 1;
    // Each round kills the commit one flush or rename later than the last, until the child lives
    // to its end. The limit keeps the loop finite if that never happens.
    for (; point < 100; ++point) {
        ASSERT_TRUE(Storage::WriteFileAtomic(a, "vault old"));
        ASSERT_TRUE(Storage::WriteFileAtomic(b, "zone old"));
        std::string error;
        if (!KilledAt(point, [&] { Storage::CommitFiles(files, error); })) break;
        // Recovery clears half-written temporaries and then deals with the journal. An intact
        // journal brings both files to the new text; a kill before there is one leaves both old.
        Storage::RemoveLeftoverTemporaryFiles(data->Path());
        ASSERT_TRUE(Storage::RecoverJournal(data->Path()));
        const std::string va = Read(a), vb = Read(b);
        const bool old = va == "vault old" && vb == "zone old";
        const bool fresh = va == "vault new" && vb == "zone new";
        EXPECT_TRUE(old || fresh) << "killed at point " << point << ": " << va << " / " << vb;
        EXPECT_FALSE(Storage::FileExists(Journal()));
        EXPECT_EQ(Storage::ListFiles(data->Path()).size(), 2u) << point;
    }
    EXPECT_GT(point, 5);  // the commit went through several points before it completed
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(CommitTest, ATornOrForeignJournalIsDroppedAndTheFilesStay) {
    const std::string a = data->File("vault.save");
    ASSERT_TRUE(Storage::WriteFileAtomic(a, "old"));
    // The header gives the body's length and checksum, and the body follows the line break. The
    // first entry claims 40 characters but has 17; the second has the 22 it claims, so only its
    // checksum can give it away.
    const std::string journals[] = {
        "IHJOURNAL1 40 123\n[[\"vault.save\",\"n",      // cut short
        "IHJOURNAL1 22 1\n[[\"vault.save\",\"new\"]]",  // wrong checksum
        "",
        "garbage",
    };
    for (const std::string& j : journals) {
        ASSERT_TRUE(Storage::WriteFileAtomic(Journal(), j));
        EXPECT_TRUE(Storage::RecoverJournal(data->Path()));
        EXPECT_EQ(Read(a), "old") << j;
        EXPECT_FALSE(Storage::FileExists(Journal())) << j;
    }
    EXPECT_EQ(log.Count(LogLevel::Warning), std::size(journals));
}

// A journal as a commit writes it, made by hand.
std::string JournalOf(const std::string& body) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    // The bytes are taken as unsigned, since a negative char would be sign-extended and change the
    // upper bits of the hash. The multiplication wraps modulo 2^64.
    for (unsigned char c : body) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return "IHJOURNAL1 " + std::to_string(body.size()) + " " + std::to_string(h) + "\n" + body;
}

TEST_F(CommitTest, AnIntactJournalIsReplayedOnce) {
    ASSERT_TRUE(Storage::CreateDirectories(data->File("sub")));
    ASSERT_TRUE(Storage::WriteFileAtomic(
        Journal(), JournalOf(R"([["vault.save","{\"a\":1}"],["sub/z.save","z"]])")));
    EXPECT_TRUE(Storage::RecoverJournal(data->Path()));
    EXPECT_EQ(Read(data->File("vault.save")), R"({"a":1})");
    EXPECT_EQ(Read(data->File("sub/z.save")), "z");
    EXPECT_FALSE(Storage::FileExists(Journal()));
    EXPECT_TRUE(Storage::RecoverJournal(data->Path()));  // nothing left to do
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0u);
}

TEST_F(CommitTest, AJournalNamingAFileOutsideTheFolderIsNeverReplayed) {
    const std::string dir = data->File("inner");
    ASSERT_TRUE(Storage::CreateDirectories(dir));
    ASSERT_TRUE(Storage::WriteFileAtomic(data->File("out.txt"), "untouched"));
    const std::string journal = Storage::JoinPath(dir, std::string(Storage::JOURNAL_NAME));
    // A relative path that climbs out, and an absolute one elsewhere on the disk.
    const std::string absolute = data->File("abs-out.txt");
    // Both journals get a correct length and checksum, so their paths are the only reason to
    // refuse them. Seen from inner, ../out.txt is the out.txt written above.
    for (const std::string& body :
         {std::string(R"([["../out.txt","x"]])"), R"([[")" + absolute + R"(","x"]])"}) {
        ASSERT_TRUE(Storage::WriteFileAtomic(journal, JournalOf(body)));
        EXPECT_TRUE(Storage::RecoverJournal(dir));
        EXPECT_FALSE(Storage::FileExists(journal));
    }
    EXPECT_EQ(Read(data->File("out.txt")), "untouched");
    EXPECT_FALSE(Storage::FileExists(absolute));
}

TEST_F(CommitTest, UnreadableFilesAreMovedAsideWithoutOverwritingEarlierOnes) {
    const std::string path = data->File("vault.save");
    const char* expected[] = {".unreadable", ".unreadable.1", ".unreadable.2"};
    // The first free suffix is taken: round 0 gets .unreadable, round 1 finds that in use and gets
    // .unreadable.1, round 2 gets .unreadable.2. The file is moved, not copied, so path is free
    // again for the next round.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Storage::WriteFileAtomic(path, "broken " + std::to_string(i)));
        EXPECT_EQ(Storage::KeepUnreadable(path), path + expected[i]);
        EXPECT_FALSE(Storage::FileExists(path));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Read(path + expected[i]), "broken " + std::to_string(i));
    EXPECT_EQ(Storage::KeepUnreadable(data->File("missing.save")), "");
}

TEST_F(CommitTest, ASecondProcessCannotTakeTheDataFolder) {
    std::string error;
    ASSERT_TRUE(Storage::LockDataDir(data->Path(), error)) << error;
    EXPECT_TRUE(Storage::LockDataDir(data->Path(), error));  // again in the same process
    const pid_t pid = fork();
    if (pid == 0) {
        // A fresh process: its own lock table, so the flock decides.
        const int fd = ::open(
            Storage::JoinPath(data->Path(), std::string(Storage::LOCK_NAME)).c_str(), O_RDWR);
        // An flock belongs to the open file rather than to the process, and this open made a new
        // one, so the non-blocking attempt fails while the parent holds its lock. Exit code 3
        // means refused; 0 stands for a lock gained or a file that did not open.
        _exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? 3 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace ih::test
