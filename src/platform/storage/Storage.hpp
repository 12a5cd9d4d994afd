// Files in the data folder: atomic replacement, reads, and the data folder itself.
//
// Every write is atomic: a temporary file in the same folder is written, flushed to disk,
// renamed over the old file, and the folder is flushed. A failed write logs one error with
// the path and leaves the previous file whole.
#pragma once

#include "platform/event/Event.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ih::Storage {

// The writable per-application folder. Set once at start (SDL_GetPrefPath or --data-dir);
// created when missing.
const std::string& DataDir();
void SetDataDir(std::string dir);
// The platform's default data folder ("" when the platform has none).
std::string DefaultDataDir();

// Joins path parts with '/'; an empty part is skipped.
std::string JoinPath(std::string_view a, std::string_view b);

bool WriteFileAtomic(const std::string& path, std::string_view contents);
// The same without a log line: the reason of a failure goes to `error`.
bool WriteFileAtomic(const std::string& path, std::string_view contents, std::string& error);

// One file's new contents within a commit.
struct FileWrite {
    std::string path;
    std::string contents;
};
// Replaces every file of `files` or, after a crash at any point, none of them. Several files
// go through a journal ("save.journal" in the folder of the first file): the new contents of
// all of them, flushed, then each file replaced atomically, then the journal removed. All
// files must live in that folder or below it. The reason of a failure goes to `error`.
bool CommitFiles(const std::vector<FileWrite>& files, std::string& error);
inline constexpr std::string_view JOURNAL_NAME = "save.journal";
// Finishes the commit an interrupted process left in `dir`: an intact journal is replayed,
// a torn one (the crash came before it was complete) is dropped. Call at start, with the
// folder locked. False when a journal was there and could not be replayed.
bool RecoverJournal(const std::string& dir);

// Takes the data folder for this process (an flock on "<dir>/data.lock", held until exit).
// False, with the reason in `error`, when another process holds it.
bool LockDataDir(const std::string& dir, std::string& error);
inline constexpr std::string_view LOCK_NAME = "data.lock";

// Moves a file that could not be read aside, to the first free of `<path>.unreadable`,
// `<path>.unreadable.1`, ... (a rename: nothing is overwritten and no free space is needed),
// before the next write replaces it; that path, or "" when it could not be moved.
std::string KeepUnreadable(const std::string& path);

// Why `dir` cannot hold the game's files ("" when it can): it is a file, cannot be
// created, or a file cannot be written in it. Creates the folder when missing.
std::string CheckWritableDirectory(const std::string& dir);
// Writes all of `data` to an open file descriptor, going on after interrupted writes.
bool WriteAll(int fd, std::string_view data);
// Reads a whole file; false when missing or unreadable (no log: callers decide).
bool ReadFile(const std::string& path, std::string& out);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDirectories(const std::string& path);
bool RemoveFile(const std::string& path);
std::vector<std::string> ListFiles(const std::string& dir, std::string_view extension = "");
// Removes temporary files left by writes that were interrupted (called at start).
void RemoveLeftoverTemporaryFiles(const std::string& dir);

// Suffix of temporary files: "<name>.<process id><suffix>", unique per process.
inline constexpr std::string_view TEMP_SUFFIX = ".ih-tmp";
// The temporary file this process writes before it replaces `path`.
std::string TemporaryPath(const std::string& path);

}  // namespace ih::Storage
