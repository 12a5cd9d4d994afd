// Append-only JSON-lines files in the data folder, for the local SDK clients.
#pragma once

#include "platform/json/Json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ih::sdk {

// Size at which a JSON-lines file is set aside as `<file>.1` (replacing the older one)
// before the next line: the files never grow without end.
inline constexpr size_t JSON_LINES_MAX_BYTES = 1024 * 1024;

// Appends `record` as one compact line to `fileName` in the data folder, with a single
// write. A last line left unfinished by an interrupted run is closed first so the new
// line stays readable. A file that would grow past `maxBytes` is rotated first. Failures
// log one error and lose only this line.
bool AppendJsonLine(std::string_view fileName, const Json& record,
                    size_t maxBytes = JSON_LINES_MAX_BYTES);

// Adds the running engine's game time to a record as "gameTime" (nothing without an engine).
void AddGameTime(Json& record);

// Every line of a JSON-lines file that parses (tests, tools).
std::vector<Json> ReadJsonLines(const std::string& path);

}  // namespace ih::sdk
