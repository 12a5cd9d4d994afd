/*
 * Simulates and draws one emitter's particles on the CPU. Play starts a run, and Update passes the
 * frame's time to Simulate, which ages and moves the particles already out before it emits new
 * ones through Emit and SpawnOne. CollectTransparent turns the survivors into render instances
 * while the component is registered with the RenderScene. The random sequence is seeded in Awake,
 * so Awake has to come before the first emission for the engine's seed to count.
 */
#include "platform/fx/ParticleSystem.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

IH_TYPE(ih::ParticleBurst) {
    t.Field("time", &ih::ParticleBurst::time);
    t.Field("count", &ih::ParticleBurst::count);
}

// The strings are the keys effect data uses, as in the header's example, so renaming one breaks
// data that names it. Run state such as the clock and the live particles is not registered.
IH_TYPE(ih::ParticleSystem) {
    t.Field("duration", &ih::ParticleSystem::duration);
    t.Field("looping", &ih::ParticleSystem::looping);
    t.Field("playOnAwake", &ih::ParticleSystem::playOnAwake);
    t.Field("useUnscaledTime", &ih::ParticleSystem::useUnscaledTime);
    t.Field("startLifetime", &ih::ParticleSystem::startLifetime);
    t.Field("startSpeed", &ih::ParticleSystem::startSpeed);
    t.Field("startSize", &ih::ParticleSystem::startSize);
    t.Field("startColor", &ih::ParticleSystem::startColor);
    t.Field("endColor", &ih::ParticleSystem::endColor);
    t.Field("endSizeFactor", &ih::ParticleSystem::endSizeFactor);
    t.Field("gravity", &ih::ParticleSystem::gravity);
    t.Field("drag", &ih::ParticleSystem::drag);
    t.Field("rateOverTime", &ih::ParticleSystem::rateOverTime);
    t.Field("bursts", &ih::ParticleSystem::bursts);
    t.Field("maxParticles", &ih::ParticleSystem::maxParticles);
    t.Field("shape", &ih::ParticleSystem::shape);
    t.Field("radius", &ih::ParticleSystem::radius);
    t.Field("angle", &ih::ParticleSystem::angle);
    t.Field("simulationSpace", &ih::ParticleSystem::simulationSpace);
    t.Field("mesh", &ih::ParticleSystem::mesh);
    t.Field("emission", &ih::ParticleSystem::emission);
}

namespace ih {

namespace {
Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
// An empty or reversed range gives its x without drawing from the generator: (3, 3) gives 3 and
// (4, 2) gives 4.
float RangeOf(SeededRandom& r, const Vec2& range) {
    return range.x < range.y ? r.Range(range.x, range.y) : range.x;
}
}  // namespace

// The multiplier is odd, so emitters with different creation indexes get different seeds under one
// engine seed. The flag keeps a repeated Awake from restarting the sequence.
void ParticleSystem::Awake() {
    if (!_seeded) {
        // Own draws, so effects never shift the shared generator; repeatable per run.
        const uint64_t seed = Engine::Current().Seed() ^ (CreationIndex() * 0x9E3779B97F4A7C15ull);
        _random.InitState(seed);
        _seeded = true;
    }
}

void ParticleSystem::OnEnable() {
    if (!_registered) {
        Engine::Current().GetService<RenderScene>().Add(this);
        _registered = true;
    }
    if (playOnAwake) Play();
}

// Undoes OnEnable. The scene was handed a raw pointer, so it must be removed here; Find may return
// null, in which case there is nothing to leave.
void ParticleSystem::OnDisable() {
    if (_registered) {
        if (RenderScene* scene = RenderScene::Find()) scene->Remove(this);
        _registered = false;
    }
    // A deactivated effect is gone, as an object switched off shows nothing.
    _playing = false;
    _particles.clear();
}

// Raises the capacity to the particle limit up front, so spawning up to it does not reallocate. A
// negative limit counts as 0.
void ParticleSystem::Reserve() {
    const size_t cap = size_t(std::max(maxParticles, 0));
    if (_particles.capacity() < cap) _particles.reserve(cap);
}

// Particles from an earlier run stay out; only the clock and the fractional carry restart. Bursts
// at time 0 fire here because Simulate only matches times strictly after the start of a step.
void ParticleSystem::Play() {
    Reserve();
    ++_plays;
    _playing = true;
    _time = 0;
    _emitCarry = 0;
    for (const ParticleBurst& b : bursts)
        if (b.time <= 0) Emit(b.count);
}

void ParticleSystem::Stop(bool clear) {
    _playing = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() {
    _particles.clear();
}

// The limit is checked before each spawn, so with 95 of 100 out, a count of 12 adds 5 and the
// other 7 are lost, not postponed. A zero or negative count adds nothing.
void ParticleSystem::Emit(int count) {
    Reserve();
    for (int i = 0; i < count && int(_particles.size()) < maxParticles; ++i)
        SpawnOne();
}

void ParticleSystem::SpawnOne() {
    Vec3 point{0}, direction{0, 1, 0};
    switch (shape) {
        case ParticleShape::Cone: {
            const Vec2 disc = _random.InsideUnitCircle() * radius;
            point = {disc.x, 0, disc.y};
            // A direction within `angle` of up, uniform over the cap's angle.
            const float tilt = _random.Range(0.0f, std::clamp(angle, 0.0f, 90.0f)) * math::DEG2RAD;
            const float turn = _random.Range(0.0f, 2.0f * math::PI);
            direction = {std::sin(tilt) * std::cos(turn), std::cos(tilt),
                         std::sin(tilt) * std::sin(turn)};
            break;
        }
        case ParticleShape::Sphere:
        case ParticleShape::Hemisphere: {
            direction = _random.OnUnitSphere();
            // Folding the lower half upwards keeps the directions evenly spread over the
            // hemisphere.
            if (shape == ParticleShape::Hemisphere) direction.y = std::fabs(direction.y);
            // The cube root fills the ball evenly by volume: a draw of 0.125 lands at half the
            // radius, which encloses one eighth of the volume.
            point = direction * (radius * std::cbrt(_random.Value()));
            break;
        }
        case ParticleShape::Circle: {
            const float turn = _random.Range(0.0f, 2.0f * math::PI);
            direction = {std::cos(turn), 0, std::sin(turn)};
            point = direction * radius;
            break;
        }
    }
    Particle p;
    const float speed = RangeOf(_random, startSpeed);
    // World particles are converted once, at birth, so later moves of the emitter leave them
    // alone. Local ones stay in emitter space until CollectTransparent.
    if (simulationSpace == ParticleSpace::World) {
        const Transform& t = GetTransform();
        p.position = t.TransformPoint(point);
        p.velocity = t.TransformDirection(direction) * speed;
    } else {
        p.position = point;
        p.velocity = direction * speed;
    }
    // Quads get the identity because CollectTransparent gives them the camera's rotation instead.
    p.rotation =
        mesh == MeshShape::Quad
            ? Quat(1, 0, 0, 0)
            : math::EulerDegrees(Vec3(_random.Range(0.0f, 360.0f), _random.Range(0.0f, 360.0f),
                                      _random.Range(0.0f, 360.0f)));
    p.color = startColor;
    p.size = RangeOf(_random, startSize);
    p.age = 0;
    // The floor of a millisecond keeps the division of age by lifetime in CollectTransparent away
    // from zero.
    p.lifetime = std::max(RangeOf(_random, startLifetime), 1e-3f);
    _particles.push_back(p);
}

void ParticleSystem::Update() {
    Simulate(useUnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime());
}

// Drag scales the velocity by 1 - drag * dt, held at 0 so that a long step stops a particle
// instead of reversing it: drag 2 over 0.1 s keeps 0.8, over 0.6 s keeps 0. Particles emitted
// below are not moved until the next call.
void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    // Age and move what is out.
    const float keep = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
    // The speed gained in this step. Local particles need it turned into emitter space, or a
    // tilted emitter would pull them sideways.
    Vec3 fall{0, -gravity * dt, 0};
    if (simulationSpace == ParticleSpace::Local && gravity != 0)
        fall = GetTransform().InverseTransformDirection(fall);
    for (Particle& p : _particles) {
        p.age += dt;
        p.velocity = p.velocity * keep + fall;
        p.position += p.velocity * dt;
    }
    std::erase_if(_particles, [](const Particle& p) { return p.age >= p.lifetime; });

    if (!_playing) return;
    // Emission over [_time, _time + dt), run by run.
    float left = dt;
    const float runLength = std::max(duration, 1e-3f);
    while (left > 0 && _playing) {
        // A step never crosses the end of a run. With a run of 0.5 s, the clock at 0.4 and dt 0.3,
        // a looping system takes 0.1 s, wraps, then takes 0.2 s.
        const float step = std::min(left, runLength - _time);
        const float from = _time, to = _time + step;
        // The start is excluded and the end included, so a burst on the border of two steps fires
        // once. A burst at or past the run's length never fires.
        for (const ParticleBurst& b : bursts)
            if (b.time > from && b.time <= to && b.time < runLength) Emit(b.count);
        if (rateOverTime > 0) {
            // The fraction is carried over so that low rates come out right: 30 per second at 0.05
            // s owes 1.5, emits 1 and keeps 0.5, then emits 2 on the next step.
            _emitCarry += rateOverTime * step;
            const int n = int(_emitCarry);
            _emitCarry -= float(n);
            Emit(n);
        }
        _time = to;
        left -= step;
        // The tolerance ends the run even when rounding leaves the clock a hair short of its
        // length.
        if (_time >= runLength - 1e-6f) {
            if (looping) {
                _time = 0;
                // The wrap repeats what Play does for bursts at time 0, but leaves the carry and
                // the play count as they are.
                for (const ParticleBurst& b : bursts)
                    if (b.time <= 0) Emit(b.count);
            } else {
                _playing = false;
            }
        }
    }
}

// Appends to `out` without clearing it, and skips particles that have faded or shrunk to nothing.
void ParticleSystem::CollectTransparent(const Vec3& /*cameraPosition*/, const Quat& cameraRotation,
                                        std::vector<TransparentInstance>& out) {
    if (_particles.empty()) return;
    const bool local = simulationSpace == ParticleSpace::Local;
    const Mat4& toWorld = GetTransform().LocalToWorld();
    for (const Particle& p : _particles) {
        const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        const Color c = Lerp(p.color, endColor, t);
        if (c.a <= 0.0f) continue;
        // With a start size of 0.2 and an end factor of 0.5, a particle halfway through its life
        // measures 0.15.
        const float size = p.size * (1.0f + (endSizeFactor - 1.0f) * t);
        if (size <= 0.0f) continue;
        const Vec3 at = local ? Vec3(toWorld * Vec4(p.position, 1.0f)) : p.position;
        const Quat facing = mesh == MeshShape::Quad ? cameraRotation : p.rotation;
        TransparentInstance& x = out.emplace_back();
        x.mesh = mesh;
        // Applied right to left: scale, then rotation, then the move to its place.
        x.model = glm::scale(glm::translate(Mat4(1.0f), at) * glm::mat4_cast(facing), Vec3(size));
        x.color = c.ToVec4();
        x.emission = emission;
    }
}

}  // namespace ih
