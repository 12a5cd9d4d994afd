// Particle effects: bursts and continuous emission, duration and looping, play and stop,
// motion over a particle's life, and the instances they add to the transparent pass.
#include "platform/fx/ParticleSystem.hpp"

#include "platform/render/Camera.hpp"
#include "platform/render/RenderScene.hpp"
#include "platform/render/Renderers.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {
namespace {

// Shared ground for the effect tests: one helper builds an emitter with its settings in place, one
// advances the engine in fixed frames, one adds a main camera, and one counts what reached the
// render queue. The tests read results from the emitter's own counters or from a queue built after
// stepping.
class ParticleTest : public EngineTest {
protected:
    static constexpr double FRAME = 0.02;

    // The object is switched off before the component is added and on again only after setup has
    // run, so activation sees the finished settings. This order matters for playOnAwake, which a
    // test sets inside setup and expects to have taken effect by the time this returns. The
    // returned reference belongs to the scene object.
    ParticleSystem& Make(const std::function<void(ParticleSystem&)>& setup, Vec3 at = {}) {
        SceneObject* o = SceneObject::Create("Fx");
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        auto& fx = o->AddComponent<ParticleSystem>();
        setup(fx);
        o->SetActive(true);
        return fx;
    }
    void Seconds(double s) {
        // Rounds instead of truncating, so a quotient that falls a hair below a whole number does
        // not lose a frame. For example, 2.2 seconds becomes 110 steps of 0.02.
        const int n = int(std::lround(s / FRAME));
        for (int i = 0; i < n; ++i)
            engine->Step(FRAME);
    }
    Camera& MakeCamera() {
        SceneObject* o = SceneObject::Create("Camera");
        o->GetTransform().SetPosition(Vec3(0, 5, -10));
        o->GetTransform().SetEulerAngles(Vec3(30, 0, 0));
        auto& c = o->AddComponent<Camera>();
        c.isMain = true;
        return c;
    }
    // Sums the instance counts of matching batches instead of counting batches, because one batch
    // can draw many particles.
    static size_t Instances(const RenderQueue& q, RenderPass pass, MeshShape mesh) {
        size_t n = 0;
        for (const DrawBatch& b : q.batches)
            if (b.pass == pass && b.mesh == mesh) n += b.instanceCount;
        return n;
    }
};

TEST_F(ParticleTest, ABurstComesOutAtPlayAndDiesWithItsLifetime) {
    ParticleSystem& fx = Make([](ParticleSystem& p) {
        p.duration = 0.3f;
        p.bursts = {{0, 12}};
        p.startLifetime = {0.5f, 0.8f};
    });
    // Make has already activated the object, so this shows that activation alone starts nothing
    // unless playOnAwake is set.
    EXPECT_FALSE(fx.IsAlive());
    fx.Play();
    EXPECT_TRUE(fx.IsPlaying());
    // No frame has been stepped since Play, so a burst at time 0 must come out inside Play itself.
    EXPECT_EQ(fx.ParticleCount(), 12u);
    // At 0.4 s the 0.3 s run has ended, but the shortest possible lifetime is 0.5 s, so all 12
    // particles must still be there. The next wait brings the time to 0.9 s, past the longest
    // lifetime of 0.8 s.
    Seconds(0.4);
    EXPECT_FALSE(fx.IsPlaying());  // the run is over
    EXPECT_TRUE(fx.IsAlive());     // its particles are not
    EXPECT_EQ(fx.ParticleCount(), 12u);
    Seconds(0.5);
    EXPECT_EQ(fx.ParticleCount(), 0u);
    EXPECT_FALSE(fx.IsAlive());
    fx.Play();  // again from the start
    EXPECT_EQ(fx.ParticleCount(), 12u);
    EXPECT_EQ(fx.PlayCount(), 2);
}

TEST_F(ParticleTest, EmissionTimingTable) {
    struct Case {
        const char* name;
        float duration;
        bool looping;
        float rate;
        std::vector<ParticleBurst> bursts;
        int maxParticles;
        double seconds;
        size_t expected;
        bool playing;
    };
    // Worked counts: 50 per second over a 1 s run gives 50, even after 1.5 s of waiting. The burst
    // of 100 at 2 s lies beyond the 1 s run and never fires. In the looping case 2.2 s covers two
    // full runs and the start of a third, hence 12 + 12 + 5 = 29. The capped case asks for 500 and
    // is held at 40.
    const Case cases[] = {
        {"rate over one run", 1, false, 50, {}, 1000, 1.5, 50, false},
        {"rate over half a run", 1, false, 50, {}, 1000, 0.5, 25, true},
        {"bursts within the run", 1, false, 0, {{0, 5}, {0.5f, 7}, {2, 100}}, 1000, 1.5, 12, false},
        {"looping repeats its bursts",
         1,
         true,
         0,
         {{0, 5}, {0.5f, 7}},
         1000,
         2.2,
         5 + 7 + 5 + 7 + 5,
         true},
        {"capped", 1, true, 500, {}, 40, 1.0, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem& fx = Make([&](ParticleSystem& p) {
            p.duration = c.duration;
            p.looping = c.looping;
            p.rateOverTime = c.rate;
            p.bursts = c.bursts;
            p.maxParticles = c.maxParticles;
            // Lifetimes far longer than any case runs, so no particle dies and the live count
            // equals the number emitted.
            p.startLifetime = {100, 100};
        });
        fx.Play();
        Seconds(c.seconds);
        EXPECT_EQ(fx.ParticleCount(), c.expected);
        EXPECT_EQ(fx.IsPlaying(), c.playing);
        // The emitter stays in the scene while later cases step the same engine, so it is stopped
        // and emptied here.
        fx.Stop(true);
    }
}

TEST_F(ParticleTest, StopEndsTheEmissionAndMayClear) {
    ParticleSystem& fx = Make([](ParticleSystem& p) {
        p.looping = true;
        p.rateOverTime = 100;
        p.startLifetime = {10, 10};
    });
    fx.Play();
    Seconds(0.2);
    // About 20 are expected from 100 per second over 0.2 s. The test asks only for more than 10
    // and keeps the actual number, so it does not depend on how fractions of a particle are
    // rounded.
    const size_t out = fx.ParticleCount();
    ASSERT_GT(out, 10u);
    // Stop without an argument ends emission but leaves the particles. With 10 s lifetimes none
    // can expire in the next half second, so any change in the count would come from emission.
    fx.Stop();
    Seconds(0.5);
    EXPECT_EQ(fx.ParticleCount(), out);
    fx.Emit(3);  // by hand, playing or not
    EXPECT_EQ(fx.ParticleCount(), out + 3);
    fx.Stop(true);
    EXPECT_EQ(fx.ParticleCount(), 0u);
    // Deactivating the object ends everything.
    fx.Play();
    Seconds(0.1);
    fx.Owner().SetActive(false);
    EXPECT_FALSE(fx.IsAlive());
}

TEST_F(ParticleTest, ParticlesFlyFallAndFade) {
    ParticleSystem& fx = Make(
        [](ParticleSystem& p) {
            // A cone with no angle and no radius shrinks to a single upward line, which takes the
            // randomness out of the start position and direction.
            p.shape = ParticleShape::Cone;
            p.angle = 0;
            p.radius = 0;
            p.startSpeed = {2, 2};
            p.gravity = 0;
            p.startLifetime = {1, 1};
            p.bursts = {{0, 1}};
        },
        Vec3(3, 1, 0));
    fx.Play();
    Seconds(0.5);
    // Straight up from the emitter at 2 units per second.
    MakeCamera();
    RenderQueue q;
    engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
    ASSERT_EQ(Instances(q, RenderPass::Transparent, MeshShape::Quad), 1u);
    // The assertion above guarantees at least one instance, and the particle is the only thing
    // drawn in this scene, so the last entry is that particle.
    const InstanceData& d = q.instances.back();
    EXPECT_NEAR(d.model[3].x, 3, 1e-4f);
    // Start height 1 plus 2 units per second for 0.5 s gives 2.
    EXPECT_NEAR(d.model[3].y, 2, 1e-3f);
    // The tolerance equals one frame of fading: 0.02 s out of a 1 s lifetime.
    EXPECT_NEAR(d.color.w, 0.5f, 0.02f);  // halfway to the transparent end colour
    // The quad faces the camera: its normal (−z) points back along the camera's forward.
    const Vec3 facing = glm::normalize(Vec3(d.model * Vec4(0, 0, -1, 0)));
    const Vec3 forward = Camera::Main()->GetTransform().Forward();
    EXPECT_NEAR(glm::dot(facing, -forward), 1.0f, 1e-4f);

    // Gravity and drag.
    ParticleSystem& drop = Make([](ParticleSystem& p) {
        p.startSpeed = {0, 0};
        p.radius = 0;
        p.gravity = 10;
        p.startLifetime = {5, 5};
        p.bursts = {{0, 1}};
        p.simulationSpace = ParticleSpace::World;
        p.mesh = MeshShape::Sphere;
        // An end colour that does not fade out, so the sphere check below shows that the pass does
        // not depend on the particle's colour.
        p.endColor = Color::White();
    });
    drop.Play();
    Seconds(0.5);
    engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
    ASSERT_EQ(Instances(q, RenderPass::Opaque, MeshShape::Sphere), 0u);  // effects stay transparent
    // Keeps the loop from passing without having checked anything. The filter on x near 0 tells
    // the falling particle from the first emitter's, which was placed at x = 3.
    bool found = false;
    for (const InstanceData& i : q.instances)
        if (std::fabs(i.model[3].x) < 1e-4f && i.model[3].y < -1.0f) {
            found = true;
            // The exact fall is half of 10 times 0.5 squared, or 1.25. Stepping in frames of 0.02
            // s can drift from that: updating speed before position would give 1.30, still inside
            // the tolerance of 0.06.
            EXPECT_NEAR(i.model[3].y, -0.5f * 10 * 0.25f, 0.06f);
        }
    EXPECT_TRUE(found);
}

TEST_F(ParticleTest, LocalParticlesMoveWithTheEmitterWorldOnesStay) {
    auto emit = [](ParticleSpace space) {
        // The space is captured by value because the returned lambda outlives the parameter.
        return [space](ParticleSystem& p) {
            p.startSpeed = {0, 0};
            p.radius = 0;
            p.startLifetime = {5, 5};
            p.bursts = {{0, 1}};
            p.simulationSpace = space;
        };
    };
    MakeCamera();
    ParticleSystem& world = Make(emit(ParticleSpace::World));
    ParticleSystem& local = Make(emit(ParticleSpace::Local));
    world.Play();
    local.Play();
    // Both emitters move only after Play has released their bursts at the origin. The world
    // particle must therefore stay at z = 0, while the local one is carried to z = 4.
    world.GetTransform().SetPosition(Vec3(0, 0, 4));
    local.GetTransform().SetPosition(Vec3(0, 0, 4));
    Seconds(0.1);
    RenderQueue q;
    engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
    // Instances sit in one flat list, and each batch names its slice by first index and count.
    // Sorting the depths makes the check independent of draw order.
    std::vector<float> zs;
    for (const DrawBatch& b : q.batches)
        if (b.pass == RenderPass::Transparent)
            for (uint32_t i = 0; i < b.instanceCount; ++i)
                zs.push_back(q.instances[b.firstInstance + i].model[3].z);
    std::sort(zs.begin(), zs.end());
    ASSERT_EQ(zs.size(), 2u);
    EXPECT_NEAR(zs[0], 0, 1e-4f);
    EXPECT_NEAR(zs[1], 4, 1e-4f);
}

TEST_F(ParticleTest, ParticlesSortWithTransparentMeshesBackToFront) {
    MakeCamera();
    SceneObject* bubble = SceneObject::Create("Bubble");
    bubble->GetTransform().SetPosition(Vec3(0, 0, 20));  // far
    auto& mesh = bubble->AddComponent<MeshRenderer>();
    mesh.mesh = MeshShape::Sphere;
    mesh.color = Color(1, 0.5f, 0, 0.3f);
    ParticleSystem& fx = Make(
        [](ParticleSystem& p) {
            p.startSpeed = {0, 0};
            p.startLifetime = {5, 5};
            p.bursts = {{0, 3}};
        },
        Vec3(0, 0, 0));  // near
    fx.Play();
    Seconds(0.1);
    RenderQueue q;
    engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
    std::vector<MeshShape> order;
    for (const DrawBatch& b : q.batches)
        if (b.pass == RenderPass::Transparent) order.push_back(b.mesh);
    // Seen from z = -10, the bubble at z = 20 is farther than the particles at the origin, so it
    // is drawn first. The three quads share one batch, hence a single entry.
    EXPECT_EQ(order, (std::vector<MeshShape>{MeshShape::Sphere, MeshShape::Quad}));
    EXPECT_EQ(Instances(q, RenderPass::Transparent, MeshShape::Quad), 3u);
    // Disabled: gone from the queue.
    fx.SetEnabled(false);
    // The same queue object is filled again, so a count of 0 also shows that BuildQueue drops the
    // earlier contents.
    engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
    EXPECT_EQ(Instances(q, RenderPass::Transparent, MeshShape::Quad), 0u);
}

TEST_F(ParticleTest, PlayOnAwakePlaysWheneverTheObjectComesOn) {
    ParticleSystem& fx = Make([](ParticleSystem& p) {
        p.playOnAwake = true;
        p.bursts = {{0, 4}};
    });
    // There is no call to Play here: switching the object on inside Make started the effect.
    EXPECT_TRUE(fx.IsPlaying());
    EXPECT_EQ(fx.ParticleCount(), 4u);
    fx.Owner().SetActive(false);
    fx.Owner().SetActive(true);
    EXPECT_EQ(fx.PlayCount(), 2);
}

TEST_F(ParticleTest, TheSameSeedGivesTheSameEffect) {
    // Each run replaces the engine with a new one built from the same config, so the random
    // sequence starts over.
    auto run = [this] {
        engine = std::make_unique<Engine>(EngineConfig{7});
        ParticleSystem& fx = Make([](ParticleSystem& p) {
            p.shape = ParticleShape::Sphere;
            p.radius = 1;
            p.bursts = {{0, 5}};
            p.startLifetime = {5, 5};
        });
        fx.Play();
        Seconds(0.2);
        MakeCamera();
        RenderQueue q;
        engine->GetService<RenderScene>().BuildQueue(Camera::Main(), 1.0f, q);
        std::vector<float> xs;
        for (const InstanceData& i : q.instances)
            xs.push_back(i.model[3].x);
        return xs;
    };
    const std::vector<float> a = run();
    const std::vector<float> b = run();
    // Rules out two empty lists counting as equal. The comparison after it is exact, without
    // tolerance, since equal sequences must give identical positions.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace ih::test
