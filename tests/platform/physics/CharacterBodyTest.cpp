/*
 * Checks the capsule-shaped character body against floors, walls, ramps, triggers and moving
 * solids. In most tests a Walker component calls SimpleMove once per frame while the test steps
 * the engine and then reads the position and ground state; one test calls Move directly, without
 * stepping. Expected positions come from the box faces, the capsule's radius and the skin, a small
 * gap the body keeps to what it touches.
 */
#include "platform/physics/CharacterBody.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>
#include <functional>

namespace ih::test {
namespace {

// Walks its body with a fixed velocity every frame, as a mover component would.
class Walker : public Component {
    IH_CLASS(Walker, Component)
public:
    // Units per second. With the zero default the Walker still calls SimpleMove, and that is what
    // makes an idle character fall.
    Vec3 velocity{0, 0, 0};
    int groundedFrames = 0;
    // -1 means the body has not touched ground yet; afterwards the first landing frame is kept.
    int firstGroundedFrame = -1;
    void Update() override {
        auto* body = GetComponent<CharacterBody>();
        if (!body) return;
        // SimpleMove applies gravity itself and returns whether the body stands on ground after
        // the move.
        if (body->SimpleMove(velocity)) {
            ++groundedFrames;
            if (firstGroundedFrame < 0) firstGroundedFrame = int(Time::FrameCount());
        }
    }
};

// Counts what enters a trigger.
class ZoneCounter : public Component {
    IH_CLASS(ZoneCounter, Component)
public:
    // Enters minus exits. It is 0 both before and after a visit, so a test has to wait for 1
    // before it waits for 0.
    int inside = 0;
    void OnTriggerEnter(Collider&) override { ++inside; }
    void OnTriggerExit(Collider&) override { --inside; }
};

}  // namespace
}  // namespace ih::test

// The registrations sit at global scope with qualified names, so the namespaces are closed above
// and opened again below.
IH_TYPE(ih::test::Walker) {}
IH_TYPE(ih::test::ZoneCounter) {}

namespace ih::test {
namespace {

constexpr float RADIUS = 0.5f;
constexpr float HEIGHT = 2.0f;
// A resting character's feet are this far above the floor, so tests that start on the ground start
// at y = SKIN.
constexpr float SKIN = 0.02f;

class CharacterBodyTest : public EngineTest {
protected:
    // pos is the centre of the box and euler is in degrees.
    SceneObject* Solid(const std::string& name, Vec3 pos, Vec3 size, Vec3 euler = {0, 0, 0}) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(pos);
        o->GetTransform().SetEulerAngles(euler);
        o->AddComponent<BoxCollider>().size = size;
        return o;
    }
    // A floor whose top is at y = 0.
    SceneObject* Floor() { return Solid("Floor", {0, -0.5f, 0}, {100, 1, 100}); }
    // A character whose pivot is at its feet.
    SceneObject* Character(Vec3 feet) {
        SceneObject* o = SceneObject::Create("Devil");
        o->GetTransform().SetPosition(feet);
        auto& body = o->AddComponent<CharacterBody>();
        body.radius = RADIUS;
        body.height = HEIGHT;
        body.skinWidth = SKIN;
        // Raises the capsule by half its height, so its lowest point sits at the object's
        // position.
        body.center = {0, HEIGHT / 2, 0};
        o->AddComponent<Walker>();
        return o;
    }
    static Walker& Walk(SceneObject* o) { return *o->GetComponent<Walker>(); }
    static Vec3 Feet(SceneObject* o) { return o->GetTransform().Position(); }
};

TEST_F(CharacterBodyTest, FallsUnderGravityAndStandsOnTheFloor) {
    Floor();
    SceneObject* devil = Character({0, 3, 0});
    Step(1);  // Start, first fall step
    // Free fall: after t seconds the body has dropped g t² / 2 (semi-implicit steps: a
    // little more).
    StepSeconds(0.5);
    // Engine time includes the first step, so the formula covers the whole fall so far.
    const float t = float(engine->GetTime().time);
    const float dropped = 3 - Feet(devil).y;
    EXPECT_NEAR(dropped, 0.5f * 9.81f * t * t, 0.1f);
    EXPECT_FALSE(devil->GetComponent<CharacterBody>()->IsGrounded());
    EXPECT_LT(devil->GetComponent<CharacterBody>()->VerticalSpeed(), -4.0f);

    StepSeconds(1.5);
    auto* body = devil->GetComponent<CharacterBody>();
    EXPECT_TRUE(body->IsGrounded());
    EXPECT_NEAR(Feet(devil).y, SKIN, 0.01f);
    EXPECT_FLOAT_EQ(body->VerticalSpeed(), 0);
    // Landed at about the free-fall time sqrt(2h/g) = 0.78 s (frame 47).
    EXPECT_NEAR(Walk(devil).firstGroundedFrame, 47, 3);
    // Standing still stays grounded frame after frame.
    const int grounded = Walk(devil).groundedFrames;
    Step(30);
    EXPECT_EQ(Walk(devil).groundedFrames, grounded + 30);
    EXPECT_NEAR(Feet(devil).y, SKIN, 0.01f);
}

// Walking into walls from several angles: the body stops at the wall and keeps the part of
// its motion along it.
struct WallCase {
    // Also used as the name of the generated test, so it must be unique and consist of letters and
    // digits.
    const char* name;
    Vec3 velocity;
    // The wall does not hinder motion along z, so this is the z velocity times one second.
    float expectedZ;  // after one second
};

class CharacterWallTest : public CharacterBodyTest,
                          public ::testing::WithParamInterface<WallCase> {};

TEST_P(CharacterWallTest, SlidesAlongAWallAndNeverThroughIt) {
    Floor();
    Solid("Wall", {3, 1, 0}, {1, 2, 40});  // its face at x = 2.5
    SceneObject* devil = Character({0, SKIN, 0});
    Walk(devil).velocity = GetParam().velocity;
    StepSeconds(1.0);
    const Vec3 p = Feet(devil);
    // Unhindered, the body would be at x = 5, beyond the wall's far face at 3.5. It must stop at
    // 2.5 - 0.5 - 0.02 = 1.98.
    EXPECT_NEAR(p.x, 2.5f - RADIUS - SKIN, 0.02f);
    EXPECT_NEAR(p.z, GetParam().expectedZ, 0.1f);
    EXPECT_NEAR(p.y, SKIN, 0.01f);  // did not climb
    EXPECT_TRUE(devil->GetComponent<CharacterBody>()->IsGrounded());
    // The body is still pushing against the wall, so even the last move reports a side contact.
    EXPECT_TRUE(
        HasFlag(devil->GetComponent<CharacterBody>()->LastCollisionFlags(), CollisionFlags::Sides));
}

// The last case asks for an upward speed of 10 and still expects the feet on the floor: SimpleMove
// leaves vertical motion to gravity.
INSTANTIATE_TEST_SUITE_P(Walls, CharacterWallTest,
                         ::testing::Values(WallCase{"HeadOn", {5, 0, 0}, 0.0f},
                                           WallCase{"Diagonal", {5, 0, 5}, 5.0f},
                                           WallCase{"Grazing", {5, 0, 1}, 1.0f},
                                           WallCase{"VerticalPartIgnored", {5, 10, 5}, 5.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterBodyTest, StopsInACornerWithoutJitter) {
    Floor();
    Solid("WallX", {3, 1, 0}, {1, 2, 40});
    Solid("WallZ", {0, 1, 3}, {40, 2, 1});
    SceneObject* devil = Character({0, SKIN, 0});
    Walk(devil).velocity = {5, 0, 5};
    StepSeconds(1.0);
    const Vec3 p = Feet(devil);
    EXPECT_NEAR(p.x, 2.5f - RADIUS - SKIN, 0.02f);
    EXPECT_NEAR(p.z, 2.5f - RADIUS - SKIN, 0.02f);
    // The body keeps pushing into both walls. Resolving one contact must not push it back into the
    // other, so its position may change by no more than 0.001.
    Step(10);
    EXPECT_NEAR(Feet(devil).x, p.x, 1e-3f);
    EXPECT_NEAR(Feet(devil).z, p.z, 1e-3f);
}

// Ramps: gentle ones are walked up, steep ones are walls.
struct RampCase {
    const char* name;
    float degrees;
    bool climbs;
};

class CharacterRampTest : public CharacterBodyTest,
                          public ::testing::WithParamInterface<RampCase> {};

TEST_P(CharacterRampTest, ClimbsOnlyRampsWithinTheSlopeLimit) {
    Floor();
    // A long plank tilted about z, rising toward +x, starting at x = 2.
    const float a = GetParam().degrees * math::DEG2RAD;
    const float len = 10;
    // The centre lies half a length up the slope and is lowered by about half the plank's
    // thickness. At 20 degrees that is x = 2 + 4.70 = 6.70 and y = 1.71 - 0.25 = 1.46.
    Solid("Ramp", {2 + std::cos(a) * len / 2, std::sin(a) * len / 2 - 0.25f, 0}, {len, 0.5f, 6},
          {0, 0, GetParam().degrees});
    SceneObject* devil = Character({0, SKIN, 0});
    Walk(devil).velocity = {3, 0, 0};
    StepSeconds(2.5);
    const Vec3 p = Feet(devil);
    // At 20 degrees the surface is about 0.73 high at x = 4, so both bounds mean the body is on
    // the ramp. The steep ramp must stop it near the foot without lifting it.
    if (GetParam().climbs) {
        EXPECT_GT(p.x, 4.0f);
        EXPECT_GT(p.y, 0.5f);
        EXPECT_TRUE(devil->GetComponent<CharacterBody>()->IsGrounded());
    } else {
        EXPECT_LT(p.x, 2.0f);
        EXPECT_LT(p.y, 0.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, CharacterRampTest,
                         ::testing::Values(RampCase{"Gentle20", 20, true},
                                           RampCase{"Steep60", 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterBodyTest, WalksOffALedgeAndFalls) {
    Solid("Platform", {0, -0.5f, 0}, {4, 1, 4});  // edge at x = 2
    SceneObject* devil = Character({0, SKIN, 0});
    Walk(devil).velocity = {4, 0, 0};
    StepSeconds(1.0);
    // At speed 4 the centre passes the edge after half a second, which leaves time to fall in the
    // other half; the forward motion continues in the air.
    EXPECT_GT(Feet(devil).x, 3.0f);
    EXPECT_LT(Feet(devil).y, -0.5f);
    EXPECT_FALSE(devil->GetComponent<CharacterBody>()->IsGrounded());
}

TEST_F(CharacterBodyTest, IsPushedOutOfASolidThatMovedIntoIt) {
    Floor();
    SceneObject* devil = Character({0, SKIN, 0});
    // Lets the character settle before the crate appears inside it.
    Step(2);
    SceneObject* crate = Solid("Crate", {0.9f, 1, 0}, {1, 1, 1});  // overlaps the capsule by 0.1
    (void)crate;
    Step(2);
    // The crate's near face is at x = 0.4, so the capsule's centre has to move back to 0.4 - 0.5 =
    // -0.1, although the character is not walking.
    EXPECT_NEAR(Feet(devil).x, 0.4f - RADIUS, 0.05f);
}

TEST_F(CharacterBodyTest, TriggersAndLayersSeeTheBodyAsACollider) {
    Floor();
    SceneObject* zone = SceneObject::Create("Zone");
    zone->GetTransform().SetPosition({3, 1.1f, 0});  // clear of the floor
    auto& box = zone->AddComponent<BoxCollider>();
    box.size = {2, 2, 2};
    // As a trigger the box reports the character but does not block it, so the walk goes on
    // through it.
    box.isTrigger = true;
    auto& counter = zone->AddComponent<ZoneCounter>();
    SceneObject* glass = Solid("Glass", {6, 1, 0}, {1, 2, 40});
    glass->SetLayer(5);

    SceneObject* devil = Character({0, SKIN, 0});
    devil->SetLayer(8);
    // Set before the first step, so the character never meets the glass as a solid.
    engine->GetService<PhysicsWorld>().IgnoreLayerCollision(8, 5);  // walks through glass
    Walk(devil).velocity = {4, 0, 0};
    EXPECT_TRUE(StepUntil([&] { return counter.inside == 1; }, 120));
    EXPECT_TRUE(StepUntil([&] { return counter.inside == 0; }, 120));
    StepSeconds(1.0);
    // The far side of the glass is at x = 6.5, so 7 means the body has passed right through it.
    EXPECT_GT(Feet(devil).x, 7.0f);
}

TEST_F(CharacterBodyTest, ADisabledBodyDoesNotMove) {
    Floor();
    SceneObject* devil = Character({0, 1, 0});
    auto* body = devil->GetComponent<CharacterBody>();
    body->SetEnabled(false);
    Walk(devil).velocity = {5, 0, 0};
    Step(30);
    // The character hangs at y = 1, so an exact match shows that gravity is off too, while its
    // Walker still calls SimpleMove.
    EXPECT_EQ(Feet(devil), Vec3(0, 1, 0));
    EXPECT_EQ(body->Move({1, 0, 0}), CollisionFlags::None);
    EXPECT_EQ(Feet(devil), Vec3(0, 1, 0));
    body->SetEnabled(true);
    Step(30);
    EXPECT_GT(Feet(devil).x, 1.0f);
}

TEST_F(CharacterBodyTest, MoveSlidesWithoutGravityAndTeleportsAreRespected) {
    Floor();
    Solid("Wall", {3, 1, 0}, {1, 2, 40});
    SceneObject* devil = Character({0, 1, 0});
    auto* body = devil->GetComponent<CharacterBody>();
    // The engine is never stepped in this test, so the Walker does not run and no gravity acts.
    // Move takes a distance, not a speed.
    EXPECT_EQ(body->Move({0, 0, 2}), CollisionFlags::None);
    EXPECT_NEAR(Feet(devil).z, 2.0f, 1e-4f);
    EXPECT_NEAR(Feet(devil).y, 1.0f, 1e-4f);
    const CollisionFlags f = body->Move({5, 0, 0});
    EXPECT_TRUE(HasFlag(f, CollisionFlags::Sides));
    EXPECT_NEAR(Feet(devil).x, 2.5f - RADIUS - SKIN, 0.02f);
    devil->GetTransform().SetPosition({-5, 1, 0});  // teleport between steps
    // The move must start from the teleported position, not from where the body last stopped.
    // Dropping 2 from y = 1 would end below the floor, so it stops at the skin and counts as
    // grounded.
    body->Move({0, -2, 0});
    EXPECT_NEAR(Feet(devil).x, -5.0f, 1e-4f);
    EXPECT_NEAR(Feet(devil).y, SKIN, 0.01f);
    EXPECT_TRUE(body->IsGrounded());
}

}  // namespace
}  // namespace ih::test
