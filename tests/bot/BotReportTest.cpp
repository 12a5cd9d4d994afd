// The bot's record: the tutorial's steps in order with their times, one sample of the
// account per game second, upgrades bought and zone level-ups, and a tutorial an earlier
// run finished.
#include "bot/BotReport.hpp"

#include <gtest/gtest.h>

namespace {

// Fills in the tutorial part of a view and marks it as playing; the loading view further down
// shows that the tutorial of a view that is not playing is left out.
Bot::View At(double time, int step, const char* banner = "", bool finished = false) {
    Bot::View v;
    v.time = time;
    v.playing = true;
    v.tutorial = Bot::TutorialView{step, finished, "", std::nullopt, banner};
    return v;
}

TEST(BotReport, ListsEachStepOnceInOrderWithTheBannerItShowed) {
    Bot::Report r;
    // Step 0 keeps the time of this first look, 2.6, while its banner is filled in from the look
    // at 2.7. The repeated look at step 1 adds nothing, so six looks give four entries: 0, 1, 2
    // and 10.
    r.Observe(At(2.6, 0));  // the banner comes a moment after the step
    r.Observe(At(2.7, 0, "COLLECT 6 ANGELS"));
    r.Observe(At(20, 1, "COLLECT 6 ANGELS"));
    r.Observe(At(21, 1, "COLLECT 6 ANGELS"));
    r.Observe(At(40, 2, "UPGRADE SHAFT"));
    EXPECT_FALSE(r.TutorialFinished());
    r.Observe(At(300, 10, "", true));
    ASSERT_EQ(r.Steps().size(), 4u);
    EXPECT_EQ(r.Steps()[0].step, 0);
    EXPECT_DOUBLE_EQ(r.Steps()[0].time, 2.6);
    EXPECT_EQ(r.Steps()[0].banner, "COLLECT 6 ANGELS");
    EXPECT_EQ(r.Steps()[1].step, 1);
    EXPECT_DOUBLE_EQ(r.Steps()[1].time, 20);
    EXPECT_EQ(r.Steps()[3].step, 10);
    EXPECT_EQ(r.Steps()[3].banner, "");
    EXPECT_TRUE(r.TutorialFinished());
    EXPECT_DOUBLE_EQ(r.TutorialFinishedAt(), 300);
    EXPECT_FALSE(r.TutorialAlreadyFinished());

    // The object passed in is the head of the result: its own keys stay next to those the report
    // adds. An empty banner in the list becomes null in the JSON.
    const ih::Json j = r.ToJson(ih::Json{{"seed", 1}});
    EXPECT_EQ(j["seed"], 1);
    ASSERT_EQ(j["steps"].size(), 4u);
    EXPECT_EQ(j["steps"][2]["banner"], "UPGRADE SHAFT");
    EXPECT_TRUE(j["steps"][3]["banner"].is_null());
    EXPECT_EQ(j["tutorial"]["finished"], true);
    EXPECT_EQ(j["tutorial"]["finishedAt"], 300.0);
}

TEST(BotReport, ATutorialFinishedBeforeTheRunHasNoSteps) {
    Bot::Report r;
    Bot::View before;  // the level is not loaded yet: no tutorial to see
    before.time = 0.5;
    r.Observe(before);
    Bot::View loading = At(0.6, 0);  // the save not read yet: its defaults do not count
    // If this view counted, step 0 would be listed and the finish at 1.0 would look like one
    // reached during the run.
    loading.playing = false;
    r.Observe(loading);
    r.Observe(At(1.0, 10, "", true));
    r.Observe(At(1.1, 10, "", true));
    EXPECT_TRUE(r.TutorialAlreadyFinished());
    EXPECT_TRUE(r.TutorialFinished());
    EXPECT_TRUE(r.Steps().empty());
    EXPECT_EQ(r.ToJson(ih::Json::object())["tutorial"]["alreadyFinished"], true);
}

TEST(BotReport, SamplesEveryGameSecondWithEveryGoodSeenSoFar) {
    Bot::Report r;
    Bot::View v;
    for (int frame = 0; frame <= 150; frame += 3) {  // 2.5 s looked at every 0.05 s
        v.time = frame / 60.0;
        v.money = float(frame / 60);
        // Frame 66 is 1.1 s, just after the sample at 1 s, and the good is gone again by frame
        // 120, exactly 2 s. No sample falls while the amount is 2, so the 0 in the last one shows
        // that the name is remembered between samples.
        if (frame == 66) v.goods["AngelHuman"] = 2;
        if (frame == 120) v.goods.erase("AngelHuman");
        r.Observe(v);
    }
    ASSERT_EQ(r.Samples().size(), 3u);
    EXPECT_DOUBLE_EQ(r.Samples()[0].time, 0);
    EXPECT_TRUE(r.Samples()[0].goods.empty());
    EXPECT_DOUBLE_EQ(r.Samples()[1].time, 1);
    EXPECT_FLOAT_EQ(r.Samples()[1].money, 1);
    EXPECT_TRUE(r.Samples()[1].goods.empty()) << "none seen before 1.1 s";
    EXPECT_FLOAT_EQ(r.Samples()[2].money, 2);
    EXPECT_FLOAT_EQ(r.Samples()[2].goods.at("AngelHuman"), 0) << "seen before, none now";
}

TEST(BotReport, UpgradesAndLevelUpsCountFromTheFirstView) {
    Bot::Report r;
    Bot::View v;
    // The first view sets the baseline: speed starts at 2, and only what rises above that is a
    // purchase.
    v.upgrades = {{"speed", 2}, {"bubble", 0}};
    Bot::ZoneView shaft;
    shaft.name = "Shaft_1";
    shaft.level = 1;
    v.zones = {shaft};
    r.Observe(v);
    EXPECT_TRUE(r.Purchases().empty()) << "levels of an earlier run are no purchases";
    v.time = 30;
    v.upgrades["bubble"] = 1;
    r.Observe(v);
    v.time = 50;
    // From 2 to 4 gives two entries, levels 3 and 4, rather than one that skips a level.
    v.upgrades["speed"] = 4;  // two in one look
    v.zones[0].level = 2;
    r.Observe(v);
    ASSERT_EQ(r.Purchases().size(), 3u);
    EXPECT_EQ(r.Purchases()[0].what, "bubble");
    EXPECT_DOUBLE_EQ(r.Purchases()[0].time, 30);
    EXPECT_EQ(r.Purchases()[1].what, "speed");
    EXPECT_EQ(r.Purchases()[1].level, 3);
    EXPECT_EQ(r.Purchases()[2].level, 4);
    ASSERT_EQ(r.LevelUps().size(), 1u);
    EXPECT_EQ(r.LevelUps()[0].what, "Shaft_1");
    EXPECT_EQ(r.LevelUps()[0].level, 2);
    const ih::Json j = r.ToJson(ih::Json::object());
    EXPECT_EQ(j["purchases"][0]["upgrade"], "bubble");
    EXPECT_EQ(j["levelUps"][0]["zone"], "Shaft_1");
}

}  // namespace
