// A frame of character movement: the joystick-driven walker (state manager, movement state,
// mover, kinematic capsule against a level of colliders, animation) steering in circles,
// and a crowd of animation controllers cross-fading between their states.
//
// `mallocs_per_frame` counts calls of malloc during the timed frames (every allocation of
// the program and its libraries goes through it); it reads −1 in sanitizer builds, whose
// allocator cannot be counted this way.
#include "camera/CameraManager.hpp"
#include "platform/input/Input.hpp"
#include "platform/physics/Collider.hpp"
#include "player/CharacterMovement.hpp"

#include "MallocCount.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

namespace ih_motion_bench {
// The constant initialiser sets this to zero before any code runs, so allocations made by
// libraries and static objects ahead of main can already be counted.
std::atomic<uint64_t> g_mallocs{0};
}

#if !defined(__SANITIZE_ADDRESS__)
// glibc's own allocator under its second name. The replacement below has to call this one, since a
// call to malloc would come back into itself. Blocks still come from glibc, so its free takes them
// as usual.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
    // Relaxed order is enough because only the total matters and no other data is published
    // through the counter. Nothing here may allocate, or the call would recurse.
    ih_motion_bench::g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
#endif

namespace ih_motion_bench {

// Whether the count above is live (not in sanitizer builds).
bool Counting() {
    // Makes one allocation and looks whether the counter moved, which tests the hook itself and
    // not a build flag.
    const uint64_t before = g_mallocs.load();
    void* p = std::malloc(16);
    // Without this the compiler may drop the unused malloc and free as a pair, and a working
    // counter would look dead.
    benchmark::DoNotOptimize(p);
    std::free(p);
    return g_mallocs.load() != before;
}

void Report(benchmark::State& state, uint64_t before) {
    // The total is read before Counting() runs and before the counter map is touched, because both
    // can allocate and would add to the figure. With `before` at 500, 800 now and 100 iterations
    // the result is 3 per frame.
    const double perFrame = double(g_mallocs.load() - before) / double(state.iterations());
    state.counters["mallocs_per_frame"] = Counting() ? perFrame : -1.0;
}

}  // namespace ih_motion_bench

namespace {

using namespace PallimorTools::CharacterController::Scripts::Runtime;
constexpr double DT = 1.0 / 60.0;

// Builds a machine with the states Idle and Run, joined both ways by the Bool parameter "Run", and
// hands it to the engine's asset store. Callers get a plain pointer and must not delete it.
ih::AnimationStateMachine* WalkerMachine(ih::Engine& engine) {
    auto m = std::make_unique<ih::AnimationStateMachine>();
    m->parameters = {{"Run", ih::AnimationParameterType::Bool, 0, false}};
    ih::AnimationLayer layer;
    layer.states.resize(2);
    layer.states[0].name = "Idle";
    layer.states[1].name = "Run";
    // The reference matters: the tracks are written into the layer's own states. Both states
    // animate the same two properties, so a cross-fade has position and rotation to blend.
    for (ih::AnimationState& s : layer.states) {
        ih::AnimationTrack bob;
        // Tracks find their target by name, so an object that uses this machine needs a child
        // called "Model"; both benchmarks create one.
        bob.path = "Model";
        bob.property = ih::AnimatedProperty::Position;
        bob.y = ih::AnimationCurve::EaseInOut(0, 0, 0.5f, 0.1f);
        ih::AnimationTrack lean;
        lean.path = "Model";
        lean.property = ih::AnimatedProperty::Rotation;
        lean.x = ih::AnimationCurve::Linear(0, 0, 1, 10);
        s.clip.tracks = {bob, lean};
    }
    // The two conditions are exact opposites on one parameter, so one of them holds for either
    // value and a single SetBool is enough to switch state.
    ih::AnimationStateTransition go, back;
    go.from = "Idle";
    go.to = "Run";
    go.duration = 0.15f;
    go.conditions = {{"Run", ih::AnimationConditionMode::If, 0}};
    back.from = "Run";
    back.to = "Idle";
    back.duration = 0.15f;
    back.conditions = {{"Run", ih::AnimationConditionMode::IfNot, 0}};
    layer.transitions = {go, back};
    // The layer is copied here, so it must be complete by now; later edits to the local would not
    // reach the machine. Compile() comes after that for the same reason.
    m->layers = {layer};
    m->Compile();
    return static_cast<ih::AnimationStateMachine*>(
        engine.GetService<ih::AssetStore>().Register("BenchWalker", std::move(m)));
}

// The engine is the first member, so it exists before the constructor body creates objects and is
// destroyed after the other members.
struct WalkerScene {
    ih::Engine engine{ih::EngineConfig{1}};
    ih::SceneObject* walker = nullptr;

    WalkerScene() {
        ih::SceneObject* ground = ih::SceneObject::Create("Ground");
        // The box is 1 high and centred at -0.5, which puts its upper face at y = 0, where the
        // walker's feet are.
        ground->GetTransform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<ih::BoxCollider>().size = {60, 1, 60};
        for (int i = 0; i < 30; ++i) {  // props and zones around the walker's circle
            ih::SceneObject* o = ih::SceneObject::Create("Prop");
            // Nine steps of 0.7 make 6.3, just over a full turn of 6.283, so prop 9 lands about
            // 0.2 from prop 0. The 30 props therefore form nine clumps on the ring of radius 12.
            const float a = float(i) * 0.7f;
            o->GetTransform().SetPosition({std::cos(a) * 12, 1, std::sin(a) * 12});
            auto& box = o->AddComponent<ih::BoxCollider>();
            box.size = {1.5f, 2, 1.5f};
            // Ten of the 30 are triggers (0, 3, ... 27) and the other 20 are solid.
            box.isTrigger = i % 3 == 0;
        }
        ih::SceneObject* cam = ih::SceneObject::Create("Main Camera");
        cam->AddComponent<PallimorTools::CameraManager::CameraManager>();
        cam->GetTransform().SetPositionAndRotation({0, 10.8f, -6.9f},
                                                   ih::math::EulerDegrees({55, 0, 0}));
        auto& joystick = ih::SceneObject::Create("Joystick")
                             ->AddComponent<PallimorTools::VirtualJoysticks::VirtualJoystick>();
        walker = ih::SceneObject::Create("Walker");
        // The walker stays inactive while it is put together, so that activation at the end finds
        // the joystick, the body's size, the state machine and the children in place.
        walker->SetActive(false);
        auto& body = walker->AddComponent<ih::CharacterBody>();
        body.radius = 0.4f;
        body.height = 1.8f;
        // Half of the height of 1.8, so the capsule's lower end is at the object's origin.
        body.center = {0, 0.9f, 0};
        auto& controller = walker->AddComponent<Controllers::SimpleCharacterController>();
        controller._joystick = &joystick;
        walker->AddComponent<SimpleMover>();
        walker->AddComponent<CharacterAnimator>();
        walker->AddComponent<ih::AnimationController>().stateMachine = WalkerMachine(engine);
        ih::SceneObject::Create("Model", walker->GetTransform());
        ih::SceneObject* states = ih::SceneObject::Create("States", walker->GetTransform());
        states->AddComponent<States::SimpleMovementState>();
        states->AddComponent<CharacterStateManager>();
        walker->SetActive(true);
        // Takes the first frame after activation here, outside any measurement.
        engine.Step(DT, DT);
    }
};

void BM_MovementFrameWalker(benchmark::State& state) {
    WalkerScene scene;
    float angle = 0;
    auto frame = [&] {  // the stick turning in a circle
        // A full circle takes 6.283 / 0.02, about 314 frames. The stick keeps length 1, so only
        // its direction changes.
        angle += 0.02f;
        ih::Input::SetControllerStick({std::cos(angle), std::sin(angle)});
        scene.engine.Step(DT, DT);
    };
    for (int i = 0; i < 120; ++i)  // warm up: paths of the first frames, pair tables
        frame();
    // Read after the warm-up and directly before the loop, so that set-up allocations stay out of
    // the per-frame figure.
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state)
        frame();
    ih_motion_bench::Report(state, before);
    benchmark::DoNotOptimize(scene.walker->GetTransform().Position());
}
BENCHMARK(BM_MovementFrameWalker);

// 100 controllers of a two-state machine, switching every 20 frames (cross-fades running).
void BM_AnimationFrame100(benchmark::State& state) {
    ih::Engine engine{ih::EngineConfig{1}};
    // All 100 controllers share this one machine, while the value of "Run" is read and set on each
    // controller.
    ih::AnimationStateMachine* machine = WalkerMachine(engine);
    std::vector<ih::AnimationController*> animators;
    for (int i = 0; i < 100; ++i) {
        ih::SceneObject* o = ih::SceneObject::Create("Angel");
        ih::SceneObject::Create("Model", o->GetTransform());
        auto& a = o->AddComponent<ih::AnimationController>();
        a.SetStateMachine(machine);
        animators.push_back(&a);
    }
    // Hashed once up front, so the timed frames do not pay for the string.
    const int run = ih::AnimationController::StringToHash("Run");
    int frame = 0;
    // "Run" is not touched during these steps, so the first switch falls inside the timed loop and
    // whatever it allocates is counted.
    for (int i = 0; i < 60; ++i)
        engine.Step(DT, DT);
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state) {
        // The controllers flip together on frames 20, 40, 60 and so on, which makes those frames
        // dearer than the ones between. The reported time is the mean over both kinds.
        if (++frame % 20 == 0)
            for (ih::AnimationController* a : animators)
                a->SetBool(run, !a->GetBool(run));
        engine.Step(DT, DT);
    }
    ih_motion_bench::Report(state, before);
}
BENCHMARK(BM_AnimationFrame100);

}  // namespace
