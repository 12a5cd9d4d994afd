// Writing records to files and reading files back onto records.
//
// A save file holds one compact JSON object: the record's saved fields in declaration
// order, base classes first. Reading applies the object onto an existing record: keys
// naming a field replace it, other keys are ignored, fields without a key keep their
// values. A file that cannot be read, parsed or applied leaves the record untouched and
// logs "[Save] Error, fail to load file at <path>".
#pragma once

#include "platform/reflect/Enum.hpp"
#include "platform/reflect/Reflect.hpp"

#include <functional>
#include <memory>
#include <string>

namespace PallimorTools::Core::Save {

class SerializationManager {
public:
    enum class ExistingFileResolveMode { Replace = 0, Increment = 1, Ignore = 2 };

    // Creates the file's folder (and its parents) when missing, then ResolveExistingFile.
    static bool ResolvePathConflict(const std::string& filePath, std::string& newFilePath,
                                    ExistingFileResolveMode mode);
    // Replace: the same path, true. Increment: the same path when free, else the first free
    // of name_0001, name_0002, ... (at most 1000 tries), true. Ignore and unknown modes:
    // the same path, false (nothing may be written).
    static bool ResolveExistingFile(ExistingFileResolveMode mode, const std::string& fullPath,
                                    std::string& newFullPath);

    // The record as compact JSON text, as a save file holds it.
    static std::string ToJsonText(const ih::Reflectable& data);
    // Writes atomically (the previous file stays whole when the write fails).
    static bool SaveToJson(const ih::Reflectable& dataToSave, const std::string& filePath,
                           ExistingFileResolveMode mode);
    // False without a message when there is no file. `beforeApply` may repair the parsed
    // file (fields of an older or damaged file) before it is applied.
    static bool OverwriteFromJson(ih::Reflectable& dataToOverwrite, const std::string& filePath,
                                  const std::function<void(ih::Json&)>& beforeApply = {});
    // A new T read from the file, or none (missing or unreadable file).
    template <class T>
    static std::unique_ptr<T> LoadFromJson(const std::string& filePath) {
        auto made = std::make_unique<T>();
        if (!OverwriteFromJson(*made, filePath)) return nullptr;
        return made;
    }

    // The binary pair (CBOR of the class name and the saved fields); the game uses JSON.
    static bool SaveToBinary(const ih::Reflectable& dataToSave, const std::string& filePath,
                             ExistingFileResolveMode mode);
    static std::unique_ptr<ih::Reflectable> LoadFromBinary(const std::string& filePath);
};

}  // namespace PallimorTools::Core::Save

IH_ENUM(PallimorTools::Core::Save::SerializationManager::ExistingFileResolveMode, Replace,
        Increment, Ignore)
