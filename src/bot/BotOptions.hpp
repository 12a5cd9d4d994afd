// The bot's flags: --bot (a headless player), --until RULE (when it stops) and
// --report FILE (what it did, as JSON).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ih {
struct AppConfig;
}

namespace Bot {

// When a bot run stops.
struct UntilRule {
    enum class Kind { TutorialFinished, GameMinutes };
    Kind kind = Kind::TutorialFinished;
    double minutes = 0;  // GameMinutes: game time, > 0
};

// The forms --until accepts, for error lines and --help.
inline constexpr const char* UNTIL_FORMS = "tutorial-finished, game-minutes:N (N > 0)";

// Game time a tutorial-finished run may take before it gives up, unless --seconds or
// --frames bound it: far beyond what the tutorial needs, so a stuck bot still ends.
inline constexpr double TUTORIAL_GIVE_UP_SECONDS = 30 * 60;

// "tutorial-finished" or "game-minutes:N"; none (and `error`) otherwise.
std::optional<UntilRule> ParseUntil(std::string_view text, std::string& error);

struct BotOptions {
    bool enabled = false;
    std::optional<UntilRule> until;
    std::string reportFile;
};

// The options from the parsed flags of the program.
BotOptions FromConfig(const ih::AppConfig& config);

// Checks the bot's flags against the rest of the command line and bounds the run by its
// rule (the headless default of 600 frames would cut it short); an error line or "".
std::string CheckConfig(ih::AppConfig& config);

}  // namespace Bot
