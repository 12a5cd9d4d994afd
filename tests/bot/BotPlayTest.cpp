// The bot's hands on the shipped game inside a test engine: it starts the game from the
// menu with a tap, walks the devil to points of the level and stands still there, goes
// round a wall in its way, pays the first shaft by standing in it, and presses a HUD
// button through the UI hit test.
#include "bot/Bot.hpp"
#include "economy/Vault.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/physics/Collider.hpp"
#include "startup/StartupTestSupport.hpp"

namespace ih::test {
namespace {

using Bot::Action;

class BotPlayTest : public StartupTest {
protected:
    // The game booted and started with the bot's tap; the runner is the test's to drive.
    void Play() {
        Boot();
        ASSERT_TRUE(StepUntilStage("Ready to play"));
        runner = &engine->GetService<Bot::Runner>();
        ASSERT_TRUE(StepUntil(
            [&] {
                if (runner->Look().playing) return true;
                Perform(Action{Action::Kind::Tap, {540, 960}, {}, "start"});
                return false;
            },
            600));
        while (runner->Tapping())
            Perform(Action{});
        StepSeconds(0.5);
    }
    // One frame of the action, with what the bot sees before it.
    void Perform(const Action& a) {
        runner->Perform(a, runner->Look());
        Step();
    }
    bool WalkUntil(Vec3 to, const std::function<bool()>& done, int maxFrames) {
        return StepUntil(
            [&] {
                runner->Perform(Action{Action::Kind::Walk, {}, to, "walk"}, runner->Look());
                return done();
            },
            maxFrames);
    }
    Vec3 Devil() { return *runner->Look().playerPosition; }
    static float Ground(Vec3 a, Vec3 b) { return Bot::Steering::GroundDistance(a, b); }

    Bot::Runner* runner = nullptr;
};

TEST_F(BotPlayTest, WalksToPointsOfTheLevelAndStandsStillThere) {
    Play();
    // Hell's corners and the way into heaven, from wherever the last walk ended.
    for (const Vec3 to : {Vec3(-3, 0, -5), Vec3(5, 0, -6), Vec3(0, 0, -11), Vec3(-1, 0, 3)}) {
        SCOPED_TRACE(testing::Message() << "to " << to.x << ", " << to.z);
        ASSERT_TRUE(WalkUntil(
            to, [&] { return runner->Steer().Arrived(); }, 60 * 10));
        // The finger's lift reaches the devil a frame later.
        for (int i = 0; i < 3; ++i) {
            runner->Perform(Action{Action::Kind::Walk, {}, to, "walk"}, runner->Look());
            Step();
        }
        EXPECT_LE(Ground(Devil(), to), Bot::Steering::ARRIVE_RADIUS + 0.1f);
        const Vec3 arrived = Devil();
        for (int i = 0; i < 60; ++i) {
            runner->Perform(Action{Action::Kind::Walk, {}, to, "walk"}, runner->Look());
            Step();
        }
        EXPECT_LT(Ground(Devil(), arrived), 0.05f) << "it stands still once there";
        EXPECT_EQ(App::BuildStateReport()["joystick"], Json::array({0.0, 0.0}));
    }
}

TEST_F(BotPlayTest, GoesRoundAWallInItsWay) {
    Play();
    ASSERT_TRUE(WalkUntil(
        {2, 0, -4}, [&] { return runner->Steer().Arrived(); }, 600));
    // A wall across the way north, wider than the devil.
    SceneObject* wall = SceneObject::Create("Wall");
    wall->GetTransform().SetPosition({2, 1, -2});
    wall->AddComponent<BoxCollider>().size = {3, 2, 0.4f};
    const Vec3 beyond{2, 0, 0.0f};
    ASSERT_TRUE(WalkUntil(
        beyond, [&] { return runner->Steer().Arrived(); }, 60 * 15));
    EXPECT_GE(runner->Steer().Detours(), 1);
    EXPECT_LE(Ground(Devil(), beyond), Bot::Steering::ARRIVE_RADIUS + 0.1f);
}

TEST_F(BotPlayTest, StandingInTheFirstShaftPaysItsLevel) {
    Play();
    auto* angel = Assets::Settings<PallimorTools::Vault::Currency>("AngelHuman");
    ASSERT_NE(angel, nullptr);
    ASSERT_TRUE(PallimorTools::Vault::Vault::TryGain("Player", angel, 6));
    SceneObject* shaft = nullptr;
    engine->Scenes().ForEachObject(
        [&](SceneObject& o) {
            if (o.Name() == "Shaft_1") shaft = &o;
        },
        false);
    ASSERT_NE(shaft, nullptr);
    const Vec3 spot = shaft->GetTransform().Position();
    ASSERT_TRUE(WalkUntil(
        spot,
        [&] {
            const Json zones = App::BuildStateReport()["zones"];
            return zones["Shaft_1"]["level"] == 1;
        },
        60 * 20))
        << App::BuildStateReport().dump();
    EXPECT_FLOAT_EQ(runner->Look().Amount("AngelHuman"), 0) << "all six paid";
}

TEST_F(BotPlayTest, PressesAVisibleButtonAtItsCentreAndNoCoveredOne) {
    Play();
    auto pauseButton = [&]() -> std::optional<Bot::ButtonView> {
        for (const Bot::ButtonView& b : runner->Look(true).buttons)
            if (b.name == "PauseButton") return b;
        return std::nullopt;
    };
    const auto button = pauseButton();
    ASSERT_TRUE(button) << "the HUD's pause button is seen";
    EXPECT_TRUE(button->interactable);
    EXPECT_FALSE(button->upgradeRow);
    Perform(Action{Action::Kind::Press, button->centre, {}, "pause"});
    for (int i = 0; i < 30; ++i)
        Perform(Action{});
    EXPECT_EQ(App::BuildStateReport()["menus"]["PauseMenu"], "Shown");
    EXPECT_FALSE(pauseButton()) << "the pause menu covers it";
}

}  // namespace
}  // namespace ih::test
