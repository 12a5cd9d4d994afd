// The screen transitioner: a full-screen cover that hides the game while a level loads and
// uncovers it afterwards, either as a colour fade (UiFader) or as a sprite mask that
// shrinks to cover and grows to uncover (UiSizeAnimator). Animations run in real time.
//
// Closed: the cover is opaque and blocks touches. Open: invisible, touches pass. Close and
// Open may be called in any state; each animator stops its running routine before
// starting the next, so the later call wins and the earlier one's callback never runs.
#pragma once

#include "core/Singleton.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"
#include "platform/ui/Graphics.hpp"

#include <functional>
#include <string>

namespace PallimorTools::Menus::Transitions {

// Fades its UI group in (covering) and out (uncovering).
class UiFader : public ih::Component {
    IH_CLASS(UiFader, ih::Component)

    ih::Ref<ih::Image> _background;  // the full-screen image
    float _closeDuration = 0.5f;     // real seconds
    float _openDuration = 0.5f;

public:
    // Copies the transitioner's look: the background colour and both durations.
    void Setup(const ih::Color& color, float closeDuration, float openDuration);
    // Activates the object, stops the running fade, alpha 1.
    void CloseInstantly();
    // Activates the object and fades 0 → 1 along `curve`, then calls `onEnd`.
    void Close(const ih::AnimationCurve& curve, std::function<void()> onEnd = {});
    // Fades 1 → 0 along `curve`, calls `onEnd` and deactivates the object. The object must
    // be active (a Close did it).
    void Open(const ih::AnimationCurve& curve, std::function<void()> onEnd = {});

    ih::CanvasGroup* CanvasGroup();
    bool IsAnimating() const { return _fader.IsRunning(); }

private:
    void Run(float from, float to, float duration, const ih::AnimationCurve& curve, bool opening,
             std::function<void()> onEnd);
    static ih::Routine Fade(ih::Ref<UiFader> self, int generation, float from, float to,
                            float duration, ih::AnimationCurve curve, bool opening,
                            std::function<void()> onEnd);
    ih::Ref<ih::CanvasGroup> m_canvasGroup;
    ih::RoutineHandle _fader;
    int _generation = 0;  // of the latest call: a later call wins over a running fade
};

// Sizes its rectangle between _fullSize (open) and zero (closed).
class UiSizeAnimator : public ih::Component {
    IH_CLASS(UiSizeAnimator, ih::Component)

    ih::Ref<ih::Image> _background;   // in the cover colour
    ih::Ref<ih::Image> _spriteImage;  // shows the mask sprite
    ih::Vec2 _fullSize{0, 0};         // size delta when fully open
    float _closeDuration = 0.5f;      // real seconds
    float _openDuration = 0.5f;

public:
    // Copies the transitioner's look: the sprite, the background colour and both durations.
    void Setup(const std::string& sprite, const ih::Color& color, float closeDuration,
               float openDuration);
    // Activates the object, stops the running animation, size zero.
    void CloseInstantly();
    // Activates the object and sizes _fullSize → 0 along `curve` (unclamped), then `onEnd`.
    void Close(const ih::AnimationCurve& curve, std::function<void()> onEnd = {});
    // Sizes 0 → _fullSize × curve, calls `onEnd` and deactivates the object.
    void Open(const ih::AnimationCurve& curve, std::function<void()> onEnd = {});

    ih::RectTransform* Rect();
    bool IsAnimating() const { return _player.IsRunning(); }

private:
    void Run(bool closing, float duration, const ih::AnimationCurve& curve,
             std::function<void()> onEnd);
    static ih::Routine Resize(ih::Ref<UiSizeAnimator> self, int generation, bool closing,
                              float duration, ih::AnimationCurve curve,
                              std::function<void()> onEnd);
    ih::Ref<ih::RectTransform> m_rectTransform;
    ih::RoutineHandle _player;
    int _generation = 0;
};

// Keeps its rectangle at the position and size of the nearest canvas above it.
class FullScreenUi : public ih::Component {
    IH_CLASS(FullScreenUi, ih::Component)

public:
    void LateUpdate() override;

private:
    ih::Ref<ih::RectTransform> m_rect;
    ih::Ref<ih::RectTransform> m_copy;
};

class Transitioner : public ih::Component {
    IH_CLASS(Transitioner, ih::Component)

public:
    enum class EMode { ColorFade = 0, SpriteMask = 1 };

    static constexpr float INIT_DELAY = 0.5f;  // game seconds before the opening at start

private:
    EMode _mode = EMode::ColorFade;
    bool _startClosed = true;
    bool _autoOpenAtStart = true;  // only with _startClosed
    bool _hideAllMenusOnClosed = true;
    std::string _sprite;  // atlas sprite of the sprite mask
    ih::Color _color{0, 0, 0, 1};
    float _closeDuration = 0.5f;     // real seconds
    ih::AnimationCurve _closeCurve;  // required: evaluated as authored
    float _openDuration = 0.5f;
    ih::AnimationCurve _openCurve;

public:
    // Raised every time covering / uncovering completes.
    ih::Event<> OnClosed;
    ih::Event<> OnOpened;

    // The live transitioner (per run), or none.
    static Transitioner* Instance() { return Slot::Get(); }
    static bool Exists() { return Instance() != nullptr; }

    // Covers the screen, then calls `onEnd`; the menus shown when it is covered are hidden
    // at once after the callbacks (with _hideAllMenusOnClosed). Either call made before the
    // opening at start takes its place.
    void Close(std::function<void()> onEnd = {});
    // Logs "Transition open", uncovers the screen, then calls `onEnd`.
    void Open(std::function<void()> onEnd = {});

    // Copies the authored look into the animators, activates the current mode's animator
    // and deactivates the other; _autoOpenAtStart is cleared without _startClosed.
    void ApplySettings();

    UiFader* Fader();
    UiSizeAnimator* SizeAnimator();
    ih::CanvasGroup* CanvasGroup();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    static ih::Routine OpenAtStart(ih::Ref<Transitioner> self);
    void ActivateModeChild();
    void SetCovering(bool covering);
    void Closed();
    void Opened();

    ih::Ref<UiFader> m_fader;
    ih::Ref<UiSizeAnimator> m_sizeAnimator;
    ih::Ref<ih::CanvasGroup> m_canvasGroup;
    std::function<void()> _onClosed;
    std::function<void()> _onOpened;
    bool _called = false;  // Close or Open was asked for
    // Per engine.
    using Slot = PallimorTools::Core::DesignPatterns::InstanceSlot<Transitioner>;
};

}  // namespace PallimorTools::Menus::Transitions

IH_ENUM(PallimorTools::Menus::Transitions::Transitioner::EMode, ColorFade, SpriteMask)
