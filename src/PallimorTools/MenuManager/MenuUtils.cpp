/*
 * Gives menus a button with feedback, a rectangle that stays clear of the advert banner, a pool
 * that reuses UI objects, and functions that build rich-text strings. The button turns one click
 * of its sibling component into animation, haptics, sound and particles, then tells its
 * subscribers. Safe areas share one state per engine: a new banner height only marks the enabled
 * ones, and each recomputes in its own LateUpdate. The pool moves objects between an alive and an
 * idle list per template, and relies on the names it gives them to find the template again. The
 * text builders keep no state.
 */
#include "PallimorTools/MenuManager/MenuUtils.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "services/GameSounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace PallimorTools::Menus::Utils;

IH_TYPE(PallimorTools::Menus::Utils::MenuButton) {
    t.Field("_enableAnimation", &MenuButton::_enableAnimation);
    t.Field("_activeAnimation", &MenuButton::_activeAnimation);
    t.Field("_clickAnimation", &MenuButton::_clickAnimation);
    t.Field("_clickHaptic", &MenuButton::_clickHaptic);
    t.Field("_particleSystem", &MenuButton::_particleSystem);
}
IH_TYPE(PallimorTools::Menus::Utils::SafeArea) {
    t.Field("usingAdsHeight", &SafeArea::usingAdsHeight);
}
// No field is registered, since the pools are built at run time by CreatePool.
IH_TYPE(PallimorTools::Menus::Utils::UiPool) {}

namespace PallimorTools::Menus::Utils {

// --- MenuButton ------------------------------------------------------------------------

ih::Button* MenuButton::button() {
    // A failed lookup leaves the reference empty, so the next call looks again and can find a
    // Button added later. Callers must handle null.
    if (!m_button) m_button = ih::Ref<ih::Button>(GetComponent<ih::Button>());
    return m_button.Get();
}

ih::RectTransform* MenuButton::Rect() {
    if (!m_rectTransform)
        m_rectTransform = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    return m_rectTransform.Get();
}

// Without a Button this reads as false, and SetInteractable does nothing.
bool MenuButton::IsInteractable() {
    ih::Button* b = button();
    return b && b->interactable;
}

void MenuButton::SetInteractable(bool value) {
    if (ih::Button* b = button()) b->interactable = value;
}

// This subscription is the one path to OnClick, so an object that has no Button at this point
// never raises Clicked.
void MenuButton::Awake() {
    if (ih::Button* b = button()) _click = b->onClick.Subscribe([this] { OnClick(); });
}

void MenuButton::OnClick() {
    if (_clickAnimation) Animations::AnimationService::Play(Rect(), _clickAnimation);
    if (_clickHaptic != ih::HapticPreset::None) ih::HapticFeedback::Play(_clickHaptic);
    GameSounds::Play(GameSound::Button_Click);
    if (ih::ParticleSystem* fx = _particleSystem.Get()) fx->Play();
    // Subscribers come last, so the feedback has already been started when one of them hides or
    // changes the menu.
    Clicked.Invoke();
}

void MenuButton::PlayActiveAnimation() {
    if (_activeAnimation) Animations::AnimationService::Play(Rect(), _activeAnimation);
}

// Runs on each enable, not just the first. With both animations set, the active one waits for the
// enable one to finish, as both drive the same rectangle; with one set, it plays at once.
void MenuButton::OnEnable() {
    if (_enableAnimation && _activeAnimation) {
        // The button may be destroyed before the enable animation ends, so the callback holds a
        // reference it can test instead of a bare this.
        ih::Ref<MenuButton> self(this);
        Animations::AnimationService::Play(Rect(), _enableAnimation, [self] {
            if (self) self->PlayActiveAnimation();
        });
    } else if (_enableAnimation) {
        Animations::AnimationService::Play(Rect(), _enableAnimation);
    } else if (_activeAnimation) {
        PlayActiveAnimation();
    }
}

// --- SafeArea --------------------------------------------------------------------------

namespace {
// The class-wide state of safe areas, per engine.
struct SafeAreaState final : ih::EngineService {
    // Plain pointers without ownership: OnEnable adds an area and OnDisable must take it out, or
    // AdsHeightChanged would call through a dead pointer.
    std::vector<SafeArea*> safeAreas;
    float adsHeight = 0;
    ih::Event<> onSafeAreaChanged;
};
SafeAreaState& State() {
    return ih::Engine::Current().GetService<SafeAreaState>();
}
}  // namespace

// Stores the height even when no area is enabled; one enabled later marks itself and reads it
// then. Since areas are only marked here, several changes before LateUpdate cost one recompute.
void SafeArea::AdsHeightChanged(float adsHeight) {
    SafeAreaState& s = State();
    s.adsHeight = adsHeight;
    for (SafeArea* a : s.safeAreas)
        a->MarkForUpdate();
}

float SafeArea::AdsHeight() {
    return State().adsHeight;
}
ih::Event<>& SafeArea::OnSafeAreaChanged() {
    return State().onSafeAreaChanged;
}
const std::vector<SafeArea*>& SafeArea::SafeAreas() {
    return State().safeAreas;
}

void SafeArea::OnEnable() {
    auto& list = State().safeAreas;
    // The search keeps an area from being listed twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    MarkForUpdate();
}

void SafeArea::OnDisable() {
    // Uses the lookup that can return null, because without a state there is no list to leave.
    if (auto* s = ih::Engine::FindCurrentService<SafeAreaState>()) std::erase(s->safeAreas, this);
}

void SafeArea::OnDestroy() {
    // Recompute is public, so this flag turns a late direct call into a no-op.
    destroyed = true;
}

void SafeArea::LateUpdate() {
    const ih::RectTransform* rt = GetComponent<ih::RectTransform>();
    const ih::RectTransform* parent = rt ? rt->ParentRect() : nullptr;
    const ih::Vec2 parentSize = parent ? parent->Size() : ih::Vec2(0);
    // The last size starts at (-1, -1), which no real parent has, so the first pass counts as a
    // change. Later this catches a resized parent, for example after a screen rotation.
    if (parentSize != _lastParentSize) MarkForUpdate();
    if (!updateRectThisFrame) return;
    Recompute();
    // Raised only from here: code that calls Recompute directly gets the new rectangle but no
    // event.
    OnSafeAreaChanged().Invoke();
}

// Converts the free area from screen pixels to parent units. With a 1000x2000 screen, a banner of
// 100 and a 500x1000 parent, the area starts at y 100 with height 1900, giving pos (0, 50) and
// size (500, 950). sizeDelta is then (0, -50), and a centred pivot puts anchoredPosition at (0,
// 25): the bottom rises by 50 and the top stays.
void SafeArea::Recompute() {
    updateRectThisFrame = false;
    if (destroyed) return;
    ih::RectTransform* rt = GetComponent<ih::RectTransform>();
    const ih::RectTransform* parent = rt ? rt->ParentRect() : nullptr;
    if (!rt || !parent) return;
    // At least 1, because both sizes are divisors below.
    const float screenW = float(std::max(ih::App::ScreenWidth(), 1));
    const float screenH = float(std::max(ih::App::ScreenHeight(), 1));
    // The platform reports no display cut-outs: the safe area is the whole screen.
    float x = 0, y = 0, w = screenW, h = screenH;
    if (usingAdsHeight) {
        const float ads = State().adsHeight;
        y += ads;
        h -= ads;
    }
    const ih::Vec2 parentSize = parent->Size();
    // Remembered so that LateUpdate does not mark the area again while the parent keeps this size.
    _lastParentSize = parentSize;
    const ih::Vec2 pos(x * parentSize.x / screenW, y * parentSize.y / screenH);
    const ih::Vec2 size(w * parentSize.x / screenW, h * parentSize.y / screenH);
    // A size relative to the parent's is right only while the anchors stretch over the whole
    // parent.
    rt->sizeDelta = size - parentSize;
    // The lower-left corner sits at `pos` from the anchors.
    rt->anchoredPosition = pos + rt->sizeDelta * rt->pivot;
}

// --- UiPool ----------------------------------------------------------------------------

std::string UiPool::GetPrefabName(std::string_view name) {
    const size_t bar = name.find('|');
    if (bar == std::string_view::npos || bar == 0) return {};
    // Drops the blank that Spawn puts before the bar: in "Coin |3" the bar is at 5, so the first 4
    // characters, "Coin", remain.
    return std::string(name.substr(0, bar - 1));
}

bool UiPool::PoolExists(ih::SceneObject* prefab) const {
    return prefab && _pools.count(prefab->GetHandle().Packed()) > 0;
}

const UiPool::PoolData* UiPool::Pool(ih::SceneObject* prefab) const {
    if (!prefab) return nullptr;
    auto it = _pools.find(prefab->GetHandle().Packed());
    return it == _pools.end() ? nullptr : &it->second;
}

// Returns the existing pool when there is one, so every Create can call it first. The pointer
// stays valid as other pools are added, because map nodes do not move.
UiPool::PoolData* UiPool::CreatePool(ih::SceneObject* prefab) {
    if (!prefab) return nullptr;
    if (auto it = _pools.find(prefab->GetHandle().Packed()); it != _pools.end()) return &it->second;
    PoolData data;
    data.Name = prefab->Name();
    // Keeps the first bar in an object's name the separator: template "A|B" becomes "A B", its
    // objects "A B |0" and so on, and GetPrefabName gets "A B" back.
    std::replace(data.Name.begin(), data.Name.end(), '|', ' ');
    data.Prefab = prefab;
    ih::SceneObject* holder = ih::SceneObject::Create("Pool " + data.Name, GetTransform());
    // An identity transform, so the holder does not shift, turn or scale what is put under it.
    holder->GetTransform().SetLocalPositionAndRotation(ih::Vec3(0), ih::Quat(1, 0, 0, 0));
    holder->GetTransform().SetLocalScale(ih::Vec3(1));
    data.Parent = holder;
    // Lets Remove find the template from an object's name alone. It holds one template per name,
    // while the pools themselves are keyed by handle.
    _prefabByNames[data.Name] = prefab;
    return &_pools.emplace(prefab->GetHandle().Packed(), std::move(data)).first->second;
}

// Adds the copy to neither list; the caller must, since NextIndex counts both. With 2 alive and 1
// idle, the next copy of "Coin" is named "Coin |3".
ih::SceneObject* UiPool::Spawn(PoolData& pool, ih::Transform* parent) {
    ih::SceneObject* prefab = pool.Prefab.Get();
    if (!prefab) return nullptr;
    ih::Transform* under =
        parent ? parent : (pool.Parent ? &pool.Parent->GetTransform() : &GetTransform());
    const int index = pool.NextIndex();
    ih::SceneObject* o = ih::Instantiate(*prefab, under);
    if (o) o->SetName(pool.Name + " |" + std::to_string(index));
    return o;
}

// Reuses the object that has been idle longest and makes a new one only when none is left. With a
// null parent, a reused object stays under its last parent, while a new one goes under the holder.
ih::SceneObject* UiPool::Take(PoolData& pool, ih::Transform* parent) {
    while (!pool.Destroyed.empty()) {
        ih::SceneObject* o = pool.Destroyed.front().Get();
        pool.Destroyed.pop_front();
        // Idle objects can be destroyed from outside, for instance along with their parent; such
        // entries are dropped and the search goes on.
        if (!o || o->IsDestroyPending()) continue;
        // Moved before activation, so code that runs on enable already sees the new parent.
        if (parent) o->GetTransform().SetParent(parent, false);
        o->SetActive(true);
        pool.Alive.push_back(o);
        return o;
    }
    ih::SceneObject* o = Spawn(pool, parent);
    if (!o) return nullptr;
    o->SetActive(true);
    pool.Alive.push_back(o);
    return o;
}

ih::SceneObject* UiPool::Create(ih::SceneObject* prefab) {
    PoolData* pool = CreatePool(prefab);
    return pool ? Take(*pool, nullptr) : nullptr;
}

ih::SceneObject* UiPool::Create(ih::SceneObject* prefab, const ih::Vec3& position,
                                const ih::Quat& rotation) {
    ih::SceneObject* o = Create(prefab);
    // Applied to new and reused objects alike, so nothing remains of the place of an earlier use.
    if (o) o->GetTransform().SetPositionAndRotation(position, rotation);
    return o;
}

ih::SceneObject* UiPool::Create(ih::SceneObject* prefab, ih::Transform* parent) {
    PoolData* pool = CreatePool(prefab);
    return pool ? Take(*pool, parent) : nullptr;
}

// Returns false and leaves the object untouched when the template has no pool. Otherwise the
// object is deactivated but keeps its parent and waits for Take.
bool UiPool::Remove(ih::SceneObject* gameObj, ih::SceneObject* prefab) {
    if (!gameObj || !prefab) return false;
    auto it = _pools.find(prefab->GetHandle().Packed());
    if (it == _pools.end()) return false;
    PoolData& pool = it->second;
    const ih::Ref<ih::SceneObject> ref(gameObj);
    std::erase(pool.Alive, ref);
    gameObj->SetActive(false);
    // Removing twice must not hand the object out twice.
    if (std::find(pool.Destroyed.begin(), pool.Destroyed.end(), ref) == pool.Destroyed.end())
        pool.Destroyed.push_back(ref);
    return true;
}

// Depends on the name given by Spawn, so an object renamed since may not lead back to its pool;
// pass the template in that case.
bool UiPool::Remove(ih::SceneObject* gameObj) {
    if (!gameObj) return false;
    auto it = _prefabByNames.find(GetPrefabName(gameObj->Name()));
    if (it == _prefabByNames.end() || !it->second) return false;
    return Remove(gameObj, it->second.Get());
}

void UiPool::RemoveIn(ih::SceneObject* gameObj, float inTime) {
    ih::Ref<UiPool> self(this);
    ih::Ref<ih::SceneObject> target(gameObj);
    // Everything the routine needs goes in as parameters, which are copied into the coroutine's
    // frame. Captures would live in the lambda object, which is gone before the wait ends.
    StartRoutine([](ih::Ref<UiPool> pool, ih::Ref<ih::SceneObject> o, float t) -> ih::Routine {
        co_await ih::WaitSeconds(t);
        // Either one may have been destroyed during the wait.
        if (pool && o) pool->Remove(o.Get());
    }(self, target, inTime));
}

// Fills up to a total, not by a number: with 2 alive and 1 idle, a count of 5 makes 2 more. Each
// copy must join the idle list for NextIndex to grow and the loop to end.
void UiPool::PrewarmPool(ih::SceneObject* prefab, int count) {
    PoolData* pool = CreatePool(prefab);
    if (!pool) return;
    while (pool->NextIndex() < count) {
        ih::SceneObject* o = Spawn(*pool, nullptr);
        if (!o) return;
        o->SetActive(false);
        pool->Destroyed.push_back(o);
    }
}

// --- RichText --------------------------------------------------------------------------

std::string RichText::HexRGBA(const ih::Color& c) {
    // Clamping keeps each channel at two digits, even for colours brighter than 1. For example,
    // 0.5 gives 127.5, rounded to 128 and written as 80.
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b(c.r), b(c.g), b(c.b), b(c.a));
    return buf;
}

namespace {
// A whole number for display: NaN reads as 0 and the value is held inside what the integer
// type holds (casting a value outside it is undefined).
long long Whole(double v, double lowest, double highest) {
    // Must come before the clamp, whose comparisons all fail for NaN and would let it through to
    // the cast.
    if (std::isnan(v)) return 0;
    return (long long)std::clamp(v, lowest, highest);
}
}  // namespace

// Rounding up means a countdown shows zero only once it is over: 61.2 becomes 62 and reads "1:02".
// Minutes do not roll over into hours, so 3600 reads "60:00".
std::string RichText::GetTimeString(float time, TimeFormats format) {
    // Time left never shows below zero ("0:-5").
    const long s = long(Whole(std::ceil(double(time)), 0, 1e15));
    const long minutes = s / 60, seconds = s % 60;
    char buf[48];
    if (format == TimeFormats::FourDigits)
        std::snprintf(buf, sizeof buf, "%02ld:%02ld", minutes, seconds);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", minutes, seconds);
    return buf;
}

std::string RichText::GetCurrencyString(float value, bool compressAtTenK) {
    const long long v = Whole(std::floor(double(value)), -9e18, 9e18);
    if (v < TEN_K_INT || !compressAtTenK) return std::to_string(v);
    // Integer division cuts the decimal instead of rounding it, so an amount is never overstated:
    // 12999 gives 12 and 999 / 100 = 9, "12.9 K".
    return std::to_string(v / K_INT) + "." + std::to_string((v % K_INT) / C_INT) + " K";
}

std::string RichText::Align(TextAligns a) {
    switch (a) {
        case TextAligns::Left:
            return "<align=\"left\">";
        case TextAligns::Center:
            return "<align=\"center\">";
        case TextAligns::Right:
            return "<align=\"right\">";
        case TextAligns::BackToDefault:
            return "</align>";
    }
    // Reached only by a value outside the enum.
    return {};
}

std::string RichText::Color(const ih::Color& color) {
    return "<color=#" + HexRGBA(color) + ">";
}
std::string RichText::Color(std::string_view text, const ih::Color& color) {
    return Color(color) + std::string(text) + BackToDefaultColor;
}
static std::string Wrap(std::string_view open, std::string_view text, std::string_view close) {
    return std::string(open) + std::string(text) + std::string(close);
}
std::string RichText::Italic(std::string_view t) {
    return Wrap("<i>", t, "</i>");
}
std::string RichText::Bold(std::string_view t) {
    return Wrap("<b>", t, "</b>");
}
std::string RichText::Strikethrough(std::string_view t) {
    return Wrap("<s>", t, "</s>");
}
std::string RichText::Underline(std::string_view t) {
    return Wrap("<u>", t, "</u>");
}
std::string RichText::Subscript(std::string_view t) {
    return Wrap("<sub>", t, "</sub>");
}
std::string RichText::Superscript(std::string_view t) {
    return Wrap("<sup>", t, "</sup>");
}
std::string RichText::Font(std::string_view text, std::string_view font) {
    return "<font=\"" + std::string(font) + "\">" + std::string(text) + "</font>";
}
std::string RichText::Mark(std::string_view text, const ih::Color& c) {
    return "<mark=#" + HexRGBA(c) + ">" + std::string(text) + "</mark>";
}
// Takes a percentage, while the float overload takes a factor: 1 means 1% here, but 1.0f means
// 100% there. The argument's type picks the meaning.
std::string RichText::FontSize(int size) {
    return "<size=" + std::to_string(size) + "%>";
}
std::string RichText::FontSize(float percentSize) {
    return "<size=" + std::to_string(std::lround(double(percentSize) * 100.0)) + "%>";
}
std::string RichText::VerticalOffset(float offset) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "<voffset=%.2fem>", double(offset));
    return buf;
}
std::string RichText::GetTmpIcon(std::string_view name) {
    return "<sprite name=\"" + std::string(name) + "\">";
}
std::string RichText::GetTmpIcon(int index) {
    return "<sprite index=\"" + std::to_string(index) + "\">";
}

// The icon is drawn at 150% and the size set back to 100% for the value. The offset opens after
// the icon, so it moves only the text.
std::string RichText::GetLeftIconedValue(std::string_view value, int icon, float verticalOffset) {
    return "<size=150%>" + GetTmpIcon(icon) + "<size=100%>" + VerticalOffset(verticalOffset) + " " +
           std::string(value);
}
std::string RichText::GetLeftIconedValue(std::string_view value, std::string_view icon,
                                         float verticalOffset) {
    return "<size=150%>" + GetTmpIcon(icon) + "<size=100%>" + VerticalOffset(verticalOffset) + " " +
           std::string(value);
}
// Here the offset is closed before the icon, which again leaves the icon unmoved, and the size
// returns to 100% for any text that follows.
std::string RichText::GetRightIconedValue(std::string_view value, int icon, float verticalOffset) {
    return VerticalOffset(verticalOffset) + std::string(value) + EndVerticalOffset +
           " <size=150%>" + GetTmpIcon(icon) + "<size=100%>";
}
std::string RichText::GetRightIconedValue(std::string_view value, std::string_view icon,
                                          float verticalOffset) {
    return VerticalOffset(verticalOffset) + std::string(value) + EndVerticalOffset +
           " <size=150%>" + GetTmpIcon(icon) + "<size=100%>";
}

}  // namespace PallimorTools::Menus::Utils
