// The cameras of a frame: the virtual-camera service's pass (seven managed cameras, the
// gameplay camera following a moving target) with and without a running blend, and with
// two shakes on top. The figure is a whole engine step over a scene that holds only the
// cameras, so the engine's own per-frame cost is in it.
#include "camera/CameraManager.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/SceneObject.hpp"

#include "MallocCount.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace {

using namespace PallimorTools::CameraManager;

constexpr double DT = 1.0 / 60.0;

struct CameraScene {
    ih::Engine engine{ih::EngineConfig{1}};
    ih::SceneObject* target = nullptr;
    CameraManager* manager = nullptr;
    std::vector<ManagedCamera*> cameras;
    std::shared_ptr<Transition> transition = Transition::Create(1.0f, ih::BlendStyle::EaseInOut);

    CameraScene() {
        ih::SceneObject* o = ih::SceneObject::Create("Main Camera");
        o->AddComponent<ih::Camera>().isMain = true;
        o->AddComponent<ih::CameraBrain>();
        manager = &o->AddComponent<CameraManager>();
        manager->defaultTransition = transition.get();
        target = ih::SceneObject::Create("Walker");
        for (int i = 0; i < 7; ++i) {
            ih::SceneObject* c = ih::SceneObject::Create("VCam_" + std::to_string(i));
            c->GetTransform().SetPosition({float(i) * 4, 8, -6});
            c->GetTransform().SetEulerAngles({55, 0, 0});
            auto& v = c->AddComponent<ih::VirtualCamera>();
            v.follow = target;
            v.followOffset = {0, 10.8f, -6.9f};
            v.followDamping = ih::Vec3(0.35f);
            if (i % 2) v.lookAt = target;
            cameras.push_back(&c->AddComponent<ManagedVirtualCamera>());
        }
        cameras[0]->Transition();
        engine.Step(DT, DT);
    }
    void Frame(float t) {
        target->GetTransform().SetPosition({std::sin(t) * 10, 0, std::cos(t * 0.7f) * 10});
        engine.Step(DT, DT);
    }
};

// A second of frames to settle, then the timed frames with their mallocs counted.
void TimeSteadyFrames(benchmark::State& state, CameraScene& scene) {
    float t = 0;
    for (int i = 0; i < 60; ++i)
        scene.Frame(t += float(DT));
    const uint64_t before = ih_motion_bench::g_mallocs.load();
    for (auto _ : state)
        scene.Frame(t += float(DT));
    ih_motion_bench::Report(state, before);
}

void BM_CameraFrameFollowing(benchmark::State& state) {
    CameraScene scene;
    TimeSteadyFrames(state, scene);
}
BENCHMARK(BM_CameraFrameFollowing);

void BM_CameraFrameBlending(benchmark::State& state) {
    CameraScene scene;
    float t = 0;
    int frame = 0;
    size_t next = 1;
    for (auto _ : state) {
        // A new transition every 30 frames: a blend always runs, often over another.
        if (frame++ % 30 == 0) {
            scene.cameras[next]->Transition(0.8f, ih::BlendStyle::EaseInOut);
            next = (next + 1) % scene.cameras.size();
        }
        scene.Frame(t += float(DT));
    }
}
BENCHMARK(BM_CameraFrameBlending);

void BM_CameraFrameTwoShakes(benchmark::State& state) {
    CameraScene scene;
    CameraManager::ShakePlay(SmoothTypes::Constant, NoiseTypes::Perlin, {0.1f, 0.1f, 0}, {0, 0, 1},
                             12);
    CameraManager::ShakePlay(SmoothTypes::EaseIn, NoiseTypes::Sin, {0, 0.05f, 0}, {0.5f, 0, 0}, 20);
    TimeSteadyFrames(state, scene);
}
BENCHMARK(BM_CameraFrameTwoShakes);

}  // namespace
