#include "platform/storage/Prefs.hpp"

#include "platform/json/Json.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Engine.hpp"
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

void Load(Store& s) {
    const std::string path = Storage::JoinPath(Storage::DataDir(), FILE_NAME);
    s.loaded = true;
    s.dataDir = Storage::DataDir();
    s.loadedFrom = path;
    s.data = Json::object();
    s.dirty = false;
    std::string text;
    if (!Storage::ReadFile(path, text)) return;
    Json parsed;
    std::string error;
    if (ParseJson(text, parsed, error) && parsed.is_object()) {
        s.data = std::move(parsed);
        return;
    }
    Log::Error("Preference file " + path + " is unreadable (" +
               (error.empty() ? std::string("not an object") : error) + "); starting empty");
    // Kept aside before the next change replaces it, as saves are.
    const std::string kept = Storage::KeepUnreadable(path, text);
    if (!kept.empty()) Log::Warning("The unreadable preference file is kept at " + kept);
}

// The store in memory belongs to the running engine, so a new engine (a test) reads the
// file afresh.
struct PrefsState final : EngineService {
    ~PrefsState() {  // changes held back by SuspendWrites are not lost with the engine
        if (store.dirty) Storage::WriteFileAtomic(store.loadedFrom, DumpJson(store.data));
    }
    Store store;
};

// Runs `fn` on the running engine's store (read again when the data folder changed);
// without an engine, on the file itself, read for this call and written back when
// changed.
template <class F>
auto With(F&& fn) {
    if (Engine* e = Engine::TryCurrent()) {
        Store& s = e->GetService<PrefsState>().store;
        if (!s.loaded || s.dataDir != Storage::DataDir()) Load(s);
        return fn(s);
    }
    Store s;
    Load(s);
    struct WriteBack {
        Store& s;
        ~WriteBack() {
            if (s.dirty) Storage::WriteFileAtomic(s.loadedFrom, DumpJson(s.data));
        }
    } writeBack{s};
    return fn(s);
}

void Changed(Store& s) {
    s.dirty = true;
    if (!s.suspended && Storage::WriteFileAtomic(s.loadedFrom, DumpJson(s.data))) s.dirty = false;
}

}  // namespace

int GetInt(std::string_view key, int fallback) {
    return With([&](Store& s) {
        auto it = s.data.find(key);
        if (it == s.data.end() || !it->is_number_integer()) return fallback;
        const int64_t v = it->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) return fallback;
        return int(v);
    });
}

void SetInt(std::string_view key, int value) {
    With([&](Store& s) {
        s.data[std::string(key)] = value;
        Changed(s);
    });
}

std::string GetString(std::string_view key, std::string_view fallback) {
    return With([&](Store& s) {
        auto it = s.data.find(key);
        if (it == s.data.end() || !it->is_string()) return std::string(fallback);
        return it->get<std::string>();
    });
}

void SetString(std::string_view key, std::string_view value) {
    With([&](Store& s) {
        s.data[std::string(key)] = std::string(value);
        Changed(s);
    });
}

bool HasKey(std::string_view key) {
    return With([&](Store& s) { return s.data.contains(key); });
}

void DeleteKey(std::string_view key) {
    With([&](Store& s) {
        if (s.data.erase(std::string(key)) > 0) Changed(s);
    });
}

void DeleteAll() {
    With([&](Store& s) {
        s.data = Json::object();
        Changed(s);
    });
}

void Save() {
    With([&](Store& s) {
        if (s.dirty && Storage::WriteFileAtomic(s.loadedFrom, DumpJson(s.data))) s.dirty = false;
    });
}

void Reload() {
    if (auto* p = Engine::FindCurrentService<PrefsState>()) p->store.loaded = false;
}

void SuspendWrites(bool suspend) {
    With([&](Store& s) {
        s.suspended = suspend;
        if (!suspend && s.dirty && Storage::WriteFileAtomic(s.loadedFrom, DumpJson(s.data)))
            s.dirty = false;
    });
}

}  // namespace ih::Prefs
