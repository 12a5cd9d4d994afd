/*
 * Hands out level handles that write progression records. A handle holds just its number, so
 * reports depend on no earlier call: a "complete" is written even without a "start".
 */
#include "platform/sdk/PublisherSdk.hpp"

#include "platform/sdk/JsonLines.hpp"

namespace ih::sdk {

namespace {

class LocalLevel final : public ILevel {
public:
    explicit LocalLevel(int number) : _number(number) {}
    int Number() const override { return _number; }
    void ProgressionStart() override { Report("start"); }
    void ProgressionComplete() override { Report("complete"); }
    void ProgressionFailed() override { Report("fail"); }

private:
    void Report(const char* status) const {
        Json record = Json::object();
        record["type"] = "progression";
        record["status"] = status;
        record["level"] = _number;
        AddGameTime(record);
        AppendJsonLine(PROGRESSION_FILE, record);
    }
    int _number;
};

}  // namespace

std::shared_ptr<ILevel> PublisherAnalytics::GetLevel(int levelNumber) {
    // Each call makes a new handle; two for level 3 are separate objects writing the same level.
    return std::make_shared<LocalLevel>(levelNumber);
}

}  // namespace ih::sdk
