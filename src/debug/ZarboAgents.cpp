// The panel's editing widgets: each reads and writes its target's field by name, through
// the field's JSON codec, so any described component can be edited.
#include "debug/ZarboGUI.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Widgets.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

using namespace PallimorTools::Zarbo;

IH_TYPE(PallimorTools::Zarbo::Agent) {
    t.Field("self", &Agent::self);
    t.Field("noon", &Agent::noon);
    t.Field("linked", &Agent::linked);
    t.Field("field", &Agent::field);
}

IH_TYPE(PallimorTools::Zarbo::ToggleAgent) {
    t.Field("back", &ToggleAgent::back);
    t.Field("niceToggle", &ToggleAgent::niceToggle);
}

IH_TYPE(PallimorTools::Zarbo::InputFieldAgent) {
    t.Field("input", &InputFieldAgent::input);
}

IH_TYPE(PallimorTools::Zarbo::SliderAgent) {
    t.Field("currentText", &SliderAgent::currentText);
    t.Field("minText", &SliderAgent::minText);
    t.Field("maxText", &SliderAgent::maxText);
    t.Field("slider", &SliderAgent::slider);
    t.Field("handle", &SliderAgent::handle);
    t.Field("bar", &SliderAgent::bar);
}

IH_TYPE(PallimorTools::Zarbo::CounterAgent) {
    t.Field("backwardImage", &CounterAgent::backwardImage);
    t.Field("forwardImage", &CounterAgent::forwardImage);
    t.Field("backwardButton", &CounterAgent::backwardButton);
    t.Field("forwardButton", &CounterAgent::forwardButton);
    t.Field("backwardText", &CounterAgent::backwardText);
    t.Field("forwardText", &CounterAgent::forwardText);
    t.Field("currentText", &CounterAgent::currentText);
}

IH_TYPE(PallimorTools::Zarbo::DropAgent) {
    t.Field("dropdown", &DropAgent::dropdown);
    t.Field("content", &DropAgent::content);
}

IH_TYPE(PallimorTools::Zarbo::VectorAgent) {
    t.Field("inputs", &VectorAgent::inputs);
}

IH_TYPE(PallimorTools::Zarbo::ColorAgent) {
    t.Field("button", &ColorAgent::button);
    t.Field("image", &ColorAgent::image);
    t.Field("text", &ColorAgent::text);
}

IH_TYPE(PallimorTools::Zarbo::MethodAgent) {
    t.Field("executeButton", &MethodAgent::executeButton);
}

namespace PallimorTools::Zarbo {

namespace {

// Six significant digits by default: 0.25 gives "0.25" and 1000000 gives "1e+06".
std::string Number(double v, const char* format = "%g") {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// The text an input shows for a value.
std::string TextOf(const ih::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
    // Seven digits hide the noise of a float widened to double: 0.1f prints as 0.1, not
    // 0.10000000149.
    if (v.is_number()) return Number(v.get<double>(), "%.7g");
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    return v.is_null() ? "" : v.dump();
}

// Any other kind counts as 0, so callers need not check first.
double NumberOf(const ih::Json& v) {
    return v.is_number() ? v.get<double>() : 0.0;
}

}  // namespace

// --- base ----------------------------------------------------------------------------------

const ih::FieldInfo* Agent::TargetField() const {
    ih::Component* c = target.Get();
    return c ? c->GetType().FindField(field) : nullptr;
}

ZarboGUI* Agent::Panel() const {
    Minion* group = manager.Get();
    return group ? group->manager.Get() : nullptr;
}

void Agent::Load() {
    if (ih::Text* label = noon.Get()) label->text = field;
}

void Agent::Settings(const PanelSettings& s) {
    if (ih::Text* label = noon.Get()) label->fontSize = s.parapgraphFontSize * s.size;
}

// Reads the live field through its codec. Without a target or a readable field it returns the
// cached `value`, which is what lets the same widgets edit method parameters and single vector
// components.
ih::Json Agent::Value() const {
    ih::Component* c = target.Get();
    const ih::FieldInfo* f = TargetField();
    if (!c || !f || !f->codec || !f->codec->write) return value;
    ih::Json out;
    ih::JsonWriter w;
    // The field was looked up in the object's run-time type, so its address is taken from the most
    // derived object and not from the Component pointer.
    f->codec->write(f->Address(ih::MostDerived(c)), out, w);
    return out;
}

void Agent::Write(const ih::Json& v) {
    // Works on a copy, so that the cache ends up with what the field was given: 2.6 for an int
    // field is written and kept as 3.
    ih::Json written = v;
    if (ih::Component* c = target.Get()) {
        const ih::FieldInfo* f = TargetField();
        if (f && f->codec && f->codec->read) {
            // Sliders and counters work in floats; an int field takes the nearest one.
            if (f->codec->kind == ih::FieldKind::Int && v.is_number_float())
                written = int64_t(std::llround(v.get<double>()));
            ih::JsonReader r("debug panel");
            f->codec->read(f->Address(ih::MostDerived(c)), written, r);
        }
    }
    value = written;
}

// The value widgets below send the user's change through here. onEdit comes last, because its
// subscribers, a vector or a method widget, read `value` and need it already written and rounded.
void Agent::Edit(const ih::Json& v) {
    value = v;
    Write(v);
    onEdit.Invoke();
}

// The label is refreshed while the target lives. Once it is gone the agent removes itself, through
// the panel if that can be reached. `linked` exempts an agent that has no target of its own, such
// as a vector's input.
void Agent::Tick() {
    if (target.Get()) {
        if (ih::Text* label = noon.Get()) label->text = field;
    } else if (!linked) {
        if (ZarboGUI* panel = Panel())
            panel->Destroy(this);
        else
            ih::Destroy(&Owner());
    }
}

float Agent::Height() const {
    const ih::RectTransform* rt = self.Get();
    return rt ? rt->sizeDelta.y : 0;
}

// Docks the widget at the bottom of its parent after saving its layout for UnWatch. A second call
// without UnWatch in between would save the docked layout over the first one.
void Agent::Watch() {
    ih::RectTransform* rt = self.Get();
    if (!rt) return;
    pOffsetMin = rt->OffsetMin();
    pOffsetMax = rt->OffsetMax();
    pAnchorMin = rt->anchorMin;
    pAnchorMax = rt->anchorMax;
    pPivot = rt->pivot;
    pSize = rt->sizeDelta;
    // Stretched anchors make sizeDelta.x relative to the parent: with a parent 1080 wide the
    // widget is 1030 wide, 25 from each side, 200 high and 25 above the bottom.
    rt->pivot = {0.5f, 0};
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 0};
    rt->sizeDelta = {-50, 200};
    rt->anchoredPosition = {0, 25};
}

// Needs a Watch before it: the saved values are zeroed at the end, and restoring zeros would
// collapse the widget.
void Agent::UnWatch() {
    ih::RectTransform* rt = self.Get();
    if (!rt) return;
    rt->anchorMin = pAnchorMin;
    rt->anchorMax = pAnchorMax;
    rt->pivot = pPivot;
    rt->sizeDelta = pSize;
    // The offsets are measured from the anchors, so they are set after these. They also bring back
    // the position, which Watch changes but does not save on its own.
    rt->SetOffsetMin(pOffsetMin);
    rt->SetOffsetMax(pOffsetMax);
    pOffsetMin = pOffsetMax = pAnchorMin = pAnchorMax = pPivot = pSize = ih::Vec2(0.0f);
}

// --- toggle --------------------------------------------------------------------------------

void ToggleAgent::Load() {
    Agent::Load();
    NiceToggle* toggle = niceToggle.Get();
    if (!toggle) return;
    const ih::Json v = Value();
    toggle->Initialize(v.is_boolean() && v.get<bool>());
    // The widget callbacks hold a Ref instead of `this`, so an event that arrives after the agent
    // is gone is ignored.
    ih::Ref<ToggleAgent> me(this);
    _pressed = toggle->pressed.Subscribe([me](bool on) {
        if (ToggleAgent* a = me.Get()) a->Edit(ih::Json(on));
    });
}

// --- input field ---------------------------------------------------------------------------

void InputFieldAgent::Load() {
    Agent::Load();
    // Keeps the kind of the value, not just its text: Submit parses by it, so a field that loads
    // as the integer 3 takes whole numbers only.
    link = Value();
    ih::InputField* field = input.Get();
    if (!field) return;
    field->SetText(TextOf(link), false);
    ih::Ref<InputFieldAgent> me(this);
    _end = field->onEndEdit.Subscribe([me](const std::string& text) {
        if (InputFieldAgent* a = me.Get()) a->Submit(text);
    });
}

// Returns false and leaves the field as it was when the text does not fit the kind seen at load;
// Tick then puts the real value back once the input loses focus.
bool InputFieldAgent::Submit(const std::string& typed) {
    // Whatever the source, the field gets what its input would keep: valid UTF-8 of at
    // most InputField::MAX_LENGTH code points.
    const ih::InputField* field = input.Get();
    const std::string text = field ? field->Filter(typed) : typed;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (link.is_number_integer() || link.is_number_unsigned()) {
        int64_t n = 0;
        auto [ptr, ec] = std::from_chars(begin, end, n);
        // The whole text must be used up: "42" passes, while "42px", "+42" and an empty text do
        // not. 3000000000 parses but is beyond 32 bits.
        if (ec != std::errc() || ptr != end || n < INT32_MIN || n > INT32_MAX) return false;
        Edit(ih::Json(n));
        return true;
    }
    if (link.is_number_float()) {
        float f = 0;
        auto [ptr, ec] = std::from_chars(begin, end, f);
        // from_chars accepts "inf" and "nan"; these are refused here.
        if (ec != std::errc() || ptr != end || !std::isfinite(f)) return false;
        Edit(ih::Json(double(f)));
        return true;
    }
    if (link.is_string()) {
        Edit(ih::Json(text));
        return true;
    }
    return false;
}

void InputFieldAgent::Tick() {
    Agent::Tick();
    ih::InputField* field = input.Get();
    // VectorAgent::Tick reads this flag too, to leave an input alone while it is being typed in.
    selected = field && field->IsFocused();
    if (field && !selected) field->SetText(TextOf(Value()), false);
}

// --- slider --------------------------------------------------------------------------------

void SliderAgent::Load(float min, float max) {
    range = {min, max};
    ih::Slider* s = slider.Get();
    if (s) {
        // The widget itself runs from 0 to 1; Slide and Tick convert to and from `range`. With 10
        // to 20, a position of 0.25 means 12.5.
        s->minValue = 0;
        s->maxValue = 1;
        s->wholeNumbers = false;
        s->SetValue(0, false);
    }
    if (ih::Text* t = minText.Get()) t->text = Number(min);
    if (ih::Text* t = maxText.Get()) t->text = Number(max);
    if (!s) return;
    ih::Ref<SliderAgent> me(this);
    _moved = s->onValueChanged.Subscribe([me](float t) {
        if (SliderAgent* a = me.Get()) a->Slide(t);
    });
}

void SliderAgent::Slide(float t) {
    Edit(ih::Json(double(ih::math::LerpUnclamped(range.x, range.y, t))));
}

void SliderAgent::Settings(const PanelSettings& s) {
    Agent::Settings(s);
    if (ih::Image* h = handle.Get()) h->color = s.front;
    if (ih::Image* b = bar.Get()) b->color = s.back;
}

void SliderAgent::Tick() {
    Agent::Tick();
    ih::Slider* s = slider.Get();
    pointed = s && s->Dragging();
    // During a drag the user's position leads. Writing the field's value back would pull the
    // handle about: for an int field from 0 to 10, a position of 0.26 is stored as 3 and would
    // jump to 0.3.
    if (pointed) return;
    const ih::Json v = Value();
    if (ih::Text* t = currentText.Get())
        t->text = v.is_number_float() ? Number(v.get<double>(), "%.1f") : TextOf(v);
    if (s) s->SetValue(ih::math::InverseLerp(range.x, range.y, float(NumberOf(v))), false);
}

// --- counter -------------------------------------------------------------------------------

void CounterAgent::Load(float _step) {
    step = _step;
    if (ih::Text* t = backwardText.Get()) t->text = "-" + Number(step);
    if (ih::Text* t = forwardText.Get()) t->text = "+" + Number(step);
    ih::Ref<CounterAgent> me(this);
    if (ih::Button* b = backwardButton.Get())
        _clicks.push_back(b->onClick.Subscribe([me] {
            if (CounterAgent* a = me.Get()) a->Backward();
        }));
    if (ih::Button* b = forwardButton.Get())
        _clicks.push_back(b->onClick.Subscribe([me] {
            if (CounterAgent* a = me.Get()) a->Forward();
        }));
}

void CounterAgent::Move(float by) {
    const ih::Json v = Value();
    const ih::FieldInfo* f = TargetField();
    // The field's declared kind decides; the kind of the JSON value counts only when there is no
    // field. Whole numbers round both parts, so 7 with a step of 2 gives 9; the others add in
    // float precision.
    const bool whole = (f && f->codec && f->codec->kind == ih::FieldKind::Int) ||
                       (!f && (v.is_number_integer() || v.is_number_unsigned()));
    if (whole)
        Edit(ih::Json(int64_t(std::llround(NumberOf(v))) + int64_t(std::lround(by))));
    else
        Edit(ih::Json(double(float(NumberOf(v)) + by)));
}

void CounterAgent::Backward() {
    Move(-step);
}

void CounterAgent::Forward() {
    Move(step);
}

void CounterAgent::Settings(const PanelSettings& s) {
    Agent::Settings(s);
    if (ih::Image* i = backwardImage.Get()) i->color = s.back;
    if (ih::Image* i = forwardImage.Get()) i->color = s.front;
}

void CounterAgent::Tick() {
    Agent::Tick();
    if (ih::Text* t = currentText.Get()) t->text = TextOf(Value());
}

// --- drop-down -----------------------------------------------------------------------------

void DropAgent::Load(const ih::EnumInfo& enumType) {
    type = &enumType;
    values.clear();
    ih::Dropdown* d = dropdown.Get();
    std::vector<std::string> options;
    for (const auto& e : enumType.entries) {
        // `values` runs parallel to the options and turns an index into an enumerator's value: for
        // entries worth 0, 5 and 10, choosing index 1 writes 5.
        values.push_back(e.value);
        options.emplace_back(e.name);
    }
    if (ih::RectTransform* list = content.Get())
        list->sizeDelta.y = 100.0f * float(enumType.entries.size());
    if (!d) return;
    d->options = std::move(options);
    const ih::Json v = Value();
    // The first entry is shown when no entry has the field's value.
    int chosen = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (v.is_number() && v.get<int64_t>() == values[i]) chosen = int(i);
    d->SetValue(chosen, false);
    ih::Ref<DropAgent> me(this);
    _chosen = d->onValueChanged.Subscribe([me](int i) {
        if (DropAgent* a = me.Get()) a->Choose(i);
    });
}

void DropAgent::Choose(int i) {
    if (i < 0 || size_t(i) >= values.size()) return;
    Edit(ih::Json(values[size_t(i)]));
}

void DropAgent::Tick() {
    Agent::Tick();
    ih::Dropdown* d = dropdown.Get();
    // An open list is left alone so that its selection does not change under the user. Without a
    // target there is no live value to follow.
    if (!d || d->IsExpanded() || !target.Get()) return;
    const ih::Json v = Value();
    for (size_t i = 0; i < values.size(); ++i)
        if (v.is_number() && v.get<int64_t>() == values[i] && d->value != int(i))
            d->SetValue(int(i), false);
}

// --- vector --------------------------------------------------------------------------------

void VectorAgent::Load() {
    Agent::Load();
    const ih::Json v = Value();
    // Three components need an array of at least three; all else, a value that is no array
    // included, is edited as two.
    count = v.is_array() && v.size() >= 3 ? 3 : 2;
    const float parts[3] = {v.is_array() && v.size() > 0 ? float(NumberOf(v[0])) : 0.0f,
                            v.is_array() && v.size() > 1 ? float(NumberOf(v[1])) : 0.0f,
                            v.is_array() && v.size() > 2 ? float(NumberOf(v[2])) : 0.0f};
    x = parts[0];
    y = parts[1];
    z = parts[2];
    static const char* names[3] = {"x", "y", "z"};
    _edits.clear();
    ih::Ref<VectorAgent> me(this);
    for (size_t i = 0; i < inputs.size() && i < 3; ++i) {
        InputFieldAgent* in = inputs[i].Get();
        if (!in) continue;
        in->Owner().SetActive(int(i) < count);
        // These must be set before Load: without a target of its own the input shows `value`, and
        // `linked` keeps its Tick from removing it.
        in->linked = true;
        in->manager = manager;
        in->field = names[i];
        // A double even for a whole number, so that the input accepts fractions: from an integer 1
        // it would refuse "0.5".
        in->value = ih::Json(double(parts[i]));
        in->Load();
        _edits.push_back(in->onEdit.Subscribe([me, i] {
            if (VectorAgent* a = me.Get()) a->Rebuild(i);
        }));
    }
}

void VectorAgent::Rebuild(size_t changed) {
    // The field's other components as they are now, the edited one from its input.
    const ih::Json current = Value();
    float* parts[3] = {&x, &y, &z};
    for (size_t i = 0; i < 3; ++i)
        if (current.is_array() && i < current.size()) *parts[i] = float(NumberOf(current[i]));
    // With the field now at (4, 2, 3) and 5 entered for y, this writes [4, 5, 3], even if x was 1
    // when the widget loaded.
    if (changed < inputs.size() && changed < 3)
        if (InputFieldAgent* in = inputs[changed].Get())
            *parts[changed] = float(NumberOf(in->value));
    ih::Json v = ih::Json::array({double(x), double(y)});
    if (count == 3) v.push_back(double(z));
    Edit(v);
}

void VectorAgent::Tick() {
    Agent::Tick();
    const ih::Json v = Value();
    if (!v.is_array()) return;
    for (size_t i = 0; i < inputs.size() && i < v.size() && i < 3; ++i)
        if (InputFieldAgent* in = inputs[i].Get(); in && !in->selected)
            in->value = ih::Json(NumberOf(v[i]));
}

// --- colour --------------------------------------------------------------------------------

namespace {
ih::Color ColorOf(const ih::Json& v) {
    ih::Color c;
    ih::JsonReader r("debug panel");
    ih::CodecOf<ih::Color>::Get().read(&c, v, r);
    return c;
}
ih::Json JsonOf(const ih::Color& c) {
    ih::Json out;
    ih::JsonWriter w;
    ih::CodecOf<ih::Color>::Get().write(&c, out, w);
    return out;
}
}  // namespace

void ColorAgent::Load() {
    Agent::Load();
    if (ih::Button* b = button.Get()) {
        ih::Ref<ColorAgent> me(this);
        _click = b->onClick.Subscribe([me] {
            if (ColorAgent* a = me.Get()) a->Open();
        });
    }
}

void ColorAgent::Tick() {
    Agent::Tick();
    const ih::Color c = ColorOf(Value());
    if (ih::Image* swatch = image.Get()) swatch->color = c;
    if (ih::Text* t = text.Get()) t->text = HexOf(c, true);
}

void ColorAgent::Open() {
    ZarboGUI* panel = Panel();
    ColorPicker* picker = panel ? panel->colorPicker.Get() : nullptr;
    if (!picker) return;
    ih::Ref<ColorAgent> me(this);
    // Agents of one panel share its picker, so both callbacks are set on each opening; clearing
    // onCancel drops what an earlier user may have left.
    picker->onValidate = [me](ih::Color c) {
        if (ColorAgent* a = me.Get()) a->Edit(JsonOf(c));
    };
    picker->onCancel = nullptr;
    picker->color = ColorOf(Value());
    picker->Show();
}

// --- method --------------------------------------------------------------------------------

namespace {
// A parameter's value when it declares no default.
ih::Json ZeroOf(const ih::Codec& codec) {
    // 0 and 0.0 are different kinds of JSON: an input loaded with the first takes whole numbers
    // only, with the second also fractions. An enum starts at its first entry.
    switch (codec.kind) {
        case ih::FieldKind::Bool:
            return false;
        case ih::FieldKind::Int:
            return 0;
        case ih::FieldKind::Float:
            return 0.0;
        case ih::FieldKind::String:
            return "string";
        case ih::FieldKind::Vec2:
            return ih::Json::array({0.0, 0.0});
        case ih::FieldKind::Vec3:
            return ih::Json::array({0.0, 0.0, 0.0});
        case ih::FieldKind::Enum: {
            const ih::EnumInfo* info = codec.enumInfo ? codec.enumInfo() : nullptr;
            return info && !info->entries.empty() ? ih::Json(info->entries.front().value)
                                                  : ih::Json(0);
        }
        default:
            return nullptr;
    }
}

// A codec carries no marker with a range or step, so numbers get a plain input, not a slider or
// counter.
Zarbo::AgentKind ParameterKind(const ih::Codec& codec) {
    switch (codec.kind) {
        case ih::FieldKind::Bool:
            return Zarbo::AgentKind::Toggle;
        case ih::FieldKind::Int:
        case ih::FieldKind::Float:
        case ih::FieldKind::String:
            return Zarbo::AgentKind::InputField;
        case ih::FieldKind::Enum:
            return Zarbo::AgentKind::Drop;
        case ih::FieldKind::Vec2:
        case ih::FieldKind::Vec3:
            return Zarbo::AgentKind::Vector;
        default:
            return Zarbo::AgentKind::None;
    }
}
}  // namespace

void MethodAgent::Load(const ih::MethodInfo& method, ih::Component* component,
                       const Command& marker) {
    parametorObjects.clear();
    _parameters.clear();
    _edits.clear();
    // Kept as a pointer: the description must outlive the agent, since Execute calls through it.
    _method = &method;
    target = ih::Ref<ih::Component>(component);
    field = method.name;
    description = marker.description;
    ZarboGUI* panel = Panel();
    ih::RectTransform* holder = self.Get();
    for (size_t i = 0; i < method.params.size(); ++i) {
        const ih::Codec& codec = *method.params[i];
        const ih::MethodParam* info = i < method.paramInfo.size() ? &method.paramInfo[i] : nullptr;
        ih::Json v = ZeroOf(codec);
        if (info && info->defaultValue) v = *info->defaultValue;
        // Added before any widget is made, so a parameter that gets none still holds its place and
        // Execute passes every argument by position.
        parametorObjects.push_back(v);
        if (!panel || !holder) continue;
        Agent* sub = panel->CreateParameter(ParameterKind(codec), *holder);
        if (!sub) continue;
        sub->manager = manager;
        sub->field = info ? info->name : "arg" + std::to_string(i);
        // Set before Load, which reads the start value through Value().
        sub->value = v;
        if (auto* drop = dynamic_cast<DropAgent*>(sub)) {
            // DropAgent's own Load takes the enum, so the label is set by naming the base version.
            drop->Agent::Load();
            if (codec.enumInfo)
                if (const ih::EnumInfo* e = codec.enumInfo()) drop->Load(*e);
        } else {
            sub->Load();
        }
        sub->Settings(panel->CurrentSettings());
        ih::Ref<MethodAgent> me(this);
        ih::Ref<Agent> from(sub);
        // The sub-agent's edits are copied into slot i; Execute reads the slots, not the widgets.
        _edits.push_back(sub->onEdit.Subscribe([me, from, i] {
            MethodAgent* a = me.Get();
            Agent* s = from.Get();
            if (a && s && i < a->parametorObjects.size()) a->parametorObjects[i] = s->value;
        }));
        _parameters.emplace_back(sub);
    }
    if (ih::Button* b = executeButton.Get()) {
        // The button may sit in a wrapper: the widget's own child goes last.
        ih::Transform* row = &b->Owner().GetTransform();
        // Climbs from the button to the direct child of the holder. The parameters were created
        // under the holder before this, so the row has to move below them.
        while (row->Parent() && holder && row->Parent() != &holder->Owner().GetTransform())
            row = row->Parent();
        row->SetAsLastSibling();
        ih::Ref<MethodAgent> me(this);
        _click = b->onClick.Subscribe([me] {
            if (MethodAgent* a = me.Get()) a->Execute();
        });
    }
}

void MethodAgent::Execute() {
    ih::Component* c = target.Get();
    if (!c || !_method || !_method->invoke) return;
    ih::JsonReader r("debug panel: " + _method->name);
    // Passes the slots as one JSON array, in parameter order. A failure recorded by the reader
    // ends as a warning in the log.
    _method->invoke(ih::MostDerived(c), ih::Json(parametorObjects), r);
    if (r.Failed())
        ih::Log::Warning("The debug panel could not call " + _method->name + ": " + r.Error());
}

void MethodAgent::Tick() {
    // The base Tick runs only to remove the widget: with a live target it would replace the
    // two-line label with the bare name.
    if (!target.Get()) {
        Agent::Tick();
        return;
    }
    ZarboGUI* panel = Panel();
    if (ih::Text* label = noon.Get(); label && panel) {
        const PanelSettings& s = panel->CurrentSettings();
        label->text = "<size=" + Number(s.headerFontSize * s.size) + ">" + field + "</size>\n" +
                      "<size=" + Number(s.parapgraphFontSize * s.size) + "><color=#808080>" +
                      description + "</size>";
    }
}

// A method's widget grows with its parameters, so the height is the sum of its active children:
// 60, 100 and a hidden 40 give 160.
float MethodAgent::Height() const {
    float h = 0;
    const ih::RectTransform* rt = self.Get();
    if (!rt) return 0;
    const ih::Transform& tr = rt->Owner().GetTransform();
    for (size_t i = 0; i < tr.ChildCount(); ++i) {
        const ih::SceneObject& child = tr.GetChild(i).Owner();
        if (!child.ActiveSelf()) continue;
        if (const auto* crt = child.GetComponent<ih::RectTransform>()) h += crt->sizeDelta.y;
    }
    return h;
}

}  // namespace PallimorTools::Zarbo
