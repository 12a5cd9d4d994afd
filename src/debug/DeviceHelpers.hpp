// Device helpers made before the first scene: Device answers questions about the screen
// (density, aspect ratio); AppVersion notices the first run after an update.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"

#include <functional>
#include <string>

namespace PallimorTools::Core::Helpers {

class Device : public PallimorTools::Core::DesignPatterns::SingletonAutoInitializeOf<Device> {
    IH_CLASS(Device, PallimorTools::Core::DesignPatterns::SingletonAutoInitializeOf<Device>)

public:
    static constexpr float minTabletDiagonal = 6.5f;  // inches
    static constexpr float inchToCm = 2.54f;
    static constexpr float fallbackDpi = 160.0f;

    // Screen width / height, as last measured.
    static float Ratio();
    // Raised when the ratio changes (rotation, window resize).
    static ih::Event<>& OnRatioChanged();
    // Screen width / the main display's native width.
    static float ResolutionDownScale();
    // The screen's density (160 when it reports none) times the down-scale.
    static float ResolutionDpi();
    static float PxPerCm();
    static float FixedTargetDpi();
    // In pixels.
    static float DeviceDiagonal();
    // A diagonal under minTabletDiagonal inches.
    static bool IsPhone();
    static bool IsTablet() { return !IsPhone(); }

    void Awake() override;
    void Update() override;
};

class AppVersion
    : public PallimorTools::Core::DesignPatterns::SingletonAutoInitializeOf<AppVersion> {
    IH_CLASS(AppVersion, PallimorTools::Core::DesignPatterns::SingletonAutoInitializeOf<AppVersion>)

public:
    // The preference holding the version seen at the previous start.
    static constexpr const char* PREF_KEY = "AppVersion";
    static constexpr const char* FIRST_INSTALL_VERSION = "0.0.0";

    using UpdatedCallback =
        std::function<void(const std::string& previous, const std::string& current)>;

    // Tells `callback` when this run is the first after an update (a first install counts
    // as an update from "0.0.0"): at once when that is already known, else at creation.
    static void WhenUpdated(UpdatedCallback callback);

    static bool HasBeenUpdated();
    static const std::string& PreviousVersion();
    static const std::string& CurrentVersion();
    static bool IsInitialized();

    void Awake() override;
};

}  // namespace PallimorTools::Core::Helpers
