/*
 * Gathers changed records and turns them into transactions for Storage::CommitFiles. In Deferred
 * mode MarkDirty only lists a record; EndFrame or Flush takes the texts and gives them to
 * Writer::Submit, and Run commits whatever has queued up on the writer thread. Results come back
 * through the writer's results list, and Dispatch turns them into log lines, status and events. In
 * Immediate mode the same Commit and Dispatch run inside MarkDirty. The dirty list and the status
 * have no lock and belong to the frame thread.
 */
#include "platform/storage/SaveService.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Storage.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ih {
namespace {

using Storage::FileWrite;

struct Result {
    bool ok = true;
    std::string path;
    std::string error;
};

// The newest text of a file replaces an older one; other files keep their place.
void Merge(std::vector<FileWrite>& into, FileWrite file) {
    // Paths are compared as plain text, so one file must be spelled the same way each time.
    // Merging a:2 into {a:1, b:1} gives {a:2, b:1}.
    for (FileWrite& f : into)
        if (f.path == file.path) {
            f.contents = std::move(file.contents);
            return;
        }
    into.push_back(std::move(file));
}

// The writer thread and what it shares with the frame thread (all under `m`).
struct Writer {
    std::mutex m;
    std::condition_variable wake;  // work or stop for the thread
    std::condition_variable idle;  // a commit finished
    std::vector<FileWrite> queued;
    std::vector<FileWrite> failed;  // committed again with the next transaction
    std::vector<Result> results;    // for the frame thread to report
    SaveStats stats;
    // Covers the time when `queued` is already empty but its files are not yet on disk; waiters on
    // `idle` check both.
    bool busy = false;
    bool stop = false;
    std::thread thread;

    // Commits one transaction; called with `m` unlocked.
    void Commit(std::vector<FileWrite> batch) {
        // The disk work runs before the lock is taken, so Submit on the frame thread is not held
        // up by it.
        const auto t0 = std::chrono::steady_clock::now();
        std::string error;
        const bool ok = Storage::CommitFiles(batch, error);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::lock_guard lock(m);
        ++stats.commits;
        stats.files += batch.size();
        stats.commitSeconds += seconds;
        stats.maxCommitSeconds = std::max(stats.maxCommitSeconds, seconds);
        Result r;
        r.ok = ok;
        if (!ok) {
            r.error = error;
            r.path = batch.empty() ? std::string() : batch.front().path;
            // A file queued again meanwhile has newer text and is left out. Kept here, the old
            // text would return with the next Submit, after the newer one was committed, and
            // overwrite it.
            for (FileWrite& f : batch)
                if (std::none_of(queued.begin(), queued.end(),
                                 [&](const FileWrite& q) { return q.path == f.path; }))
                    Merge(failed, std::move(f));
        }
        results.push_back(std::move(r));
    }

    void Run() {
        std::unique_lock lock(m);
        while (true) {
            // The condition is tested before sleeping, so a notify sent while the thread was
            // committing is not lost. After `stop`, files still queued are committed before the
            // loop ends.
            wake.wait(lock, [&] { return stop || !queued.empty(); });
            if (queued.empty()) break;  // stopping with nothing left
            std::vector<FileWrite> batch = std::move(queued);
            queued.clear();
            // Set under the same lock that emptied the queue, so no waiter can see an empty queue
            // and an idle writer in between. The lock is then released because Commit locks `m`
            // itself.
            busy = true;
            lock.unlock();
            Commit(std::move(batch));
            lock.lock();
            busy = false;
            idle.notify_all();
        }
    }

    // Hands a transaction over (with the files of a failed one under it).
    void Submit(std::vector<FileWrite> batch) {
        std::lock_guard lock(m);
        // Merged from oldest to newest so that the newest text wins: failed {a:1}, queued {b:2}
        // and batch {a:3} give {a:3, b:2}. An empty batch still sends the failed files again.
        std::vector<FileWrite> merged = std::move(failed);
        failed.clear();
        for (FileWrite& f : queued)
            Merge(merged, std::move(f));
        for (FileWrite& f : batch)
            Merge(merged, std::move(f));
        queued = std::move(merged);
        if (!queued.empty()) wake.notify_one();
    }
};

struct DirtyRecord {
    // Serves only as an identity to compare; it is not dereferenced here.
    const void* record;
    SaveService::Snapshot snapshot;
    std::string path;
};

struct ServiceState {
    SaveService::Mode mode = SaveService::Mode::Immediate;
    std::vector<DirtyRecord> dirty;  // frame thread only
    SaveStatus status;
    Event<const SaveStatus&> statusChanged;
    Writer writer;
};

ServiceState& S() {
    // Never deleted, so the writer's std::thread is not destroyed at exit either; destroying a
    // joinable one would end the process with std::terminate.
    static ServiceState* s = new ServiceState();  // outlives static destructors of records
    return *s;
}

// Reports the writer's results on the frame thread: one error for the first failure of a
// run of failures, one line when saving works again.
void Dispatch() {
    ServiceState& s = S();
    std::vector<Result> results;
    {
        // Only the swap is locked. Listeners run without the mutex and may call Stats(), which
        // takes it.
        std::lock_guard lock(s.writer.m);
        results.swap(s.writer.results);
    }
    for (Result& r : results) {
        // Immediate writes report every failure: each is one call that did not save.
        if (!r.ok && !s.status.ok && s.mode == SaveService::Mode::Immediate)
            Log::Error("[Save] " + r.error);
        // No change of state, so no event. Starting from ok, the results ok, fail, fail, ok raise
        // two events, at the first failure and at the last result, and add 2 to failedCommits;
        // path and reason stay those of the first failure.
        if (r.ok == s.status.ok) {
            if (!r.ok) ++s.status.failedCommits;
            continue;
        }
        if (!r.ok) {
            Log::Error("[Save] " + r.error);
            s.status.ok = false;
            s.status.path = std::move(r.path);
            s.status.reason = std::move(r.error);
            ++s.status.failedCommits;
        } else {
            Log::Info("[Save] Saving works again");
            s.status.ok = true;
            s.status.path.clear();
            s.status.reason.clear();
        }
        s.statusChanged.Invoke(s.status);
    }
}

// Takes the texts of every dirty record, in the order they were marked.
std::vector<FileWrite> TakeSnapshots() {
    ServiceState& s = S();
    // The list is emptied before any snapshot function runs, so a record marked from inside one
    // lands in the new list and does not disturb this loop.
    std::vector<DirtyRecord> dirty = std::move(s.dirty);
    s.dirty.clear();
    std::vector<FileWrite> batch;
    for (DirtyRecord& d : dirty) {
        FileWrite f;
        // A snapshot that is empty or returns false loses its mark; the record must be marked
        // again to be written.
        if (d.snapshot && d.snapshot(f.path, f.contents)) Merge(batch, std::move(f));
    }
    return batch;
}

// Snapshots dirty records at the end of the frames of the engine it belongs to.
struct SaveFrameHook final : EngineService {
    Subscription endFrame;
    // The huge negative start makes the first snapshot of a new hook due at once.
    double lastSnapshot = -1e300;  // the engine's real time of the last snapshot
    SaveFrameHook() {
        endFrame = Engine::Current().AddSystem(FramePhase::EndFrame, 1 << 30,
                                               [](float) { SaveService::EndFrame(); });
    }
};

}  // namespace

void SaveService::SetMode(Mode mode) {
    ServiceState& s = S();
    if (mode == s.mode) return;
    if (mode == Mode::Deferred) {
        // A previous return to Immediate left this true, and Run would then end at the first empty
        // queue. No writer thread exists at this point, so no lock is needed.
        s.writer.stop = false;
        s.writer.thread = std::thread([&w = s.writer] { w.Run(); });
        s.mode = mode;
        return;
    }
    // Runs while the mode is still Deferred, so it goes through the writer. The mode changes only
    // after the join, which keeps commits on the calling thread from overlapping the writer's.
    Flush();
    {
        std::lock_guard lock(s.writer.m);
        s.writer.stop = true;
    }
    s.writer.wake.notify_one();
    if (s.writer.thread.joinable()) s.writer.thread.join();
    s.mode = mode;
    Dispatch();
}

SaveService::Mode SaveService::GetMode() {
    return S().mode;
}

bool SaveService::MarkDirty(const void* record, Snapshot snapshot, std::string path) {
    ServiceState& s = S();
    if (s.mode == Mode::Immediate) {
        FileWrite f;
        if (!snapshot || !snapshot(f.path, f.contents)) return false;
        std::vector<FileWrite> batch;
        {
            std::lock_guard lock(s.writer.m);
            // Files of an earlier failure join this transaction, with the new text merged over
            // them.
            batch = std::move(s.writer.failed);
            s.writer.failed.clear();
        }
        Merge(batch, std::move(f));
        s.writer.Commit(std::move(batch));
        Dispatch();
        // Dispatch has just taken in this commit's result, so the status answers for this call.
        return s.status.ok;
    }
    // Marking again replaces the snapshot but keeps the record's place in the order.
    for (DirtyRecord& d : s.dirty)
        if (d.record == record) {
            d.snapshot = std::move(snapshot);
            d.path = std::move(path);
            return true;
        }
    s.dirty.push_back({record, std::move(snapshot), std::move(path)});
    // Without an engine no hook is asked for, and the mark waits for a direct EndFrame or Flush.
    if (Engine* e = Engine::TryCurrent()) e->GetService<SaveFrameHook>();
    return true;
}

void SaveService::Forget(const void* record) {
    auto& dirty = S().dirty;
    // Drops only the mark; text already handed to the writer is still committed.
    dirty.erase(std::remove_if(dirty.begin(), dirty.end(),
                               [&](const DirtyRecord& d) { return d.record == record; }),
                dirty.end());
}

bool SaveService::IsDirty(const void* record) {
    const auto& dirty = S().dirty;
    return std::any_of(dirty.begin(), dirty.end(),
                       [&](const DirtyRecord& d) { return d.record == record; });
}

// A mark made without a path never matches here, so the caller goes on to mark it again.
bool SaveService::IsDirty(const void* record, const std::string& path) {
    const auto& dirty = S().dirty;
    return std::any_of(dirty.begin(), dirty.end(), [&](const DirtyRecord& d) {
        return d.record == record && !path.empty() && d.path == path;
    });
}

void SaveService::EndFrame() {
    ServiceState& s = S();
    bool due = !s.dirty.empty();
    if (due && s.mode == Mode::Deferred) {
        Engine* e = Engine::TryCurrent();
        SaveFrameHook* hook = e ? e->FindService<SaveFrameHook>() : nullptr;
        if (hook) {
            const double now = e->GetTime().unscaledTime;
            // The small tolerance absorbs rounding: 0.3 - 0.1 is slightly below 0.2 in a double
            // and still counts as due. Without an engine or hook there is no interval and the
            // snapshot is taken now.
            due = now - hook->lastSnapshot >= SNAPSHOT_INTERVAL - 1e-9;
            if (due) hook->lastSnapshot = now;
        }
    }
    if (due) {
        std::vector<FileWrite> batch = TakeSnapshots();
        if (s.mode == Mode::Deferred)
            s.writer.Submit(std::move(batch));
        else if (!batch.empty())
            s.writer.Commit(std::move(batch));
    }
    // Runs even when nothing was due, since the writer may have finished an earlier transaction.
    Dispatch();
}

void SaveService::WaitForWriter() {
    ServiceState& s = S();
    if (s.mode == Mode::Deferred) {
        std::unique_lock lock(s.writer.m);
        s.writer.idle.wait(lock, [&] { return s.writer.queued.empty() && !s.writer.busy; });
    }
    Dispatch();
}

// Ignores the snapshot interval. Returning does not mean success: a failed commit ends the wait
// too, with its files kept for the next transaction, so callers read Status().
void SaveService::Flush() {
    ServiceState& s = S();
    if (s.mode == Mode::Deferred) {
        std::vector<FileWrite> batch = TakeSnapshots();
        s.writer.Submit(std::move(batch));  // also gives failed files one more try
        std::unique_lock lock(s.writer.m);
        s.writer.idle.wait(lock, [&] { return s.writer.queued.empty() && !s.writer.busy; });
    } else if (!s.dirty.empty()) {
        std::vector<FileWrite> batch = TakeSnapshots();
        if (!batch.empty()) s.writer.Commit(std::move(batch));
    }
    Dispatch();
}

const SaveStatus& SaveService::Status() {
    return S().status;
}

Event<const SaveStatus&>& SaveService::StatusChanged() {
    return S().statusChanged;
}

// Returns a copy made under the lock, because the writer thread updates these numbers.
SaveStats SaveService::Stats() {
    ServiceState& s = S();
    std::lock_guard lock(s.writer.m);
    return s.writer.stats;
}

}  // namespace ih
