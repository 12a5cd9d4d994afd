// The bot's flags: the --until forms, and the checks against the rest of the command line
// (headless only, not with --input, the run bounded by the rule).
#include "bot/BotOptions.hpp"
#include "platform/app/Application.hpp"

#include <gtest/gtest.h>

namespace {

// ParseUntil reports failure through an empty result and puts its message in the error argument.
TEST(BotUntil, AcceptsTheTwoFormsAndNamesThemOtherwise) {
    std::string error;
    auto tutorial = Bot::ParseUntil("tutorial-finished", error);
    ASSERT_TRUE(tutorial);
    EXPECT_EQ(tutorial->kind, Bot::UntilRule::Kind::TutorialFinished);
    auto minutes = Bot::ParseUntil("game-minutes:2.5", error);
    ASSERT_TRUE(minutes);
    EXPECT_EQ(minutes->kind, Bot::UntilRule::Kind::GameMinutes);
    EXPECT_DOUBLE_EQ(minutes->minutes, 2.5);

    // These cover near misses of both forms, a missing number, values that are not above zero,
    // trailing characters, and inf and nan, which the standard number parsers accept and so need a
    // refusal of their own.
    for (const char* bad : {"", "tutorial", "game-minutes", "game-minutes:", "game-minutes:0",
                            "game-minutes:-1", "game-minutes:abc", "game-minutes:3x",
                            "game-minutes:inf", "game-minutes:nan", "minutes:3"}) {
        // Cleared each time so that a message from the previous input cannot satisfy the checks
        // below.
        error.clear();
        EXPECT_FALSE(Bot::ParseUntil(bad, error)) << bad;
        EXPECT_NE(error.find("tutorial-finished, game-minutes:N"), std::string::npos) << error;
        EXPECT_NE(error.find('"' + std::string(bad) + '"'), std::string::npos) << error;
    }
}

// Keys keep their leading dashes, and a flag without a value, such as --bot, is passed with an
// empty string.
ih::AppConfig Headless(std::initializer_list<std::pair<const char*, const char*>> options) {
    ih::AppConfig c;
    c.headless = true;
    for (auto& [k, v] : options)
        c.options[k] = v;
    return c;
}

TEST(BotConfig, RefusesWhatCannotWorkWithOneLine) {
    struct Case {
        ih::AppConfig config;
        const char* error;
    };
    // Each bad config differs from a workable one in a single point, so the expected message can
    // only come from that point.
    ih::AppConfig windowed = Headless({{"--bot", ""}});
    windowed.headless = false;
    ih::AppConfig scripted = Headless({{"--bot", ""}});
    scripted.inputFile = "touches.json";
    const Case cases[] = {
        {windowed, "--bot plays headless only"},
        {scripted, "--bot and --input both drive the touches"},
        {Headless({{"--until", "tutorial-finished"}}), "--until needs --bot"},
        {Headless({{"--report", "r.json"}}), "--report needs --bot"},
        {Headless({{"--bot", ""}, {"--until", "forever"}}), "--until: expected one of"},
        {Headless({{"--bot", ""}, {"--report", ""}}), "--report: expected a file name"},
    };
    for (const Case& c : cases) {
        // CheckConfig may write the time limit into the config it is given, so it gets a copy of
        // the const case.
        ih::AppConfig config = c.config;
        const std::string error = Bot::CheckConfig(config);
        // Finding the text at position 0 makes this a prefix check; the rest of the message may
        // vary.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    }
    ih::AppConfig plain = Headless({});
    EXPECT_EQ(Bot::CheckConfig(plain), "") << "no bot flags: nothing to say";
    EXPECT_FALSE(plain.seconds);
}

// CheckConfig turns the rule into a limit in game seconds: 10 minutes become 600. A limit already
// set to 30 stays, being the earlier one. Without --until the tutorial's give-up time applies, and
// a frame limit leaves the seconds unset.
TEST(BotConfig, TheRuleBoundsTheRunAndAnEarlierLimitStillWins) {
    ih::AppConfig minutes = Headless({{"--bot", ""}, {"--until", "game-minutes:10"}});
    ASSERT_EQ(Bot::CheckConfig(minutes), "");
    ASSERT_TRUE(minutes.seconds);
    EXPECT_DOUBLE_EQ(*minutes.seconds, 600.0);

    ih::AppConfig shorter = Headless({{"--bot", ""}, {"--until", "game-minutes:10"}});
    shorter.seconds = 30;
    ASSERT_EQ(Bot::CheckConfig(shorter), "");
    EXPECT_DOUBLE_EQ(*shorter.seconds, 30.0);

    ih::AppConfig tutorial = Headless({{"--bot", ""}});
    ASSERT_EQ(Bot::CheckConfig(tutorial), "");
    ASSERT_TRUE(tutorial.seconds) << "not cut at the headless default of 600 frames";
    EXPECT_DOUBLE_EQ(*tutorial.seconds, Bot::TUTORIAL_GIVE_UP_SECONDS);

    ih::AppConfig framed = Headless({{"--bot", ""}});
    framed.frames = 100;
    ASSERT_EQ(Bot::CheckConfig(framed), "");
    EXPECT_FALSE(framed.seconds) << "--frames bounds it already";

    // FromConfig keeps the rule in minutes, so 3 stays 3 here; only the run limit is converted to
    // seconds.
    const Bot::BotOptions o = Bot::FromConfig(
        Headless({{"--bot", ""}, {"--until", "game-minutes:3"}, {"--report", "r.json"}}));
    EXPECT_TRUE(o.enabled);
    ASSERT_TRUE(o.until);
    EXPECT_DOUBLE_EQ(o.until->minutes, 3.0);
    EXPECT_EQ(o.reportFile, "r.json");
}

}  // namespace
