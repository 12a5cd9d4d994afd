#include "platform/storage/Storage.hpp"

#include "platform/log/Log.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ih::Storage {
namespace {
std::string g_dataDir;

std::string ParentOf(const std::string& path) {
    fs::path p(path);
    auto parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}
}  // namespace

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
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
    if (g_dataDir.empty()) SetDataDir(DefaultDataDir());
    return g_dataDir;
}

void SetDataDir(std::string dir) {
    if (dir.empty()) dir = ".";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    g_dataDir = std::move(dir);
    std::error_code ec;
    fs::create_directories(g_dataDir, ec);
}

std::string DefaultDataDir() {
    char* p = SDL_GetPrefPath("infernal-harvest", "infernal");
    if (!p) return "./data";
    std::string dir(p);
    SDL_free(p);
    return dir;
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string r(a);
    if (r.back() != '/') r += '/';
    if (b.front() == '/') b.remove_prefix(1);
    r += b;
    return r;
}

std::string KeepUnreadable(const std::string& path, std::string_view contents) {
    const std::string kept = path + ".unreadable";
    return WriteFileAtomic(kept, contents) ? kept : std::string();
}

Event<const DataWrite&>& DataWrites() {
    static Event<const DataWrite&> writes;
    return writes;
}

namespace {
bool InDataDir(const std::string& path) {
    if (g_dataDir.empty()) return false;
    return path.size() > g_dataDir.size() && path.compare(0, g_dataDir.size(), g_dataDir) == 0 &&
           path[g_dataDir.size()] == '/';
}

bool Write(const std::string& path, std::string_view contents, std::string& reason) {
    const std::string dir = ParentOf(path);
    const std::string tmp = path + std::string(TEMP_SUFFIX);
    auto fail = [&](const char* what) {
        reason = std::strerror(errno);
        Log::Error(std::string("Failed to write ") + path + ": " + what + " (" + reason + ")");
        ::unlink(tmp.c_str());
        return false;
    };
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        Log::Error(std::string("Failed to write ") + path +
                   ": cannot create a file in the folder (" + reason + ")");
        return false;
    }
    if (!WriteAll(fd, contents)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return fail("write failed");
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return fail("flush failed");
    }
    if (::close(fd) != 0) return fail("close failed");
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename failed");
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view contents) {
    std::string reason;
    const bool ok = Write(path, contents, reason);
    if (InDataDir(path)) DataWrites().Invoke(DataWrite{path, ok, reason});
    return ok;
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
    return fs::create_directories(path, ec) || fs::is_directory(path, ec);
}

bool RemoveFile(const std::string& path) {
    std::error_code ec;
    return fs::remove(path, ec) && !ec;
}

std::vector<std::string> ListFiles(const std::string& dir, std::string_view extension) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (!name.ends_with(extension)) continue;
        out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void RemoveLeftoverTemporaryFiles(const std::string& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() > TEMP_SUFFIX.size() && name.ends_with(TEMP_SUFFIX))
            fs::remove(it->path(), ec);
    }
}

}  // namespace ih::Storage
