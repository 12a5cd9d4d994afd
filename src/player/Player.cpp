/*
 * Runs the player character: its account, movement, tools, harvests, upgrades and the weakness
 * that follows leaving a hell zone. Start links the stacks to the account, applies the upgrade
 * values and subscribes to touches and upgrades; OnDestroy ends those subscriptions. Upgrade
 * values enter through OnPlayerUpgrade, which also keeps the full speed in a buffer. SetInHellCom
 * and GetWeak share that buffer and the zone flags: the last exit starts a countdown, weakness
 * divides the speed, and the next zone restores it. A strike in the harvest animation passes
 * through the player to the current resource zone.
 */
#include "player/Player.hpp"

#include "_Game/Menus/InGame.hpp"
#include "debug/Zarbo.hpp"
#include "economy/Vault.hpp"
#include "input/TouchInputHandler.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/sdk/PallimorSDK.hpp"
#include "services/GameSounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using PallimorTools::Vault::Vault;

IH_TYPE(ToolsData) {
    t.Field("_type", &ToolsData::_type);
    t.Field("_toolsPrefab", &ToolsData::_toolsPrefab);
    t.Field("_harvestingAnim", &ToolsData::_harvestingAnim);
}

IH_TYPE(OrientationController) {
    t.Field("_rotator", &OrientationController::_rotator);
}

IH_TYPE(Player) {
    t.Field("ID", &Player::ID);
    t.Field("_draw", &Player::_draw);
    t.Field("_anim", &Player::_anim);
    t.Field("_toolsData", &Player::_toolsData);
    t.Field("_characterJoystick", &Player::_characterJoystick);
    t.Field("_controller", &Player::_controller);
    t.Field("_simpleState", &Player::_simpleState);
    t.Field("_stack", &Player::_stack);
    t.Field("_visualStack", &Player::_visualStack);
    t.Field("_playerBubble", &Player::_playerBubble);
    t.Field("_bagCurrency", &Player::_bagCurrency);
    t.Field("CurrentBubbleTimer", &Player::CurrentBubbleTimer);
    t.Field("CurrentDamage", &Player::CurrentDamage);
    t.Method("GainMoney", &Player::GainMoney);
    t.Method("SetSpeed", &Player::SetSpeed).Params({"speed"});
}

IH_TYPE(HarvestAnimationEvent) {
    t.Field("_player", &HarvestAnimationEvent::_player);
    t.Method("Strike", &HarvestAnimationEvent::Strike, std::nullopt);
}

IH_TYPE(PlayerFeedbacks) {
    t.Field("forkHit", &PlayerFeedbacks::forkHit);
    t.Method("ForkHit", &PlayerFeedbacks::ForkHit, std::nullopt);
}

IH_TYPE(Follow) {
    t.Field("_target", &Follow::_target);
    t.Field("_offset", &Follow::_offset);
}

IH_TYPE(RandomAnimationStart) {
    t.Field("_animator", &RandomAnimationStart::_animator);
}

// Hashed once at static initialisation, so the setters below pass an int instead of a string. The
// text must match the parameter names in the animator.
const int Player::WEAK = ih::AnimationController::StringToHash("Weak");
const int Player::HARVESTING_FORK = ih::AnimationController::StringToHash("HarvestingFork");
const int Player::HARVESTING_AXE = ih::AnimationController::StringToHash("HarvestingAxe");
const int Player::HARVESTING_ROD = ih::AnimationController::StringToHash("HarvestingRod");
const int Player::HARVESTING_SCYTHE = ih::AnimationController::StringToHash("HarvestingScythe");
const int Player::HARVESTING_FORK_SPEED =
    ih::AnimationController::StringToHash("HarvestingForkSpeed");
const int Player::HARVESTING_AXE_SPEED =
    ih::AnimationController::StringToHash("HarvestingAxeSpeed");
const int Player::HARVESTING_ROD_SPEED =
    ih::AnimationController::StringToHash("HarvestingRodSpeed");
const int Player::HARVESTING_SCYTHE_SPEED =
    ih::AnimationController::StringToHash("HarvestingScytheSpeed");

namespace {
// Hell zones give the bubble its full size around the devil.
const ih::Vec3 BUBBLE_SCALE_IN_HELL{3, 1, 3};
}  // namespace

// --- OrientationController -------------------------------------------------------------

void OrientationController::SetOrientation(const ih::Quat& rotation) {
    ih::Transform* rotator = _rotator.Get();
    if (!rotator) return;
    // An earlier turn is ended first; otherwise two tweens would write the same rotation.
    _rotationTween.Kill();
    _rotationTween = ih::Tweens::Rotate(*rotator, rotation, ROTATION_DURATION);
}

void OrientationController::DisableRotation() {
    ih::Transform* rotator = _rotator.Get();
    // Update calls this on each frame of movement, so a turn in progress is left to finish rather
    // than restarted.
    if (!rotator || _rotationTween.IsActive()) return;
    const ih::Quat local = rotator->LocalRotation();
    const float yaw = ih::math::ToEulerDegrees(local).y;  // 0 … 360
    // The yaw runs from 0 to 360, so the smaller way round is measured: 359.5 is 0.5 degrees off
    // and is left alone, while 350 is 10 degrees off and is turned back to the parent's heading.
    if (std::min(yaw, 360.0f - yaw) <= 1.0f) return;
    _rotationTween = ih::Tweens::LocalRotate(*rotator, ih::Quat(1, 0, 0, 0), ROTATION_DURATION);
}

// --- Player: start and frame -----------------------------------------------------------

void Player::Start() {
    if (auto* account = Account()) account->Gain(Vault::MainCurrency(), 0);
    _characterController = GetComponent<SimpleCharacterController>();
    if (auto* stack = _stack.Get()) stack->Link(Account());
    _itemInBag.clear();
    if (auto* drawer = _draw.Get()) drawer->Link(Account());
    PallimorTools::Zarbo::Zarbo::Subscribe(this);
    // Without the upgrade service (a test scene) the authored speed is the full speed.
    _currentSpeedBuffer = CurrentSpeed();
    // Comes after the buffer has its authored value, so that a speed from the upgrade service
    // replaces it; without the service the calls return early and the buffer stands.
    InitPlayerData();
    const UserSave* user = SaveMaster::UserSave();
    // Reports the start of progression in the user's first session, with level 1 when there is no
    // player save.
    if (user && user->SessionCount == 1) {
        const PlayerSave* save = SaveMaster::PlayerSave();
        PallimorSDK::Analytics::GetLevel(save ? save->upgradeBought : 1)->ProgressionStart();
    }
    SetCanMove(true);
    _canHarvest = true;
    // Hides the tools, so ShownTool gives nothing until SetTool shows one.
    for (ToolsData& tool : _toolsData)
        if (ih::SceneObject* o = tool._toolsPrefab.Get()) o->SetActive(false);
    if (auto* touch = PallimorTools::TouchInput::TouchInputHandler::TOUCH_MANAGER()) {
        // These callbacks hold a bare pointer to the player, so the subscriptions must end before
        // it goes; OnDestroy does that.
        _touchDown = touch->OnTouchDown.Subscribe([this](const auto& f) { OnTouchDown(f); });
        _touchUp = touch->OnTouchUp.Subscribe([this](const auto& f) { OnTouchUp(f); });
    }
    if (auto* manager = PlayerDataManager::Instance())
        _upgrade =
            manager->OnUpgradePlayer.Subscribe([this](UpgradeType t) { OnPlayerUpgrade(t); });
}

void Player::OnDestroy() {
    // Without these, a touch or an upgrade after destruction would call into a dead object.
    _touchDown.Unsubscribe();
    _touchUp.Unsubscribe();
    _upgrade.Unsubscribe();
    PallimorTools::Zarbo::Zarbo::UnSubscribe(this);
}

void Player::Update() {
    // While the player walks, the rotator is eased back to face the way its parent does, undoing a
    // turn made by SetOrientation.
    if (const auto* state = _simpleState.Get(); state && state->IsMoving())
        if (auto* orientation = GetComponent<OrientationController>())
            orientation->DisableRotation();
}

// --- stats -----------------------------------------------------------------------------

float Player::CurrentSpeed() const {
    const SimpleCharacterController* c = Controller();
    return c ? c->Speed() : 0;
}

void Player::SetCurrentSpeed(float speed) {
    if (SimpleCharacterController* c = Controller()) c->SetSpeed(speed);
}

float Player::AnimFloat(int id) const {
    const ih::AnimationController* anim = _anim.Get();
    return anim ? anim->GetFloat(id) : 0;
}

void Player::SetAnimFloat(int id, float value) {
    if (ih::AnimationController* anim = _anim.Get()) anim->SetFloat(id, value);
}

void Player::SetAnimBool(int id, bool value) {
    if (ih::AnimationController* anim = _anim.Get()) anim->SetBool(id, value);
}

void Player::InitPlayerData() {
    // Relies on the upgrade types being numbered from 0 without gaps.
    for (int i = 0; i < UPGRADE_TYPE_COUNT; ++i)
        OnPlayerUpgrade(UpgradeType(i));
}

void Player::OnPlayerUpgrade(UpgradeType type) {
    PlayerDataManager* manager = PlayerDataManager::Instance();
    // BAG leaves before the manager is asked for a value, since nothing here is set from it.
    if (!manager || type == UpgradeType::BAG) return;
    const float value = manager->GetPlayerStatValue(type);
    switch (type) {
        case UpgradeType::SPEED:
            // The buffer holds the undivided speed even while the player is weak. With a value of
            // 6 and a divider of 2, a weak player would move at 3 and get 6 back in the next zone.
            _currentSpeedBuffer = value;
            // A weak devil stays weak: its full speed waits for the next hell zone.
            SetCurrentSpeed(_weak ? value / WEAK_SPEED_DIVIDER : value);
            break;
        case UpgradeType::BUBBLE:
            CurrentBubbleTimer = value;
            break;
        case UpgradeType::HEALTH:
            // The cast cuts toward zero, so 12.9 becomes 12; the same holds for damage.
            _healthBuffer = int(value);
            break;
        case UpgradeType::ATTACK:
            CurrentDamage = int(value);
            break;
        case UpgradeType::FORK:
            SetCurrentForkSpeed(value);
            break;
        case UpgradeType::AXE:
            SetCurrentAxeSpeed(value);
            break;
        case UpgradeType::ROD:
            SetCurrentRodSpeed(value);
            break;
        case UpgradeType::SYCTHE:
            SetCurrentSyctheSpeed(value);
            break;
        case UpgradeType::BAG:
            break;
    }
}

// --- state -----------------------------------------------------------------------------

void Player::SetCanMove(bool canMove) {
    _canMove = canMove;
    if (SimpleMover* mover = _controller.Get()) {
        if (canMove)
            mover->Enable();
        else
            mover->Disable();
    }
    // A stop also asks the movement state to end its animation; a start leaves the animation to
    // that state.
    if (!canMove)
        if (SimpleMovementState* state = _simpleState.Get()) state->ForceStopAnimation();
    SetVirtualJoystick(canMove);
}

// The count is the new total of zones, not a change to it. Going from 2 to 1 takes the entering
// path again, which sets the same state once more, and the countdown starts when the total reaches
// 0.
void Player::SetInHellCom(int count) {
    _inHellCom = count;
    if (count <= 0) {
        _inHellCom = 0;
        // Already counting down, or already weak: leaving nothing more changes nothing.
        if (_inCoroutine || _weak) return;
        _inHell = false;
        // Set before the HUD is called: if that call led to GetWeak at once, setting the flag
        // afterwards would undo its clearing and leave a countdown that nothing is running.
        _inCoroutine = true;
        if (Menus::InGame* hud = Menus::InGame::Instance()) hud->ExitHellZone(*this);
        return;
    }
    _inHell = true;
    _canHarvest = true;
    _weak = false;
    SetAnimBool(WEAK, false);
    // Hiding the gauge needs no HUD made for it (the level starts before play does).
    if (Menus::InGame* hud = Menus::InGame::Created()) hud->EnterHellZone();
    if (ih::Transform* bubble = _playerBubble.Get()) bubble->SetLocalScale(BUBBLE_SCALE_IN_HELL);
    // Undoes the division made by GetWeak, and takes in a speed upgrade bought while weak.
    SetCurrentSpeed(_currentSpeedBuffer);
    // Ends a pending countdown as far as this class is concerned, so the next exit can start a new
    // one.
    _inCoroutine = false;
}

void Player::GetWeak() {
    // The warning sounds on the change to weak, not when the player is weak already.
    if (!_weak) GameSounds::Play(GameSound::Weak_Warning);
    // Changes the controller's speed and leaves the buffer alone, which is what lets SetInHellCom
    // restore the full speed.
    SetCurrentSpeed(CurrentSpeed() / WEAK_SPEED_DIVIDER);
    SetAnimBool(WEAK, true);
    _inCoroutine = false;
    // From here SetInHellCom(0) returns early, so a weak player does not start another countdown.
    _weak = true;
}

int Player::StackCount() const {
    const auto* stack = _stack.Get();
    return stack ? int(stack->Items().size()) : 0;
}

std::optional<Tools> Player::ShownTool() const {
    // Takes the first active tool in list order; the tool's own active flag is what counts as
    // shown.
    for (const ToolsData& tool : _toolsData)
        if (const ih::SceneObject* o = tool._toolsPrefab.Get(); o && o->ActiveSelf())
            return tool._type;
    return std::nullopt;
}

// --- ICollecter ------------------------------------------------------------------------

PallimorTools::Vault::Account* Player::Account() {
    // Opened on first need, because the vault may not be ready when the player starts. Until it
    // is, this gives null and the next call tries again, so callers must test the result.
    if (!_account && Vault::IsInitialized()) _account = Vault::OpenAccount(ID);
    return _account;
}

void Player::OnCollectRessource(Currency* currency, float value) {
    // Written as !(value > 0) so that NaN is turned away too, which value <= 0 would let through.
    // Infinity passes this test and is caught by the next one.
    if (!currency || currency->icon == MONEY_ICON || !(value > 0)) return;
    // A harvest hands over a few units; a value no count can hold is a broken zone.
    if (!std::isfinite(value) || value > float(std::numeric_limits<int>::max() / 2)) {
        ih::Log::Warning("[Player] ignored a harvest of " + std::to_string(value) + " " +
                         currency->Name());
        return;
    }
    auto* account = Account();
    if (!account) return;
    // Part of a unit counts as a whole one: 2.1 gives 3 gains of 1, made one by one at the
    // player's position. The limit above keeps the cast in range, since half the largest int
    // rounds to 2^30 as a float and still fits.
    const int units = int(std::ceil(value));
    for (int i = 0; i < units; ++i)
        account->Gain(currency, 1, GetTransform().Position());
}

ih::Vec3 Player::Position(const Currency* currency) {
    // The top of the visual stack is the target when that stack's filter accepts the currency;
    // otherwise the point is COLLECT_HEIGHT above the player.
    auto* stack = _visualStack.Get();
    if (currency && stack && stack->CheckIfIsFiltered(currency)) return stack->GetLastStackPos();
    return GetTransform().Position() + ih::Vec3(0, COLLECT_HEIGHT, 0);
}

bool Player::IsMoving() {
    const SimpleMovementState* state = _simpleState.Get();
    return state && state->IsMoving();
}

// --- operations ------------------------------------------------------------------------

void Player::OnTouchDown(const PallimorTools::TouchInput::FingerTouch&) {
    // Touches count while the joystick is enabled; at other times the flag keeps its value.
    if (const auto* joystick = _characterJoystick.Get(); joystick && joystick->IsEnabled())
        _isTouch = true;
}

void Player::OnTouchUp(const PallimorTools::TouchInput::FingerTouch&) {
    if (const auto* joystick = _characterJoystick.Get(); joystick && joystick->IsEnabled())
        _isTouch = false;
}

void Player::SetTool(Tools type, bool value) {
    // One pass shows the tools of the given type and hides the others. With value false it hides
    // the whole list, whatever the type.
    for (ToolsData& tool : _toolsData)
        if (ih::SceneObject* o = tool._toolsPrefab.Get()) o->SetActive(value && tool._type == type);
}

void Player::SetHarvestAnimation(Tools type, bool value) {
    // A change of tool must end the old one first: FORK false after AXE true would hide the axe as
    // well. The animator flags are separate, so starting AXE does not clear the one for FORK.
    SetTool(type, value);
    switch (type) {
        case Tools::FORK:
            SetAnimBool(HARVESTING_FORK, value);
            break;
        case Tools::AXE:
            SetAnimBool(HARVESTING_AXE, value);
            break;
        case Tools::ROD:
            SetAnimBool(HARVESTING_ROD, value);
            break;
        case Tools::SYCTHE:
            SetAnimBool(HARVESTING_SCYTHE, value);
            break;
    }
}

void Player::GetRessource() {
    // A strike outside a zone finds no current zone and yields nothing.
    if (RessourceZone* zone = _currentZone.Get()) zone->ChangeRessourceStep();
}

void Player::ShowVaultDrawer(bool show) {
    if (auto* drawer = _draw.Get()) drawer->Owner().SetActive(show);
}

void Player::SetVirtualJoystick(bool enabled) {
    if (auto* joystick = _characterJoystick.Get()) joystick->SetEnabled(enabled);
}

void Player::SetSpeed(float speed) {
    // Bypasses the buffer, so this speed lasts until the next hell zone, speed upgrade or weakness
    // changes it.
    SetCurrentSpeed(speed);
}

void Player::UpdateAccount(const Currency* currency) {
    if (auto* account = Account()) account->Spend(currency, 1, GetTransform().Position());
}

void Player::RemoveCurrencyOnBag(const Currency* currency) {
    // Matches by pointer and removes one entry, the first, even when the bag holds several of that
    // currency. One unit is spent to go with it, which keeps the list and the account in step; a
    // currency not in the bag costs nothing.
    auto it = std::find(_itemInBag.begin(), _itemInBag.end(), currency);
    if (it == _itemInBag.end()) return;
    _itemInBag.erase(it);
    UpdateAccount(currency);
    _bagIsFull = false;
}

void Player::GainMoney() {
    // A full bag blocks the money too, until RemoveCurrencyOnBag frees a place.
    if (_bagIsFull) return;
    if (auto* account = Account())
        account->Gain(Vault::MainCurrency(), GAIN_MONEY_AMOUNT, GetTransform().Position());
}

// --- model components ------------------------------------------------------------------

void HarvestAnimationEvent::Strike() {
    if (Player* player = _player.Get()) {
        // The tool is read before the zone advances, so the sound fits the tool in hand even if
        // that step puts it away. With no tool shown the strike is silent but still counts.
        if (std::optional<Tools> tool = player->ShownTool()) GameSounds::Strike(int(*tool));
        player->GetRessource();
    }
}

void PlayerFeedbacks::ForkHit() {
    for (auto& fx : forkHit)
        if (ih::ParticleSystem* p = fx.Get()) p->Play();
}

void Follow::Update() {
    // The offset is added in world axes, so it does not swing round when the target turns.
    if (const ih::Transform* target = _target.Get())
        GetTransform().SetPosition(target->Position() + _offset);
}

void RandomAnimationStart::Start() {
    if (!_animator) _animator = GetComponent<ih::AnimationController>();
    ih::AnimationController* anim = _animator.Get();
    if (!anim || !anim->HasStateMachine()) return;
    // A random starting point keeps copies of one character that appear together from moving in
    // step.
    float at = ih::Random::Range(0.0f, 1.0f);
    if (at >= 1) at = 0;  // [0, 1): the end of a loop is its start
    // Restarts the current state of layer 0 part of the way in; 0.25 begins a quarter through the
    // loop.
    anim->Play(anim->CurrentStateHash(0), 0, at);
}
