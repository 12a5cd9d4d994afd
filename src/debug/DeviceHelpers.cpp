/*
 * Measures the screen and detects a changed app version, keeping both results in engine services.
 * Device polls the aspect ratio each frame and raises an event when it differs from the stored
 * one; its density and size queries are computed on demand. AppVersion compares the saved version
 * with the running one at Awake, notifies the waiting callbacks, then saves the running version
 * for the next launch.
 */
#include "debug/DeviceHelpers.hpp"

#include "platform/app/AppInfo.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Prefs.hpp"

#include <cmath>
#include <vector>

using PallimorTools::Core::Helpers::AppVersion;
using PallimorTools::Core::Helpers::Device;

IH_TYPE(PallimorTools::Core::Helpers::Device) {}
IH_TYPE(PallimorTools::Core::Helpers::AppVersion) {}

namespace PallimorTools::Core::Helpers {
namespace {

// Class-wide state, fresh with every engine.
struct DeviceState final : ih::EngineService {
    float ratio = 0;
    float b_ratio = 0;
    ih::Event<> onRatioChanged;
};

struct AppVersionState final : ih::EngineService {
    bool hasBeenUpdated = false;
    std::string previousVersion;
    std::string currentVersion;
    bool isInitialized = false;
    std::vector<AppVersion::UpdatedCallback> whenUpdated;
};

DeviceState& Screen() {
    return ih::Engine::Current().GetService<DeviceState>();
}
AppVersionState& Versions() {
    return ih::Engine::Current().GetService<AppVersionState>();
}

float MeasureRatio() {
    const int h = ih::App::ScreenHeight();
    return h > 0 ? float(ih::App::ScreenWidth()) / float(h) : 0.0f;
}

}  // namespace

// --- Device ----------------------------------------------------------------------------

float Device::Ratio() {
    return Screen().ratio;
}
ih::Event<>& Device::OnRatioChanged() {
    return Screen().onRatioChanged;
}

// Rendered width over native width: 720 on a 1440 display gives 0.5. An unknown native width
// counts as unscaled.
float Device::ResolutionDownScale() {
    const int native = ih::App::NativeDisplayWidth();
    return native > 0 ? float(ih::App::ScreenWidth()) / float(native) : 1.0f;
}

// Density in rendered pixels: 400 dpi at a down scale of 0.5 gives 200. The fallback stands in
// when no density is reported.
float Device::ResolutionDpi() {
    const float dpi = ih::App::ScreenDpi();
    return (dpi > 0 ? dpi : fallbackDpi) * ResolutionDownScale();
}

float Device::PxPerCm() {
    return ResolutionDpi() / inchToCm;
}

float Device::FixedTargetDpi() {
    return ResolutionDpi() / ih::App::ResolutionScalingFixedDpiFactor();
}

float Device::DeviceDiagonal() {
    const float w = float(ih::App::ScreenWidth()), h = float(ih::App::ScreenHeight());
    return std::sqrt(w * w + h * h);
}

// Pixels over dpi gives inches: 1080 x 2400 at 400 dpi is about 6.6. Rendering at half resolution
// halves both, so the answer holds.
bool Device::IsPhone() {
    const float dpi = ResolutionDpi();
    return dpi > 0 && DeviceDiagonal() / dpi < minTabletDiagonal;
}

void Device::Awake() {
    Super::Awake();
    // Seeds the ratio so that the first Update raises no event for an unchanged screen.
    Screen().ratio = MeasureRatio();
}

void Device::Update() {
    DeviceState& s = Screen();
    s.b_ratio = MeasureRatio();
    if (s.b_ratio != s.ratio) {
        // Stored before the event, so listeners calling Ratio() read the new value.
        s.ratio = s.b_ratio;
        s.onRatioChanged.Invoke();
    }
}

// --- AppVersion ------------------------------------------------------------------------

void AppVersion::WhenUpdated(UpdatedCallback callback) {
    // Before Awake the callback is queued; afterwards it runs at once if the version changed, or
    // is dropped.
    if (!callback) return;
    AppVersionState& s = Versions();
    if (s.isInitialized) {
        if (s.hasBeenUpdated) callback(s.previousVersion, s.currentVersion);
        return;
    }
    s.whenUpdated.push_back(std::move(callback));
}

bool AppVersion::HasBeenUpdated() {
    return Versions().hasBeenUpdated;
}
const std::string& AppVersion::PreviousVersion() {
    return Versions().previousVersion;
}
const std::string& AppVersion::CurrentVersion() {
    return Versions().currentVersion;
}
bool AppVersion::IsInitialized() {
    return Versions().isInitialized;
}

void AppVersion::Awake() {
    Super::Awake();
    AppVersionState& s = Versions();
    // With nothing saved, the first-install constant becomes the previous version, so a first
    // launch counts as an update unless the running version equals it.
    s.previousVersion = ih::Prefs::GetString(PREF_KEY, FIRST_INSTALL_VERSION);
    s.currentVersion = ih::App::Version();
    s.hasBeenUpdated = s.previousVersion != s.currentVersion;
    std::vector<UpdatedCallback> callbacks;
    callbacks.swap(s.whenUpdated);
    if (s.hasBeenUpdated)
        for (auto& cb : callbacks)
            cb(s.previousVersion, s.currentVersion);
    s.isInitialized = true;
    // Saved after the callbacks, so a launch that ends inside one reports the update again next
    // time.
    ih::Prefs::SetString(PREF_KEY, s.currentVersion);
}

}  // namespace PallimorTools::Core::Helpers
