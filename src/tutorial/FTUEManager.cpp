/*
 * Leads the player through the tutorial by turning a step number into a banner, an arrow target,
 * hand pointers, markers and camera tours. Start() subscribes to the save's step events, Init()
 * enters the saved step after a delay, and both routes end in NextStep(). A step sets only what it
 * changes, so the rest carries over from the step before. LateUpdate() then keeps the arrow turned
 * to _currentLookAt and delivers the banner to the HUD. The save holds the progress; this class
 * holds only what is being shown.
 */
#include "tutorial/FTUEManager.hpp"

#include "_Game/Menus/InGame.hpp"
#include "camera/CameraManager.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "player/Player.hpp"
#include "zones/CampFire.hpp"
#include "zones/RessourceZone.hpp"

#include <glm/geometric.hpp>

IH_TYPE(FTUEManager) {
    t.Field("_player", &FTUEManager::_player);
    t.Field("_arrow", &FTUEManager::_arrow);
    t.Field("_arrowVisual", &FTUEManager::_arrowVisual);
    t.Field("_firstShaft", &FTUEManager::_firstShaft);
    t.Field("_campFire", &FTUEManager::_campFire);
    t.Field("_shop", &FTUEManager::_shop);
    t.Field("_anvil", &FTUEManager::_anvil);
    t.Field("_converter", &FTUEManager::_converter);
    t.Field("_secondShaft", &FTUEManager::_secondShaft);
    t.Field("_cloudlist", &FTUEManager::_cloudlist);
    t.Field("_shopHand", &FTUEManager::_shopHand);
    t.Field("_anvilHand", &FTUEManager::_anvilHand);
    t.Field("_shopCamera", &FTUEManager::_shopCamera);
    t.Field("_anvilCam", &FTUEManager::_anvilCam);
    t.Field("_cauldronCam", &FTUEManager::_cauldronCam);
}

namespace {

using PallimorTools::CameraManager::CameraManager;
using PallimorTools::CameraManager::ManagedCamera;

// Points into the player save, or is null without one. Callers fetch it anew at each use and do
// not keep it.
PlayerSave::FTUEData* SavedProgress() {
    PlayerSave* save = SaveMaster::PlayerSave();
    return save ? &save->Ftue : nullptr;
}

}  // namespace

std::optional<std::string> FTUEManager::BannerText(int step) {
    switch (step) {
        case 0:
        case 1:
            return "COLLECT 6 ANGELS";
        case 2:
            return "UPGRADE SHAFT";
        case 3:
            return "CAPTURE ANGELS & SELL THEM";
        case 4:
            return "TRADE ANGELS FOR MONEY";
        case 5:
            return "UPGRADE STAMINA";
        case 6:
            return "UPGRADE SHAFT";
        case 7:
        case 8:
            return "COLLECT ANGELS AND BOIL THEM";
        case 9:
            return "ACTIVATE SECOND SHAFT";
        default:
            return std::nullopt;
    }
}

void FTUEManager::Start() {
    // The arrow template's model is its first child, which a level cannot name.
    if (!_arrowVisual)
        if (ih::Transform* arrow = _arrow.Get(); arrow && arrow->ChildCount() > 0)
            _arrowVisual = &arrow->GetChild(0).Owner();
    // The handle is kept in _stepCompleted because the listener captures `this` and has to be
    // removed in OnDestroy().
    if (PlayerSave::FTUEData* ftue = SavedProgress())
        _stepCompleted = ftue->TutoStepCompleted.Subscribe([this](int step) { NextStep(step); });
    HideBanner();
    // The hands' resting places are recorded before any bobbing moves them; SetHand() puts them
    // back there each time.
    if (ih::SceneObject* hand = _shopHand.Get())
        _shopHandRest = hand->GetTransform().LocalPosition();
    if (ih::SceneObject* hand = _anvilHand.Get())
        _anvilHandRest = hand->GetTransform().LocalPosition();
}

void FTUEManager::OnDestroy() {
    // A step event arriving after destruction would otherwise call NextStep() on a dead object.
    _stepCompleted.Unsubscribe();
    Super::OnDestroy();
}

void FTUEManager::Init() {
    PlayerSave::FTUEData* ftue = SavedProgress();
    if (!ftue) {
        ih::Log::Error("[FTUE] No player save: the tutorial does not run");
        return;
    }
    // A second call during the delay restarts the wait, so the saved step is entered once and not
    // twice.
    if (_init.IsRunning()) StopRoutine(_init);
    if (ftue->TutoFinished) {
        SetArrow(false);
        return;
    }
    _init = StartRoutine(EnterSavedStepLater());
}

ih::Routine FTUEManager::EnterSavedStepLater() {
    co_await ih::WaitRealSeconds(INIT_DELAY);
    // The step is read after the wait, not before it, so progress made during the delay is
    // respected.
    if (PlayerSave::FTUEData* ftue = SavedProgress()) NextStep(ftue->TutoStep);
}

// Enters `step`: first its banner, then the scene changes. It does not write the step number to
// the save; only the last step saves anything here, apart from the shaft opened in step 9.
void FTUEManager::NextStep(int step) {
    // A step out of range is ignored and leaves everything shown as it is.
    if (step < 0 || step > LAST_STEP) return;
    // A step without a text keeps the previous banner; the last step hides it explicitly.
    if (std::optional<std::string> text = BannerText(step)) ShowBanner(*text);
    switch (step) {
        case 0:
        case 1:
            SetArrow(true);
            SetLookAt(SelecteClosestCloud());
            break;
        case 2:
            SetArrow(true);
            SetLookAt(_firstShaft.Get());
            SetCampFireMarker(true);
            break;
        case 3:
            SetCampFireMarker(false);
            SetArrow(false);
            // The player stays frozen until the tour's closing lines release him, and the arrow
            // hidden here comes back at the same point.
            FreezePlayer(true);
            StartTour(ShopAndAnvilTour());
            // StartTour() does not wait for the tour, so the target is chosen now, while the arrow
            // is still hidden.
            SetLookAt(SelecteClosestCloud());
            break;
        case 4:
            SetArrow(true);
            SetHand(_shopHand, _shopHandRest, _shopHandBob, true);
            SetLookAt(_shop.Get());
            break;
        case 5:
            // The shop hand from step 4 is switched off before the anvil hand comes on. Step 6
            // does the same for the anvil hand.
            SetHand(_shopHand, _shopHandRest, _shopHandBob, false);
            SetHand(_anvilHand, _anvilHandRest, _anvilHandBob, true);
            SetArrow(true);
            SetLookAt(_anvil.Get());
            break;
        case 6:
            SetHand(_anvilHand, _anvilHandRest, _anvilHandBob, false);
            SetArrow(true);
            SetCampFireMarker(true);
            SetLookAt(_firstShaft.Get());
            break;
        case 7:
            SetArrow(false);
            // Only a first choice: ConverterTour() picks the closest cloud again when it ends.
            SetLookAt(SelecteClosestCloud());
            FreezePlayer(true);
            StartTour(ConverterTour());
            break;
        case 8:
            SetArrow(true);
            SetLookAt(_converter.Get());
            break;
        case 9:
            SetArrow(true);
            ShowSecondShaft();
            SetLookAt(_secondShaft.Get());
            break;
        case LAST_STEP:
            HideBanner();
            SetArrow(false);
            if (PlayerSave* save = SaveMaster::PlayerSave()) {
                // Completion is recorded before Save(), so that it is part of what is written.
                save->Ftue.TutoCompleted();
                save->Save();
            }
            break;
        default:
            break;
    }
}

bool FTUEManager::CanBeHarvested(const ih::Transform& cloud) {
    const RessourceZone* zone = cloud.Owner().GetComponent<RessourceZone>();
    // A transform without a RessourceZone counts as not harvestable.
    return zone && zone->EnableToCollect();
}

// Finds the harvestable cloud nearest to the player and remembers it in _currentCloud. When there
// is no player or no cloud qualifies, the earlier choice is returned, which may be null.
ih::Transform* FTUEManager::SelecteClosestCloud() {
    const Player* player = _player.Get();
    if (!player) return _currentCloud.Get();
    const ih::Vec3 from = player->GetTransform().Position();
    // Also the search limit: a cloud at this distance or farther is not chosen.
    float best = NO_CLOUD_DISTANCE;
    for (const ih::Ref<ih::Transform>& ref : _cloudlist) {
        ih::Transform* cloud = ref.Get();
        if (!cloud || !CanBeHarvested(*cloud)) continue;
        const float d = glm::distance(from, cloud->Position());
        // The strict comparison keeps the first of equals. With clouds at 8, 5 and 5, all under
        // the limit, best becomes 8, then 5, and the second cloud stays chosen.
        if (d < best) {
            best = d;
            _currentCloud = cloud;
        }
    }
    return _currentCloud.Get();
}

void FTUEManager::SetLookAt(ih::Transform* target) {
    _currentLookAt = target;
}

void FTUEManager::LateUpdate() {
    // Comes before the early returns, so a HUD created late gets its banner state even when the
    // tutorial is finished.
    ApplyBanner();
    const PlayerSave::FTUEData* ftue = SavedProgress();
    if (!ftue || ftue->TutoFinished) return;
    const ih::Transform* target = _currentLookAt.Get();
    const Player* player = _player.Get();
    if (!target || !player) return;
    const ih::Vec3 goal = target->Position();
    const bool near = glm::distance(player->GetTransform().Position(), goal) < ARROW_HIDE_DISTANCE;
    // Acts only when the state has to change: near and active switches the model off, far and
    // inactive switches it on. Only the model is toggled; the arrow object itself belongs to
    // SetArrow(), so hiding near the target does not undo a step's choice.
    if (ih::SceneObject* visual = _arrowVisual.Get(); visual && visual->ActiveSelf() == near)
        visual->SetActive(!near);
    if (ih::Transform* arrow = _arrow.Get()) {
        // Looking at a point it stands on has no direction; keep the last one.
        if (glm::distance(arrow->Position(), goal) > 1e-4f) arrow->LookAt(goal);
    }
}

// --- pieces ----------------------------------------------------------------------------

void FTUEManager::ShowBanner(const std::string& text) {
    _banner = text;
    // Forgetting the HUD makes ApplyBanner() treat it as new; otherwise it would take the banner
    // as already delivered and keep the old text.
    _bannerHud.Reset();
    ApplyBanner();
}

void FTUEManager::HideBanner() {
    _banner.reset();
    _bannerHud.Reset();
    ApplyBanner();
}

// The HUD is made when play starts, after the first step may have been entered: the banner
// is kept here and given to whichever HUD exists, once.
void FTUEManager::ApplyBanner() {
    Menus::InGame* hud = Menus::InGame::Created();
    // _bannerHud names the HUD that already has the current banner, so the call made each frame
    // costs little. A different HUD gets the banner again.
    if (!hud || _bannerHud == hud) return;
    _bannerHud = hud;
    hud->ShowTuto(_banner.has_value());
    if (_banner) hud->SetTutoText(*_banner);
}

void FTUEManager::SetArrow(bool on) {
    if (ih::Transform* arrow = _arrow.Get()) arrow->Owner().SetActive(on);
}

// The second shaft waits hidden and closed until the step that sends the player to it;
// nothing else opens it, so without this the tutorial could never be finished.
void FTUEManager::ShowSecondShaft() {
    ih::Transform* shaft = _secondShaft.Get();
    CampFire* campFire = shaft ? shaft->Owner().GetComponent<CampFire>() : nullptr;
    // A shaft that is already open is neither shown nor saved again.
    if (!campFire || campFire->IsAvailable()) return;
    campFire->ShowVisualZoneFTUE(true);
    // Kept open on later runs, also when this one ends before the shaft is paid.
    ZoneMaster::SaveZoneData(*campFire);
}

void FTUEManager::SetCampFireMarker(bool on) {
    if (CampFire* campFire = _campFire.Get()) campFire->ShowVisualZoneFTUE(on);
}

void FTUEManager::SetHand(const ih::Ref<ih::SceneObject>& hand, const ih::Vec3& rest,
                          ih::TweenHandle& bob, bool on) {
    ih::SceneObject* o = hand.Get();
    if (!o) return;
    // The running tween has to end first, or it would go on moving the hand away from the rest
    // position set below. A hand switched on twice therefore starts its bobbing afresh.
    bob.Kill();
    ih::Transform& t = o->GetTransform();
    t.SetLocalPosition(rest);
    o->SetActive(on);
    // Moves from the rest position up by HAND_BOB_HEIGHT and back; -1 loops repeat this until
    // Kill().
    if (on)
        bob = ih::Tweens::LocalMove(t, rest + ih::Vec3(0, HAND_BOB_HEIGHT, 0), HAND_BOB_DURATION)
                  .SetEase(ih::Ease::InOutSine)
                  .SetLoops(-1, ih::LoopType::Yoyo);
}

void FTUEManager::FreezePlayer(bool frozen) {
    if (Player* player = _player.Get()) player->SetCanMove(!frozen);
}

void FTUEManager::StartTour(ih::Routine tour) {
    // Only one tour runs at a time. A stopped tour does not reach its closing lines, so the main
    // camera, the arrow and the player's freedom to move depend on the end of the new one; a new
    // tour has to finish with the same calls.
    if (_tour.IsRunning()) StopRoutine(_tour);
    _tour = StartRoutine(std::move(tour));
}

// Gives the camera object's name, by which the manager looks it up. An unset camera gives an empty
// name, which SwitchCamera() ignores; the tour still waits out that shot's time.
std::string FTUEManager::CameraName(const ih::Ref<ih::SceneObject>& camera,
                                    const char* field) const {
    if (const ih::SceneObject* o = camera.Get()) return o->Name();
    ih::Log::Error(std::string("[FTUE] ") + field + " is not set: the tour skips that camera");
    return {};
}

void FTUEManager::SwitchCamera(const std::string& name) {
    if (name.empty()) return;
    CameraManager* cameras = CameraManager::Registered();
    if (!cameras) {
        ih::Log::Error("[FTUE] No camera manager: the tour cannot show " + name);
        return;
    }
    // A missing camera is reported by the manager; switching to none would leave the game
    // without a live camera, so the tour just stays on the one it has.
    if (ManagedCamera* camera = cameras->GetManagedCamera(name)) camera->Transition();
}

// Shows the shop, then the anvil, then returns to the main camera. The player is held for
// TOUR_START_DELAY plus twice TOUR_SHOT_DURATION, in game seconds.
ih::Routine FTUEManager::ShopAndAnvilTour() {
    co_await ih::WaitSeconds(TOUR_START_DELAY);
    SwitchCamera(CameraName(_shopCamera, "_shopCamera"));
    co_await ih::WaitSeconds(TOUR_SHOT_DURATION);
    SwitchCamera(CameraName(_anvilCam, "_anvilCam"));
    co_await ih::WaitSeconds(TOUR_SHOT_DURATION);
    SwitchCamera(MAIN_CAMERA);
    SetArrow(true);
    FreezePlayer(false);
}

ih::Routine FTUEManager::ConverterTour() {
    co_await ih::WaitSeconds(TOUR_START_DELAY);
    SwitchCamera(CameraName(_cauldronCam, "_cauldronCam"));
    co_await ih::WaitSeconds(TOUR_SHOT_DURATION);
    SwitchCamera(MAIN_CAMERA);
    SetArrow(true);
    FreezePlayer(false);
    // Chosen again because clouds may have become harvestable, or stopped being so, during the
    // tour.
    SetLookAt(SelecteClosestCloud());
}

// --state-out "tutorial": the saved step, whether it is finished, what the arrow points at
// (by scene object name and world position) and the banner text shown.
namespace {

ih::Json TutorialReport() {
    const PlayerSave::FTUEData* ftue = SavedProgress();
    // Without a player save the whole report is null; without a manager the saved step and the
    // finished flag are still given.
    if (!ftue) return nullptr;
    ih::Json j{{"step", ftue->TutoStep},
               {"finished", ftue->TutoFinished},
               {"target", nullptr},
               {"targetPosition", nullptr},
               {"banner", nullptr}};
    const FTUEManager* manager = FTUEManager::Registered();
    if (!manager) return j;
    // _currentLookAt may still hold its last target after the tutorial, so a finished one reports
    // no target.
    if (const ih::Transform* target = manager->CurrentLookAt(); target && !ftue->TutoFinished) {
        const ih::Vec3 p = target->Position();
        j["target"] = target->Owner().Name();
        j["targetPosition"] = ih::Json::array({p.x, p.y, p.z});
    }
    // Taken from the manager's stored text, so it is reported even before a HUD exists to show it.
    if (manager->Banner()) j["banner"] = *manager->Banner();
    return j;
}

}  // namespace

IH_STATE_REPORT(70, "tutorial", TutorialReport)
