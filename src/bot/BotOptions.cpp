/*
 * Turns the bot's command-line flags into options and a stop rule, and checks them against the
 * rest of the command line. CheckConfig reports bad text as an error line and may write
 * config.seconds; FromConfig parses the same text again but drops the error, so a malformed rule
 * just leaves `until` empty there. Callers that want the user told need CheckConfig.
 */
#include "bot/BotOptions.hpp"

#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"

#include <charconv>
#include <cmath>

namespace Bot {

std::optional<UntilRule> ParseUntil(std::string_view text, std::string& error) {
    if (text == "tutorial-finished") return UntilRule{UntilRule::Kind::TutorialFinished, 0};
    constexpr std::string_view minutesPrefix = "game-minutes:";
    if (text.substr(0, minutesPrefix.size()) == minutesPrefix) {
        const std::string_view n = text.substr(minutesPrefix.size());
        double v = 0;
        // The pointer must reach the end, so "5x" is refused, and the finite check turns down
        // "inf" and "nan", which from_chars parses without an error.
        const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
        if (!n.empty() && ec == std::errc() && ptr == n.data() + n.size() && std::isfinite(v) &&
            v > 0)
            return UntilRule{UntilRule::Kind::GameMinutes, v};
    }
    error = "--until: expected one of " + std::string(UNTIL_FORMS) + ", got \"" +
            ih::Log::Printable(std::string(text)) + "\"";
    return std::nullopt;
}

BotOptions FromConfig(const ih::AppConfig& config) {
    BotOptions o;
    o.enabled = config.Option("--bot") != nullptr;
    if (const std::string* until = config.Option("--until")) {
        std::string error;
        o.until = ParseUntil(*until, error);
    }
    if (const std::string* report = config.Option("--report")) o.reportFile = *report;
    return o;
}

std::string CheckConfig(ih::AppConfig& config) {
    const bool bot = config.Option("--bot") != nullptr;
    std::optional<UntilRule> until;
    if (const std::string* text = config.Option("--until")) {
        std::string error;
        until = ParseUntil(*text, error);
        if (!until) return error;
    }
    // The rule was parsed first, so a malformed --until is reported even when --bot is absent.
    if (!bot) {
        if (until) return "--until needs --bot";
        if (config.Option("--report")) return "--report needs --bot";
        return "";
    }
    if (!config.headless)
        return "--bot plays headless only: add --headless (it draws nothing and takes no "
               "window input)";
    if (!config.inputFile.empty())
        return "--bot and --input both drive the touches: give one of them";
    if (const std::string* report = config.Option("--report"); report && report->empty())
        return "--report: expected a file name";
    // The rule ends the run; --seconds or --frames still end it earlier.
    if (!config.frames && !config.seconds) {
        // With no bound given, game-minutes:10 yields 600 seconds; a tutorial rule, or no rule,
        // yields 1800.
        if (until && until->kind == UntilRule::Kind::GameMinutes)
            config.seconds = until->minutes * 60.0;
        else
            config.seconds = TUTORIAL_GIVE_UP_SECONDS;
    } else if (until && until->kind == UntilRule::Kind::GameMinutes) {
        // The shorter bound wins: game-minutes:10 with --seconds 120 keeps 120, with --seconds 900
        // becomes 600.
        config.seconds = config.seconds ? std::min(*config.seconds, until->minutes * 60.0)
                                        : until->minutes * 60.0;
    }
    return "";
}

}  // namespace Bot
