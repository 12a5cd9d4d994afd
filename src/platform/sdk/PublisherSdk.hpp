// The publisher SDK's local client (analytics level handles). Progression reports are
// appended as JSON lines to "progression.jsonl" in the data folder:
//   {"type":"progression","status":"start","level":1,"gameTime":3.5}
// with status "start", "complete" or "fail".
#pragma once

#include <memory>

namespace ih::sdk {

inline constexpr const char* PROGRESSION_FILE = "progression.jsonl";

// A numbered level of the game's progression. The calls are always accepted.
class ILevel {
public:
    virtual ~ILevel() = default;
    virtual int Number() const = 0;
    virtual void ProgressionStart() = 0;
    virtual void ProgressionComplete() = 0;
    virtual void ProgressionFailed() = 0;
};

namespace PublisherAnalytics {
// A handle for level `levelNumber`; handles of one number report the same level.
std::shared_ptr<ILevel> GetLevel(int levelNumber);
}  // namespace PublisherAnalytics

}  // namespace ih::sdk
