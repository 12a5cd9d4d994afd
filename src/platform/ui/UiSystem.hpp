// The UI of one engine: layout of every canvas each frame (FramePhase::LateFrame, headless
// too), the draw list, batching for the renderer, the hit test and button presses. It
// registers its hit test with the input layer and takes the input layer's pointer events
// (Input::UiPointer) as button presses.
//
// Canvases register while enabled. Resources (the default font and the sprite atlas) load
// on first use; a missing font file or sprite image is a fatal content error.
#pragma once

#include "platform/scene/Engine.hpp"
#include "platform/ui/Font.hpp"
#include "platform/ui/UiAtlas.hpp"
#include "platform/ui/UiBatch.hpp"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ih {

class Canvas;
class Graphic;
class Button;
class SceneObject;

class UiResources {
public:
    static constexpr const char* DEFAULT_FONT = "DejaVuSans";

    // Loads the default font from <content>/fonts and every sprite of <content>/sprites.
    bool Load(const std::string& contentRoot, std::string& error);
    bool Loaded() const { return _loaded; }

    // A font family by name, loaded on first use; unknown or broken: the default (0) with
    // one error per name. −1 when no font is loaded at all.
    int Family(std::string_view name);
    // Logs one warning per missing sprite name.
    void WarnMissingSprite(std::string_view name);

    UiAtlas atlas;
    SpriteAtlas sprites;
    FontLibrary fonts;

private:
    std::string _fontFolder;
    std::set<std::string, std::less<>> _warnedSprites;
    std::set<std::string, std::less<>> _failedFonts;
    bool _loaded = false;
};

class UiSystem final : public EngineService {
public:
    UiSystem();
    ~UiSystem() override;

    // The current engine's UI (created on first use), or nullptr from Find when none.
    static UiSystem& Get();
    static UiSystem* Find();

    void Register(Canvas* canvas);
    void Unregister(Canvas* canvas);

    // Lays out every canvas now and rebuilds the draw list (the frame does it in LateFrame).
    void Layout();
    // Alpha over every world-space canvas (labels floating in the level): a full-screen
    // menu sets 0 so no world label shows through or over it, 1 gives them back.
    void SetWorldCanvasAlpha(float alpha) { _worldAlpha = alpha; }
    float WorldCanvasAlpha() const { return _worldAlpha; }
    // Quads of the current draw list, laying out again when it is from an earlier frame.
    void BuildBatches(UiBatchList& out);

    // The topmost hittable graphic of a screen-space canvas under a screen point (pixels,
    // origin bottom-left), after a fresh layout; none when the point is over no UI.
    Graphic* HitTest(const Vec2& screenPoint);
    bool IsPointerOverUi(const Vec2& screenPoint) { return HitTest(screenPoint) != nullptr; }
    // The button a hit belongs to: the nearest Button on the hit object or above it.
    static Button* ButtonOf(Graphic* hit);

    // A pointer (finger) pressed, released or lost. A release over the interactable button
    // that the same pointer pressed clicks it.
    // A press goes to the nearest Button or PointerTarget widget above the hit graphic; a
    // widget hears the pointer's moves and its release.
    void PointerDown(int pointerId, const Vec2& screenPoint);
    void PointerMove(int pointerId, const Vec2& screenPoint);
    void PointerUp(int pointerId, const Vec2& screenPoint);
    void PointerCancel(int pointerId);

    UiResources& Resources();

    // The last layout: drawable elements and glyphs of text labels.
    size_t DrawItemCount() const { return _items.size(); }
    size_t CanvasCount() const { return _canvases.size(); }

private:
    struct DrawItem {
        Graphic* graphic;
        UiRect rect;
        float alpha;
        float pixelScale;
        uint32_t group;  // canvas sorting group
        UiSpace space;
        bool visible;  // camera canvases: their camera is on
        bool hittable;
        bool clipped;  // under a RectMask: drawn and hit only inside `clip`
        UiRect clip;   // screen pixels
    };
    struct Group {
        int category;  // 0 world, 1 camera, 2 overlay
        int sortingOrder;
        uint32_t sequence;
        float depth;  // world canvases: distance from the rendering camera; 0 otherwise
    };
    struct Context {
        float alpha;
        bool interactable;
        bool blocks;
        uint32_t group;
        UiSpace space;
        bool visible;
        float pixelScale;
        bool clipped;
        UiRect clip;
    };

    enum class Role : uint8_t { None, Rect, Group, Canvas, Button, Layout, Graphic, Mask };
    // What a component is to the UI, cached by class.
    Role RoleOf(Component& c);
    void LayoutCanvas(Canvas& canvas, uint32_t sequence);
    void Visit(SceneObject& object, const UiRect& parentRect, Context ctx, bool isRoot,
               const UiRect& rootRect);
    void SortItems();

    std::vector<Canvas*> _canvases;  // enabled canvases, in enabling order
    std::vector<DrawItem> _items;
    std::vector<Group> _groups;
    std::vector<uint32_t> _groupOrder, _groupRank;
    // Direct-mapped by description address (no hashing, no division); collisions fall
    // back to the map.
    struct RoleSlot {
        const TypeInfo* type = nullptr;
        Role role = Role::None;
    };
    static constexpr size_t ROLE_SLOTS = 64;
    RoleSlot _roleSlots[ROLE_SLOTS];
    std::unordered_map<const TypeInfo*, Role> _roles;
    std::vector<RectTransform*> _childScratch;
    int64_t _layoutFrame = -1;
    bool _needsSort = false;

    struct Press {
        int pointerId;
        Ref<Button> button;
        Ref<Component> widget;  // a PointerTarget
        Vec2 start;             // where the pointer went down
    };
    std::vector<Press> _presses;

    UiResources _resources;
    bool _resourcesTried = false;
    Subscription _layoutSystem;
    Subscription _inputHitTest;
    Subscription _inputPointer;

private:
    float _worldAlpha = 1.0f;
};

}  // namespace ih
