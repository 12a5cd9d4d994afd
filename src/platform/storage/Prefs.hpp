// The preference store: string keys to integers and strings, one JSON file
// ("prefs.json") in the data folder, written atomically on every change. What is in
// memory belongs to the running engine; without one every call reads (and writes) the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ih::Prefs {

inline constexpr const char* FILE_NAME = "prefs.json";

int GetInt(std::string_view key, int fallback = 0);
void SetInt(std::string_view key, int value);
std::string GetString(std::string_view key, std::string_view fallback = "");
void SetString(std::string_view key, std::string_view value);
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
// Writes pending changes now (changes are written as they happen; this is for batching).
void Save();
// Forgets what is in memory and reads the file again (a new data folder, tests).
void Reload();
// While suspended, changes stay in memory until Save() or Resume (bulk edits).
void SuspendWrites(bool suspend);

}  // namespace ih::Prefs
