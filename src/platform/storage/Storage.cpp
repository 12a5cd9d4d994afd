/*
 * Replaces, reads, lists and locks files through POSIX calls and std::filesystem. A single file
 * goes through WriteFileAtomic: temporary file, flush, rename, folder flush. CommitFiles puts
 * several files behind a journal, and removing that journal is what ends the commit;
 * RecoverJournal replays one that was left behind, using ParseJournal to tell a whole journal from
 * a torn one. The data folder's path is shared without a lock and CommitFiles reads it, so it must
 * be set before commits start on another thread.
 */
#include "platform/storage/Storage.hpp"

#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace ih::Storage {
namespace {
std::string g_dataDir;

// Gives "." for a bare name, so the result can always be opened as a folder: "a.json" gives ".",
// "s/a.json" gives "s".
std::string ParentOf(const std::string& path) {
    fs::path p(path);
    auto parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A journal is this mark, the length of the JSON text, a space, its checksum, a newline and the
// text: an array of [relative path, contents] pairs. CommitFiles writes it and ParseJournal reads
// it, so both must change together.
constexpr std::string_view JOURNAL_MAGIC = "IHJOURNAL1 ";

// A test aid: IH_CRASH_AT_WRITE=N kills the process at the Nth point where a save flushes
// or renames, so crash tests can stop a commit between any two of its steps.
void WritePoint() {
    const char* v = std::getenv("IH_CRASH_AT_WRITE");
    const long target = v ? std::atol(v) : 0L;
    // An unset, non-numeric, zero or negative value turns the aid off.
    if (target <= 0) return;
    static std::atomic<long> count{0};
    // SIGKILL cannot be caught, so no destructor or exit handler tidies up, just as in a real
    // crash. The counter is atomic because commits may run on a writer thread.
    if (++count == target) std::raise(SIGKILL);
}

std::string Failure(const std::string& path, const std::string& what) {
    // Read first, because building the message can change errno. Callers likewise build the
    // message before they unlink anything.
    const int err = errno;
    return "Failed to write " + path + ": " + what +
           (err ? std::string(" (") + std::strerror(err) + ")" : "");
}

// A rename, creation or removal is sure to survive a power loss only once the folder itself is
// flushed. This is best effort: a failure is not reported.
void SyncDirectory(const std::string& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

// Writes `contents` to `file` (for `path`) and flushes it to disk; the file is removed on
// failure.
bool WriteFlushed(const std::string& path, const std::string& file, std::string_view contents,
                  std::string& error) {
    // Cleared so that a message does not carry the reason of some earlier, unrelated call.
    errno = 0;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Failure(path, "cannot create a file in the folder");
        return false;
    }
    const char* what = nullptr;
    if (!WriteAll(fd, contents))
        what = "write failed";
    else {
        WritePoint();
        if (::fsync(fd) != 0) what = "flush failed";
    }
    // Closed in every case so the descriptor is not leaked; a close error counts only when nothing
    // failed before it.
    if (::close(fd) != 0 && !what) what = "close failed";
    if (what) {
        error = Failure(path, what);
        ::unlink(file.c_str());
        return false;
    }
    return true;
}

uint64_t Checksum(std::string_view text) {  // FNV-1a
    uint64_t h = 1469598103934665603ull;
    // Bytes are taken as unsigned, so those above 127 give the same sum whether char is signed or
    // not. Changing a constant would make journals already on disk fail their check.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// `path` relative to `dir` when it lies inside it, else "".
std::string RelativeInside(const std::string& dir, const std::string& path) {
    // Works on the text of the paths alone, without following links. With dir "/d", "/d/s/a.json"
    // gives "s/a.json", while "/x/a" becomes "../x/a" and is refused. An absolute and a relative
    // path together give "".
    const fs::path rel =
        fs::path(path).lexically_normal().lexically_relative(fs::path(dir).lexically_normal());
    if (rel.empty() || rel.is_absolute()) return {};
    for (const auto& part : rel)
        if (part == "..") return {};
    return rel.string();
}

// The journal's entries when it is whole: its header's length and checksum match and every
// entry names a file inside the journal's folder.
bool ParseJournal(std::string_view record, Json& body) {
    if (!record.starts_with(JOURNAL_MAGIC)) return false;
    record.remove_prefix(JOURNAL_MAGIC.size());
    const size_t nl = record.find('\n');
    if (nl == std::string_view::npos) return false;
    std::istringstream header{std::string(record.substr(0, nl))};
    size_t length = 0;
    uint64_t sum = 0;
    if (!(header >> length >> sum)) return false;
    const std::string_view text = record.substr(nl + 1);
    // The length must match all that follows the newline, so both a cut-off text and extra bytes
    // are refused before the JSON is parsed.
    if (text.size() != length || Checksum(text) != sum) return false;
    std::string error;
    if (!ParseJson(text, body, error) || !body.is_array()) return false;
    for (const Json& e : body) {
        if (!e.is_array() || e.size() != 2 || !e[0].is_string() || !e[1].is_string()) return false;
        // Absolute names and names that climb out with ".." are refused, so a replay writes only
        // below the journal's folder.
        if (RelativeInside(".", e[0].get<std::string>()).empty()) return false;
    }
    return true;
}
}  // namespace

// Process 42 writes "a.json" through "a.json.42.ih-tmp". It lies in the target's folder because
// rename cannot cross file systems. Two threads of one process must not write the same path at
// once, as they would share this name.
std::string TemporaryPath(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + std::string(TEMP_SUFFIX);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // write may take only part of the data: if 4 of 10 bytes are accepted, the loop goes on
        // with the other 6. On failure errno is left for the caller's message.
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

const std::string& DataDir() {
    // The first use without a SetDataDir picks, and creates, the default folder.
    if (g_dataDir.empty()) SetDataDir(DefaultDataDir());
    return g_dataDir;
}

void SetDataDir(std::string dir) {
    if (dir.empty()) dir = ".";
    // "/d//" becomes "/d", while "/" stays as it is. A failure to create the folder is not
    // reported here; CheckWritableDirectory gives the reason.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    g_dataDir = std::move(dir);
    std::error_code ec;
    fs::create_directories(g_dataDir, ec);
}

std::string DefaultDataDir() {
    char* p = SDL_GetPrefPath("infernal-harvest", "infernal");
    // When SDL has no folder to offer, the result is relative to the working directory. Otherwise
    // SDL's string is copied before it is freed.
    if (!p) return "./data";
    std::string dir(p);
    SDL_free(p);
    return dir;
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string r(a);
    // One slash is kept where the parts meet: "a/" and "/b" give "a/b".
    if (r.back() != '/') r += '/';
    if (b.front() == '/') b.remove_prefix(1);
    r += b;
    return r;
}

std::string KeepUnreadable(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        std::string kept = path + ".unreadable";
        if (i > 0) kept += "." + std::to_string(i);
        // The check matters because rename would silently replace an existing file. After 1000
        // taken names the function gives up and the file stays where it is.
        if (FileExists(kept)) continue;
        if (::rename(path.c_str(), kept.c_str()) != 0) return {};
        SyncDirectory(ParentOf(path));
        return kept;
    }
    return {};
}

bool WriteFileAtomic(const std::string& path, std::string_view contents) {
    std::string error;
    if (WriteFileAtomic(path, contents, error)) return true;
    Log::Error(error);
    return false;
}

bool WriteFileAtomic(const std::string& path, std::string_view contents, std::string& error) {
    const std::string tmp = TemporaryPath(path);
    if (!WriteFlushed(path, tmp, contents, error)) return false;
    WritePoint();
    // The contents are flushed before this rename, so the real name never points at data that is
    // not yet on disk. The folder flush afterwards makes the rename itself last.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        error = Failure(path, "rename failed");
        ::unlink(tmp.c_str());
        return false;
    }
    WritePoint();
    SyncDirectory(ParentOf(path));
    return true;
}

bool CommitFiles(const std::vector<FileWrite>& files, std::string& error) {
    if (files.empty()) return true;
    // The journal lives in the data folder when every file is inside it (the game's saves),
    // else beside the first file.
    std::string dir = g_dataDir;
    // One file outside the data folder moves the journal beside the first file. With data folder
    // "/d", the files "/d/a.json" and "/d/s/b.json" use "/d/save.journal" and are listed as
    // "a.json" and "s/b.json".
    for (const FileWrite& f : files)
        if (dir.empty() || RelativeInside(dir, f.path).empty()) {
            dir = ParentOf(files.front().path);
            break;
        }
    // With a journal present even a single file takes the long way. Written directly, it could
    // later be overwritten by the older text when that journal is replayed.
    const std::string journal = JoinPath(dir, JOURNAL_NAME);
    // A journal still there (a failed commit of this run) is replaced by this one, which
    // holds the newest contents of its files too.
    if (files.size() == 1 && !FileExists(journal))
        return WriteFileAtomic(files.front().path, files.front().contents, error);

    Json body = Json::array();
    std::set<std::string> dirs;
    for (const FileWrite& f : files) {
        const std::string rel = RelativeInside(dir, f.path);
        // Every path is checked before anything is written, so a refusal leaves the disk as it
        // was.
        if (rel.empty()) {
            error = Failure(f.path, "not inside the folder of " + journal);
            return false;
        }
        body.push_back(Json::array({rel, f.contents}));
        dirs.insert(ParentOf(f.path));
    }
    const std::string text = DumpJson(body);
    const std::string record = std::string(JOURNAL_MAGIC) + std::to_string(text.size()) + " " +
                               std::to_string(Checksum(text)) + "\n" + text;
    // Written in place, without a temporary file, because a torn journal is recognised by its
    // length and checksum. Until it is whole and flushed no target file has been touched; from
    // then on a crash is repaired by replaying it.
    if (!WriteFlushed(journal, journal, record, error)) return false;
    WritePoint();
    SyncDirectory(dir);
    for (const FileWrite& f : files) {
        const std::string tmp = TemporaryPath(f.path);
        // Failing from here on leaves the journal in place on purpose: some files may already be
        // new, and only the journal can complete the rest.
        if (!WriteFlushed(f.path, tmp, f.contents, error)) return false;
        WritePoint();
        if (::rename(tmp.c_str(), f.path.c_str()) != 0) {
            error = Failure(f.path, "rename failed");
            ::unlink(tmp.c_str());
            return false;
        }
    }
    // The folders are flushed before the journal goes. Otherwise its removal could reach the disk
    // ahead of a rename and leave a mix of old and new files with nothing to replay.
    for (const std::string& d : dirs) {
        WritePoint();
        SyncDirectory(d);
    }
    WritePoint();
    // A journal that stays counts as a failure although the files are replaced, since a later
    // replay would put these contents over newer ones.
    if (::unlink(journal.c_str()) != 0) {
        error = Failure(journal, "the journal could not be removed");
        return false;
    }
    WritePoint();
    SyncDirectory(dir);
    return true;
}

bool RecoverJournal(const std::string& dir) {
    const std::string journal = JoinPath(dir, JOURNAL_NAME);
    std::string record;
    if (!ReadFile(journal, record)) return true;
    Json body;
    // Dropping it loses no finished file, as CommitFiles touches its targets only after the
    // journal is whole.
    if (!ParseJournal(record, body)) {
        Log::Warning("[Save] An interrupted save was not complete and is dropped: " + journal);
        ::unlink(journal.c_str());
        SyncDirectory(dir);
        return true;
    }
    std::vector<FileWrite> files;
    for (const Json& entry : body) {
        const std::string rel = entry[0].get<std::string>();
        files.push_back({JoinPath(dir, rel), entry[1].get<std::string>()});
    }
    // Each entry holds a file's full contents, so replaying twice gives the same result. The
    // journal is removed last; after a failure or another crash the next start can begin again.
    for (const FileWrite& f : files) {
        std::string error;
        if (!WriteFileAtomic(f.path, f.contents, error)) {
            Log::Error("[Save] An interrupted save could not be completed: " + error);
            return false;
        }
    }
    ::unlink(journal.c_str());
    SyncDirectory(dir);
    Log::Info("[Save] An interrupted save was completed from " + journal);
    return true;
}

bool LockDataDir(const std::string& dir, std::string& error) {
    static std::mutex m;
    static std::map<std::string, int> held;
    std::lock_guard lock(m);
    std::error_code ec;
    // Different spellings of one folder share an entry. This is needed because a second open and
    // flock of the same file conflicts even within one process.
    const std::string key = fs::weakly_canonical(dir, ec).string();
    if (held.count(key)) return true;
    const std::string path = JoinPath(dir, LOCK_NAME);
    // Close-on-exec keeps a started program from inheriting the descriptor and holding the lock
    // after this process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "the lock file " + path + " cannot be opened (" + std::strerror(errno) + ")";
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno.
        const int err = errno;
        ::close(fd);
        error = err == EWOULDBLOCK
                    ? "another running game uses the data folder " + dir
                    : "the lock file " + path + " cannot be locked (" + std::strerror(err) + ")";
        return false;
    }
    held[key] = fd;  // held until the process ends
    return true;
}

std::string CheckWritableDirectory(const std::string& dir) {
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return "it is a file, not a folder";
    if (!fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (!fs::is_directory(dir)) {
            return "the folder cannot be created" +
                   (ec ? " (" + ec.message() + ")" : std::string());
        }
    }
    // Creating a real file also catches read-only file systems, which permission bits do not show.
    // mkstemp fills in the X's within this string, so the unlink gets the actual name.
    std::string probe = JoinPath(dir, ".ih-write-check-XXXXXX");
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return std::string("no file can be written in the folder (") + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

bool ReadFile(const std::string& path, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets the fail bit on `ss`, not on `in`, so it reads as "" with true. `out` is
    // unchanged when the result is false.
    if (in.bad()) return false;
    out = std::move(ss).str();
    return true;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool CreateDirectories(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    // create_directories returns false when the folder already exists, so the second look accepts
    // one that another process made in between.
    return fs::create_directories(path, ec) || fs::is_directory(path, ec);
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    // A missing file gives false as well, though it is not an error.
    return fs::remove(path, ec) && !ec;
}

std::vector<std::string> ListFiles(const std::string& dir, std::string_view extension) {
    std::vector<std::string> out;
    std::error_code ec;
    // Looks at this folder only, not below it; a missing folder gives an empty list.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(extension)) continue;
        out.push_back(it->path().string());
    }
    // Directory iteration has no fixed order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveLeftoverTemporaryFiles(const std::string& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        // Matches the files of any process id, so it must not run while another process is writing
        // in the folder.
        if (name.size() > TEMP_SUFFIX.size() && name.ends_with(TEMP_SUFFIX))
            fs::remove(it->path(), ec);
    }
}

}  // namespace ih::Storage
