#include "platform/ui/UiSystem.hpp"

#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/input/Input.hpp"
#include "platform/log/Log.hpp"
#include "platform/storage/Storage.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/Ui.hpp"
#include "platform/ui/Widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ih {

// Every run builds the UI, headless or not; only the renderer needs a window.
IH_BEFORE_SCENE_LOAD(50, [] { UiSystem::Get(); })

// --- resources -------------------------------------------------------------------------

bool UiResources::Load(const std::string& contentRoot, std::string& error) {
    _fontFolder = Storage::JoinPath(contentRoot, "fonts");
    std::string fontError, spriteError;
    const bool fontOk = fonts.LoadFamily(_fontFolder, DEFAULT_FONT, fontError);
    const bool spritesOk =
        sprites.Load(Storage::JoinPath(contentRoot, "sprites"), atlas, spriteError);
    _loaded = fontOk && spritesOk;
    error = !fontOk ? fontError : spriteError;
    return _loaded;
}

int UiResources::Family(std::string_view name) {
    if (fonts.FamilyCount() == 0) return -1;
    if (name.empty()) return 0;
    const int found = fonts.FindFamily(name);
    if (found >= 0) return found;
    if (_failedFonts.count(name)) return 0;
    std::string error;
    if (fonts.LoadFamily(_fontFolder, name, error)) return fonts.FindFamily(name);
    _failedFonts.emplace(name);
    Log::Error(error + "; text in that font uses " + DEFAULT_FONT);
    return 0;
}

void UiResources::WarnMissingSprite(std::string_view name) {
    if (_warnedSprites.emplace(name).second)
        Log::Warning("Sprite \"" + std::string(name) + "\" not found in the sprite atlas");
}

// --- service ---------------------------------------------------------------------------

UiSystem::UiSystem() {
    _items.reserve(256);
    _layoutSystem =
        Engine::Current().AddSystem(FramePhase::LateFrame, 1000, [this](float) { Layout(); });
    // The touch layer asks the UI what is under a finger and passes finger transitions on.
    _inputHitTest = Input::AddUiHitTest([this](Vec2 p) -> SceneObject* {
        Graphic* g = HitTest(p);
        return g ? &g->Owner() : nullptr;
    });
    _inputPointer = Input::UiPointer().Subscribe([this](const UiPointerEvent& e) {
        switch (e.phase) {
            case UiPointerPhase::Down:
                PointerDown(e.fingerId, e.position);
                break;
            case UiPointerPhase::Up:
                PointerUp(e.fingerId, e.position);
                break;
            case UiPointerPhase::Cancel:
                PointerCancel(e.fingerId);
                break;
            case UiPointerPhase::Move:
                PointerMove(e.fingerId, e.position);
                break;
        }
    });
}

UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Get() {
    return Engine::Current().GetService<UiSystem>();
}

UiSystem* UiSystem::Find() {
    return Engine::FindCurrentService<UiSystem>();
}

UiResources& UiSystem::Resources() {
    if (!_resourcesTried) {
        _resourcesTried = true;
        std::string error;
        if (!_resources.Load(Content::Root(), error)) Content::ReportFatal(error);
    }
    return _resources;
}

void UiSystem::Register(Canvas* canvas) {
    if (std::find(_canvases.begin(), _canvases.end(), canvas) == _canvases.end())
        _canvases.push_back(canvas);
    Resources();
}

void UiSystem::Unregister(Canvas* canvas) {
    std::erase(_canvases, canvas);
}

// --- layout ----------------------------------------------------------------------------

void UiSystem::Layout() {
    _items.clear();
    _groups.clear();
    _needsSort = false;
    _layoutFrame = Engine::Current().GetTime().frameCount;
    uint32_t sequence = 0;
    for (size_t i = 0; i < _canvases.size(); ++i) {
        Canvas* c = _canvases[i];
        if (!c->IsActiveAndEnabled() || !c->IsRootCanvas()) continue;
        LayoutCanvas(*c, sequence++);
    }
    SortItems();
}

void UiSystem::LayoutCanvas(Canvas& canvas, uint32_t sequence) {
    SceneObject& o = canvas.Owner();
    const int category = canvas.renderMode == RenderMode::WorldSpace          ? 0
                         : canvas.renderMode == RenderMode::ScreenSpaceCamera ? 1
                                                                              : 2;
    float depth = 0;
    if (category == 0)
        if (Camera* cam = Camera::Main())
            depth = glm::length(o.GetTransform().Position() - cam->GetTransform().Position());
    _groups.push_back({category, canvas.sortingOrder, sequence, depth});
    Context ctx;
    ctx.alpha = category == 0 ? _worldAlpha : 1.0f;
    ctx.interactable = true;
    ctx.blocks = true;
    ctx.group = uint32_t(_groups.size() - 1);
    ctx.space = category == 0 ? UiSpace::World : UiSpace::Screen;
    ctx.visible = true;
    ctx.pixelScale = canvas.ScaleFactor();
    ctx.clipped = false;
    if (category == 1)
        if (Camera* cam = canvas.worldCamera.Get()) ctx.visible = cam->IsActiveAndEnabled();

    const RectTransform* rt = o.GetComponent<RectTransform>();
    UiRect root;
    if (category != 0) {
        const float s = ctx.pixelScale;
        const float w = float(App::ScreenWidth()), h = float(App::ScreenHeight());
        const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
        const Vec2 size(w / s, h / s);
        root = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
        // The canvas covers the screen: its world space is screen pixels.
        Transform& t = o.GetTransform();
        const Vec3 at(pivot.x * w, pivot.y * h, 0);
        if (glm::length(t.Position() - at) > 1e-4f) t.SetPosition(at);
        const Quat r = t.Rotation();
        if (std::fabs(r.w) < 0.999999f) t.SetRotation(Quat(1, 0, 0, 0));
        const Vec3 parentScale = t.Parent() ? t.Parent()->LossyScale() : Vec3(1);
        const Vec3 wanted(s / (parentScale.x != 0 ? parentScale.x : 1),
                          s / (parentScale.y != 0 ? parentScale.y : 1),
                          1.0f / (parentScale.z != 0 ? parentScale.z : 1));
        if (glm::length(t.LocalScale() - wanted) > 1e-6f) t.SetLocalScale(wanted);
    } else if (rt) {
        root = {-rt->pivot.x * rt->sizeDelta.x, -rt->pivot.y * rt->sizeDelta.y, rt->sizeDelta.x,
                rt->sizeDelta.y};
    }
    Visit(o, root, ctx, true, root);
}

UiSystem::Role UiSystem::RoleOf(Component& c) {
    const TypeInfo* type = &c.GetType();
    RoleSlot& slot = _roleSlots[(reinterpret_cast<uintptr_t>(type) >> 4) % ROLE_SLOTS];
    if (slot.type == type) return slot.role;
    Role r = Role::None;
    if (auto it = _roles.find(type); it != _roles.end()) {
        r = it->second;
    } else {
        if (SceneObject::As<RectTransform>(&c))
            r = Role::Rect;
        else if (SceneObject::As<CanvasGroup>(&c))
            r = Role::Group;
        else if (SceneObject::As<Canvas>(&c))
            r = Role::Canvas;
        else if (SceneObject::As<Button>(&c))
            r = Role::Button;
        else if (SceneObject::As<LayoutGroup>(&c))
            r = Role::Layout;
        else if (SceneObject::As<Graphic>(&c))
            r = Role::Graphic;
        else if (SceneObject::As<RectMask>(&c))
            r = Role::Mask;
        _roles.emplace(type, r);
    }
    slot = {type, r};
    return r;
}

void UiSystem::Visit(SceneObject& o, const UiRect& parentRect, Context ctx, bool isRoot,
                     const UiRect& rootRect) {
    if (!o.ActiveInHierarchy()) return;
    // One pass over the components sorts out what the UI needs of them.
    constexpr size_t MAX_SEEN = 16;
    struct Seen {
        Component* first;
        Role second;
    };
    Seen seen[MAX_SEEN];  // left uninitialised: only the first `count` are read
    size_t count = 0;
    CanvasGroup* group = nullptr;
    Canvas* nested = nullptr;
    RectTransform* rt = nullptr;
    bool masks = false;
    for (const auto& c : o.Components()) {
        const Role role = RoleOf(*c);
        if (role == Role::None) continue;
        if (role == Role::Rect) {
            rt = static_cast<RectTransform*>(c.get());
            continue;
        }
        if (!c->IsEnabled()) continue;
        if (role == Role::Mask)
            masks = true;
        else if (role == Role::Group && !group)
            group = static_cast<CanvasGroup*>(c.get());
        else if (role == Role::Canvas && !nested)
            nested = static_cast<Canvas*>(c.get());
        else if (count < MAX_SEEN)
            seen[count++] = {c.get(), role};
    }
    if (group) {
        if (group->ignoreParentGroups) {
            ctx.alpha = group->alpha;
            ctx.interactable = group->interactable;
            ctx.blocks = group->blocksRaycasts;
        } else {
            ctx.alpha *= group->alpha;
            ctx.interactable = ctx.interactable && group->interactable;
            ctx.blocks = ctx.blocks && group->blocksRaycasts;
        }
    }
    UiRect rect = isRoot ? rootRect : parentRect;
    if (!isRoot) {
        if (nested && nested->overrideSorting) {
            // A nested canvas sorts at its own order, at the depth of its root canvas.
            _groups.push_back({_groups[ctx.group].category, nested->sortingOrder,
                               uint32_t(_groups.size()) + 100000, _groups[ctx.group].depth});
            ctx.group = uint32_t(_groups.size() - 1);
            _needsSort = true;
        }
        if (rt) {
            Transform& t = o.GetTransform();
            const Vec3 lp = t.LocalPosition();
            if (rt->_laid && (lp.x != rt->_laidPosition.x || lp.y != rt->_laidPosition.y))
                rt->anchoredPosition += Vec2(lp) - rt->_laidPosition;
            Vec2 position;
            ComputeRectLayout(*rt, parentRect, position, rect);
            if (lp.x != position.x || lp.y != position.y) t.SetLocalPosition(Vec3(position, lp.z));
            rt->_laidPosition = position;
            rt->_laid = true;
        }
    }
    if (masks && ctx.space == UiSpace::Screen) {
        // The mask's rectangle on screen; nested masks keep what both let through.
        const Mat4& m = o.GetTransform().LocalToWorld();
        const Vec4 a = m * Vec4(rect.x, rect.y, 0, 1);
        const Vec4 b = m * Vec4(rect.x + rect.width, rect.y + rect.height, 0, 1);
        UiRect screen{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x),
                      std::abs(b.y - a.y)};
        if (ctx.clipped) {
            const float x0 = std::max(screen.x, ctx.clip.x);
            const float y0 = std::max(screen.y, ctx.clip.y);
            const float x1 = std::min(screen.x + screen.width, ctx.clip.x + ctx.clip.width);
            const float y1 = std::min(screen.y + screen.height, ctx.clip.y + ctx.clip.height);
            screen = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        }
        ctx.clipped = true;
        ctx.clip = screen;
    }
    UiResources& res = Resources();
    for (size_t k = 0; k < count; ++k) {
        Component* comp = seen[k].first;
        switch (seen[k].second) {
            case Role::Button: {
                auto* b = static_cast<Button*>(comp);
                if (Graphic* target = b->TargetGraphic()) target->SetTint(b->StateColor());
                break;
            }
            case Role::Layout: {
                _childScratch.clear();
                const Transform& t = o.GetTransform();
                for (size_t i = 0; i < t.ChildCount(); ++i) {
                    SceneObject& child = t.GetChild(i).Owner();
                    if (!child.ActiveSelf()) continue;
                    if (auto* crt = child.GetComponent<RectTransform>())
                        _childScratch.push_back(crt);
                }
                static_cast<LayoutGroup*>(comp)->Arrange(rect, _childScratch);
                break;
            }
            case Role::Graphic: {
                auto* gr = static_cast<Graphic*>(comp);
                gr->OnLayout(rect, res);
                DrawItem item;
                item.graphic = gr;
                item.rect = rect;
                item.alpha = ctx.alpha;
                item.pixelScale = ctx.pixelScale;
                item.group = ctx.group;
                item.space = ctx.space;
                item.visible = ctx.visible;
                item.hittable =
                    gr->raycastTarget && ctx.blocks && ctx.visible && ctx.space == UiSpace::Screen;
                item.clipped = ctx.clipped;
                item.clip = ctx.clip;
                _items.push_back(item);
                break;
            }
            default:
                break;
        }
    }
    const Transform& t = o.GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i)
        Visit(t.GetChild(i).Owner(), rect, ctx, false, rootRect);
}

void UiSystem::SortItems() {
    // Groups in draw order: world canvases, camera canvases, overlays; each by sorting
    // order; world canvases of one order from the farthest to the nearest (the nearer
    // label is drawn last and wins); then in the order they were reached.
    std::vector<uint32_t>& order = _groupOrder;
    order.resize(_groups.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Group& x = _groups[a];
        const Group& y = _groups[b];
        if (x.category != y.category) return x.category < y.category;
        if (x.sortingOrder != y.sortingOrder) return x.sortingOrder < y.sortingOrder;
        if (x.depth != y.depth) return x.depth > y.depth;
        return x.sequence < y.sequence;
    });
    std::vector<uint32_t>& rank = _groupRank;
    rank.resize(_groups.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        rank[order[i]] = i;
    auto byRank = [&](const DrawItem& a, const DrawItem& b) {
        return rank[a.group] < rank[b.group];
    };
    if (!std::is_sorted(_items.begin(), _items.end(), byRank))
        std::stable_sort(_items.begin(), _items.end(), byRank);
}

void UiSystem::BuildBatches(UiBatchList& out) {
    if (_layoutFrame != Engine::Current().GetTime().frameCount) Layout();
    out.Clear();
    UiQuadWriter writer(out);
    UiResources& res = Resources();
    for (const DrawItem& item : _items) {
        if (!item.visible || item.alpha <= 0) continue;
        Graphic& g = *item.graphic;
        if (g.color.a <= 0) continue;  // text tags' colours take the label's alpha too
        writer.Begin(item.space, g.GetTransform().LocalToWorld(), item.alpha, g.Tint());
        writer.SetClip(item.clipped ? &item.clip : nullptr);
        g.Populate(writer, item.rect, res, item.pixelScale);
    }
}

// --- hit test and presses --------------------------------------------------------------

Graphic* UiSystem::HitTest(const Vec2& p) {
    Layout();
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        if (it->hittable && (!it->clipped || it->clip.Contains(p)) &&
            RectContainsScreenPoint(it->graphic->GetTransform().LocalToWorld(), it->rect, p))
            return it->graphic;
    }
    return nullptr;
}

Button* UiSystem::ButtonOf(Graphic* hit) {
    if (!hit) return nullptr;
    for (const Transform* t = &hit->GetTransform(); t; t = t->Parent())
        if (Button* b = t->Owner().GetComponent<Button>(); b && b->IsEnabled()) return b;
    return nullptr;
}

namespace {

PointerTarget* PointerTargetOn(SceneObject& o, Component*& component) {
    for (const auto& c : o.Components()) {
        if (!c->IsEnabled()) continue;
        if (auto* target = dynamic_cast<PointerTarget*>(c.get())) {
            component = c.get();
            return target;
        }
    }
    return nullptr;
}

// Whether `o` is `hit`'s object or above it.
bool Holds(const SceneObject& o, Graphic* hit) {
    if (!hit) return false;
    for (const Transform* t = &hit->GetTransform(); t; t = t->Parent())
        if (&t->Owner() == &o) return true;
    return false;
}

}  // namespace

void UiSystem::PointerDown(int pointerId, const Vec2& p) {
    PointerCancel(pointerId);
    Graphic* hit = HitTest(p);
    if (!hit) return;
    // The nearest button or widget above the hit takes the press.
    for (const Transform* t = &hit->GetTransform(); t; t = t->Parent()) {
        SceneObject& o = t->Owner();
        if (Button* b = o.GetComponent<Button>(); b && b->IsEnabled()) {
            if (!b->IsInteractable()) return;
            ++b->_pressCount;
            _presses.push_back({pointerId, Ref<Button>(b), {}, p});
            return;
        }
        Component* component = nullptr;
        if (PointerTarget* target = PointerTargetOn(o, component)) {
            if (target->OnPointerDown(p))
                _presses.push_back({pointerId, {}, Ref<Component>(component), p});
            return;
        }
    }
}

void UiSystem::PointerMove(int pointerId, const Vec2& p) {
    auto it = std::find_if(_presses.begin(), _presses.end(),
                           [&](const Press& x) { return x.pointerId == pointerId; });
    if (it == _presses.end()) return;
    Component* c = it->widget.Get();
    if (!c || !dynamic_cast<PointerTarget&>(*c).TakesDragsFromChildren()) {
        // A press that turns into a drag goes to the scroll view above it, if any.
        const float threshold = ScrollRect::DRAG_THRESHOLD * std::max(App::ScreenDpi(), 1.0f);
        Component* from = c ? c : static_cast<Component*>(it->button.Get());
        if (from && glm::length(p - it->start) >= threshold) {
            for (Transform* t = from->GetTransform().Parent(); t; t = t->Parent()) {
                Component* component = nullptr;
                PointerTarget* target = PointerTargetOn(t->Owner(), component);
                if (!target || !target->TakesDragsFromChildren()) continue;
                const Vec2 start = it->start;
                PointerCancel(pointerId);
                c = nullptr;
                if (target->OnPointerDown(start)) {
                    _presses.push_back({pointerId, {}, Ref<Component>(component), start});
                    c = component;
                }
                break;
            }
        }
    }
    if (c && c->IsActiveAndEnabled()) dynamic_cast<PointerTarget&>(*c).OnPointerDrag(p);
}

void UiSystem::PointerUp(int pointerId, const Vec2& p) {
    auto it = std::find_if(_presses.begin(), _presses.end(),
                           [&](const Press& x) { return x.pointerId == pointerId; });
    if (it == _presses.end()) return;
    Button* pressed = it->button.Get();
    Component* widget = it->widget.Get();
    _presses.erase(it);
    if (widget) {
        const bool over = widget->IsActiveAndEnabled() && Holds(widget->Owner(), HitTest(p));
        dynamic_cast<PointerTarget&>(*widget).OnPointerUp(p, over);
        return;
    }
    if (!pressed) return;
    pressed->_pressCount = std::max(0, pressed->_pressCount - 1);
    if (pressed->IsActiveAndEnabled() && ButtonOf(HitTest(p)) == pressed) pressed->Click();
}

void UiSystem::PointerCancel(int pointerId) {
    auto it = std::find_if(_presses.begin(), _presses.end(),
                           [&](const Press& x) { return x.pointerId == pointerId; });
    if (it == _presses.end()) return;
    if (Button* b = it->button.Get()) b->_pressCount = std::max(0, b->_pressCount - 1);
    Component* widget = it->widget.Get();
    _presses.erase(it);
    if (widget) dynamic_cast<PointerTarget&>(*widget).OnPointerCancel();
}

// --- the touch layer's interface -------------------------------------------------------

namespace Ui {
Graphic* HitTest(const Vec2& p) {
    return UiSystem::Get().HitTest(p);
}
SceneObject* ObjectUnder(const Vec2& p) {
    Graphic* g = HitTest(p);
    return g ? &g->Owner() : nullptr;
}
bool IsPointerOverUi(const Vec2& p) {
    return HitTest(p) != nullptr;
}
void PointerDown(int pointerId, const Vec2& p) {
    UiSystem::Get().PointerDown(pointerId, p);
}
void PointerMove(int pointerId, const Vec2& p) {
    UiSystem::Get().PointerMove(pointerId, p);
}
void PointerUp(int pointerId, const Vec2& p) {
    UiSystem::Get().PointerUp(pointerId, p);
}
void PointerCancel(int pointerId) {
    UiSystem::Get().PointerCancel(pointerId);
}
}  // namespace Ui

}  // namespace ih
