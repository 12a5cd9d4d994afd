/*
 * Builds a file path from a folder, a name and an extension, splits one back into them, numbers
 * further files of the same name and tests whether a path stays in the data folder. fileDirectory
 * resolves the directory mode and GetFilePath builds on it; the existence search and the folder
 * test both use GetFilePath, so they judge the very path that callers get.
 */
#include "persistence/FileConfiguration.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Storage.hpp"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

IH_TYPE(PallimorTools::Core::Save::FileConfiguration) {
    using F = PallimorTools::Core::Save::FileConfiguration;
    t.Field("directoryMode", &F::directoryMode);
    t.Field("directory", &F::directory);
    t.Field("fileName", &F::fileName);
    t.Field("fileExtension", &F::fileExtension);
}

namespace PallimorTools::Core::Save {

FileConfiguration::FileConfiguration(DirectoryMode mode, std::string directory_,
                                     std::string fileName_, std::string fileExtension_)
    : directoryMode(mode),
      directory(std::move(directory_)),
      fileName(std::move(fileName_)),
      fileExtension(std::move(fileExtension_)) {}

FileConfiguration::FileConfiguration(std::string_view fullpath)
    : directoryMode(DirectoryMode::FullPath) {
    const fs::path p{std::string(fullpath)};
    directory = p.parent_path().string();
    fileName = p.stem().string();
    const std::string ext = p.extension().string();
    // The dot is dropped because GetFilePath adds its own: "/a/b.tar.gz" splits into "/a", "b.tar"
    // and "gz".
    fileExtension = ext.empty() ? ext : ext.substr(1);
}

std::string FileConfiguration::fileDirectory() const {
    if (directoryMode == DirectoryMode::RelativeToPersistentDataPath)
        return ih::Storage::JoinPath(ih::Storage::DataDir(), directory);
    return directory;
}

std::string FileConfiguration::GetFilePath() const {
    return ih::Storage::JoinPath(fileDirectory(), fileName + "." + fileExtension);
}

std::string FileConfiguration::GetFileIterationName(std::string_view fileName, int iteration) {
    if (iteration < 2) return std::string(fileName);
    char digits[16];
    // Four digits are a minimum: 2 gives "_0002" and 12345 gives "_12345". The buffer holds the
    // ten digits of the largest int.
    std::snprintf(digits, sizeof digits, "%04d", iteration);
    return std::string(fileName) + "_" + digits;
}

FileConfiguration FileConfiguration::CreateIterationFrom(const FileConfiguration& fileConfig,
                                                         int iterationIndex) {
    // The folder is already resolved here, which is why the results use FullPath mode.
    const std::string dir = fileConfig.fileDirectory();
    auto at = [&](int i) {
        return FileConfiguration(DirectoryMode::FullPath, dir,
                                 GetFileIterationName(fileConfig.fileName, i),
                                 fileConfig.fileExtension);
    };
    if (iterationIndex != -1) return at(iterationIndex);
    for (int i = 0;; ++i) {
        FileConfiguration c = at(i);
        // Indexes 0 and 1 test the same plain name, so an existing "run" leads to "run_0002". The
        // INT32_MAX test returns before ++i could overflow.
        if (!ih::Storage::FileExists(c.GetFilePath()) || i == INT32_MAX) return c;
    }
}

static bool PlainName(const std::string& s) {
    // A slash would let a name change the folder, and a NUL would cut the path short in system
    // calls. An empty string passes, so an extension may be empty while fileName is tested
    // separately.
    return s != "." && s != ".." && s.find('/') == std::string::npos &&
           s.find('\0') == std::string::npos;
}

bool FileConfiguration::IsInsideDataFolder() const {
    if (fileName.empty() || !PlainName(fileName) || !PlainName(fileExtension)) return false;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(ih::Storage::DataDir(), ec), ec);
    if (ec) return false;
    // Links are resolved in the part that exists and the rest is only normalised, so the file need
    // not exist yet.
    const fs::path file = fs::weakly_canonical(fs::absolute(GetFilePath(), ec), ec);
    if (ec) return false;
    const fs::path rel = file.lexically_relative(root);
    // With root /data, /data/sub/a.save gives sub/a.save and passes, while /other/a.save gives
    // ../other/a.save and fails. "." is the root itself.
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace PallimorTools::Core::Save
