#include "persistence/SaveData.hpp"

#include <unordered_map>

namespace PallimorTools::Core::Save::detail {

std::string ConfiguredPath(const std::optional<FileConfiguration>& config,
                           const std::string& recordName) {
    if (!config) {
        ih::Log::Error("[Save] Error, " + recordName + " has no file configuration");
        return {};
    }
    // Saves come often (a payment every frame) and checking the folder resolves every link
    // on the way: a location once found inside the data folder is remembered.
    static std::unordered_map<std::string, std::string> checked;
    std::string key = ih::Storage::DataDir();
    for (const std::string* part : {&config->directory, &config->fileName, &config->fileExtension})
        key += '\0' + *part;
    key += '\0' + std::to_string(int(config->directoryMode));
    if (auto it = checked.find(key); it != checked.end()) return it->second;
    if (!config->IsInsideDataFolder()) {
        ih::Log::Error("[Save] Error, the save file of " + recordName +
                       " must stay inside the data folder: " + config->GetFilePath());
        return {};
    }
    if (checked.size() > 256) checked.clear();
    return checked[key] = config->GetFilePath();
}

}  // namespace PallimorTools::Core::Save::detail
