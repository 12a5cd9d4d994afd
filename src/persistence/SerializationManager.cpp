/*
 * Turns reflected records into JSON or CBOR files and reads them back. Saving first settles the
 * target path through ResolvePathConflict, then collects the fields with FieldsOf and writes them
 * atomically. Loading checks each stage in turn, from reading the file to parsing it and applying
 * its fields, and logs a failure at any of them. Both loaders go through ApplyWhole, which tries
 * the data on a scratch object before the real one.
 */
#include "persistence/SerializationManager.hpp"

#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/JsonIO.hpp"
#include "platform/scene/Object.hpp"
#include "platform/storage/Storage.hpp"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace PallimorTools::Core::Save {

using ih::Json;

namespace {

constexpr int MAX_INCREMENT_ATTEMPTS = 1000;

void LogLoadFailure(const std::string& filePath) {
    ih::Log::Error("[Save] Error, fail to load file at " + filePath);
}

// The record falls back to its defaults and its next save replaces the file: what the file
// held is kept beside it first, so a damaged save can still be looked at or mended by hand.
void KeepUnreadable(const std::string& filePath, const std::string& text) {
    const std::string kept = ih::Storage::KeepUnreadable(filePath, text);
    if (!kept.empty()) ih::Log::Warning("[Save] The unreadable file is kept at " + kept);
}

// The next name of an Increment: name_0007.ext after name_0006.ext, else name_0001.ext.
std::string NextIteration(const std::string& current, const std::string& ext) {
    // Only the file name counts: an underscore in a folder name is not an iteration.
    const size_t nameStart = current.rfind('/') == std::string::npos ? 0 : current.rfind('/') + 1;
    // For "save_v2/data.save" the last underscore is at 4 and the name starts at 8, so the
    // folder's underscore is passed over and the result is "save_v2/data_0001.save". The length
    // test on the next line also keeps the four-character loop inside the string.
    const size_t us = current.rfind('_');
    if (us != std::string::npos && us >= nameStart && current.size() - us - 1 >= 4) {
        int n = 0;
        bool digits = true;
        for (size_t i = us + 1; i < us + 5; ++i) {
            if (current[i] < '0' || current[i] > '9') {
                digits = false;
                break;
            }
            // Builds the number digit by digit: "0012" goes 0, 0, 1, 12, and the next name then
            // gets "0013".
            n = n * 10 + (current[i] - '0');
        }
        if (digits) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d", n + 1);
            return current.substr(0, us + 1) + buf + ext;
        }
    }
    // No four-digit number follows the underscore, so numbering starts here: "a/run.save" becomes
    // "a/run_0001.save", and "run_ab.save" becomes "run_ab_0001.save".
    const fs::path p(current);
    return ih::Storage::JoinPath(p.parent_path().string(), p.stem().string() + "_0001" + ext);
}

// Shared by the JSON and binary savers, so both formats hold the same fields. GetType describes
// the object's actual class, and MostDerived supplies the matching address, because `data` is only
// a base-class reference.
Json FieldsOf(const ih::Reflectable& data) {
    ih::JsonWriter w;
    Json out = Json::object();
    ih::WriteFields(data.GetType(), ih::MostDerived(&data), out, w);
    return out;
}

// Applies `json` onto `data` only when the whole object reads: checked first on a fresh
// object of the same class, so a half-read file never leaves a half-changed record.
bool ApplyWhole(ih::Reflectable& data, const Json& json, const std::string& source) {
    const ih::TypeInfo& type = data.GetType();
    if (type.create) {
        std::unique_ptr<ih::Reflectable> scratch = type.create();
        ih::JsonReader probe(source);
        // The scratch object is thrown away whatever the outcome. Only when it reads is the same
        // JSON read a second time, now onto the caller's record.
        if (!ih::ReadFields(type, ih::MostDerived(scratch.get()), json, probe)) return false;
    }
    ih::JsonReader r(source);
    return ih::ReadFields(type, ih::MostDerived(&data), json, r);
}

// The path a save writes to (`path`), or false and an error when the mode forbids writing.
bool WritePath(const std::string& filePath, SerializationManager::ExistingFileResolveMode mode,
               std::string& path) {
    if (SerializationManager::ResolvePathConflict(filePath, path, mode)) return true;
    ih::Log::Error("[Save] Error, can not solve conflict with file path name " + filePath);
    return false;
}

}  // namespace

bool SerializationManager::ResolvePathConflict(const std::string& filePath,
                                               std::string& newFilePath,
                                               ExistingFileResolveMode mode) {
    // A bare file name has an empty parent path and needs no folder. The folder is created before
    // the mode is looked at, so it appears even when the mode then refuses the write.
    const std::string folder = fs::path(filePath).parent_path().string();
    if (!folder.empty() && !ih::Storage::DirectoryExists(folder))
        ih::Storage::CreateDirectories(folder);
    return ResolveExistingFile(mode, filePath, newFilePath);
}

bool SerializationManager::ResolveExistingFile(ExistingFileResolveMode mode,
                                               const std::string& fullPath,
                                               std::string& newFullPath) {
    // Set before the mode is checked, so the caller gets a usable value even when the answer is
    // false.
    newFullPath = fullPath;
    switch (mode) {
        case ExistingFileResolveMode::Replace:
            return true;
        case ExistingFileResolveMode::Increment:
            break;
        default:
            return false;
    }
    // A free path is taken as it stands, so the first save under Increment carries no number.
    if (!ih::Storage::FileExists(fullPath)) return true;
    const std::string ext = fs::path(fullPath).extension().string();
    std::string current = fullPath;
    for (int attempt = 0; attempt < MAX_INCREMENT_ATTEMPTS; ++attempt) {
        // Each try counts on from the name before it. With run.save and run_0001.save both taken,
        // the first try gives run_0001.save and the second gives run_0002.save.
        current = NextIteration(current, ext);
        newFullPath = current;
        if (!ih::Storage::FileExists(current)) return true;
    }
    ih::Log::Info("count OUT, more than 1000 file with same user name");
    return true;
}

std::string SerializationManager::ToJsonText(const ih::Reflectable& data) {
    return ih::DumpJson(FieldsOf(data));
}

bool SerializationManager::SaveToJson(const ih::Reflectable& dataToSave,
                                      const std::string& filePath, ExistingFileResolveMode mode) {
    std::string path;
    // The record is turned into text only after the path is accepted; a refused mode ends here
    // with false and no file written.
    return WritePath(filePath, mode, path) &&
           ih::Storage::WriteFileAtomic(path, ToJsonText(dataToSave));
}

bool SerializationManager::OverwriteFromJson(ih::Reflectable& dataToOverwrite,
                                             const std::string& filePath,
                                             const std::function<void(ih::Json&)>& beforeApply) {
    if (!ih::Storage::FileExists(filePath)) return false;
    std::string text;
    Json json;
    std::string why;
    // Without any text there is nothing to set aside, so this failure is only logged.
    if (!ih::Storage::ReadFile(filePath, text)) {
        LogLoadFailure(filePath);
        return false;
    }
    const bool parsed = ih::ParseJson(text, json, why);
    // Runs between parsing and applying, so the scratch check in ApplyWhole sees the repaired
    // fields. It is not called for text that failed to parse.
    if (parsed && beforeApply) beforeApply(json);
    if (!parsed || !ApplyWhole(dataToOverwrite, json, filePath)) {
        LogLoadFailure(filePath);
        // Keeps the text as read from disk, not `json`, which beforeApply may already have
        // changed.
        KeepUnreadable(filePath, text);
        return false;
    }
    return true;
}

bool SerializationManager::SaveToBinary(const ih::Reflectable& dataToSave,
                                        const std::string& filePath, ExistingFileResolveMode mode) {
    std::string path;
    if (!WritePath(filePath, mode, path)) return false;
    Json record = Json::object();
    // The class name travels with the fields because LoadFromBinary is given only a path and has
    // to find out what to create.
    record["type"] = dataToSave.GetType().name;
    record["fields"] = FieldsOf(dataToSave);
    return ih::Storage::WriteFileAtomic(path, ih::DumpCbor(record));
}

std::unique_ptr<ih::Reflectable> SerializationManager::LoadFromBinary(const std::string& filePath) {
    if (!ih::Storage::FileExists(filePath)) {
        ih::Log::Error("[Save] Error, can not load from path " + filePath);
        return nullptr;
    }
    std::string bytes;
    Json record;
    std::string why;
    // The order matters: each test relies on the one before it. The record must be known to be an
    // object before its keys are looked up, and "type" must be a string before it is read as one
    // below.
    if (!ih::Storage::ReadFile(filePath, bytes) || !ih::ParseCbor(bytes, record, why) ||
        !record.is_object() || !record.contains("type") || !record["type"].is_string() ||
        !record.contains("fields")) {
        LogLoadFailure(filePath);
        return nullptr;
    }
    // Only plain records and settings come back from a file, never scene objects.
    const ih::TypeInfo* type = ih::TypeRegistry::Find(record["type"].get<std::string>());
    // The name comes from the file, so it may match no registered class or one that cannot be
    // created. Such names are refused here, before anything is constructed.
    if (!type || !type->create || type->isComponent || type->IsA(ih::EngineObject::StaticType())) {
        LogLoadFailure(filePath);
        return nullptr;
    }
    std::unique_ptr<ih::Reflectable> made = type->create();
    if (!ApplyWhole(*made, record["fields"], filePath)) {
        LogLoadFailure(filePath);
        return nullptr;
    }
    return made;
}

}  // namespace PallimorTools::Core::Save
