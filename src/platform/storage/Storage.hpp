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

// The outcome of every write of a file inside the data folder, after it ends: how the
// game learns that progress cannot be saved (and that it can again).
struct DataWrite {
    const std::string& path;
    bool ok;
    std::string_view reason;  // why it failed ("No space left on device"); empty when ok
};
Event<const DataWrite&>& DataWrites();

// Why `dir` cannot hold the game's files ("" when it can): it is a file, cannot be
// created, or a file cannot be written in it. Creates the folder when missing.
std::string CheckWritableDirectory(const std::string& dir);
// Keeps the bytes of a file that could not be read as `<path>.unreadable`, before the next
// write replaces it; that path, or "" when it could not be written.
std::string KeepUnreadable(const std::string& path, std::string_view contents);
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

// Suffix of temporary files: "<name>.<suffix>"
inline constexpr std::string_view TEMP_SUFFIX = ".ih-tmp";

}  // namespace ih::Storage
