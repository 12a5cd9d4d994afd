// Where a save record's file lives: a folder (relative to the data folder, or absolute),
// a file name and an extension.
#pragma once

#include "platform/reflect/Enum.hpp"
#include "platform/reflect/Reflect.hpp"

#include <string>
#include <string_view>

namespace PallimorTools::Core::Save {

enum class DirectoryMode { RelativeToPersistentDataPath = 0, FullPath = 1 };
enum class SaveFormat { Json = 0, Binary = 1 };

class FileConfiguration {
    IH_RECORD(FileConfiguration)

public:
    DirectoryMode directoryMode = DirectoryMode::RelativeToPersistentDataPath;
    std::string directory;
    std::string fileName = "mySave";
    std::string fileExtension = "save";

    FileConfiguration() = default;
    FileConfiguration(DirectoryMode mode, std::string directory, std::string fileName,
                      std::string fileExtension);
    // FullPath mode, split so that GetFilePath() gives `fullpath` back.
    explicit FileConfiguration(std::string_view fullpath);

    // The data folder joined with `directory` (relative mode), else `directory` itself.
    std::string fileDirectory() const;
    std::string GetFilePath() const;

    // `fileName` for iterations below 2, else fileName_0002, fileName_0003, ...
    static std::string GetFileIterationName(std::string_view fileName, int iteration);
    // Index -1: the first iteration whose file does not exist yet; any other index: that
    // iteration, without looking at the disk. The result is in FullPath mode.
    static FileConfiguration CreateIterationFrom(const FileConfiguration& fileConfig,
                                                 int iterationIndex);

    // True when the file lies inside the data folder: a location authored in content (or
    // read back from a save file) never reaches outside it.
    bool IsInsideDataFolder() const;

    bool operator==(const FileConfiguration&) const = default;
};

}  // namespace PallimorTools::Core::Save

IH_ENUM(PallimorTools::Core::Save::DirectoryMode, RelativeToPersistentDataPath, FullPath)
IH_ENUM(PallimorTools::Core::Save::SaveFormat, Json, Binary)
