/*
 * Covers and uncovers the whole screen by driving one of two child animators, picked by _mode.
 * Transitioner::Close shows the cover, switches on the mode's child and gives it a callback; the
 * child's routine ends in Closed, which runs the caller's callback, raises OnClosed and hides the
 * covered menus. Open takes the mirrored path to Opened. Awake copies the look into the animators
 * before either is used. Both animators number their calls with _generation, so a routine that
 * ends can tell whether a newer call has replaced it.
 */
#include "PallimorTools/MenuManager/Transitioner.hpp"

#include "PallimorTools/MenuManager/Menu.hpp"
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <algorithm>

using namespace PallimorTools::Menus::Transitions;

IH_TYPE(PallimorTools::Menus::Transitions::UiFader) {
    t.Field("_background", &UiFader::_background);
    t.Field("_closeDuration", &UiFader::_closeDuration);
    t.Field("_openDuration", &UiFader::_openDuration);
}
IH_TYPE(PallimorTools::Menus::Transitions::UiSizeAnimator) {
    t.Field("_background", &UiSizeAnimator::_background);
    t.Field("_spriteImage", &UiSizeAnimator::_spriteImage);
    t.Field("_fullSize", &UiSizeAnimator::_fullSize);
    t.Field("_closeDuration", &UiSizeAnimator::_closeDuration);
    t.Field("_openDuration", &UiSizeAnimator::_openDuration);
}
IH_TYPE(PallimorTools::Menus::Transitions::FullScreenUi) {}
IH_TYPE(PallimorTools::Menus::Transitions::Transitioner) {
    t.Field("_mode", &Transitioner::_mode);
    t.Field("_startClosed", &Transitioner::_startClosed);
    t.Field("_autoOpenAtStart", &Transitioner::_autoOpenAtStart);
    t.Field("_hideAllMenusOnClosed", &Transitioner::_hideAllMenusOnClosed);
    t.Field("_sprite", &Transitioner::_sprite);
    t.Field("_color", &Transitioner::_color);
    t.Field("_closeDuration", &Transitioner::_closeDuration);
    t.Field("_closeCurve", &Transitioner::_closeCurve);
    t.Field("_openDuration", &Transitioner::_openDuration);
    t.Field("_openCurve", &Transitioner::_openCurve);
}

namespace PallimorTools::Menus::Transitions {
namespace {

double RealNow() {
    return ih::Engine::Current().GetTime().unscaledTime;
}

void Activate(ih::Component& c) {
    if (!c.Owner().ActiveSelf()) c.Owner().SetActive(true);
}

}  // namespace

// --- the colour fade -------------------------------------------------------------------

ih::CanvasGroup* UiFader::CanvasGroup() {
    if (!m_canvasGroup) m_canvasGroup = ih::Ref<ih::CanvasGroup>(GetComponent<ih::CanvasGroup>());
    return m_canvasGroup.Get();
}

void UiFader::Setup(const ih::Color& color, float closeDuration, float openDuration) {
    if (ih::Image* b = _background.Get()) b->color = color;
    _closeDuration = closeDuration;
    _openDuration = openDuration;
}

// Gives no completion callback, and the one of a fade stopped here is dropped.
void UiFader::CloseInstantly() {
    Activate(*this);
    StopRoutine(_fader);
    _fader = {};
    // Raising the number tells an opening whose onEnd made this call not to switch the object off
    // afterwards.
    ++_generation;
    if (ih::CanvasGroup* g = CanvasGroup()) g->alpha = 1;
}

void UiFader::Close(const ih::AnimationCurve& curve, std::function<void()> onEnd) {
    Activate(*this);
    Run(0, 1, _closeDuration, curve, false, std::move(onEnd));
}

void UiFader::Open(const ih::AnimationCurve& curve, std::function<void()> onEnd) {
    // Does not activate the object itself; Transitioner::Open does that through ActivateModeChild
    // beforehand.
    Run(1, 0, _openDuration, curve, true, std::move(onEnd));
}

void UiFader::Run(float from, float to, float duration, const ih::AnimationCurve& curve,
                  bool opening, std::function<void()> onEnd) {
    StopRoutine(_fader);
    _fader = {};
    const int generation = ++_generation;
    // A fade without duration ends inside StartRoutine, and its onEnd may start the next.
    const ih::RoutineHandle handle = StartRoutine(Fade(ih::Ref<UiFader>(this), generation, from, to,
                                                       duration, curve, opening, std::move(onEnd)));
    // Example: a Close of zero duration takes number 1, and its onEnd calls Open, which takes
    // number 2 and stores its own handle. Back here 2 differs from 1, so the finished fade's
    // handle does not replace the one a later StopRoutine needs.
    if (_generation == generation) _fader = handle;
}

// Static, with the curve and callback by value: the coroutine outlives the call that started it,
// so a reference to the caller's curve could dangle after the first suspension.
ih::Routine UiFader::Fade(ih::Ref<UiFader> self, int generation, float from, float to,
                          float duration, ih::AnimationCurve curve, bool opening,
                          std::function<void()> onEnd) {
    const double start = RealNow();
    if (ih::CanvasGroup* g = self->CanvasGroup()) g->alpha = from;
    // With a duration of 0.5 and a linear curve, 0.125 seconds in gives t = 0.25: alpha 0.25 when
    // closing, 0.75 when opening. A zero duration skips the loop, which also keeps the division
    // below from dividing by zero.
    for (double elapsed = 0; elapsed < duration; elapsed = RealNow() - start) {
        const float t = std::clamp(curve.Evaluate(float(elapsed / duration)), 0.0f, 1.0f);
        if (ih::CanvasGroup* g = self->CanvasGroup()) g->alpha = from + (to - from) * t;
        co_await ih::NextFrame{};
        // The component may be destroyed during the wait; the fade then ends without calling
        // onEnd.
        if (!self) co_return;
    }
    // Frames seldom land exactly on the end time, so the exact final alpha is set here, also for a
    // zero duration.
    if (ih::CanvasGroup* g = self->CanvasGroup()) g->alpha = to;
    if (onEnd) onEnd();
    // A call made by onEnd wins: the object stays on for it.
    if (opening && self && self->_generation == generation) self->Owner().SetActive(false);
}

// --- the sprite mask -------------------------------------------------------------------

ih::RectTransform* UiSizeAnimator::Rect() {
    if (!m_rectTransform)
        m_rectTransform = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    return m_rectTransform.Get();
}

void UiSizeAnimator::Setup(const std::string& sprite, const ih::Color& color, float closeDuration,
                           float openDuration) {
    if (ih::Image* b = _background.Get()) b->color = color;
    if (ih::Image* s = _spriteImage.Get()) s->sprite = sprite;
    _closeDuration = closeDuration;
    _openDuration = openDuration;
}

void UiSizeAnimator::CloseInstantly() {
    Activate(*this);
    StopRoutine(_player);
    _player = {};
    ++_generation;
    if (ih::RectTransform* r = Rect()) r->sizeDelta = ih::Vec2(0);
}

void UiSizeAnimator::Close(const ih::AnimationCurve& curve, std::function<void()> onEnd) {
    Activate(*this);
    Run(true, _closeDuration, curve, std::move(onEnd));
}

void UiSizeAnimator::Open(const ih::AnimationCurve& curve, std::function<void()> onEnd) {
    Run(false, _openDuration, curve, std::move(onEnd));
}

void UiSizeAnimator::Run(bool closing, float duration, const ih::AnimationCurve& curve,
                         std::function<void()> onEnd) {
    StopRoutine(_player);
    _player = {};
    const int generation = ++_generation;
    const ih::RoutineHandle handle = StartRoutine(Resize(
        ih::Ref<UiSizeAnimator>(this), generation, closing, duration, curve, std::move(onEnd)));
    if (_generation == generation) _player = handle;
}

ih::Routine UiSizeAnimator::Resize(ih::Ref<UiSizeAnimator> self, int generation, bool closing,
                                   float duration, ih::AnimationCurve curve,
                                   std::function<void()> onEnd) {
    const double start = RealNow();
    const ih::Vec2 full = self->_fullSize;
    if (ih::RectTransform* r = self->Rect()) r->sizeDelta = closing ? full : ih::Vec2(0);
    for (double elapsed = 0; elapsed < duration; elapsed = RealNow() - start) {
        // Not clamped, so a curve may overshoot. With a full width of 1000, t = 0.25 gives 750
        // when closing and 250 when opening; t = 1.1 opens to 1100.
        const float t = curve.Evaluate(float(elapsed / duration));
        if (ih::RectTransform* r = self->Rect())
            r->sizeDelta = closing ? full - full * t : full * t;
        co_await ih::NextFrame{};
        if (!self) co_return;
    }
    // Closing must end at exactly zero, or part of the rectangle could stay open. An opening keeps
    // its last size, since the object is normally switched off just below and the next animation
    // sets its own start size.
    if (closing)
        if (ih::RectTransform* r = self->Rect()) r->sizeDelta = ih::Vec2(0);
    if (onEnd) onEnd();
    if (!closing && self && self->_generation == generation) self->Owner().SetActive(false);
}

// --- full-screen rectangle -------------------------------------------------------------

void FullScreenUi::LateUpdate() {
    // Both lookups are repeated until they succeed; without a canvas above it the component has no
    // effect. Position and size are copied again on each LateUpdate, so a canvas that changes is
    // followed.
    if (!m_rect) m_rect = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    if (!m_copy)
        if (ih::Transform* parent = GetTransform().Parent())
            if (ih::Canvas* canvas = parent->Owner().GetComponentInParent<ih::Canvas>())
                m_copy = ih::Ref<ih::RectTransform>(canvas->GetComponent<ih::RectTransform>());
    ih::RectTransform* own = m_rect.Get();
    ih::RectTransform* copy = m_copy.Get();
    if (!own || !copy) return;
    GetTransform().SetPosition(copy->GetTransform().Position());
    own->sizeDelta = copy->rect().Size();
}

// --- the transitioner ------------------------------------------------------------------

UiFader* Transitioner::Fader() {
    if (!m_fader) m_fader = ih::Ref<UiFader>(GetComponentInChildren<UiFader>(true));
    return m_fader.Get();
}

UiSizeAnimator* Transitioner::SizeAnimator() {
    if (!m_sizeAnimator)
        m_sizeAnimator = ih::Ref<UiSizeAnimator>(GetComponentInChildren<UiSizeAnimator>(true));
    return m_sizeAnimator.Get();
}

ih::CanvasGroup* Transitioner::CanvasGroup() {
    if (!m_canvasGroup) m_canvasGroup = ih::Ref<ih::CanvasGroup>(GetComponent<ih::CanvasGroup>());
    return m_canvasGroup.Get();
}

void Transitioner::Awake() {
    Slot::Set(this);
    // Must outlive scene loads, since it covers the screen while one scene replaces another.
    ih::Engine::Current().Scenes().DontDestroyOnLoad(Owner());
    // Content is edited as files: the animators take the authored look when it loads.
    ApplySettings();
}

void Transitioner::OnDestroy() {
    Slot::Clear(this);
}

void Transitioner::ApplySettings() {
    if (UiFader* f = Fader()) f->Setup(_color, _closeDuration, _openDuration);
    if (UiSizeAnimator* s = SizeAnimator())
        s->Setup(_sprite, _color, _closeDuration, _openDuration);
    ActivateModeChild();
    if (!_startClosed) _autoOpenAtStart = false;
}

void Transitioner::ActivateModeChild() {
    // Runs again on each Close and Open: it picks up a changed _mode and switches back on the
    // animator that a finished opening switched off.
    if (UiFader* f = Fader()) f->Owner().SetActive(_mode == EMode::ColorFade);
    if (UiSizeAnimator* s = SizeAnimator()) s->Owner().SetActive(_mode == EMode::SpriteMask);
}

void Transitioner::SetCovering(bool covering) {
    if (ih::CanvasGroup* g = CanvasGroup()) {
        g->alpha = covering ? 1.0f : 0.0f;
        g->blocksRaycasts = covering;
    }
}

void Transitioner::Start() {
    StartRoutine(OpenAtStart(ih::Ref<Transitioner>(this)));
}

ih::Routine Transitioner::OpenAtStart(ih::Ref<Transitioner> self) {
    if (self->_startClosed) {
        self->SetCovering(true);
        if (self->_mode == EMode::ColorFade) {
            if (UiFader* f = self->Fader()) f->CloseInstantly();
        } else if (UiSizeAnimator* s = self->SizeAnimator()) {
            s->CloseInstantly();
        }
    }
    co_await ih::WaitSeconds(INIT_DELAY);
    if (!self) co_return;
    // A close asked for meanwhile (a quick start-up) must not be undone by this opening.
    if (self->_startClosed && self->_autoOpenAtStart && !self->_called) self->Open();
}

void Transitioner::Close(std::function<void()> onEnd) {
    _called = true;
    // Comes before the animation's first frame: with the group's alpha still at 0 from the last
    // opening, the animation would be invisible.
    SetCovering(true);
    ActivateModeChild();
    // Stored before the animator starts, because a zero duration reaches Closed inside the call
    // below. A second Close replaces the callback, so the first one's is lost.
    _onClosed = std::move(onEnd);
    // The animation may finish after the transitioner is destroyed; the reference then tests
    // empty, where a raw this would dangle.
    ih::Ref<Transitioner> self(this);
    auto closed = [self] {
        if (self) self->Closed();
    };
    if (_mode == EMode::ColorFade) {
        if (UiFader* f = Fader()) f->Close(_closeCurve, closed);
    } else if (UiSizeAnimator* s = SizeAnimator()) {
        s->Close(_closeCurve, closed);
    }
}

void Transitioner::Closed() {
    // The menus on screen when it is covered; one that the callbacks show (a close without
    // duration runs what follows it inside them) stays.
    std::vector<ih::Ref<Menu>> covered;
    // The list is taken before the callbacks and held as references, since a callback may destroy
    // a menu.
    if (MenuManager* m = _hideAllMenusOnClosed ? MenuManager::Registered() : nullptr)
        for (Menu* menu : m->ShownOrAlmostMenus())
            covered.emplace_back(menu);
    // Emptied before the call, so that a callback which calls Close again can store its own
    // without losing it.
    if (auto onClosed = std::exchange(_onClosed, nullptr)) onClosed();
    OnClosed.Invoke();
    for (const ih::Ref<Menu>& menu : covered)
        if (Menu* m = menu.Get(); m && m->IsShownOrAlmost()) m->HideImmediately();
}

void Transitioner::Open(std::function<void()> onEnd) {
    _called = true;
    ih::Log::Info("Transition open");
    ActivateModeChild();
    _onOpened = std::move(onEnd);
    ih::Ref<Transitioner> self(this);
    auto opened = [self] {
        if (self) self->Opened();
    };
    if (_mode == EMode::ColorFade) {
        if (UiFader* f = Fader()) f->Open(_openCurve, opened);
    } else if (UiSizeAnimator* s = SizeAnimator()) {
        s->Open(_openCurve, opened);
    }
}

void Transitioner::Opened() {
    // Touches stay blocked until the uncovering ends. This has to precede the callbacks: a Close
    // made by one of them would otherwise be uncovered right after it started.
    SetCovering(false);
    if (auto onOpened = std::exchange(_onOpened, nullptr)) onOpened();
    OnOpened.Invoke();
}

}  // namespace PallimorTools::Menus::Transitions
