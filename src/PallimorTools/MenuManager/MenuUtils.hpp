// Small building blocks of the menu toolkit: the animated button, the safe-area
// rectangle, a pool of UI objects and the rich-text builders.
#pragma once

#include "PallimorTools/MenuManager/Animations.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/ui/Graphics.hpp"

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace PallimorTools::Menus::Utils {

// A button that plays animations when enabled and clicked, and an optional particle effect
// when clicked, then raises Clicked.
class MenuButton : public ih::Component {
    IH_CLASS(MenuButton, ih::Component)

    Animations::AnimationSettings* _enableAnimation = nullptr;
    Animations::AnimationSettings* _activeAnimation = nullptr;  // after the enable animation
    Animations::AnimationSettings* _clickAnimation = nullptr;
    ih::HapticPreset _clickHaptic = ih::HapticPreset::LightImpact;  // None (−1): no feedback
    ih::Ref<ih::ParticleSystem> _particleSystem;                    // optional

public:
    ih::Event<> Clicked;

    ih::Button* button();
    bool IsInteractable();
    void SetInteractable(bool value);
    void PlayActiveAnimation();

    void Awake() override;
    void OnEnable() override;

private:
    void OnClick();
    ih::RectTransform* Rect();
    ih::Ref<ih::Button> m_button;
    ih::Ref<ih::RectTransform> m_rectTransform;
    ih::Subscription _click;
};

// Keeps a full-size child rectangle inside the screen's safe area, above the advert banner.
class SafeArea : public ih::Component {
    IH_CLASS(SafeArea, ih::Component)

public:
    bool usingAdsHeight = true;

    // The advert banner's height in screen pixels; every enabled safe area updates.
    static void AdsHeightChanged(float adsHeight);
    static float AdsHeight();
    static ih::Event<>& OnSafeAreaChanged();
    static const std::vector<SafeArea*>& SafeAreas();

    // Applies the safe area now (otherwise after this frame's updates when marked).
    void Recompute();
    void MarkForUpdate() { updateRectThisFrame = true; }

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    bool destroyed = false;
    bool updateRectThisFrame = false;
    ih::Vec2 _lastParentSize{-1, -1};
};

// A pool of UI objects per template. Objects are named "<pool name> |<index>".
class UiPool : public ih::Component {
    IH_CLASS(UiPool, ih::Component)

public:
    struct PoolData {
        std::string Name;  // the template's name with every '|' made a blank
        ih::Ref<ih::SceneObject> Prefab;
        std::deque<ih::Ref<ih::SceneObject>> Destroyed;  // inactive, ready for reuse
        std::vector<ih::Ref<ih::SceneObject>> Alive;
        ih::Ref<ih::SceneObject> Parent;
        bool CanRecycle() const { return !Destroyed.empty(); }
        int NextIndex() const { return int(Destroyed.size() + Alive.size()); }
    };
    struct PrewarmPoolData {
        ih::SceneObject* Prefab = nullptr;
        int Count = 0;
    };

    ih::SceneObject* Create(ih::SceneObject* prefab);
    ih::SceneObject* Create(ih::SceneObject* prefab, const ih::Vec3& position,
                            const ih::Quat& rotation);
    ih::SceneObject* Create(ih::SceneObject* prefab, ih::Transform* parent);
    bool PoolExists(ih::SceneObject* prefab) const;
    PoolData* CreatePool(ih::SceneObject* prefab);
    bool Remove(ih::SceneObject* gameObj);
    bool Remove(ih::SceneObject* gameObj, ih::SceneObject* prefab);
    void RemoveIn(ih::SceneObject* gameObj, float inTime);
    // The template name of a pooled object's name: the text before the first '|' minus
    // its last character ("" when there is no '|').
    static std::string GetPrefabName(std::string_view name);
    void PrewarmPool(ih::SceneObject* prefab, int count);
    void PrewarmPool(const PrewarmPoolData& prewarm) { PrewarmPool(prewarm.Prefab, prewarm.Count); }
    const PoolData* Pool(ih::SceneObject* prefab) const;

private:
    ih::SceneObject* Take(PoolData& pool, ih::Transform* parent);
    // A new copy of the template, named for the pool, under `parent` or else the pool's
    // holder (the pool itself once the holder is gone).
    ih::SceneObject* Spawn(PoolData& pool, ih::Transform* parent);
    std::map<uint64_t, PoolData> _pools;  // by template
    std::map<std::string, ih::Ref<ih::SceneObject>, std::less<>> _prefabByNames;
};

// Builders of rich-text markup (see platform/ui/RichTextParser.hpp for what labels read).
class RichText {
public:
    static constexpr const char* K_FORMAT = "{0}.{1} K";
    static constexpr int TEN_K_INT = 10000;
    static constexpr int K_INT = 1000;
    static constexpr int C_INT = 100;
    static constexpr const char* BackToDefaultColor = "</color>";
    static constexpr const char* EndVerticalOffset = "</voffset>";

    enum class TimeFormats { FourDigits = 0, ThreeDigits = 1 };
    enum class TextAligns { Left = 0, Center = 1, Right = 2, BackToDefault = 3 };

    // Whole seconds rounded up: "1:02" (ThreeDigits) or "01:02" (FourDigits).
    static std::string GetTimeString(float time, TimeFormats format = TimeFormats::ThreeDigits);
    // 9999.9 → "9999"; 12345 → "12.3 K" (from 10000 on, when compressing).
    static std::string GetCurrencyString(float value, bool compressAtTenK = true);
    static std::string Align(TextAligns alignment);
    static std::string Color(const ih::Color& color);
    static std::string Color(std::string_view text, const ih::Color& color);
    static std::string Italic(std::string_view text);
    static std::string Bold(std::string_view text);
    static std::string Strikethrough(std::string_view text);
    static std::string Underline(std::string_view text);
    static std::string Subscript(std::string_view text);
    static std::string Superscript(std::string_view text);
    static std::string Font(std::string_view text, std::string_view fontAssetName);
    static std::string Mark(std::string_view text, const ih::Color& markColor);
    static std::string FontSize(int size);            // "<size=150%>"
    static std::string FontSize(float percentSize);   // 1.5 → "<size=150%>"
    static std::string VerticalOffset(float offset);  // 0.25 → "<voffset=0.25em>"
    static std::string GetTmpIcon(std::string_view name);
    static std::string GetTmpIcon(int index);
    static std::string GetLeftIconedValue(std::string_view value, int icon,
                                          float verticalOffset = 0.25f);
    static std::string GetLeftIconedValue(std::string_view value, std::string_view icon,
                                          float verticalOffset = 0.25f);
    static std::string GetRightIconedValue(std::string_view value, int icon,
                                           float verticalOffset = 0.25f);
    static std::string GetRightIconedValue(std::string_view value, std::string_view icon,
                                           float verticalOffset = 0.25f);
    // "RRGGBBAA", upper case.
    static std::string HexRGBA(const ih::Color& color);
};

}  // namespace PallimorTools::Menus::Utils

IH_ENUM(PallimorTools::Menus::Utils::RichText::TimeFormats, FourDigits, ThreeDigits)
IH_ENUM(PallimorTools::Menus::Utils::RichText::TextAligns, Left, Center, Right, BackToDefault)
