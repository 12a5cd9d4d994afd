// Particle effects: short bursts and continuous streams of coloured quads or small
// primitive meshes (sparks, coins, smoke puffs), drawn by the renderer's transparent pass.
//
//   { "type": "ParticleSystem", "duration": 0.5, "bursts": [ { "time": 0, "count": 12 } ],
//     "startSpeed": [2, 4], "startColor": "#FFD23F", "endColor": "#FF6A0000", "gravity": 6 }
//
// A system emits while it plays: `rateOverTime` particles per second plus its bursts, for
// `duration` seconds (again and again when `looping`). Stopping ends the emission; the
// particles already out live their lifetime unless the stop clears them. Each particle
// starts at a point of the emitter's shape with a speed along the shape's direction, then
// falls with `gravity`, slows with `drag`, and goes from its start colour and size to
// `endColor` and `startSize × endSizeFactor` over its life. Quads face the camera; other
// meshes keep a random orientation. Simulation runs in game time (or real time with
// `useUnscaledTime`) in the component's Update, headless too; nothing is allocated after
// the first play.
#pragma once

#include "platform/math/Random.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/render/Mesh.hpp"
#include "platform/render/RenderScene.hpp"
#include "platform/scene/Component.hpp"

#include <vector>

namespace ih {

// Where particles start and which way they fly.
enum class ParticleShape {
    Cone = 0,        // from a disc of `radius`, within `angle` degrees of the emitter's up
    Sphere = 1,      // from a ball of `radius`, outwards in every direction
    Hemisphere = 2,  // the upper half of the sphere
    Circle = 3,      // from a ring of `radius` on the ground plane, outwards and level
};

enum class ParticleSpace {
    Local = 0,  // particles move with the emitter
    World = 1,  // particles stay where they were emitted
};

struct ParticleBurst {
    IH_RECORD(ParticleBurst)
public:
    float time = 0;  // seconds into each run of the system
    int count = 10;
};

class ParticleSystem : public Component, public TransparentSource {
    IH_CLASS(ParticleSystem, Component)

public:
    // Timing.
    float duration = 1;  // seconds of emission per run
    bool looping = false;
    bool playOnAwake = false;  // plays whenever the object becomes active
    bool useUnscaledTime = false;
    // Every particle's start, drawn uniformly in [x, y].
    Vec2 startLifetime{0.5f, 1.0f};  // seconds
    Vec2 startSpeed{2, 4};           // units per second
    Vec2 startSize{0.1f, 0.2f};      // units
    Color startColor = Color::White();
    // Over a particle's life.
    Color endColor{1, 1, 1, 0};  // reached at the end of a life (a fade-out by default)
    float endSizeFactor = 1;     // size at the end, as a share of the start size
    float gravity = 0;           // units per second², pulling along −Y in world space
    float drag = 0;              // share of the speed lost per second
    // Emission.
    float rateOverTime = 0;  // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    int maxParticles = 100;  // alive at once; emission beyond it is dropped
    // Shape.
    ParticleShape shape = ParticleShape::Cone;
    float radius = 0.1f;
    float angle = 25;  // degrees, cone
    ParticleSpace simulationSpace = ParticleSpace::World;
    // Look.
    MeshShape mesh = MeshShape::Quad;
    float emission = 1;  // 1: unlit (glows), 0: lit like the world

    // Starts a run from the beginning (a playing system restarts).
    void Play();
    // Ends the emission; `clear` also removes the particles out.
    void Stop(bool clear = false);
    void Clear();
    // `count` particles at once, playing or not.
    void Emit(int count);

    bool IsPlaying() const { return _playing; }
    // Playing, or particles still out.
    bool IsAlive() const { return _playing || !_particles.empty(); }
    size_t ParticleCount() const { return _particles.size(); }
    // Seconds into the current run.
    float RunTime() const { return _time; }
    // Times Play was called (tests, debug panel).
    int PlayCount() const { return _plays; }

    // Advances the simulation by `dt` seconds (Update does it every frame).
    void Simulate(float dt);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void CollectTransparent(const Vec3& cameraPosition, const Quat& cameraRotation,
                            std::vector<TransparentInstance>& out) override;

private:
    struct Particle {
        Vec3 position;  // world, or the emitter's local space
        Vec3 velocity;
        Quat rotation;
        Color color;
        float size;
        float age;
        float lifetime;
    };
    void SpawnOne();
    void Reserve();

    std::vector<Particle> _particles;
    SeededRandom _random{0};
    float _time = 0;
    float _emitCarry = 0;  // fractional particles owed by the rate
    size_t _nextBurst = 0;
    int _plays = 0;
    bool _playing = false;
    bool _seeded = false;
    bool _registered = false;
};

}  // namespace ih

IH_ENUM(ih::ParticleShape, Cone, Sphere, Hemisphere, Circle)
IH_ENUM(ih::ParticleSpace, Local, World)
