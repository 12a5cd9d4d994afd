// Append-only JSON-lines files in the data folder, for the local SDK clients.
#pragma once

#include "platform/json/Json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ih::sdk {

// Appends `record` as one compact line to `fileName` in the data folder, with a single
// write. A last line left unfinished by an interrupted run is closed first so the new
// line stays readable. Failures log one error and lose only this line.
bool AppendJsonLine(std::string_view fileName, const Json& record);

// Adds the running engine's game time to a record as "gameTime" (nothing without an engine).
void AddGameTime(Json& record);

// Every line of a JSON-lines file that parses (tests, tools).
std::vector<Json> ReadJsonLines(const std::string& path);

}  // namespace ih::sdk
