#include "FuzzTargets.hpp"

#include "economy/Vault.hpp"
#include "persistence/PlayerSave.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/json/Json.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/storage/Storage.hpp"

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace ih::fuzz {
namespace {
std::string g_dir;

void Write(const std::string& name, std::string_view bytes) {
    Storage::WriteFileAtomic(Storage::JoinPath(g_dir, name), bytes);
}
}  // namespace

void Setup(const std::string& contentRoot) {
    if (g_dir.empty()) {
        // Every input is four flushed writes: in memory when the machine has a tmpfs.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        g_dir = (base / ("ih-fuzz-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(g_dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_dir, ignored);
        });
    }
    Storage::SetDataDir(g_dir);
    if (!contentRoot.empty()) Content::SetRoot(contentRoot);
}

void LoadSaves(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& f : Storage::ListFiles(g_dir))
        Storage::RemoveFile(f);
    Engine engine(EngineConfig{1});
    // Every record of the game reads the same bytes.
    Write("vault.save", bytes);
    auto vault = PallimorTools::Vault::VaultSaveData::Create("vault");
    vault->Load();
    Write("SaveZone.save", bytes);
    ZoneMaster::LoadAllZoneData(false);
    Write("PlayerSave.save", bytes);
    auto player = PlayerSave::Create("PlayerSave");
    player->saveConfig = *player->saveFileConfig;
    player->Load();
    // And the journal an interrupted commit leaves.
    Write(std::string(Storage::JOURNAL_NAME), bytes);
    Storage::RecoverJournal(g_dir);
}

void LoadContent(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Engine engine(EngineConfig{1});
    Json json;
    std::string error;
    if (!ParseJson(bytes, json, error)) return;
    std::vector<std::unique_ptr<SceneObject>> roots;
    Assets::BuildObjects(json, "fuzz input", roots, error);
    Content::ClearFatalError();
}

}  // namespace ih::fuzz
