// The save service: every save file of the game is written through it.
//
// A record that wants its file written marks itself dirty (MarkDirty) with a snapshot
// function giving its path and JSON text. In the game (Deferred mode) nothing is written
// then: at the end of the frame the service snapshots every dirty record on the frame
// thread (at most once per SNAPSHOT_INTERVAL of real time, so a payment every frame costs
// a few snapshots a second, and a change is on disk well within half a second) and hands
// the texts to a writer thread, which commits them as one transaction
// (Storage::CommitFiles: every file of the frame or none), so the frame never waits for a
// disk and a payment that changes several files is never half kept. Snapshots that arrive
// while the writer is busy are merged into its next commit (the newest text of each file
// wins). Flush() snapshots and waits until everything is on disk; the engine calls it on
// quit, pause and focus loss, and before it shuts down.
//
// Immediate mode (the default, used by tests and tools) snapshots and commits at once on
// the calling thread; tests of the deferred path switch to Deferred and call Flush().
//
// Failures: a commit that fails logs one error on the frame thread, and the files are
// committed again with the next transaction. Status() tells whether the last commit
// succeeded; StatusChanged() is raised on the frame thread whenever that flips (a failure
// after success, or a success after failures), which is what a "progress can't be saved"
// notice listens to.
#pragma once

#include "platform/event/Event.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace ih {

struct SaveStatus {
    bool ok = true;              // the last commit succeeded (or none was tried)
    std::string path;            // the file that failed (when !ok)
    std::string reason;          // the error line (when !ok)
    uint64_t failedCommits = 0;  // commits that failed in this run
};

struct SaveStats {
    uint64_t commits = 0;         // transactions the writer committed
    uint64_t files = 0;           // files they replaced
    double commitSeconds = 0;     // total time the writer spent committing
    double maxCommitSeconds = 0;  // the longest commit
};

class SaveService {
public:
    enum class Mode { Immediate, Deferred };

    // Deferred starts the writer thread; back to Immediate flushes and stops it.
    static void SetMode(Mode mode);
    static Mode GetMode();

    // Fills the file's path and text; false when the record cannot be written now (the
    // record has logged why).
    using Snapshot = std::function<bool(std::string& path, std::string& text)>;
    // Asks for `record`'s file to be written (Immediate: now; the result tells whether it
    // was). A record marked twice within a frame is snapshotted once.
    // `path` (optional) is where the snapshot will write, for IsDirty(record, path).
    static bool MarkDirty(const void* record, Snapshot snapshot, std::string path = {});
    // A record that goes away: its pending mark is dropped.
    static void Forget(const void* record);
    static bool IsDirty(const void* record);
    // Marked, and for that path: a further save request of it changes nothing.
    static bool IsDirty(const void* record, const std::string& path);

    static constexpr double SNAPSHOT_INTERVAL = 0.2;  // real seconds between two snapshots

    // The end of a frame: snapshots every dirty record and hands them to the writer, unless
    // the last snapshot of this engine is younger than SNAPSHOT_INTERVAL.
    static void EndFrame();
    // Waits until the writer has committed what it was handed (no new snapshot).
    static void WaitForWriter();
    // EndFrame, then waits until the writer has committed everything handed to it.
    static void Flush();

    static const SaveStatus& Status();
    static Event<const SaveStatus&>& StatusChanged();
    static SaveStats Stats();
};

}  // namespace ih
