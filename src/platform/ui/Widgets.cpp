#include "platform/ui/Widgets.hpp"

#include "platform/input/Input.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

IH_TYPE(ih::Toggle) {
    t.Field("interactable", &ih::Toggle::interactable);
    t.Field("isOn", &ih::Toggle::isOn);
    t.Field("graphic", &ih::Toggle::graphic);
    t.ContentField("onValueChanged", &ih::Toggle::onValueChanged);
}
IH_TYPE(ih::Slider) {
    t.Field("interactable", &ih::Slider::interactable);
    t.Field("fillRect", &ih::Slider::fillRect);
    t.Field("handleRect", &ih::Slider::handleRect);
    t.Field("direction", &ih::Slider::direction);
    t.Field("minValue", &ih::Slider::minValue);
    t.Field("maxValue", &ih::Slider::maxValue);
    t.Field("wholeNumbers", &ih::Slider::wholeNumbers);
    t.Field("value", &ih::Slider::value);
    t.ContentField("onValueChanged", &ih::Slider::onValueChanged);
}
IH_TYPE(ih::InputField) {
    t.Field("interactable", &ih::InputField::interactable);
    t.Field("textComponent", &ih::InputField::textComponent);
    t.Field("placeholder", &ih::InputField::placeholder);
    t.Field("text", &ih::InputField::text);
    t.Field("characterLimit", &ih::InputField::characterLimit);
    t.Field("contentType", &ih::InputField::contentType);
    t.ContentField("onValueChanged", &ih::InputField::onValueChanged);
    t.ContentField("onEndEdit", &ih::InputField::onEndEdit);
}
IH_TYPE(ih::Dropdown) {
    t.Field("interactable", &ih::Dropdown::interactable);
    t.Field("captionText", &ih::Dropdown::captionText);
    t.Field("list", &ih::Dropdown::list);
    t.Field("itemTemplate", &ih::Dropdown::itemTemplate);
    t.Field("options", &ih::Dropdown::options);
    t.Field("value", &ih::Dropdown::value);
    t.ContentField("onValueChanged", &ih::Dropdown::onValueChanged);
}

namespace ih {

bool IsUiInteractable(const Component& c, bool ownFlag) {
    if (!ownFlag) return false;
    for (const Transform* t = &c.GetTransform(); t; t = t->Parent()) {
        const CanvasGroup* g = t->Owner().GetComponent<CanvasGroup>();
        if (!g || !g->IsEnabled()) continue;
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

// --- toggle --------------------------------------------------------------------------------

void Toggle::SetIsOn(bool v, bool notify) {
    const bool changed = v != isOn;
    isOn = v;
    ShowState();
    if (changed && notify) onValueChanged.Invoke(isOn);
}

void Toggle::ShowState() {
    if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
}

bool Toggle::OnPointerDown(const Vec2&) {
    return IsUiInteractable(*this, interactable);
}

void Toggle::OnPointerUp(const Vec2&, bool over) {
    if (over && IsActiveAndEnabled() && IsUiInteractable(*this, interactable)) Flip();
}

// --- slider --------------------------------------------------------------------------------

void Slider::Awake() {
    value = Clamped(value);
    ShowValue();
}

float Slider::Clamped(float v) const {
    if (!std::isfinite(v)) v = minValue;
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v, bool notify) {
    const float next = Clamped(v);
    const bool changed = next != value;
    value = next;
    ShowValue();
    if (changed && notify) onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t, bool notify) {
    SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f), notify);
}

void Slider::ShowValue() {
    const float t = NormalizedValue();
    const bool vertical =
        direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    const bool reversed =
        direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (RectTransform* fill = fillRect.Get()) {
        Vec2 lo(0, 0), hi(1, 1);
        if (reversed)
            lo[axis] = 1 - t;
        else
            hi[axis] = t;
        fill->anchorMin = lo;
        fill->anchorMax = hi;
    }
    if (RectTransform* handle = handleRect.Get()) {
        Vec2 lo(0, 0), hi(1, 1);
        lo[axis] = hi[axis] = reversed ? 1 - t : t;
        handle->anchorMin = lo;
        handle->anchorMax = hi;
    }
}

void Slider::SetFromPoint(const Vec2& p) {
    const RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    const Vec4 local = glm::inverse(GetTransform().LocalToWorld()) * Vec4(p.x, p.y, 0, 1);
    const UiRect r = rt->rect();
    const bool vertical =
        direction == SliderDirection::BottomToTop || direction == SliderDirection::TopToBottom;
    const float span = vertical ? r.height : r.width;
    if (span <= 0) return;
    float t = vertical ? (local.y - r.y) / span : (local.x - r.x) / span;
    if (direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom)
        t = 1 - t;
    SetNormalizedValue(t);
}

bool Slider::OnPointerDown(const Vec2& p) {
    if (!IsUiInteractable(*this, interactable)) return false;
    _dragging = true;
    SetFromPoint(p);
    return true;
}

void Slider::OnPointerDrag(const Vec2& p) {
    if (_dragging && IsUiInteractable(*this, interactable)) SetFromPoint(p);
}

// --- text field ----------------------------------------------------------------------------

namespace {

// Length of the UTF-8 sequence starting at s[i] when it is valid and complete, else 0.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t c = b(i);
    size_t n;
    uint32_t cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not text.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

int InputField::Limit() const {
    return characterLimit > 0 ? std::min(characterLimit, MAX_LENGTH) : MAX_LENGTH;
}

std::string InputField::Filter(std::string_view input) const {
    std::string out;
    size_t count = 0;
    const size_t limit = size_t(Limit());
    bool dot = false;
    for (size_t i = 0; i < input.size() && count < limit;) {
        const size_t n = Utf8SequenceAt(input, i);
        if (n == 0) {  // a broken byte is dropped, the rest kept
            ++i;
            continue;
        }
        const std::string_view piece = input.substr(i, n);
        i += n;
        const char c = piece[0];
        if (c == '\n' || c == '\r' || (n == 1 && uint8_t(c) < 0x20)) continue;  // one line
        if (contentType != InputContentType::Standard) {
            const bool sign = c == '-' && out.empty();
            const bool digit = c >= '0' && c <= '9';
            const bool point = contentType == InputContentType::DecimalNumber && c == '.' && !dot;
            if (!(sign || digit || point)) continue;
            dot = dot || point;
        }
        out.append(piece);
        ++count;
    }
    return out;
}

void InputField::SetText(std::string v, bool notify) {
    std::string next = Filter(v);
    const bool changed = next != text;
    text = std::move(next);
    Show();
    if (changed && notify) onValueChanged.Invoke(text);
}

void InputField::Focus() {
    if (_focused || !IsActiveAndEnabled() || !IsUiInteractable(*this, interactable)) return;
    _focused = true;
    _before = text;
    Input::StartTextEntry();
    _entry = Input::TextEntry().Subscribe([this](const TextEntryEvent& e) { OnTextEntry(e); });
    // A press anywhere else ends the edit.
    _touches = Input::UiPointer().Subscribe([this](const UiPointerEvent& e) {
        if (e.phase != UiPointerPhase::Down) return;
        for (SceneObject* o = Ui::ObjectUnder(e.position); o;) {
            if (o == &Owner()) return;
            Transform* parent = o->GetTransform().Parent();
            o = parent ? &parent->Owner() : nullptr;
        }
        EndEdit(true);
    });
    Show();
}

void InputField::EndEdit(bool keep) {
    if (!_focused) return;
    _focused = false;
    _entry = {};
    _touches = {};
    Input::StopTextEntry();
    if (!keep) SetText(_before);
    Show();
    onEndEdit.Invoke(text);
}

void InputField::OnTextEntry(const TextEntryEvent& e) {
    switch (e.key) {
        case TextKey::None:
            SetText(text + e.text);
            break;
        case TextKey::Backspace: {
            std::string shorter = text;
            while (!shorter.empty() && (uint8_t(shorter.back()) & 0xC0) == 0x80)
                shorter.pop_back();
            if (!shorter.empty()) shorter.pop_back();
            SetText(std::move(shorter));
            break;
        }
        case TextKey::Return:
            EndEdit(true);
            break;
        case TextKey::Escape:
            EndEdit(false);
            break;
    }
}

void InputField::Show() {
    if (Graphic* p = placeholder.Get()) p->SetEnabled(text.empty() && !_focused);
    Text* label = textComponent.Get();
    if (!label) return;
    // What was typed is shown as typed: '<' starts no tag.
    label->richText = false;
    std::string shown = text;
    if (_focused) {
        const double now = Engine::Current().GetTime().unscaledTime;
        if (std::fmod(now, 2.0 * CARET_BLINK) < CARET_BLINK) shown += "|";
    }
    if (label->text != shown) label->text = std::move(shown);
}

bool InputField::OnPointerDown(const Vec2&) {
    return IsUiInteractable(*this, interactable);
}

void InputField::OnPointerUp(const Vec2&, bool over) {
    if (over) Focus();
}

void InputField::Update() {
    if (_focused) Show();
}

void InputField::OnDisable() {
    EndEdit(true);
}

// --- drop-down -----------------------------------------------------------------------------

void Dropdown::ShowCaption() {
    if (Text* caption = captionText.Get())
        caption->text = value >= 0 && size_t(value) < options.size() ? options[size_t(value)] : "";
}

void Dropdown::SetValue(int index, bool notify) {
    if (options.empty()) return;
    const int next = std::clamp(index, 0, int(options.size()) - 1);
    const bool changed = next != value;
    value = next;
    ShowCaption();
    if (changed && notify) onValueChanged.Invoke(value);
}

void Dropdown::Show() {
    RectTransform* root = list.Get();
    Button* source = itemTemplate.Get();
    if (_expanded || !root || !source) return;
    _expanded = true;
    root->Owner().SetActive(true);
    for (size_t i = 0; i < options.size(); ++i) {
        Button* item = Instantiate(*source, &root->GetTransform());
        item->Owner().SetActive(true);
        if (Text* label = item->Owner().GetComponentInChildren<Text>()) label->text = options[i];
        _items.emplace_back(item);
        _clicks.push_back(item->onClick.Subscribe([this, i] {
            SetValue(int(i));
            Hide();
        }));
    }
}

void Dropdown::Hide() {
    if (!_expanded) return;
    _expanded = false;
    _clicks.clear();
    for (const Ref<Button>& item : _items)
        if (Button* b = item.Get()) Destroy(&b->Owner());
    _items.clear();
    if (RectTransform* root = list.Get()) root->Owner().SetActive(false);
}

bool Dropdown::OnPointerDown(const Vec2&) {
    return IsUiInteractable(*this, interactable);
}

void Dropdown::OnPointerUp(const Vec2&, bool over) {
    if (!over) return;
    if (_expanded)
        Hide();
    else
        Show();
}

}  // namespace ih

IH_TYPE(ih::RectMask) {}
IH_TYPE(ih::ScrollRect) {
    t.Field("content", &ih::ScrollRect::content);
    t.Field("viewport", &ih::ScrollRect::viewport);
    t.Field("horizontal", &ih::ScrollRect::horizontal);
    t.Field("vertical", &ih::ScrollRect::vertical);
    t.Field("inertia", &ih::ScrollRect::inertia);
    t.Field("decelerationRate", &ih::ScrollRect::decelerationRate);
}

namespace ih {

// --- scroll view ---------------------------------------------------------------------------

void ScrollRect::Range(Vec2& lo, Vec2& hi) const {
    lo = hi = Vec2(0.0f);
    RectTransform* c = content.Get();
    RectTransform* parent = c ? c->ParentRect() : nullptr;
    if (!parent) return;
    // Where the content is now, from its anchored position (the layout may not have run).
    Vec2 at;
    UiRect rect;
    ComputeRectLayout(*c, parent->rect(), at, rect);
    const float left = at.x + rect.x, right = left + rect.width;
    const float bottom = at.y + rect.y, top = bottom + rect.height;
    const RectTransform* view = viewport.Get() ? viewport.Get() : parent;
    const UiRect v = view->rect();
    // Content larger than the view may move until its edges meet the view's; smaller
    // content sits at the view's top left.
    if (rect.width > v.width) {
        lo.x = v.x + v.width - right;
        hi.x = v.x - left;
    } else {
        lo.x = hi.x = v.x - left;
    }
    if (rect.height > v.height) {
        lo.y = v.y + v.height - top;
        hi.y = v.y - bottom;
    } else {
        lo.y = hi.y = v.y + v.height - top;
    }
}

void ScrollRect::Clamp() {
    RectTransform* c = content.Get();
    if (!c) return;
    Vec2 lo, hi;
    Range(lo, hi);
    for (int axis = 0; axis < 2; ++axis) {
        const float shift = std::clamp(0.0f, lo[axis], hi[axis]);
        if (shift != 0) {
            c->anchoredPosition[axis] += shift;
            _velocity[axis] = 0;
        }
    }
}

Vec2 ScrollRect::NormalizedPosition() const {
    Vec2 lo, hi, out(0.0f);
    Range(lo, hi);
    for (int axis = 0; axis < 2; ++axis)
        if (hi[axis] > lo[axis])
            out[axis] = std::clamp(hi[axis] / (hi[axis] - lo[axis]), 0.0f, 1.0f);
    return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
    RectTransform* c = content.Get();
    if (!c) return;
    Vec2 lo, hi;
    Range(lo, hi);
    for (int axis = 0; axis < 2; ++axis)
        c->anchoredPosition[axis] +=
            hi[axis] - std::clamp(position[axis], 0.0f, 1.0f) * (hi[axis] - lo[axis]);
    _velocity = Vec2(0.0f);
}

Vec2 ScrollRect::ToLocal(const Vec2& screenDelta) const {
    RectTransform* c = content.Get();
    const Transform* parent = c ? c->GetTransform().Parent() : nullptr;
    if (!parent) return screenDelta;
    const Vec4 d = glm::inverse(parent->LocalToWorld()) * Vec4(screenDelta, 0, 0);
    return {d.x, d.y};
}

bool ScrollRect::OnPointerDown(const Vec2& p) {
    if (!content.Get()) return false;
    _dragging = true;
    _last = p;
    _velocity = Vec2(0.0f);
    return true;
}

void ScrollRect::OnPointerDrag(const Vec2& p) {
    RectTransform* c = content.Get();
    if (!_dragging || !c) return;
    Vec2 delta = ToLocal(p - _last);
    _last = p;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    c->anchoredPosition += delta;
    const float dt = Engine::Current().GetTime().unscaledDeltaTime;
    if (dt > 0) _velocity = glm::mix(_velocity, delta / dt, 0.8f);
    Clamp();
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.Get();
    if (!c || _dragging) return;
    const float dt = Engine::Current().GetTime().unscaledDeltaTime;
    if (!inertia || dt <= 0 || glm::length(_velocity) < 1.0f) {
        _velocity = Vec2(0.0f);
        Clamp();
        return;
    }
    c->anchoredPosition += _velocity * dt;
    _velocity *= std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
    Clamp();
}

}  // namespace ih
