/*
 * Appends JSON records to files in the data folder and reads them back. An append rotates the file
 * if needed, opens it, repairs an unfinished last line and then writes. Nothing stays open between
 * calls, so each append finds the file afresh.
 */
#include "platform/sdk/JsonLines.hpp"

#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/storage/Storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ih::sdk {
namespace {

bool EndsUnfinished(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size == 0) return false;
    char last = '\n';
    return pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

}  // namespace

void AddGameTime(Json& record) {
    if (Engine* e = Engine::TryCurrent()) record["gameTime"] = e->GetTime().time;
}

bool AppendJsonLine(std::string_view fileName, const Json& record, size_t maxBytes) {
    const std::string path = Storage::JoinPath(Storage::DataDir(), fileName);
    std::string line = DumpJson(record);
    line += '\n';
    struct stat st {};
    // With a limit of 1000, a 950-byte file and a 60-byte line make 1010, so the file is rotated;
    // an empty file never is, however long the line.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0 &&
        size_t(st.st_size) + line.size() > maxBytes) {
        const std::string old = path + ".1";
        if (::rename(path.c_str(), old.c_str()) != 0)
            Log::Error("Failed to rotate " + path + ": " + std::strerror(errno));
    }
    // Read access is needed too, because EndsUnfinished reads the last byte through this
    // descriptor.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Error("Failed to write " + path + ": " + std::strerror(errno));
        return false;
    }
    if (EndsUnfinished(fd)) line.insert(line.begin(), '\n');
    const bool ok = Storage::WriteAll(fd, line);
    // Saved before close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (!ok) Log::Error("Failed to write " + path + ": " + std::strerror(err));
    return ok;
}

std::vector<Json> ReadJsonLines(const std::string& path) {
    std::vector<Json> out;
    std::string text;
    if (!Storage::ReadFile(path, text)) return out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos) end = text.size();
        Json j;
        std::string error;
        if (end > start && ParseJson(std::string_view(text).substr(start, end - start), j, error))
            out.push_back(std::move(j));
        start = end + 1;
    }
    return out;
}

}  // namespace ih::sdk
