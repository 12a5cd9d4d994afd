// Incremental stats: settings assets that turn a level (1, 2, 3 ...) into a value and a
// cost, each by a formula, an easing between bounds, or an authored curve. A stat may keep
// its current level in the preference store under "Tierwork_" + key.
//
//   { "type": "IncrementalStat", "playerPrefsKey": "speed", "maxLevel": 5,
//     "valueProgressionType": "Ease", "valueEase": "OutQuad", "minValue": 5, "maxValue": 7,
//     "costFormula": "10 * Level ^ 2" }
//
// Formulas use the stat formula language (platform/expr/Formula.hpp); "Level" and "level"
// are the level, and the asset name of each stat in `statsUsedInFormulas` is that stat's
// current value.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/event/Event.hpp"
#include "platform/math/Curve.hpp"
#include "platform/math/Easing.hpp"
#include "platform/reflect/Enum.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace PallimorTools::Tierwork {

enum class ProgressionType : int32_t { Formula = 0, Ease = 1, Curve = 2 };

struct LevelValue {
    IH_RECORD(LevelValue)
public:
    int32_t level = 0;
    double value = 0;
};

class IncrementalStat : public ih::SettingsAsset {
    IH_CLASS(IncrementalStat, ih::SettingsAsset)

public:
    // The default curve's keys: (0, 0) and (1, 1), flat tangents.
    static const std::vector<ih::Keyframe>& keyframes();

    std::string playerPrefsPrefix = "Tierwork_";
    bool saveLevelInPlayerPrefs = true;  // the level lives in the preference store, not `level`
    std::string playerPrefsKey;
    ih::Event<int> OnLevelUpdated;  // after every level change, with the new level
    int32_t level = 1;
    std::vector<IncrementalStat*> statsUsedInFormulas;  // must not lead back to this stat
    int32_t maxLevel = 100;                             // at least 2 after UpdateContent
    bool clampMaxLevelForFormulas = false;

    ProgressionType valueProgressionType = ProgressionType::Formula;
    std::string valueFormula = "Level ^ 2";
    bool clampMinMaxValue = false;
    ih::Ease valueEase = ih::Ease::OutQuad;
    ih::AnimationCurve valueCurve{keyframes()};
    bool lerpValueCurve = true;  // the curve gives a fraction between minValue and maxValue
    float minValue = 0;
    float maxValue = 100;
    ih::AnimationCurve valueCurvePreview;  // derived: one key per level
    std::vector<LevelValue> valueByLevel;  // derived: levels 1 ... maxLevel

    ProgressionType costProgressionType = ProgressionType::Formula;
    std::string costFormula = "Level ^ 3";
    bool clampMinMaxCost = false;
    ih::Ease costEase = ih::Ease::OutQuad;
    ih::AnimationCurve costCurve{keyframes()};
    bool lerpCostCurve = true;
    float minCost = 0;
    float maxCost = 100;
    ih::AnimationCurve costCurvePreview;
    std::vector<LevelValue> costByLevel;

    // The preference-store key: playerPrefsPrefix + playerPrefsKey.
    std::string Key() const { return playerPrefsPrefix + playerPrefsKey; }

    // The stored level (1 when absent) when saveLevelInPlayerPrefs, else `level`.
    int Level() const;
    // 0 or less becomes 1; above maxLevel becomes maxLevel when HasMaxLevel. Stores it (and
    // writes the preference store when saveLevelInPlayerPrefs), then raises OnLevelUpdated.
    void SetLevel(int value);
    // The stored level (1 when absent) and its write: no clamping, no event.
    int SavedLevel() const;
    void SetSavedLevel(int value);

    float Value() const { return GetValueAtLevel(Level()); }
    float Cost() const { return GetCostAtLevel(Level()); }
    float GetValueAtLevel(int atLevel) const;
    float GetCostAtLevel(int atLevel) const;
    // (level − 1) / (maxLevel − 1), clamped to [0, 1].
    float GetLevelRatio(int atLevel) const;
    // maxLevel entries; entry i is level i + 1.
    std::vector<float> GetValues() const;
    std::vector<float> GetCosts() const;
    // The formula at `atLevel`, with the values of statsUsedInFormulas; 0 when it fails.
    double EvaluateExpression(std::string_view formula, int atLevel) const;

    // Clamps the level and maxLevel, then rebuilds the derived tables and previews. Runs when
    // the asset is loaded; call it after changing authored values in code.
    void UpdateContent();
    // One key per value: time = index + 1.
    static void SetCurveValues(ih::AnimationCurve& curve, const std::vector<float>& values);

    bool HasMaxLevel() const;
    bool NeedsMaxLevel() const;
    bool UsingFormulas() const;
    bool NeedsMinMaxValue() const;
    bool NeedsMinMaxCost() const;

    void OnLoaded() override { UpdateContent(); }

private:
    struct Side {
        ProgressionType type;
        const std::string& formula;
        bool clamp;
        ih::Ease ease;
        const ih::AnimationCurve& curve;
        bool lerpCurve;
        float min;
        float max;
    };
    Side ValueSide() const;
    Side CostSide() const;
    float AtLevel(const Side& side, int atLevel) const;
    // AtLevel for levels 1 ... maxLevel.
    std::vector<float> AllLevels(const Side& side) const;
    // The derived table and preview curve of one side from its values by level.
    static void FillDerived(const std::vector<float>& values, std::vector<LevelValue>& byLevel,
                            ih::AnimationCurve& preview);

    mutable bool _evaluating = false;  // inside one of this stat's formulas
    mutable bool _cycleReported = false;
};

}  // namespace PallimorTools::Tierwork

IH_ENUM(PallimorTools::Tierwork::ProgressionType, Formula, Ease, Curve)
