#include "persistence/SaveData.hpp"

namespace PallimorTools::Core::Save::detail {

std::string ConfiguredPath(const std::optional<FileConfiguration>& config,
                           const std::string& recordName) {
    if (!config) {
        ih::Log::Error("[Save] Error, " + recordName + " has no file configuration");
        return {};
    }
    if (!config->IsInsideDataFolder()) {
        ih::Log::Error("[Save] Error, the save file of " + recordName +
                       " must stay inside the data folder: " + config->GetFilePath());
        return {};
    }
    return config->GetFilePath();
}

}  // namespace PallimorTools::Core::Save::detail
