// The publisher SDK as the game calls it: PallimorSDK::Analytics::GetLevel(n) returns a
// level handle whose ProgressionStart / ProgressionComplete / ProgressionFailed report
// level progression. (The advertising manager joins it later.)
#pragma once

#include "platform/sdk/PublisherSdk.hpp"

#include <memory>

namespace PallimorSDK {

using ILevel = ih::sdk::ILevel;

class Analytics {
public:
    static std::shared_ptr<ILevel> GetLevel(int levelNumber) {
        return ih::sdk::PublisherAnalytics::GetLevel(levelNumber);
    }
};

}  // namespace PallimorSDK
