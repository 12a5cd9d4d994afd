/*
 * Checks navigation from mesh building to walking agents. A surface collects collider geometry
 * under a level and builds the shared NavMesh, which answers position and path queries; agents ask
 * it for a path and follow it as frames are stepped. The mesh has to be built before a query or
 * destination can succeed. The later tests take it away or place agents outside it to see how they
 * recover.
 */
#include "platform/nav/NavMesh.hpp"
#include "platform/physics/CharacterBody.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

#include <cmath>

namespace ih::test {
namespace {

class NavMeshTest : public EngineTest {
protected:
    // A 40 × 40 floor (top at y = 0) with a wall across the middle from x = -15 to 15, and a
    // raised platform in a corner that nothing walkable reaches.
    void SetUp() override {
        EngineTest::SetUp();
        level = SceneObject::Create("Level");
        surface = &level->AddComponent<NavMeshSurface>();
        // The tests build the mesh themselves, so they can still add objects to the level first.
        surface->buildOnStart = false;
        Box("Floor", {0, -0.5f, 0}, {40, 1, 40});
        Box("Wall", {0, 1, 0}, {30, 2, 1});
        // The mesa covers x and z from 12 to 18 and its top is at y = 5, which gives a walkable
        // area with sheer sides.
        Box("Mesa", {15, 2.5f, 15}, {6, 5, 6});
    }
    // Adds a solid box as a child of the level that carries the surface. The position is its
    // centre, so a box of height 1 at y = -0.5 has its top at 0.
    SceneObject* Box(const std::string& name, Vec3 centre, Vec3 size) {
        SceneObject* o = SceneObject::Create(name, level->GetTransform());
        o->GetTransform().SetPosition(centre);
        o->AddComponent<BoxCollider>().size = size;
        return o;
    }
    // Creates an agent outside the level's hierarchy. At acceleration 20 it reaches speed 4 in 0.2
    // seconds, within 0.4 units; the timing checks below depend on these two values.
    NavAgent& Agent(Vec3 at) {
        SceneObject* o = SceneObject::Create("Agent");
        o->GetTransform().SetPosition(at);
        auto& a = o->AddComponent<NavAgent>();
        a.speed = 4;
        a.acceleration = 20;
        return a;
    }

    SceneObject* level = nullptr;
    NavMeshSurface* surface = nullptr;
};

TEST_F(NavMeshTest, BuildsFromSolidCollidersOnly) {
    // Triggers and character bodies are not ground.
    Box("Zone", {-10, 0.5f, -10}, {4, 1, 4})->GetComponent<BoxCollider>()->isTrigger = true;
    SceneObject* walker = SceneObject::Create("Walker", level->GetTransform());
    walker->AddComponent<CharacterBody>();
    NavMeshGeometry geometry;
    surface->CollectGeometry(geometry);
    // Floor, wall and mesa give 12 triangles each, two per face. The zone and the walker must add
    // none.
    EXPECT_EQ(geometry.TriangleCount(), 3u * 12u);
    ASSERT_TRUE(surface->BuildNavMesh());
    EXPECT_GT(NavMesh::Get().PolygonCount(), 0u);
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Info, "[Nav] Navigation mesh of Level: "));

    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::Get().SamplePosition({5, 0.3f, 5}, 1.0f, hit));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    // Inside the wall, and far below the floor: not on the mesh.
    EXPECT_FALSE(NavMesh::Get().SamplePosition({0, 1, 0}, 0.4f, hit));
    EXPECT_FALSE(NavMesh::Get().SamplePosition({5, -20, 5}, 1.0f, hit));
    // hit was filled by the successful query above, so this shows that a failed query clears it.
    EXPECT_FALSE(hit.hit);
}

TEST_F(NavMeshTest, NothingWalkableIsAnErrorAndKeepsNoMesh) {
    // The boxes must be gone before the build, hence the immediate destroy. It also invalidates
    // both fixture pointers, so they are set again.
    DestroyImmediate(level);
    level = SceneObject::Create("Empty");
    surface = &level->AddComponent<NavMeshSurface>();
    EXPECT_FALSE(surface->BuildNavMesh());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[Nav] Unable to build the navigation mesh of Empty: no walkable "
                             "geometry"));
    EXPECT_FALSE(NavMesh::Get().IsBuilt());
}

TEST_F(NavMeshTest, PathsGoAroundObstaclesAndReportTheirStatus) {
    ASSERT_TRUE(surface->BuildNavMesh());
    NavMesh& mesh = NavMesh::Get();
    // The length bounds tell a real detour from a path through the wall. Rounding the bare end of
    // the wall already costs about 15.66 + 1 + 15.66 = 32.3 units, and the clearance for the agent
    // adds a little.
    struct Case {
        const char* name;
        Vec3 from, to;
        NavMeshPathStatus status;
        float minLength, maxLength;
    };
    const Case cases[] = {
        {"open ground", {-10, 0, -10}, {10, 0, -10}, NavMeshPathStatus::PathComplete, 19.9f, 20.1f},
        // Straight across is 10; around the end of the wall (x = 15.5 + radius) is longer.
        {"around the wall", {0, 0, -5}, {0, 0, 5}, NavMeshPathStatus::PathComplete, 31.0f, 35.0f},
        // The top of the mesa is walkable but unreachable: the path ends at its foot.
        {"unreachable mesa",
         {0, 0, -10},
         {15, 5, 15},
         NavMeshPathStatus::PathPartial,
         25.0f,
         60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshPath path;
        // CalculatePath also returns true for a partial path, so callers must read the status to
        // learn whether the target is reached.
        ASSERT_TRUE(mesh.CalculatePath(c.from, c.to, path));
        EXPECT_EQ(path.status, c.status);
        ASSERT_GE(path.corners.size(), 2u);
        EXPECT_GE(path.Length(), c.minLength);
        EXPECT_LE(path.Length(), c.maxLength);
        const Vec3 end = path.corners.back();
        if (c.status == NavMeshPathStatus::PathComplete) {
            EXPECT_LT(glm::length(end - c.to), 0.2f);
        }
        if (c.status == NavMeshPathStatus::PathPartial) {  // on the floor, next to the mesa
            EXPECT_NEAR(end.y, 0.0f, 0.2f);
            // The mesa's sides are 3 from its centre and its corners about 4.24, so 5 leaves room
            // for the agent's clearance. Height is left out because the target is on top.
            EXPECT_LT(glm::length(Vec3(end.x - 15, 0, end.z - 15)), 5.0f);
        }
    }
    NavMeshPath path;
    // The target lies far beyond the floor's edge at 20. The result is an empty path with an
    // invalid status, not a path to the nearest edge.
    EXPECT_FALSE(mesh.CalculatePath({0, 0, -5}, {100, 0, 100}, path));  // off the mesh
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
    EXPECT_TRUE(path.corners.empty());
}

TEST_F(NavMeshTest, AgentWalksItsPathAtItsSpeedAndStopsAtTheEnd) {
    ASSERT_TRUE(surface->BuildNavMesh());
    NavAgent& agent = Agent({-10, 0, -10});
    // The agent gets one frame to start up before it is given a destination.
    Step(1);
    ASSERT_TRUE(agent.SetDestination({10, 0, -10}));
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::PathComplete);
    EXPECT_NEAR(agent.RemainingDistance(), 20.0f, 0.1f);  // known at once
    float fastest = 0;
    int frames = 0;
    // The frame limit, 20 seconds at 60 frames per second, ends the loop if the agent never
    // arrives; the checks below then fail instead of hanging.
    while (agent.RemainingDistance() > 0.01f && frames < 60 * 20) {
        Step(1);
        ++frames;
        fastest = std::max(fastest, glm::length(agent.Velocity()));
    }
    EXPECT_LE(fastest, 4.0f + 1e-3f);
    EXPECT_GE(fastest, 3.9f);
    // At full speed 20 units take 5 seconds, or 300 frames. Speeding up over 0.2 seconds costs
    // about 6 more, and braking adds its share.
    EXPECT_GT(frames, 300);  // 20 units at 4 per second, plus speeding up and braking
    EXPECT_LT(frames, 360);
    const Vec3 p = agent.GetTransform().Position();
    EXPECT_NEAR(p.x, 10.0f, 0.05f);
    EXPECT_NEAR(p.z, -10.0f, 0.05f);
    EXPECT_EQ(agent.Velocity(), Vec3(0.0f));
    // It faces where it walked.
    EXPECT_NEAR(agent.GetTransform().Forward().x, 1.0f, 1e-3f);
}

TEST_F(NavMeshTest, AgentStandsAtItsStoppingDistanceAndStopsWhenAsked) {
    ASSERT_TRUE(surface->BuildNavMesh());
    NavAgent& agent = Agent({-10, 0, -10});
    agent.stoppingDistance = 2;
    Step(1);
    ASSERT_TRUE(agent.SetDestination({0, 0, -10}));
    StepSeconds(6);
    // The remaining distance still counts to the target, so it settles at the stopping distance
    // and not at 0.
    EXPECT_NEAR(agent.RemainingDistance(), 2.0f, 0.05f);
    EXPECT_NEAR(agent.GetTransform().Position().x, -2.0f, 0.05f);

    // With the stopping distance gone the agent has 2 units left to walk, so standing still now
    // proves that the stop flag holds it.
    agent.stoppingDistance = 0;
    agent.SetIsStopped(true);
    StepSeconds(2);
    EXPECT_NEAR(agent.GetTransform().Position().x, -2.0f, 0.05f);
    // No new destination is set: the path survives the stop and is resumed.
    agent.SetIsStopped(false);
    StepSeconds(3);
    EXPECT_NEAR(agent.GetTransform().Position().x, 0.0f, 0.05f);
}

TEST_F(NavMeshTest, OffMeshTargetsAndAgentsGiveInvalidPaths) {
    ASSERT_TRUE(surface->BuildNavMesh());
    NavAgent& agent = Agent({-10, 0, -10});
    Step(1);
    EXPECT_FALSE(agent.SetDestination({200, 0, 0}));
    EXPECT_EQ(agent.PathStatus(), NavMeshPathStatus::PathInvalid);
    EXPECT_FALSE(agent.HasPath());
    // The distance is 0 without a path as well, so it cannot by itself mean arrival; HasPath tells
    // the two apart.
    EXPECT_EQ(agent.RemainingDistance(), 0.0f);

    NavAgent& stranded = Agent({100, 0, 100});
    Step(1);
    EXPECT_FALSE(stranded.IsOnNavMesh());
    EXPECT_FALSE(stranded.SetDestination({0, 0, -10}));
    // Warp puts the agent on the mesh at once, and the next destination succeeds without a frame
    // in between.
    EXPECT_TRUE(stranded.Warp({8, 0, -8}));
    EXPECT_TRUE(stranded.IsOnNavMesh());
    EXPECT_TRUE(stranded.SetDestination({0, 0, -10}));
}

TEST_F(NavMeshTest, DisablingTheSurfaceClearsTheMeshAndAgentsFindTheNewOne) {
    // Has to be set before the first step, because the surface acts on it in Start.
    surface->buildOnStart = true;
    Step(1);  // builds in its Start
    ASSERT_TRUE(NavMesh::Get().IsBuilt());
    NavAgent& agent = Agent({-10, 0, -10});
    Step(1);
    ASSERT_TRUE(agent.SetDestination({10, 0, -10}));
    surface->SetEnabled(false);
    EXPECT_FALSE(NavMesh::Get().IsBuilt());
    // The mesh goes away immediately, but the agent notices in its next update, where it also
    // stops.
    Step(1);
    EXPECT_FALSE(agent.IsOnNavMesh());
    EXPECT_EQ(agent.Velocity(), Vec3(0.0f));
    surface->SetEnabled(true);
    // The test builds explicitly here instead of relying on buildOnStart a second time.
    ASSERT_TRUE(surface->BuildNavMesh());
    Step(1);
    // The destination is searched again on the new mesh.
    EXPECT_TRUE(agent.IsOnNavMesh());
    EXPECT_TRUE(agent.HasPath());
    // About 20 units at speed 4 need a little over 5 seconds, so 7 is enough even from the start.
    StepSeconds(7);
    EXPECT_NEAR(agent.GetTransform().Position().x, 10.0f, 0.05f);
}

}  // namespace
}  // namespace ih::test
