/*
 * Packs a design event into one JSON object and passes it to AppendJsonLine; a failed write loses
 * the event without telling the caller.
 */
#include "platform/sdk/AnalyticsSdk.hpp"

#include "platform/sdk/JsonLines.hpp"

namespace ih::sdk {

void AnalyticsSdk::NewDesignEvent(std::string_view eventName, float value,
                                  const EventFields& fields, bool mergeFields) {
    Json record = Json::object();
    record["type"] = "design";
    record["event"] = std::string(eventName);
    record["value"] = value;
    Json f = Json::object();
    // A key given twice keeps its last value.
    for (const auto& [k, v] : fields)
        f[k] = v;
    record["fields"] = std::move(f);
    record["merge"] = mergeFields;
    AddGameTime(record);
    AppendJsonLine(ANALYTICS_FILE, record);
}

}  // namespace ih::sdk
