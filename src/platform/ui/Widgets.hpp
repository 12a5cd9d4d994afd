// Interactive widgets on the UI canvas: toggle, slider, text field and drop-down, and the
// pointer interface that lets a widget follow the finger that pressed it.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/input/Input.hpp"
#include "platform/reflect/AuthoredEvent.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

#include <string>
#include <vector>

namespace ih {

// A UI component that takes a pointer pressed over its object (or over a child) and hears
// that pointer's moves and release. The nearest one above the hit graphic, or a nearer
// Button, takes the press.
class PointerTarget {
public:
    virtual ~PointerTarget() = default;
    // False: not now (not interactable); the press goes nowhere.
    virtual bool OnPointerDown(const Vec2& screenPoint) = 0;
    // Whether a press on a button or widget under it that turns into a drag is handed to
    // this one (scroll views).
    virtual bool TakesDragsFromChildren() const { return false; }
    virtual void OnPointerDrag(const Vec2& /*screenPoint*/) {}
    // `over`: released over this widget (a tap or a drag that came back).
    virtual void OnPointerUp(const Vec2& /*screenPoint*/, bool /*over*/) {}
    virtual void OnPointerCancel() {}
};

// Whether `c` and every UI group above it let it be used.
bool IsUiInteractable(const Component& c, bool ownFlag);

// A two-state switch: a tap flips `isOn`; `graphic` (a check mark) shows while on.
class Toggle : public Component, public PointerTarget {
    IH_CLASS(Toggle, Component)

public:
    bool interactable = true;
    bool isOn = false;
    Ref<Graphic> graphic;

    AuthoredEvent<bool> onValueChanged;

    // Sets the state; raises onValueChanged when it changed and `notify`.
    void SetIsOn(bool value, bool notify = true);
    void Flip() { SetIsOn(!isOn); }

    bool OnPointerDown(const Vec2&) override;
    void OnPointerUp(const Vec2&, bool over) override;
    void Awake() override { ShowState(); }

private:
    void ShowState();
};

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between `minValue` and `maxValue` set by pressing or dragging along the widget's
// rectangle; `fillRect` stretches from the start to the value and `handleRect` sits on it.
class Slider : public Component, public PointerTarget {
    IH_CLASS(Slider, Component)

public:
    bool interactable = true;
    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    float value = 0;

    AuthoredEvent<float> onValueChanged;

    // Held in range (and rounded with wholeNumbers); raises onValueChanged when it changed.
    void SetValue(float v, bool notify = true);
    // 0 … 1 along the direction.
    float NormalizedValue() const;
    void SetNormalizedValue(float t, bool notify = true);
    bool Dragging() const { return _dragging; }

    bool OnPointerDown(const Vec2& p) override;
    void OnPointerDrag(const Vec2& p) override;
    void OnPointerUp(const Vec2&, bool) override { _dragging = false; }
    void OnPointerCancel() override { _dragging = false; }
    void Awake() override;

private:
    float Clamped(float v) const;
    void ShowValue();
    void SetFromPoint(const Vec2& p);
    bool _dragging = false;
};

enum class InputContentType { Standard, IntegerNumber, DecimalNumber };

// A one-line text field: a tap focuses it and starts the platform's text entry (the
// keyboard on phones); typed text is appended at the caret, Backspace removes the last
// character, Return or a tap elsewhere ends the edit and Escape restores the text it had.
// Text is kept as valid UTF-8 of at most `characterLimit` code points (0: MAX_LENGTH).
class InputField : public Component, public PointerTarget {
    IH_CLASS(InputField, Component)

public:
    static constexpr int MAX_LENGTH = 1024;
    static constexpr float CARET_BLINK = 0.53f;  // seconds of real time per phase

    bool interactable = true;
    Ref<Text> textComponent;
    Ref<Graphic> placeholder;  // shown while the text is empty and the field not focused
    std::string text;
    int characterLimit = 0;
    InputContentType contentType = InputContentType::Standard;

    AuthoredEvent<const std::string&> onValueChanged;
    AuthoredEvent<const std::string&> onEndEdit;

    void SetText(std::string value, bool notify = true);
    bool IsFocused() const { return _focused; }
    void Focus();
    // Ends the edit: raises onEndEdit with the text (kept) or restores the text it had.
    void EndEdit(bool keep = true);
    // Valid UTF-8 of `input`, limited to the field's length and content type.
    std::string Filter(std::string_view input) const;
    int Limit() const;

    bool OnPointerDown(const Vec2&) override;
    void OnPointerUp(const Vec2&, bool over) override;
    void Update() override;
    void OnDisable() override;

private:
    void OnTextEntry(const TextEntryEvent& e);
    void Show();
    bool _focused = false;
    std::string _before;
    Subscription _entry;
    Subscription _touches;
};

// A button showing the chosen option; a tap opens a list of every option (instances of
// `itemTemplate` under `list`), a tap on one chooses it and closes the list.
class Dropdown : public Component, public PointerTarget {
    IH_CLASS(Dropdown, Component)

public:
    bool interactable = true;
    Ref<Text> captionText;
    Ref<RectTransform> list;   // inactive until opened
    Ref<Button> itemTemplate;  // a button with a Text under it; inactive
    std::vector<std::string> options;
    int value = 0;

    AuthoredEvent<int> onValueChanged;

    void SetValue(int index, bool notify = true);
    void Show();
    void Hide();
    bool IsExpanded() const { return _expanded; }
    const std::vector<Ref<Button>>& Items() const { return _items; }

    bool OnPointerDown(const Vec2&) override;
    void OnPointerUp(const Vec2&, bool over) override;
    void Awake() override { ShowCaption(); }
    void OnDisable() override { Hide(); }

private:
    void ShowCaption();
    std::vector<Ref<Button>> _items;
    std::vector<Subscription> _clicks;
    bool _expanded = false;
};

// Children of this rectangle are drawn and hit only inside it (screen-space canvases;
// world-space canvases are not cut). Axis-aligned quads are cut exactly, rotated ones are
// kept whole when they touch it.
class RectMask : public Component {
    IH_CLASS(RectMask, Component)
};

// A view that drags its `content` inside `viewport` (its own rectangle when unset): a drag
// that starts on it, or on a button inside it once the finger has moved DRAG_THRESHOLD,
// moves the content; clamped so the content never leaves the view, with inertia after the
// release.
class ScrollRect : public Component, public PointerTarget {
    IH_CLASS(ScrollRect, Component)

public:
    static constexpr float DRAG_THRESHOLD = 0.1f;  // inches of finger travel

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second

    // 0 … 1 per axis: (0, 0) the content's lower-left corner in view, (0, 1) its top.
    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 position);
    Vec2 Velocity() const { return _velocity; }
    bool Dragging() const { return _dragging; }

    bool OnPointerDown(const Vec2& p) override;
    void OnPointerDrag(const Vec2& p) override;
    void OnPointerUp(const Vec2&, bool) override { _dragging = false; }
    void OnPointerCancel() override { _dragging = false; }
    bool TakesDragsFromChildren() const override { return true; }
    void LateUpdate() override;

private:
    // Canvas units per screen pixel, from the content's parent.
    Vec2 ToLocal(const Vec2& screenDelta) const;
    // How far the content may move (anchored position range per axis).
    void Range(Vec2& lo, Vec2& hi) const;
    void Clamp();
    Vec2 _last{0.0f};
    Vec2 _velocity{0.0f};
    bool _dragging = false;
};

}  // namespace ih

IH_ENUM(ih::SliderDirection, LeftToRight, RightToLeft, BottomToTop, TopToBottom)
IH_ENUM(ih::InputContentType, Standard, IntegerNumber, DecimalNumber)
