/*
 * Turns units of one currency into another, one unit at a time. ConvertInteractZone::Update takes
 * payment from the player through CanFeed and AddStack; AddStack moves the amount into a buffer
 * account, raises the queue count and makes sure ConvertRoutine runs. Once per period that routine
 * has ConvertOne pay into the output account and remove the input from the buffer. Count and
 * buffer must change together, because Start rebuilds the queue from the buffer's balance.
 */
#include "zones/ConvertZone.hpp"

#include "economy/Vault.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/UiTweens.hpp"
#include "player/Player.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ConvertZone) {
    t.Field("_accountId", &ConvertZone::_accountId);
    t.Field("_moneyToConvert", &ConvertZone::_moneyToConvert);
    t.Field("_moneyToStack", &ConvertZone::_moneyToStack);
    t.Field("_generatorLocation", &ConvertZone::_generatorLocation);
    t.Field("_moneyStack", &ConvertZone::_moneyStack);
    t.Field("_convertCanvas", &ConvertZone::_convertCanvas);
    t.Field("_convertFillAmount", &ConvertZone::_convertFillAmount);
    t.Field("_convertImg", &ConvertZone::_convertImg);
    t.Field("_stackText", &ConvertZone::_stackText);
    t.Field("_convertText", &ConvertZone::_convertText);
    t.Field("_convertTimer", &ConvertZone::_convertTimer);
    t.Field("_angelVisuals", &ConvertZone::_angelVisuals);
    t.Field("_getRessourceFX", &ConvertZone::_getRessourceFX);
    t.Field("_endConvertFX", &ConvertZone::_endConvertFX);
    t.Field("_animators", &ConvertZone::_animators);
}

IH_TYPE(ConvertInteractZone) {
    t.Field("_interactStopTimer", &ConvertInteractZone::_interactStopTimer);
    t.Field("_interactTimer", &ConvertInteractZone::_interactTimer);
}

using PallimorTools::UnlockZone::IInteracter;
namespace Vault = PallimorTools::Vault;

namespace {
// A whole, non-negative number of units (amounts are authored as floats).
int Whole(float amount) {
    // Zero, negative, infinite and NaN amounts all count as 0; the cap of 1e9 below keeps the cast
    // inside int's range. 2.9 becomes 2.
    if (!std::isfinite(amount) || amount <= 0) return 0;
    return int(std::min(std::trunc(double(amount)), 1e9));
}

std::string IconOf(const Vault::Currency* currency) {
    return currency ? currency->icon : std::string();
}
}  // namespace

// --- the machine ---------------------------------------------------------------------------

int ConvertZone::UnitInput() const {
    // An authored 0.5 becomes 0, and CanFeed then refuses every player; Start tests for that 0
    // before it divides.
    return Whole(_moneyToConvert.Value);
}

void ConvertZone::OpenAccounts() {
    // Awake and Start both call this: the second call does nothing once the accounts are open, and
    // tries again if the vault was not ready at Awake.
    if (_account || !Vault::Vault::IsInitialized()) return;
    _account = Vault::Vault::OpenAccount(_accountId);
    // Input waiting for conversion has its own account, which keeps it apart from the output that
    // _moneyStack is linked to.
    _accountBuffer = Vault::Vault::OpenAccount(_accountId + BUFFER_SUFFIX);
    if (auto* stack = _moneyStack.Get()) stack->Link(_account);
}

void ConvertZone::Awake() {
    OpenAccounts();
    if (ih::Text* label = _convertText.Get())
        label->text = "<sprite name=" + IconOf(_moneyToConvert.Currency) + "> " +
                      Vault::AmountText(_moneyToConvert.Value) +
                      " <sprite name=Arrow> <sprite name=" + IconOf(_moneyToStack.Currency) + "> " +
                      Vault::AmountText(_moneyToStack.Value);
}

void ConvertZone::Start() {
    OpenAccounts();
    if (ih::SceneObject* canvas = _convertCanvas.Get()) canvas->SetActive(false);
    if (ih::Image* icon = _convertImg.Get()) icon->sprite = IconOf(_moneyToStack.Currency);
    currencyStackToConvert = 0;
    // A buffer of 7 with 3 per unit restores 2 queued units; the odd 1 stays in the buffer
    // account.
    if (_accountBuffer && _moneyToConvert.Currency && UnitInput() > 0)
        currencyStackToConvert = Whole(_accountBuffer->Get(_moneyToConvert.Currency)) / UnitInput();
    ShowQueue();
    if (currencyStackToConvert > 0) {
        const int shown = std::min<int>(currencyStackToConvert, int(_angelVisuals.size()));
        for (int i = 0; i < shown; ++i)
            SetVisual(i, true);
        StartConverting();
    }
}

void ConvertZone::OnDestroy() {
    _fillTween.Kill();
}

bool ConvertZone::CanFeed(Player& player) const {
    // These tests cover what AddStack relies on, and the null checks come first because the
    // balance is read last. A balance equal to one unit's input is enough.
    Vault::Account* account = player.Account();
    return account && _accountBuffer && _moneyToConvert.Currency && UnitInput() > 0 &&
           account->Get(_moneyToConvert.Currency) >= float(UnitInput());
}

void ConvertZone::AddStack(Player& player) {
    if (!CanFeed(player)) return;
    const Vault::Currency* input = _moneyToConvert.Currency;
    const float amount = float(UnitInput());
    // The jump's start point is asked for before Spend, while the player still holds the currency.
    Vault::Vault::CurrencyJumpAnimation(input, player.Position(input), GetTransform().Position(),
                                        FEED_JUMP_DURATION);
    player.Account()->Spend(input, amount);
    ++currencyStackToConvert;
    if (PlayerSave* save = SaveMaster::PlayerSave(); save && save->Ftue.TutoStep == 8)
        save->Ftue.StepCompleted();
    // The count is already raised, so unit n uses visual n - 1. With 3 visuals, the third unit
    // shows index 2 and a fourth shows nothing; ConvertOne hides them by the same rule before it
    // lowers the count.
    if (int(_angelVisuals.size()) >= currencyStackToConvert)
        SetVisual(currencyStackToConvert - 1, true);
    _accountBuffer->Gain(input, amount);
    ShowQueue();
    if (auto* fx = _getRessourceFX.Get()) fx->Play();
    // A routine stopped with the machine's object (switched off mid-conversion) restarts.
    if (!isConverting || !_convertRoutine.IsRunning()) StartConverting();
}

void ConvertZone::ShowQueue() {
    if (ih::Text* label = _stackText.Get()) label->text = std::to_string(currencyStackToConvert);
}

void ConvertZone::SetActiveAnimators(bool active) {
    for (const auto& animator : _animators)
        if (auto* a = animator.Get()) a->SetBool(ACTIVE_PARAMETER, active);
}

void ConvertZone::SetVisual(int index, bool active) {
    if (index < 0 || size_t(index) >= _angelVisuals.size()) return;
    if (ih::SceneObject* o = _angelVisuals[size_t(index)].Get()) o->SetActive(active);
}

void ConvertZone::StartConverting() {
    isConverting = true;
    // Two routines on one queue would both take units from it, so a previous one ends first.
    StopRoutine(_convertRoutine);
    _convertRoutine = StartRoutine(ConvertRoutine(this));
}

void ConvertZone::ConvertOne() {
    if (currencyStackToConvert <= 0) return;
    if (int(_angelVisuals.size()) >= currencyStackToConvert)
        SetVisual(currencyStackToConvert - 1, false);
    --currencyStackToConvert;
    if (auto* fx = _endConvertFX.Get()) fx->Play();
    const ih::Transform* from = _generatorLocation.Get();
    if (_account && _moneyToStack.Currency)
        _account->Gain(_moneyToStack.Currency, _moneyToStack.Value,
                       from ? from->Position() : GetTransform().Position());
    if (_accountBuffer && _moneyToConvert.Currency)
        _accountBuffer->Spend(_moneyToConvert.Currency, float(UnitInput()));
    ShowQueue();
}

// The machine comes in as a Ref, not as a plain this, because it can disappear during the wait;
// each resume tests it before touching a member. The count is read again on every pass, so units
// fed during a run extend it: 5 units at 2 seconds each take about 10 seconds.
ih::Routine ConvertZone::ConvertRoutine(ih::Ref<ConvertZone> self) {
    self->isConverting = true;
    if (ih::SceneObject* canvas = self->_convertCanvas.Get()) canvas->SetActive(true);
    self->SetActiveAnimators(true);
    // A NaN, infinite or negative period becomes 0. It is read once, so a new _convertTimer
    // applies from the next run.
    const float duration =
        std::isfinite(self->_convertTimer) ? std::max(0.0f, self->_convertTimer) : 0.0f;
    while (self && self->currencyStackToConvert > 0) {
        if (ih::Image* fill = self->_convertFillAmount.Get()) {
            fill->fillAmount = 0;
            self->_fillTween = ih::Tweens::FillAmount(*fill, 1, duration)
                                   .SetEase(ih::Ease::Linear)
                                   .OnComplete([self] {
                                       if (self) self->ConvertOne();
                                   });
        }
        co_await ih::WaitSeconds(duration);
        if (!self) co_return;
        // The fill's end converts the unit; without a fill image (or when the tween has not
        // run its last step yet this frame) the unit is converted here, exactly once.
        if (self->_fillTween.IsActive())
            self->_fillTween.Kill(true);
        else if (!self->_convertFillAmount.Get())
            self->ConvertOne();
        self->_fillTween.Reset();
    }
    // The loop also ends when the machine is gone, so the test is repeated before the clean-up.
    if (!self) co_return;
    self->isConverting = false;
    if (ih::SceneObject* canvas = self->_convertCanvas.Get()) canvas->SetActive(false);
    if (ih::Image* fill = self->_convertFillAmount.Get()) fill->fillAmount = 0;
    self->SetActiveAnimators(false);
}

// --- the feeding spot ----------------------------------------------------------------------

void ConvertInteractZone::Awake() {
    _exchangeZone = GetComponentInParent<ConvertZone>();
    if (!_exchangeZone)
        ih::Log::Error("ConvertInteractZone " + std::string(Owner().Name()) +
                       ": no ConvertZone above it; it feeds nothing");
}

Player* ConvertInteractZone::CurrentPlayer() const {
    // Null until a first WaitRoutine has finished, which keeps Update from feeding before that.
    IInteracter* who = _currentInteracter.Get();
    return who ? who->SceneObject().GetComponent<Player>() : nullptr;
}

void ConvertInteractZone::CancelWait() {
    StopRoutine(_waitRoutine);
    _waitRoutine = {};
}

void ConvertInteractZone::OnTriggerStay(ih::Collider& other) {
    Player* player = other.Owner().GetComponent<Player>();
    if (!player) return;
    const bool moving = player->IsMoving();
    if (_isTaken && moving) {
        // Moving again: the next feed waits for a full stand-still again.
        _isTaken = false;
        CancelWait();
    }
    if (!moving && !_isTaken) {
        // Set when the wait begins, not when it ends, so further calls while the player stands
        // still do not restart the wait and put it off again and again.
        _isTaken = true;
        CancelWait();
        _waitRoutine = StartRoutine(WaitRoutine(this, ih::Ref<IInteracter>(player)));
    }
}

void ConvertInteractZone::OnTriggerExit(ih::Collider& other) {
    // Other objects leaving the volume must not cancel the player's wait.
    if (!other.Owner().GetComponent<IInteracter>()) return;
    _isTaken = false;
    CancelWait();
}

ih::Routine ConvertInteractZone::WaitRoutine(ih::Ref<ConvertInteractZone> self,
                                             ih::Ref<IInteracter> who) {
    co_await ih::WaitSeconds(self->_interactStopTimer);
    if (!self) co_return;
    self->_currentInteracter = who;
    self->_interactTimerBuffer = 0;
}

void ConvertInteractZone::Update() {
    if (!_isTaken) return;
    ConvertZone* zone = _exchangeZone.Get();
    Player* player = CurrentPlayer();
    // Returning here also halts the feed timer, so time spent unable to pay adds nothing toward
    // the next feed.
    if (!zone || !player || !zone->CanFeed(*player)) return;
    if (_interactTimerBuffer >= _interactTimer) {
        zone->AddStack(*player);
        ih::HapticFeedback::Play(ih::HapticPreset::LightImpact);
        _interactTimerBuffer = 0;
    }
    // Counted after the test: with _interactTimer 0.5 and frames of 0.25 s, a timer at 0 feeds on
    // the third update and then on every second one, since the frame of a feed already counts
    // toward the next.
    _interactTimerBuffer += ih::Time::DeltaTime();
}

// --- --state-out ---------------------------------------------------------------------------

namespace {
ih::Json CauldronReport() {
    ConvertZone* zone = ih::FindObjectOfType<ConvertZone>(false);
    if (!zone) return nullptr;
    ih::Json j = ih::Json::object();
    j["queue"] = zone->currencyStackToConvert;
    const Vault::Account* out = zone->OutputAccount();
    j["output"] =
        out && zone->MoneyToStack().Currency ? out->Get(zone->MoneyToStack().Currency) : 0.0f;
    // The machine's own position is the fallback; the feeding spot's replaces it when the spot
    // found belongs to this machine.
    ih::Vec3 at = zone->GetTransform().Position();
    if (auto* spot = ih::FindObjectOfType<ConvertInteractZone>(false))
        if (spot->ExchangeZone() == zone) at = spot->GetTransform().Position();
    j["position"] = ih::Json::array({at.x, at.y, at.z});
    return j;
}
}  // namespace

IH_STATE_REPORT(84, "cauldron", CauldronReport)
