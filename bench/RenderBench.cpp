// The renderer's CPU side: building the frame's instanced draw list, headless; and, when a
// display is available, the GL submission of a frame in a window.
#include "platform/app/Application.hpp"
#include "platform/app/Backend.hpp"
#include "platform/render/Camera.hpp"
#include "platform/render/GlRenderer.hpp"
#include "platform/render/RenderScene.hpp"
#include "platform/render/Renderers.hpp"
#include "platform/scene/SceneObject.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace ih;

void AddCamera() {
    SceneObject* o = SceneObject::Create("Camera");
    o->GetTransform().SetPosition(Vec3(0, 12, -14));
    o->GetTransform().SetEulerAngles(Vec3(40, 0, 0));
    o->AddComponent<Camera>().isMain = true;
    SceneObject* sun = SceneObject::Create("Sun");
    sun->GetTransform().SetEulerAngles(Vec3(50, 30, 0));
    sun->AddComponent<DirectionalLight>();
}

void AddRenderer(MeshShape shape, Vec3 at, Color color, bool shadow) {
    SceneObject* o = SceneObject::Create("Item");
    o->GetTransform().SetPosition(at);
    o->GetTransform().SetLocalScale(Vec3(0.4f));
    auto& r = o->AddComponent<MeshRenderer>();
    r.mesh = shape;
    r.color = color;
    if (shadow) o->AddComponent<BlobShadow>().radius = 0.3f;
}

// Builds the draw list of the scene's camera, portrait, once per iteration.
void MeasureQueue(benchmark::State& state, RenderScene& scene) {
    RenderQueue q;
    for (auto _ : state) {
        scene.BuildQueue(scene.RenderingCamera(), 9.0f / 16.0f, q);
        benchmark::DoNotOptimize(q.instances.data());
    }
    state.counters["draw_calls"] = double(q.DrawCalls());
    state.counters["instances"] = double(q.instances.size());
}

// 500 identical pick-ups: one instanced draw call.
void BM_RenderQueue500PickUps(benchmark::State& state) {
    Engine engine(EngineConfig{1});
    AddCamera();
    for (int i = 0; i < 500; ++i)
        AddRenderer(MeshShape::Sphere, Vec3(float(i % 25) - 12, 0.3f, float(i / 25)),
                    Color::White(), false);
    MeasureQueue(state, engine.GetService<RenderScene>());
}
BENCHMARK(BM_RenderQueue500PickUps)->Unit(benchmark::kMicrosecond);

// A level-sized mix: 2000 opaque renderers over every shape, 300 shadows, 100 transparent.
void BM_RenderQueueMixedLevel(benchmark::State& state) {
    Engine engine(EngineConfig{1});
    AddCamera();
    for (int i = 0; i < 2000; ++i)
        AddRenderer(MeshShape(i % int(MeshShape::COUNT)),
                    Vec3(float(i % 40) - 20, 0.3f, float(i / 40)), Color::Hex(0x806040), i < 300);
    for (int i = 0; i < 100; ++i)
        AddRenderer(MeshShape::Sphere, Vec3(float(i % 10) * 2 - 10, 1, float(i / 10) * 3),
                    Color(1, 0.5f, 0, 0.3f), false);
    MeasureQueue(state, engine.GetService<RenderScene>());
}
BENCHMARK(BM_RenderQueueMixedLevel)->Unit(benchmark::kMicrosecond);

// A whole frame's GL calls in a 540 × 960 window (needs a display, e.g. under xvfb-run);
// the time is CPU submission, the GPU's work is not waited for.
void BM_RenderFrameInWindow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the windowed figure");
        return;
    }
    std::string error;
    std::unique_ptr<Backend> window = MakeWindowBackend(WindowOptions{540, 960}, error);
    if (!window) {
        state.SkipWithError(("no window: " + error).c_str());
        return;
    }
    {
        Engine engine(EngineConfig{1});
        AddCamera();
        for (int i = 0; i < 500; ++i)
            AddRenderer(MeshShape::Sphere, Vec3(float(i % 25) - 12, 0.3f, float(i / 25)),
                        Color::White(), true);
        for (int i = 0; i < 50; ++i)
            AddRenderer(MeshShape::Box, Vec3(float(i % 10) * 2 - 10, 0.5f, float(i / 10) * 4),
                        Color::Hex(0x3B3B44), false);
        GlRenderer& renderer = engine.GetService<GlRenderer>();
        renderer.RenderFrame();
        window->Present();
        for (auto _ : state) {
            renderer.RenderFrame();
            state.PauseTiming();
            window->Present();
            state.ResumeTiming();
        }
        state.counters["draw_calls"] = double(renderer.LastFrame().drawCalls);
        state.counters["instances"] = double(renderer.LastFrame().instances);
    }
}
BENCHMARK(BM_RenderFrameInWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
