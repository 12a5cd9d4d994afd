// The first-time tutorial: eleven steps (0 … 10) that lead a new player through the first
// loop (harvest, shaft, sell, upgrade, shaft, boil, second shaft). It shows each step's
// instruction in the HUD banner, points a 3D arrow over the devil at the step's target,
// shows pointing hands and runs two short camera tours.
//
// It never detects completion itself: where an action happens (the resource zones, the
// camp-fire, the sell panels, the upgrades, the converter), the game compares the saved
// step (PlayerSave Ftue.TutoStep) with its own and calls Ftue.StepCompleted(), whose
// TutoStepCompleted event enters the next step here. The step lives in the player save, so
// a restart resumes through Init().
#pragma once

#include "core/Singleton.hpp"
#include "persistence/PlayerSave.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/tween/Tween.hpp"

#include <optional>
#include <string>
#include <vector>

class CampFire;
class Player;
namespace Menus {
class InGame;
}

class FTUEManager : public PallimorTools::Core::DesignPatterns::Singleton<FTUEManager> {
    IH_CLASS(FTUEManager, PallimorTools::Core::DesignPatterns::Singleton<FTUEManager>)

public:
    // It points at the objects of the level it lives in; never made on demand.
    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Disable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Disable,
        PallimorTools::Core::DesignPatterns::DestroyMode::Component};

    static constexpr int LAST_STEP = PlayerSave::FTUEData::LAST_STEP;
    static constexpr float INIT_DELAY = 0.1f;           // real seconds after ready to play
    static constexpr float ARROW_HIDE_DISTANCE = 4.0f;  // closer than this: arrow hidden
    static constexpr float NO_CLOUD_DISTANCE = 999.0f;  // farther clouds are never picked
    static constexpr float TOUR_START_DELAY = 1.0f;     // game seconds before the first cut
    static constexpr float TOUR_SHOT_DURATION = 2.0f;   // game seconds on each camera
    static constexpr const char* MAIN_CAMERA = "VCam_main";
    static constexpr float HAND_BOB_HEIGHT = 0.35f;  // the hands point up and down
    static constexpr float HAND_BOB_DURATION = 0.45f;

    // The banner text of a step; none for step 10 and for numbers outside the table.
    static std::optional<std::string> BannerText(int step);

private:
    ih::Ref<Player> _player;
    ih::Ref<ih::Transform> _arrow;  // turned toward the target
    ih::Ref<ih::SceneObject>
        _arrowVisual;  // hidden near the target; unset: the arrow's first child
    ih::Ref<ih::Transform> _firstShaft;
    ih::Ref<CampFire> _campFire;
    ih::Ref<ih::Transform> _shop;
    ih::Ref<ih::Transform> _anvil;
    ih::Ref<ih::Transform> _converter;
    ih::Ref<ih::Transform> _secondShaft;
    std::vector<ih::Ref<ih::Transform>> _cloudlist;
    ih::Ref<ih::SceneObject> _shopHand;
    ih::Ref<ih::SceneObject> _anvilHand;
    // Objects named like the managed cameras of the tours.
    ih::Ref<ih::SceneObject> _shopCamera;
    ih::Ref<ih::SceneObject> _anvilCam;
    ih::Ref<ih::SceneObject> _cauldronCam;

    ih::Ref<ih::Transform> _currentCloud;
    ih::Ref<ih::Transform> _currentLookAt;

public:
    // Ready to play: enters the saved step INIT_DELAY real seconds later, or, when the
    // tutorial is finished, hides the arrow.
    void Init();
    // Enters `step` (0 … 10; other numbers do nothing).
    void NextStep(int step);
    // The nearest harvestable cloud to the player (a tie keeps the earlier one); the
    // previous choice when none can be harvested.
    ih::Transform* SelecteClosestCloud();
    // Points the arrow at `target` (none: no target).
    void SetLookAt(ih::Transform* target);

    ih::Transform* CurrentLookAt() const { return _currentLookAt.Get(); }
    ih::Transform* CurrentCloud() const { return _currentCloud.Get(); }
    // The text the tutorial shows on the banner; none while it is hidden.
    const std::optional<std::string>& Banner() const { return _banner; }
    bool InTour() const { return _tour.IsRunning(); }

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    static bool CanBeHarvested(const ih::Transform& cloud);
    void ShowBanner(const std::string& text);
    void HideBanner();
    void ApplyBanner();
    void SetArrow(bool on);
    void SetCampFireMarker(bool on);
    void ShowSecondShaft();
    void SetHand(const ih::Ref<ih::SceneObject>& hand, const ih::Vec3& rest, ih::TweenHandle& bob,
                 bool on);
    void FreezePlayer(bool frozen);
    void StartTour(ih::Routine tour);
    void SwitchCamera(const std::string& name);
    std::string CameraName(const ih::Ref<ih::SceneObject>& camera, const char* field) const;
    ih::Routine EnterSavedStepLater();
    ih::Routine ShopAndAnvilTour();
    ih::Routine ConverterTour();

    std::optional<std::string> _banner;
    ih::Ref<Menus::InGame> _bannerHud;  // the HUD that shows _banner
    ih::RoutineHandle _init;
    ih::RoutineHandle _tour;
    ih::Subscription _stepCompleted;
    ih::Vec3 _shopHandRest{0}, _anvilHandRest{0};
    ih::TweenHandle _shopHandBob, _anvilHandBob;
};
