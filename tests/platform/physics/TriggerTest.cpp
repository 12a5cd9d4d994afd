/*
 * Drives the physics world through whole engine frames and checks which trigger notifications
 * reach the two objects of an overlapping pair, in what order and how often. Each object made by
 * the fixture's Box and Sphere helpers carries a collider and a probe; the probe counts its calls
 * and appends them to one file-wide log, which the tests drain and compare. Moves, layer changes
 * and trigger switches show up at the next physics step, while disabling or destroying a collider
 * sends the exit without waiting for one. The parameterized suites run one test body over tables
 * of removals, layer pairs and scale changes.
 */
#include "platform/physics/Collider.hpp"
#include "platform/physics/PhysicsWorld.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace ih::test {
namespace {

// Shared by all probes, because per-probe counters cannot show the order of calls across objects.
// It outlives each test, so SetUp has to empty it.
std::vector<std::string> g_triggerLog;

// Logs every trigger notification as "<object>.<Phase>(<other object>)".
class TriggerProbe : public Component {
    IH_CLASS(TriggerProbe, Component)
public:
    // Optional hook run inside the enter notification, so a test can disable or destroy colliders
    // while the world is still delivering events.
    std::function<void(Collider&)> onEnter;
    int enters = 0, stays = 0, exits = 0;

    void OnTriggerEnter(Collider& other) override {
        ++enters;
        g_triggerLog.push_back(Name() + ".Enter(" + other.Name() + ")");
        // Runs after the counting and logging, so an exit provoked by the hook lands behind its
        // own enter in the log.
        if (onEnter) onEnter(other);
    }
    void OnTriggerStay(Collider& other) override {
        ++stays;
        g_triggerLog.push_back(Name() + ".Stay(" + other.Name() + ")");
    }
    void OnTriggerExit(Collider& other) override {
        ++exits;
        g_triggerLog.push_back(Name() + ".Exit(" + other.Name() + ")");
    }
};

}  // namespace
}  // namespace ih::test

// Used at global scope with the fully qualified name, which is why the namespaces close above and
// reopen below.
IH_TYPE(ih::test::TriggerProbe) {}

namespace ih::test {
namespace {

using Strings = std::vector<std::string>;

// The order in which a test creates its objects matters: the older collider's side is notified
// first, so swapping two Box or Sphere calls changes the expected log.
class TriggerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_triggerLog.clear();
    }

    // One frame holding exactly one physics step.
    void PhysicsStep(int steps = 1) {
        // Separate frames rather than one long one, so end-of-frame work such as deferred
        // destruction also runs after each step.
        for (int i = 0; i < steps; ++i)
            engine->Step(0.02);
    }

    // The size is the full edge length: 2 reaches 1 to either side of the centre. The position is
    // set before the collider is added, so the collider starts out there and not at the origin;
    // the test that adds one at a NaN position relies on this.
    SceneObject* Box(const std::string& name, Vec3 pos, Vec3 size, bool trigger) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(pos);
        auto& c = o->AddComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        o->AddComponent<TriggerProbe>();
        return o;
    }
    // Same order as Box: position first, then collider, then probe.
    SceneObject* Sphere(const std::string& name, Vec3 pos, float radius, bool trigger) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(pos);
        auto& c = o->AddComponent<SphereCollider>();
        c.radius = radius;
        c.isTrigger = trigger;
        o->AddComponent<TriggerProbe>();
        return o;
    }
    // Dereferences without a check, so the object must still be alive and come from Box or Sphere.
    // Plain parents such as Holder have no probe.
    static TriggerProbe& Probe(SceneObject* o) { return *o->GetComponent<TriggerProbe>(); }
    Strings TakeLog() {
        Strings s;
        // The swap leaves the shared log empty, so the next expectation sees only what happened
        // after this call.
        s.swap(g_triggerLog);
        return s;
    }
};

TEST_F(TriggerTest, EnterThenStayEveryStepThenExitOnBothObjects) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    // The zone ends at x 1 and the ball starts at 4.5, so the first steps find no overlap.
    SceneObject* ball = Sphere("Ball", {5, 0, 0}, 0.5f, false);
    PhysicsStep(3);
    EXPECT_TRUE(TakeLog().empty());

    // The ball now spans x 0 to 1, inside the zone.
    ball->GetTransform().SetPosition({0.5f, 0, 0});
    PhysicsStep();
    EXPECT_EQ(TakeLog(),
              (Strings{"Zone.Enter(Ball)", "Ball.Enter(Zone)"}));  // older collider first

    PhysicsStep(4);
    // The step that sent the enter sent no stay, so four further steps give exactly four.
    EXPECT_EQ(Probe(zone).stays, 4);
    EXPECT_EQ(Probe(ball).stays, 4);
    TakeLog();

    // Several physics steps in one frame: one stay per step.
    engine->Step(0.06);
    // 0.06 s holds three steps of 0.02 s, so the count goes from 4 to 7.
    EXPECT_EQ(Probe(zone).stays, 7);
    TakeLog();

    ball->GetTransform().SetPosition({1.6f, 0, 0});  // just outside: 1 + 0.5 < 1.6
    PhysicsStep();
    // Exits alone: the step that finds the pair apart sends no last stay.
    EXPECT_EQ(TakeLog(), (Strings{"Zone.Exit(Ball)", "Ball.Exit(Zone)"}));
    PhysicsStep(3);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Probe(zone).enters, 1);
    EXPECT_EQ(Probe(zone).exits, 1);
    // The pair must also be forgotten by the world, not merely fall silent.
    EXPECT_EQ(engine->GetService<PhysicsWorld>().PairCount(), 0u);
}

TEST_F(TriggerTest, OneStepSendsEntersThenStaysThenExitsEachByCreationOrder) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {4, 2, 2}, true);
    SceneObject* stayer = Sphere("Stayer", {0, 0, 0}, 0.3f, false);
    SceneObject* leaver = Sphere("Leaver", {1, 0, 0}, 0.3f, false);
    SceneObject* late = Sphere("Late", {9, 0, 0}, 0.3f, false);
    SceneObject* early = Sphere("Early", {9, 5, 0}, 0.3f, false);
    // Being both a trigger and the youngest collider, it can pair with the zone and with Early,
    // and is the second side in both pairs.
    SceneObject* other = Box("Other", {20, 0, 0}, {1, 1, 1}, true);  // a trigger younger than Early
    PhysicsStep();
    TakeLog();

    // In one step: Stayer stays, Leaver leaves, Late and Early enter the zone, Early also
    // enters a trigger created after it.
    leaver->GetTransform().SetPosition({-9, 0, 0});
    late->GetTransform().SetPosition({1.5f, 0, 0});
    early->GetTransform().SetPosition({-1.5f, 0, 0});
    // Spans z 0.1 to 1.1, which overlaps Early (z up to 0.3) and the zone (z up to 1), but stays
    // clear of Late on the x axis.
    other->GetTransform().SetPosition({-1.5f, 0, 0.6f});
    PhysicsStep();
    // Within a phase, pairs are sorted by their older collider, then by the younger one: Zone with
    // Late, Early and Other, then Early with Other. Both sides of a pair hear it before the next
    // pair starts. Late precedes Early because it was created first.
    EXPECT_EQ(TakeLog(), (Strings{"Zone.Enter(Late)", "Late.Enter(Zone)", "Zone.Enter(Early)",
                                  "Early.Enter(Zone)", "Zone.Enter(Other)", "Other.Enter(Zone)",
                                  "Early.Enter(Other)", "Other.Enter(Early)", "Zone.Stay(Stayer)",
                                  "Stayer.Stay(Zone)", "Zone.Exit(Leaver)", "Leaver.Exit(Zone)"}));
    (void)zone;
    (void)stayer;
}

// How a collider leaves the world while overlapping.
struct Removal {
    const char* name;
    // Ends the overlap. The destroying cases leave the ball pointer dangling, so the test must not
    // use it afterwards unless canComeBack is set.
    std::function<void(SceneObject* ball)> act;
    bool deferred;      // takes effect at the end of the frame
    bool ownSideHears;  // the ball's other components still hear the exit
    bool canComeBack;   // undoing it lets the pair enter again
    // Null where canComeBack is false; calling an empty std::function throws, so the flag has to
    // be checked first.
    std::function<void(SceneObject* ball)> undo;
};

class TriggerRemovalTest : public TriggerTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(TriggerRemovalTest, SendsTheExitAtOnceAndNothingAfter) {
    const Removal& r = GetParam();
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* holder = SceneObject::Create("Holder");
    SceneObject* ball = Sphere("Ball", {0, 0, 0}, 0.5f, false);
    // The parent gives the cases something above the ball to deactivate or destroy, which has to
    // take the ball's collider along.
    ball->GetTransform().SetParent(&holder->GetTransform());
    PhysicsStep(2);
    ASSERT_EQ(Probe(zone).enters, 1);
    TakeLog();

    r.act(ball);
    if (r.deferred) {
        // Deferred destruction must send nothing until the frame ends, so the log is still empty
        // here.
        EXPECT_TRUE(TakeLog().empty());
        engine->Step(0.001);  // no physics step; destruction at the frame's end
    }
    // The zone hears the exit in every case. The ball's probe hears it only if its object stays
    // active and alive, as when just the collider is disabled or destroyed.
    const Strings expected =
        r.ownSideHears ? Strings{"Zone.Exit(Ball)", "Ball.Exit(Zone)"} : Strings{"Zone.Exit(Ball)"};
    EXPECT_EQ(TakeLog(), expected);
    // Later steps must not repeat the exit that was already sent outside a step.
    PhysicsStep(3);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(Probe(zone).exits, 1);
    EXPECT_EQ(engine->GetService<PhysicsWorld>().PairCount(), 0u);

    if (r.canComeBack) {
        r.undo(ball);
        PhysicsStep();
        // The pair was dropped entirely, so the overlap counts as new and sends a second enter
        // instead of a stay.
        EXPECT_EQ(Probe(zone).enters, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, TriggerRemovalTest,
    ::testing::Values(
        Removal{"DisableCollider",
                [](SceneObject* b) { b->GetComponent<Collider>()->SetEnabled(false); }, false, true,
                true, [](SceneObject* b) { b->GetComponent<Collider>()->SetEnabled(true); }},
        Removal{"DeactivateObject", [](SceneObject* b) { b->SetActive(false); }, false, false, true,
                [](SceneObject* b) { b->SetActive(true); }},
        Removal{"DeactivateParent",
                [](SceneObject* b) { b->GetTransform().Parent()->Owner().SetActive(false); }, false,
                false, true,
                [](SceneObject* b) { b->GetTransform().Parent()->Owner().SetActive(true); }},
        Removal{"DestroyObject", [](SceneObject* b) { Destroy(b); }, true, false, false, nullptr},
        Removal{"DestroyParentImmediately",
                [](SceneObject* b) { DestroyImmediate(&b->GetTransform().Parent()->Owner()); },
                false, false, false, nullptr},
        Removal{"DestroyCollider", [](SceneObject* b) { Destroy(b->GetComponent<Collider>()); },
                true, true, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerTest, AHandlerThatEndsThePairLeavesBothSidesBalanced) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* ball = Sphere("Ball", {0, 0, 0}, 0.5f, false);
    // The zone hears first and switches the ball's collider off at once.
    Probe(zone).onEnter = [](Collider& other) { other.SetEnabled(false); };
    PhysicsStep();
    // The ball gets neither call. Its enter had not been delivered when the pair ended, so an exit
    // would have no enter to match; the zone had its enter and therefore gets the exit.
    EXPECT_EQ(TakeLog(), (Strings{"Zone.Enter(Ball)", "Zone.Exit(Ball)"}));
    EXPECT_EQ(Probe(ball).enters, 0);
    EXPECT_EQ(Probe(ball).exits, 0);
    PhysicsStep(2);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TriggerTest, AHandlerMayDestroyTheOtherObjectImmediately) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    Sphere("Ball", {0, 0, 0}, 0.5f, false);
    Sphere("Ball2", {0.2f, 0, 0}, 0.5f, false);
    // Frees the other object in the middle of delivery. The world must not touch that ball again,
    // yet still has to deliver the pair with Ball2 in the same step.
    Probe(zone).onEnter = [](Collider& other) { DestroyImmediate(&other.Owner()); };
    PhysicsStep();
    EXPECT_EQ(TakeLog(), (Strings{"Zone.Enter(Ball)", "Zone.Exit(Ball)", "Zone.Enter(Ball2)",
                                  "Zone.Exit(Ball2)"}));
    PhysicsStep();
    EXPECT_TRUE(TakeLog().empty());
    // Only the zone's collider is left.
    EXPECT_EQ(engine->GetService<PhysicsWorld>().ColliderCount(), 1u);
}

// Which pairs report: layers, triggers, objects.
struct PairCase {
    const char* name;
    int layerA, layerB;
    bool triggerA, triggerB;
    bool ignore;  // IgnoreLayerCollision(layerA, layerB) first
    bool reports;
};

class TriggerPairTest : public TriggerTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(TriggerPairTest, ReportsOnlyWhatTheMatrixAndTriggersAllow) {
    const PairCase& c = GetParam();
    // Set before the objects exist, so the pair is filtered from the first step on.
    if (c.ignore) engine->GetService<PhysicsWorld>().IgnoreLayerCollision(c.layerA, c.layerB);
    SceneObject* a = Box("A", {0, 0, 0}, {2, 2, 2}, c.triggerA);
    SceneObject* b = Sphere("B", {0.5f, 0, 0}, 0.5f, c.triggerB);
    a->SetLayer(c.layerA);
    b->SetLayer(c.layerB);
    // The first step sends the enter and the second the stay, hence one of each for a reporting
    // pair.
    PhysicsStep(2);
    EXPECT_EQ(Probe(a).enters, c.reports ? 1 : 0);
    EXPECT_EQ(Probe(b).enters, c.reports ? 1 : 0);
    EXPECT_EQ(Probe(a).stays, c.reports ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, TriggerPairTest,
    ::testing::Values(PairCase{"TriggerAndSolid", 0, 0, true, false, false, true},
                      PairCase{"SolidAndTrigger", 3, 5, false, true, false, true},
                      PairCase{"TwoTriggers", 0, 0, true, true, false, true},
                      PairCase{"TwoSolids", 0, 0, false, false, false, false},
                      PairCase{"IgnoredLayers", 3, 5, true, false, true, false},
                      PairCase{"IgnoredSameLayer", 7, 7, true, true, true, false},
                      PairCase{"OtherLayersStillMeet", 3, 4, true, false, false, true},
                      PairCase{"Layer31", 31, 0, true, false, false, true},
                      PairCase{"IgnoredLayer31", 31, 0, true, false, true, false},
                      PairCase{"DualElementsAmongThemselves", 12, 12, true, true, false,
                               false}),  // from content/settings/PhysicsSettings
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerTest, MatrixAndLayerChangesWhileOverlappingExitAndReenter) {
    auto& world = engine->GetService<PhysicsWorld>();
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* ball = Sphere("Ball", {0, 0, 0}, 0.5f, false);
    ball->SetLayer(3);
    PhysicsStep();
    ASSERT_EQ(Probe(zone).enters, 1);

    // A matrix change on a live overlap counts as separation: the exit comes at the next step
    // though nothing moved.
    world.IgnoreLayerCollision(0, 3);
    // Asked with the layers swapped, as the matrix is symmetric.
    EXPECT_TRUE(world.GetIgnoreLayerCollision(3, 0));
    PhysicsStep();
    EXPECT_EQ(Probe(zone).exits, 1);
    world.IgnoreLayerCollision(0, 3, false);
    PhysicsStep();
    EXPECT_EQ(Probe(zone).enters, 2);

    ball->SetLayer(12);
    // The settings let layers 0 and 12 meet, so the layer change alone would not end the pair.
    // Both changes fall between two steps and produce a single exit.
    world.IgnoreLayerCollision(0, 12);
    PhysicsStep();
    EXPECT_EQ(Probe(zone).exits, 2);
    ball->SetLayer(4);
    PhysicsStep();
    EXPECT_EQ(Probe(zone).enters, 3);
}

TEST_F(TriggerTest, LayerNamesAndMatrixComeFromTheSettingsAsset) {
    auto& world = engine->GetService<PhysicsWorld>();
    EXPECT_EQ(world.NameToLayer("Player"), 8);
    EXPECT_EQ(world.NameToLayer("DualElement"), 12);
    // An unknown name gives -1, which is not a usable layer.
    EXPECT_EQ(world.NameToLayer("Nope"), -1);
    EXPECT_EQ(world.LayerToName(0), "Default");
    EXPECT_TRUE(world.GetIgnoreLayerCollision(12, 12));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(12, 0));
    // Harvest pick-ups meet only characters: not each other, the dual elements nor the
    // default layer (the ground, zones).
    EXPECT_EQ(world.NameToLayer("Pickup"), 13);
    // A set bit means the two layers meet. Layer 12 misses bits 12 and 13, so its mask is
    // 0xFFFFCFFF; layer 13 also misses bit 0, giving 0xFFFFCFFE.
    EXPECT_EQ(world.CollisionMask(12), ~((uint32_t(1) << 12) | (uint32_t(1) << 13)));
    EXPECT_EQ(world.CollisionMask(13), ~(1u | (uint32_t(1) << 12) | (uint32_t(1) << 13)));
    EXPECT_TRUE(world.GetIgnoreLayerCollision(0, 13));
    EXPECT_FALSE(world.GetIgnoreLayerCollision(13, 8));
    // Gravity is kept as a positive magnitude.
    EXPECT_FLOAT_EQ(world.Gravity(), 9.81f);
}

TEST_F(TriggerTest, CollidersOnOneObjectNeverPair) {
    SceneObject* o = Box("Self", {0, 0, 0}, {2, 2, 2}, true);
    // Two overlapping triggers would report if they sat on different objects.
    o->AddComponent<SphereCollider>().isTrigger = true;
    PhysicsStep(2);
    EXPECT_TRUE(TakeLog().empty());
}

// Scale reaches the volumes: the object's own, a parent's, and field changes at run time.
struct ScaleCase {
    const char* name;
    std::function<void(SceneObject* zone)> grow;
    std::function<void(SceneObject* zone)> shrink;
};

class TriggerScaleTest : public TriggerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(TriggerScaleTest, AScaledVolumeReachesWhatTheUnscaledOneDoesNot) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* zone = Sphere("Zone", {0, 0, 0}, 0.5f, true);
    zone->GetTransform().SetParent(&parent->GetTransform());
    // The ball covers x 1.2 to 1.4, while the unscaled zone ends at 0.5.
    SceneObject* ball = Sphere("Ball", {1.3f, 0, 0}, 0.1f, false);
    PhysicsStep(2);
    ASSERT_EQ(Probe(ball).enters, 0);
    GetParam().grow(zone);
    PhysicsStep();
    EXPECT_EQ(Probe(ball).enters, 1);
    GetParam().shrink(zone);
    PhysicsStep();
    EXPECT_EQ(Probe(ball).exits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TriggerScaleTest,
    ::testing::Values(
        ScaleCase{"OwnScale",
                  [](SceneObject* z) {
                      // Radius 0.5 times 3 reaches x 1.5, past the ball's near edge.
                      z->GetTransform().SetLocalScale({3, 3, 3});
                  },
                  [](SceneObject* z) {
                      z->GetTransform().SetLocalScale({1, 1, 1});
                  }},
        ScaleCase{"LargestAxisScalesTheRadius",
                  [](SceneObject* z) {
                      // Only y grows, yet the sphere stays a sphere: the largest axis scales the
                      // radius to 1.5 in all directions, x included.
                      z->GetTransform().SetLocalScale({1, 3, 1});
                  },
                  [](SceneObject* z) {
                      z->GetTransform().SetLocalScale({1, 1, 1});
                  }},
        ScaleCase{"ParentScale",
                  [](SceneObject* z) {
                      z->GetTransform().Parent()->SetLocalScale({3, 3, 3});
                  },
                  [](SceneObject* z) {
                      // Shrinks below the starting size: 0.5 times 0.5 reaches only 0.25.
                      z->GetTransform().Parent()->SetLocalScale({0.5f, 0.5f, 0.5f});
                  }},
        ScaleCase{"RadiusField",
                  [](SceneObject* z) { z->GetComponent<SphereCollider>()->radius = 1.5f; },
                  [](SceneObject* z) { z->GetComponent<SphereCollider>()->radius = 0.5f; }},
        ScaleCase{"ScaledCenter",
                  [](SceneObject* z) {
                      z->GetComponent<SphereCollider>()->center = {0.4f, 0, 0};
                      z->GetTransform().SetLocalScale({2, 1, 1});  // centre at x 0.8, radius 1
                  },
                  [](SceneObject* z) {
                      // The centre moves to x 0.2 and the largest axis, 1, keeps the radius at
                      // 0.5, so the zone ends at 0.7.
                      z->GetTransform().SetLocalScale({0.5f, 1, 1});
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerTest, NonUniformBoxScaleAndRotationShapeTheVolume) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {1, 1, 1}, true);
    // Covers z 1.7 to 1.9: outside the unrotated box, whose z half-extent is 0.5, but inside the 2
    // it reaches after the turn.
    SceneObject* ball = Sphere("Ball", {0, 0, 1.8f}, 0.1f, false);
    zone->GetTransform().SetLocalScale({4, 1, 1});  // reaches x ±2 only
    PhysicsStep();
    EXPECT_EQ(Probe(ball).enters, 0);
    zone->GetTransform().SetLocalEulerAngles({0, 90, 0});  // long axis now along z
    PhysicsStep();
    EXPECT_EQ(Probe(ball).enters, 1);
}

TEST_F(TriggerTest, SwitchingIsTriggerAtRunTimeTakesEffectAtTheNextStep) {
    SceneObject* a = Box("A", {0, 0, 0}, {2, 2, 2}, false);
    SceneObject* b = Sphere("B", {0, 0, 0}, 0.5f, false);
    PhysicsStep();
    EXPECT_EQ(Probe(b).enters, 0);
    // The objects already overlapped as two solids, so the switch itself must start the pair, and
    // switching back must end it.
    a->GetComponent<Collider>()->SetTrigger(true);
    PhysicsStep();
    EXPECT_EQ(Probe(b).enters, 1);
    a->GetComponent<Collider>()->SetTrigger(false);
    PhysicsStep();
    EXPECT_EQ(Probe(b).exits, 1);
}

TEST_F(TriggerTest, NonFiniteTransformKeepsTheLastVolumeWithAWarning) {
    SceneObject* zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* ball = Sphere("Ball", {0, 0, 0}, 0.5f, false);
    PhysicsStep();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    zone->GetTransform().SetPosition({nan, 0, 0});
    PhysicsStep(3);
    // Three steps with a NaN position give one warning, not one per step.
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(Probe(ball).exits, 0);
    // The zone keeps its last finite volume, so the overlap goes on and each of the three steps
    // sends a stay.
    EXPECT_EQ(Probe(ball).stays, 3);
    zone->GetTransform().SetPosition({10, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Probe(ball).exits, 1);
}

TEST_F(TriggerTest, ColliderAddedAtANonFinitePositionWarnsOnceAndJoinsWhenFinite) {
    SceneObject* ball = Sphere("Ball", {10, 0, 0}, 0.5f, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With no earlier finite volume to fall back on, the collider stays out of all pairs until its
    // position becomes finite.
    SceneObject* zone = Box("Zone", {nan, 0, 0}, {2, 2, 2}, true);
    PhysicsStep(2);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_EQ(Probe(ball).enters, 0);
    zone->GetTransform().SetPosition({10, 0, 0});
    PhysicsStep();
    EXPECT_EQ(Probe(ball).enters, 1);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
}

TEST_F(TriggerTest, InactiveObjectsHoldNoColliders) {
    SceneObject* off = Box("Off", {0, 0, 0}, {2, 2, 2}, true);
    off->SetActive(false);
    Sphere("Ball", {0, 0, 0}, 0.5f, false);
    PhysicsStep(2);
    EXPECT_TRUE(TakeLog().empty());
    // The inactive object's collider is not registered, so only the ball counts.
    EXPECT_EQ(engine->GetService<PhysicsWorld>().ColliderCount(), 1u);
    off->SetActive(true);
    PhysicsStep();
    // Off comes first although it rejoined the world after the ball: the order follows creation,
    // not activation.
    EXPECT_EQ(TakeLog(), (Strings{"Off.Enter(Ball)", "Ball.Enter(Off)"}));
}

}  // namespace
}  // namespace ih::test
