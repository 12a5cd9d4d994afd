// Steering: the stick for a world direction through the camera's axes, arrival, and the
// detour when the devil stops getting closer.
#include "bot/BotSteering.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Bot::Steering;

// A camera behind and above the devil looking north (+z), and one turned to look east.
const ih::Vec3 NORTH_RIGHT{1, 0, 0}, NORTH_FORWARD{0, -0.8f, 0.6f};
const ih::Vec3 EAST_RIGHT{0, 0, -1}, EAST_FORWARD{0.6f, -0.8f, 0};

void ExpectStick(ih::Vec2 got, ih::Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

TEST(BotSteering, TheStickPointsWhereTheTargetIsAsTheCameraSeesIt) {
    ExpectStick(Steering::StickFor({0, 0, 5}, NORTH_RIGHT, NORTH_FORWARD), {0, 1}, "ahead");
    ExpectStick(Steering::StickFor({3, 2, 0}, NORTH_RIGHT, NORTH_FORWARD), {1, 0}, "right");
    // Any direction: the devil's walk for the stick (right × x + forward × y on the
    // ground, as the movement state turns it) points the asked way.
    for (const ih::Vec3 want : {ih::Vec3(-1, 0, -1), ih::Vec3(2, 0, 0.5f), ih::Vec3(-0.2f, 0, 3)})
        for (const auto& [right, forward] :
             {std::pair{NORTH_RIGHT, NORTH_FORWARD}, std::pair{EAST_RIGHT, EAST_FORWARD}}) {
            const ih::Vec2 stick = Steering::StickFor(want, right, forward);
            EXPECT_NEAR(glm::length(stick), 1.0f, 1e-4f);
            ih::Vec3 walk = right * stick.x + forward * stick.y;
            walk.y = 0;
            EXPECT_GT(glm::dot(glm::normalize(walk), glm::normalize(want)), 0.9999f);
        }
    // Looking east, east is up the screen and north is to the left.
    ExpectStick(Steering::StickFor({4, 0, 0}, EAST_RIGHT, EAST_FORWARD), {0, 1}, "east");
    ExpectStick(Steering::StickFor({0, 0, 4}, EAST_RIGHT, EAST_FORWARD), {-1, 0}, "north");
    // A camera looking straight down its right gives no ground direction.
    ExpectStick(Steering::StickFor({1, 0, 0}, {1, 0, 0}, {1, 0, 0}), {0, 0}, "degenerate");
}

TEST(BotSteering, LetsGoOnArrivalAndSlowsDownJustBefore) {
    Steering s;
    EXPECT_FALSE(s.Update(0, {0, 0, 0}, NORTH_RIGHT, NORTH_FORWARD)) << "no target";
    s.SetTarget({0, 0, 10});
    auto far = s.Update(0, {0, 0, 0}, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_TRUE(far);
    EXPECT_NEAR(glm::length(*far), 1.0f, 1e-4f);
    auto near = s.Update(0.1, {0, 0, 9.5f}, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_TRUE(near);
    EXPECT_LT(glm::length(*near), 0.6f);
    EXPECT_GT(near->y, 0.0f);
    EXPECT_FALSE(s.Update(0.2, {0.1f, 3, 9.8f}, NORTH_RIGHT, NORTH_FORWARD))
        << "height does not count, 0.22 away is there";
    EXPECT_TRUE(s.Arrived());
}

TEST(BotSteering, StuckItWalksSidewaysThenHeadsForTheTargetAgain) {
    Steering s;
    s.SetTarget({0, 0, 10});
    const ih::Vec3 wall{0, 0, 2};  // the devil stands still against it
    double t = 0;
    for (; t < Steering::STUCK_SECONDS - 0.05; t += 0.05) {
        auto stick = s.Update(t, wall, NORTH_RIGHT, NORTH_FORWARD);
        ASSERT_TRUE(stick);
        ExpectStick(*stick, {0, 1}, "still heading for it");
    }
    auto detour = s.Update(Steering::STUCK_SECONDS + 0.01, wall, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_TRUE(detour);
    EXPECT_EQ(s.Detours(), 1);
    EXPECT_GT(std::fabs(detour->x), 0.9f) << "sideways";
    const double after = Steering::STUCK_SECONDS + Steering::DETOUR_SECONDS + 0.1;
    auto again = s.Update(after, {2, 0, 3}, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_TRUE(again);
    EXPECT_GT(again->y, 0.9f) << "towards the target once the detour is over";

    // Stuck again: the second detour goes to the other side.
    for (t = after; t < after + Steering::STUCK_SECONDS + 0.1; t += 0.05)
        s.Update(t, {2, 0, 3}, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_EQ(s.Detours(), 2);
    auto second = s.Update(t, {2, 0, 3}, NORTH_RIGHT, NORTH_FORWARD);
    ASSERT_TRUE(second);
    EXPECT_LT(detour->x * second->x, 0.0f) << "the other side";
}

TEST(BotSteering, WalkingCloserIsNotStuck) {
    Steering s;
    s.SetTarget({0, 0, 10});
    for (int i = 0; i < 100; ++i)
        s.Update(i * 0.05, {0, 0, float(i) * 0.09f}, NORTH_RIGHT, NORTH_FORWARD);
    EXPECT_EQ(s.Detours(), 0);
}

}  // namespace
