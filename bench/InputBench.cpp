// One frame of touch input: the platform's gathering, the touch manager's events and the
// joystick's update (with its skin), for a finger circling on the screen. The frame is a
// whole engine step over a scene that holds only the touch handler and the joystick, so
// the figure includes the engine's own per-frame cost; the NoFinger run shows that part.
#include "input/JoystickSkins.hpp"
#include "input/TouchInputHandler.hpp"
#include "input/VirtualJoystick.hpp"
#include "platform/app/Application.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneObject.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace PallimorTools;

constexpr double DT = 1.0 / 60.0;

struct InputScene {
    ih::Engine engine{ih::EngineConfig{1}};
    VirtualJoysticks::VirtualJoystick* joystick = nullptr;

    InputScene() {
        ih::App::SetScreen(1080, 1920, 420.0f);
        auto* settings = static_cast<TouchInput::TouchManagerSettings*>(
            engine.GetService<ih::AssetStore>().Register(
                "BenchTouchSettings", std::make_unique<TouchInput::TouchManagerSettings>()));
        auto& handler =
            ih::SceneObject::Create("Input")->AddComponent<TouchInput::TouchInputHandler>();
        handler.Settings = settings;
        handler.SetActive(true);
        ih::SceneObject* o = ih::SceneObject::Create("Joystick");
        ih::SceneObject* root = ih::SceneObject::Create("Root", o->GetTransform());
        auto& skin = o->AddComponent<VirtualJoysticks::Default>();
        skin.rootRectTransfrom = root;
        skin.centerRectTransfrom = ih::SceneObject::Create("Center", root->GetTransform());
        skin.stickRectTransfrom = ih::SceneObject::Create("Stick", root->GetTransform());
        joystick = &o->AddComponent<VirtualJoysticks::VirtualJoystick>();
        joystick->joystickType = VirtualJoysticks::JoystickTypes::Follow;
        engine.Step(DT, DT);
    }
};

void BM_InputFrameOneFinger(benchmark::State& state) {
    InputScene scene;
    const ih::Vec2 centre{540, 600};
    ih::Input::InjectTouch(0, ih::TouchPhase::Began, centre);
    scene.engine.Step(DT, DT);
    float angle = 0;
    for (auto _ : state) {
        angle += 0.05f;
        // Sometimes inside the radius, sometimes beyond it (Follow drags the centre).
        const float r = 100.0f + 150.0f * std::sin(angle * 0.3f);
        ih::Input::InjectTouch(0, ih::TouchPhase::Moved,
                               centre + r * ih::Vec2(std::cos(angle), std::sin(angle)));
        scene.engine.Step(DT, DT);
        benchmark::DoNotOptimize(scene.joystick->Input());
    }
}
BENCHMARK(BM_InputFrameOneFinger);

void BM_InputFrameNoFinger(benchmark::State& state) {
    InputScene scene;
    for (auto _ : state) {
        scene.engine.Step(DT, DT);
        benchmark::DoNotOptimize(scene.joystick->Input());
    }
}
BENCHMARK(BM_InputFrameNoFinger);

}  // namespace
