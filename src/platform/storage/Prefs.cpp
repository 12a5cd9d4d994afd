#include "platform/storage/Prefs.hpp"

#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/storage/SaveService.hpp"
#include "platform/storage/Storage.hpp"

namespace ih::Prefs {
namespace {

struct Store {
    Json data = Json::object();
    std::string dataDir;  // the folder the data was read from
    std::string loadedFrom;
    bool loaded = false;
    bool suspended = false;
    bool dirty = false;
};

Store& Raw() {
    static Store s;
    return s;
}

Store& S() {
    Store& s = Raw();
    if (!s.loaded || s.dataDir != Storage::DataDir()) {
        const std::string path = Storage::JoinPath(Storage::DataDir(), FILE_NAME);
        s.loaded = true;
        s.dataDir = Storage::DataDir();
        s.loadedFrom = path;
        s.data = Json::object();
        s.dirty = false;
        std::string text;
        if (Storage::ReadFile(path, text)) {
            Json parsed;
            std::string error;
            if (ParseJson(text, parsed, error) && parsed.is_object()) {
                s.data = std::move(parsed);
            } else {
                Log::Error("Preference file " + path + " is unreadable (" +
                           (error.empty() ? std::string("not an object") : error) +
                           "); starting empty");
                // Kept aside before the next change replaces it, as saves are.
                const std::string kept = Storage::KeepUnreadable(path);
                if (!kept.empty())
                    Log::Warning("The unreadable preference file is kept at " + kept);
            }
        }
    }
    return s;
}

void Changed(Store& s) {
    s.dirty = true;
    if (!s.suspended) Save();
}

}  // namespace

int GetInt(std::string_view key, int fallback) {
    Store& s = S();
    auto it = s.data.find(key);
    if (it == s.data.end() || !it->is_number_integer()) return fallback;
    const int64_t v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return fallback;
    return int(v);
}

void SetInt(std::string_view key, int value) {
    Store& s = S();
    s.data[std::string(key)] = value;
    Changed(s);
}

std::string GetString(std::string_view key, std::string_view fallback) {
    Store& s = S();
    auto it = s.data.find(key);
    if (it == s.data.end() || !it->is_string()) return std::string(fallback);
    return it->get<std::string>();
}

void SetString(std::string_view key, std::string_view value) {
    Store& s = S();
    s.data[std::string(key)] = std::string(value);
    Changed(s);
}

bool HasKey(std::string_view key) {
    return S().data.contains(key);
}

void DeleteKey(std::string_view key) {
    Store& s = S();
    if (s.data.erase(std::string(key)) > 0) Changed(s);
}

void DeleteAll() {
    Store& s = S();
    s.data = Json::object();
    Changed(s);
}

void Save() {
    Store& s = S();
    if (!s.dirty) return;
    // Through the save service: an upgrade's stat level joins the same commit as the vault
    // and player save it goes with.
    Store* store = &s;
    const std::string dir = s.dataDir;
    if (SaveService::MarkDirty(store, [store, dir](std::string& path, std::string& text) {
            if (store->dataDir != dir) return false;  // another folder since: not this file
            path = store->loadedFrom;
            text = DumpJson(store->data);
            return true;
        }))
        s.dirty = false;
}

void Reload() {
    Raw().loaded = false;
}

void SuspendWrites(bool suspend) {
    Store& s = S();
    s.suspended = suspend;
    if (!suspend) Save();
}

}  // namespace ih::Prefs
