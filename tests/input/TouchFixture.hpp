// A scene with a live TouchInputHandler, touches injected through the platform and
// frames stepped at 1/60 s, on a 1080 × 1920 screen.
#pragma once

#include "input/TouchInputHandler.hpp"
#include "platform/app/Application.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneObject.hpp"
#include "support/EngineFixture.hpp"

namespace ih::test {

class TouchFixture : public EngineTest {
protected:
    using TouchManager = PallimorTools::TouchInput::TouchManager;
    using TouchManagerSettings = PallimorTools::TouchInput::TouchManagerSettings;
    using TouchInputHandler = PallimorTools::TouchInput::TouchInputHandler;

    static constexpr float DT = 1.0f / 60.0f;

    void SetUp() override {
        EngineTest::SetUp();
        ApplyScreen();
        RegisterSettings();
    }
    // A fresh engine with fresh settings (for a table of cases in one test); the screen is
    // the engine's, so it is set again.
    void Restart() {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{1});
        ApplyScreen();
        RegisterSettings();
    }
    virtual void ApplyScreen() { App::SetScreen(1080, 1920, 420.0f); }

    // The handler, active, with `settings`; the manager is made from them on first use.
    TouchInputHandler& CreateHandler(const char* name = "Input") {
        SceneObject* o = SceneObject::Create(name);
        auto& h = o->AddComponent<TouchInputHandler>();
        h.Settings = settings;
        h.SetActive(true);
        return h;
    }
    TouchManager& Manager() { return *TouchInputHandler::TOUCH_MANAGER(); }

    void Down(int finger, Vec2 p) {
        Input::InjectTouch(finger, TouchPhase::Began, p);
        Step();
    }
    void Move(int finger, Vec2 p) {
        Input::InjectTouch(finger, TouchPhase::Moved, p);
        Step();
    }
    // Up where the finger is.
    void Up(int finger) {
        const Touch* t = Input::FindTouch(finger);
        Input::InjectTouch(finger, TouchPhase::Ended, t ? t->position : Vec2(0.0f));
        Step();
    }

    TouchManagerSettings* settings = nullptr;  // owned by the asset store

private:
    void RegisterSettings() {
        settings = static_cast<TouchManagerSettings*>(engine->GetService<AssetStore>().Register(
            "TouchFixtureSettings", std::make_unique<TouchManagerSettings>()));
    }
};

}  // namespace ih::test
