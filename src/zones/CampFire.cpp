#include "zones/CampFire.hpp"

#include "camera/CameraManager.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/sdk/PallimorSDK.hpp"
#include "player/Player.hpp"
#include "zones/UnlockConditions.hpp"

#include <algorithm>

IH_TYPE(CampFire) {
    t.Field("_Id", &CampFire::_Id);
    t.Field("_bubbleScale", &CampFire::_bubbleScale);
    t.Field("_bubbleScaleByLevel", &CampFire::_bubbleScaleByLevel);
    t.Field("_objCam", &CampFire::_objCam);
    t.Method("ShowVisualZoneFTUE", &CampFire::ShowVisualZoneFTUE);
}

using PallimorTools::CameraManager::CameraManager;
using PallimorTools::CameraManager::ManagedCamera;

namespace {
// The managed camera whose object is called `name`, without the manager's own error: a
// campfire reports a missing camera once, naming itself.
ManagedCamera* FindCamera(const std::string& name) {
    CameraManager* manager = CameraManager::Instance();
    if (!manager) return nullptr;
    const auto& cameras = manager->ManagedCameras();
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it)
        if (ManagedCamera* c = it->Get(); c && c->Owner().Name() == name) return c;
    return nullptr;
}

void MakeLive(ManagedCamera* camera) {
    if (CameraManager* manager = CameraManager::Instance(); manager && camera)
        manager->Transition(camera, manager->DefaultTransition());
}
}  // namespace

float CampFire::BubbleScaleFor(int level) const {
    if (_bubbleScaleByLevel.empty()) return 0;
    const int last = LastLevel();
    return _bubbleScaleByLevel[size_t(std::clamp(level, 0, last))];
}

float CampFire::BubbleScale() const {
    const ih::Transform* bubble = _bubbleScale.Get();
    return bubble ? bubble->LocalScale().x : 0.0f;
}

void CampFire::ShowBubble() {
    // The dome is a hell zone: it exists once the shaft was shown or has grown.
    if (ih::Transform* bubble = _bubbleScale.Get())
        if (IsVisible() || Level() > 0) bubble->Owner().SetActive(true);
}

void CampFire::Start() {
    CurrencyUnlockZone::Start();
    UpdateCollider();  // the stored availability switches the volume from the first step
    ShowBubble();
    _visible = VisibleEvent.Subscribe([this](bool) { ShowBubble(); });
    // Real time: the layout follows the first frames even with the game paused.
    ih::Tweens::DelayedCall(LOAD_DELAY,
                            [self = ih::Ref<CampFire>(this)] {
                                if (self) self->Load();
                            })
        .SetUpdate(true)
        .SetTarget(this);
}

void CampFire::OnDestroy() {
    _upgrade = {};
    _visible = {};
    // Never leave the devil frozen behind a sequence that cannot end.
    if (_sequence.IsActive()) {
        _sequence.Kill();
        if (Player* player = _frozen.Get()) player->SetCanMove(true);
    }
    CurrencyUnlockZone::OnDestroy();
}

void CampFire::CheckContent() {
    size_t levels = 0;
    if (auto* prices = dynamic_cast<PallimorTools::UnlockZone::UnlockConditionsByPriceData*>(
            GetConditionsData()))
        levels = size_t(std::max(0, prices->GetConditionsLenght()));
    // One scale per price and one for the fully grown bubble.
    if (_bubbleScaleByLevel.size() < levels + 1)
        ih::Log::Error("CampFire " + Id() + ": _bubbleScaleByLevel has " +
                       std::to_string(_bubbleScaleByLevel.size()) + " scales for " +
                       std::to_string(levels) + " prices (needs " + std::to_string(levels + 1) +
                       "); the last scale is kept for the levels past it");
    if (!_objCam.Get())
        ih::Log::Error("CampFire " + Id() + ": no _objCam; level-ups stay on the main camera");
    else if (!FindCamera(std::string(_objCam->Name())))
        ih::Log::Error("CampFire " + Id() + ": the camera " + std::string(_objCam->Name()) +
                       " is not a managed camera; level-ups stay on the main camera");
}

void CampFire::Load() {
    if (_loaded) return;
    _loaded = true;
    CheckContent();
    _upgrade =
        UpgradeSuccess.Subscribe([this](int level, PallimorTools::Vault::ICollecter* collecter) {
            OnUpgrade(level, collecter);
        });
    currentLevel = Level();
    if (ih::Transform* bubble = _bubbleScale.Get(); bubble && !_bubbleScaleByLevel.empty())
        bubble->SetLocalScale(ih::Vec3(BubbleScaleFor(currentLevel)));
    if (currentLevel >= LastLevel()) {
        ShowVisualZone(false);
    } else {
        // The stored availability takes effect, and a campfire is seen exactly when it can
        // be paid: an unavailable shaft has its volume off and draws nothing, one the
        // tutorial opened in an earlier run shows again.
        // Switched without AvailableEvent: nothing changed, so no unlock effect plays.
        UpdateCollider();
        SetIsVisible(IsAvailable());
    }
}

void CampFire::OnUpgrade(int level, PallimorTools::Vault::ICollecter* collecter) {
    if (PlayerSave* save = SaveMaster::PlayerSave()) {
        PallimorSDK::Analytics::GetLevel(save->upgradeBought)->ProgressionComplete();
        ++save->upgradeBought;
        save->Save();
        PallimorSDK::Analytics::GetLevel(save->upgradeBought)->ProgressionStart();
    }
    currentLevel = level;
    ShowVisualZone(false);
    _sequence.Kill();
    _grow.Kill();
    Player* player = collecter ? collecter->SceneObject().GetComponent<Player>() : nullptr;
    if (Player* previous = _frozen.Get(); previous && previous != player)
        previous->SetCanMove(true);
    _frozen = player;
    if (player) player->SetCanMove(false);

    ManagedCamera* camera = _objCam.Get() ? FindCamera(std::string(_objCam->Name())) : nullptr;
    MakeLive(camera);
    ih::Sequence s = ih::Tweens::NewSequence();
    s.AppendInterval(CAMERA_HOLD);
    if (ih::Transform* bubble = _bubbleScale.Get(); bubble && !_bubbleScaleByLevel.empty()) {
        const float to = BubbleScaleFor(level);
        s.AppendCallback([this, bubble, to] {
            _grow =
                ih::Tweens::Scale(*bubble, ih::Vec3(to), GROW_DURATION).SetEase(ih::Ease::Linear);
        });
    }
    // The growth runs during this wait: 3 s in all.
    s.AppendInterval(GROW_HOLD);
    s.AppendCallback([this] { EndSequence(); });
    _sequence = s.Handle().SetTarget(this);
}

void CampFire::EndSequence() {
    MakeLive(FindCamera(MAIN_CAMERA));
    if (currentLevel < LastLevel()) ShowVisualZone(true);
    if (Player* player = _frozen.Get()) player->SetCanMove(true);
    _frozen.Reset();
    if (PlayerSave* save = SaveMaster::PlayerSave()) {
        const int step = save->Ftue.TutoStep;
        if (step == 2 || step == 6 || step == 9) save->Ftue.StepCompleted();
    }
}

// --- --state-out ---------------------------------------------------------------------------

namespace {
ih::Json CampFiresReport() {
    std::vector<CampFire*> fires = ih::FindObjectsOfType<CampFire>(true);
    if (fires.empty()) return nullptr;
    ih::Json out = ih::Json::object();
    for (CampFire* fire : fires) {
        const ih::Vec3 at = fire->GetTransform().Position();
        out[fire->Id()] = ih::Json{{"bubbleScale", fire->BubbleScale()},
                                   {"position", ih::Json::array({at.x, at.y, at.z})}};
    }
    return out;
}

}  // namespace

IH_STATE_REPORT(83, "zones", CampFiresReport)
