// The frame-rate monitor: counts rendered frames in real time and publishes the rate once
// per period (1 s). It creates itself ("[FPS]", kept across scene loads) on first use.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

#include <array>
#include <string>

namespace PallimorTools::Core::Helpers {

class FPS : public ih::Component {
    IH_CLASS(FPS, ih::Component)

public:
    static constexpr const char* FPS_NAME = "[FPS]";
    static constexpr int STRING_COUNT = 300;

    // The last measured frames per second, creating the monitor first when none exists.
    static int GetFPS();
    // GetFPS as text without building a string: "0" ... "298", and "299+" from 299 on.
    static const std::string& GetFPSToTstring();
    static const std::array<std::string, STRING_COUNT>& FpsStringMap();
    // A new monitor on its own persistent object.
    static FPS* Create();
    // Raised once per period with the frames counted in it.
    static ih::Event<int>& Updated();
    static float Period();
    static void SetPeriod(float seconds);
    // The registered monitor, without creating one.
    static FPS* Instance();

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

private:
    void StartCounting();
    ih::Routine Counter();
    ih::RoutineHandle _counter;
};

}  // namespace PallimorTools::Core::Helpers
