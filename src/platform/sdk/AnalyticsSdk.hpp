// The analytics SDK's local client: design events are appended as JSON lines to
// "analytics.jsonl" in the data folder, one line per event:
//   {"type":"design","event":"fps_performance","value":0,
//    "fields":{"average":"58","min":"31","max":"61"},"merge":false,"gameTime":10.0}
// ("gameTime": the running engine's game seconds, absent without an engine).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ih::sdk {

inline constexpr const char* ANALYTICS_FILE = "analytics.jsonl";

using EventFields = std::vector<std::pair<std::string, std::string>>;

namespace AnalyticsSdk {
// A design event with a value and custom fields (kept in the given order).
void NewDesignEvent(std::string_view eventName, float value, const EventFields& fields,
                    bool mergeFields);
}  // namespace AnalyticsSdk

}  // namespace ih::sdk
