// The collect animation: a burst of pooled icons flying from one UI point to another
// (coins flying to the money counter), in real time on the animation service.
#pragma once

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "core/MinMax.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/math/Curve.hpp"

#include <functional>
#include <vector>

namespace PallimorTools::Menus::Animations {

class UiCollectData : public ih::SettingsAsset {
    IH_CLASS(UiCollectData, ih::SettingsAsset)

    float _initialDelay = 0;
    ih::Ref<ih::SceneObject> _prefab;  // icon template with a UiCollectObject
    int _prewarmObjectsCount = 0;
    float _spawnDuration = 0.5f;
    MinMaxFloat _currencyAmount{10, 1000};     // currency range mapped to the icon count
    MinMaxInt _collectObjectsAmount{10, 100};  // icon count range
    float _duration = 0.5f;
    ih::AnimationCurve _moveCurve = ih::AnimationCurve::EaseInOut(0, 0, 1, 1);
    MinMaxFloat _horizontalShiftBounds{-1, 1};
    ih::AnimationCurve _horizontalShiftCurve = ih::AnimationCurve::Hump();
    MinMaxFloat _verticalShiftBounds{-1, 1};
    ih::AnimationCurve _verticalShiftCurve = ih::AnimationCurve::Hump();

public:
    float InitialDelay() const { return _initialDelay; }
    ih::SceneObject* Prefab() const { return _prefab.Get(); }
    int PrewarmObjectsCount() const { return _prewarmObjectsCount; }
    float SpawnDuration() const { return _spawnDuration; }
    float Duration() const { return _duration; }
    const ih::AnimationCurve& MoveCurve() const { return _moveCurve; }
    const ih::AnimationCurve& HorizontalShiftCurve() const { return _horizontalShiftCurve; }
    const ih::AnimationCurve& VerticalShiftCurve() const { return _verticalShiftCurve; }
    // A fresh uniform value in the bounds on every call.
    float RollHorizontalShift() const;
    float RollVerticalShift() const;

    // Icons for an amount of currency: the currency range mapped onto the icon range.
    int GetObjectsCount(float currency) const;
};

class UiCollectObject : public ih::Component {
    IH_CLASS(UiCollectObject, ih::Component)

public:
    std::function<void()> MoveEnd;  // runs when the icon arrives

    // Flies to `to` (following it if it moves), then MoveEnd and `onEnd`.
    void MoveTo(ih::RectTransform* to, const UiCollectData& data, std::function<void()> onEnd);
    void StopFlight();
    bool Flying() const { return _flight.IsRunning(); }

private:
    ih::RoutineHandle _flight;
};

class UiCollect : public ih::Component {
    IH_CLASS(UiCollect, ih::Component)

public:
    // `currency` picks the icon count through the data; `amount` gives it.
    void Play(const UiCollectData* data, float currency, ih::RectTransform* fromUi,
              ih::RectTransform* toUi, std::function<void()> onEnd = {},
              std::function<void()> onEachObjectMoveEnd = {});
    void Play(const UiCollectData* data, int amount, ih::RectTransform* fromUi,
              ih::RectTransform* toUi, std::function<void()> onEnd = {},
              std::function<void()> onEachObjectMoveEnd = {});
    void PrewarmCollect(const UiCollectData* data);
    bool CollectWasPrewarmed(const UiCollectData* data);
    void SetRenderMode(ih::RenderMode renderMode);

    size_t MovingCount() const { return _movingObjects.size(); }
    Utils::UiPool* Pool();

    void Start() override;
    void OnDisable() override;

private:
    void Launch(const UiCollectData& data, ih::RectTransform* fromUi, ih::RectTransform* toUi,
                std::function<void()> onEachObjectMoveEnd);
    void TakeBack(UiCollectObject* icon);

    ih::Ref<ih::Canvas> m_canvas;
    ih::Ref<Utils::UiPool> m_uiPool;
    std::vector<ih::Ref<UiCollectObject>> _movingObjects;
    ih::RenderMode _renderMode = ih::RenderMode::ScreenSpaceOverlay;

    static ih::Routine CollectRoutine(ih::Ref<UiCollect> self, const UiCollectData* data,
                                      int amount, ih::Ref<ih::RectTransform> fromUi,
                                      ih::Ref<ih::RectTransform> toUi, std::function<void()> onEnd,
                                      std::function<void()> onEach);
};

}  // namespace PallimorTools::Menus::Animations
