// Save records: settings-asset records whose saved fields are written as one JSON file in
// the data folder and read back over the same object.
//
//   class UserSave : public SaveData<UserSave> {
//       IH_CLASS(UserSave, SaveData<UserSave>)
//       int SessionCount = 0;
//       void ResetData() override { SessionCount = 0; }
//   };
//   auto save = UserSave::Create("UserSave");   // <data folder>/UserSave.save
//   save->Load();  // false and defaults (ResetData) when there is no readable file
//   save->Save();
//
// The hooks run around every file operation, whether it succeeds or not:
// OnBeforeSave / OnAfterSave, OnBeforeLoad / ResetData (on failure) / OnAfterLoad.
#pragma once

#include "persistence/FileConfiguration.hpp"
#include "persistence/SerializationManager.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/log/Log.hpp"
#include "platform/storage/Storage.hpp"

#include <memory>
#include <optional>
#include <string>

namespace PallimorTools::Core::Save {

namespace detail {
// The path a record's configuration names, or "" (and an error) when it has none or when
// it points outside the data folder.
std::string ConfiguredPath(const std::optional<FileConfiguration>& config,
                           const std::string& recordName);
}  // namespace detail

template <class T>
class SaveManager;

template <class T>
class SaveData : public ih::SettingsAsset {
public:
    static constexpr const char* defaultSaveExtension = "save";
    static constexpr const char* defaultSaveSubFolder = "";

    // A new record without file configuration.
    static std::unique_ptr<T> Create() { return std::make_unique<T>(); }
    static std::unique_ptr<T> Create(const FileConfiguration& saveFileConfig) {
        auto made = std::make_unique<T>();
        made->saveFileConfig = saveFileConfig;
        return made;
    }
    // <data folder>/<saveName>.save
    static std::unique_ptr<T> Create(const std::string& saveName) {
        return Create(FileConfiguration(DirectoryMode::RelativeToPersistentDataPath,
                                        defaultSaveSubFolder, saveName, defaultSaveExtension));
    }

    // The file location (never written into the file); none until given.
    std::optional<FileConfiguration> saveFileConfig;

    virtual void ResetData() {}
    virtual void OnBeforeSave() {}
    virtual void OnAfterSave() {}
    virtual void OnBeforeLoad() {}
    virtual void OnAfterLoad() {}
    // On the file's parsed JSON before it is applied: repairs what an older or damaged file
    // holds instead of refusing the whole file.
    virtual void OnReadJson(ih::Json& /*json*/) {}

    // Whether the file was written.
    bool Save() {
        OnBeforeSave();
        const std::string path = detail::ConfiguredPath(saveFileConfig, this->GetType().name);
        const bool ok = !path.empty() &&
                        SaveManager<T>::Save(
                            Self(), path, SerializationManager::ExistingFileResolveMode::Replace);
        OnAfterSave();
        return ok;
    }

    // Whether a file was read; without one the record takes its defaults (ResetData).
    bool Load() {
        OnBeforeLoad();
        const std::string path = detail::ConfiguredPath(saveFileConfig, this->GetType().name);
        const bool ok = !path.empty() && SaveManager<T>::LoadTo(Self(), path);
        if (!ok) ResetData();
        OnAfterLoad();
        return ok;
    }

    void DeleteFile() {
        const std::string path = detail::ConfiguredPath(saveFileConfig, this->GetType().name);
        if (!path.empty()) SaveManager<T>::DeleteSaveFile(path);
    }

protected:
    SaveData() = default;

private:
    T& Self() { return static_cast<T&>(*this); }
};

// A save record whose location is its own authored field `saveConfig`: every save and load
// uses it, and the copy of it that a file holds never replaces it. The *InEditor calls are
// authoring commands (register them in the record's IH_TYPE block).
template <class T>
class AuthoredSaveData : public SaveData<T> {
public:
    FileConfiguration saveConfig;

    void OnBeforeSave() override {
        SaveData<T>::OnBeforeSave();
        this->saveFileConfig = saveConfig;
    }
    void OnBeforeLoad() override {
        SaveData<T>::OnBeforeLoad();
        this->saveFileConfig = saveConfig;
    }
    void OnAfterLoad() override {
        SaveData<T>::OnAfterLoad();
        // The file's own copy of the location is not trusted: the authored one stays.
        if (this->saveFileConfig) saveConfig = *this->saveFileConfig;
    }

    void SaveInEditor() { this->Save(); }
    void LoadInEditor() { this->Load(); }
    // Deletes the authored location's file even before the record was first saved or loaded.
    void DeleteFileInEditor() {
        this->saveFileConfig = saveConfig;
        this->DeleteFile();
    }

protected:
    AuthoredSaveData() = default;
};

template <class T>
class SaveManager {
public:
    static bool Save(const SaveData<T>& data, const std::string& filePath,
                     SerializationManager::ExistingFileResolveMode fileResolveMode) {
        return SerializationManager::SaveToJson(data, filePath, fileResolveMode);
    }
    static bool LoadTo(SaveData<T>& data, const std::string& filePath) {
        return SerializationManager::OverwriteFromJson(
            data, filePath, [&data](ih::Json& json) { data.OnReadJson(json); });
    }
    static void DeleteSaveFile(const std::string& filePath) {
        if (!ih::Storage::FileExists(filePath)) return;
        if (!ih::Storage::RemoveFile(filePath))
            ih::Log::Error("[Save] Error deleting the file at " + filePath);
    }
    // A new record read from the file, or none.
    static std::unique_ptr<T> Load(const std::string& filePath) {
        return SerializationManager::LoadFromJson<T>(filePath);
    }
};

}  // namespace PallimorTools::Core::Save
