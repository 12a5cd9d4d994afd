/*
 * Turns a level into a value and a cost through one shared routine: the settings of either side
 * are gathered in a Side, and AtLevel works out a number from its curve, easing or formula. A
 * formula can read the current values of other stats, so evaluation may pass through several
 * assets, and a flag on the stat stops it from entering itself. UpdateContent runs on load,
 * settles the level and maxLevel first, and then rebuilds the tables and preview curves from them.
 * Those tables are snapshots: later edits, or level changes in other stats, reach them at the next
 * UpdateContent.
 */
#include "player/IncrementalStat.hpp"

#include "platform/expr/Formula.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/storage/Prefs.hpp"

#include <algorithm>

using PallimorTools::Tierwork::IncrementalStat;
using PallimorTools::Tierwork::LevelValue;

IH_TYPE(PallimorTools::Tierwork::LevelValue) {
    t.Field("level", &LevelValue::level);
    t.Field("value", &LevelValue::value);
}

// The strings are the names under which asset data sets the members, so changing one cuts it off
// from data written with the old name. The tables and previews are listed too, but UpdateContent
// overwrites them on load.
IH_TYPE(PallimorTools::Tierwork::IncrementalStat) {
    t.Field("playerPrefsPrefix", &IncrementalStat::playerPrefsPrefix);
    t.Field("saveLevelInPlayerPrefs", &IncrementalStat::saveLevelInPlayerPrefs);
    t.Field("playerPrefsKey", &IncrementalStat::playerPrefsKey);
    t.Field("level", &IncrementalStat::level);
    t.Field("statsUsedInFormulas", &IncrementalStat::statsUsedInFormulas);
    t.Field("maxLevel", &IncrementalStat::maxLevel);
    t.Field("clampMaxLevelForFormulas", &IncrementalStat::clampMaxLevelForFormulas);
    t.Field("valueProgressionType", &IncrementalStat::valueProgressionType);
    t.Field("valueFormula", &IncrementalStat::valueFormula);
    t.Field("clampMinMaxValue", &IncrementalStat::clampMinMaxValue);
    t.Field("valueEase", &IncrementalStat::valueEase);
    t.Field("valueCurve", &IncrementalStat::valueCurve);
    t.Field("lerpValueCurve", &IncrementalStat::lerpValueCurve);
    t.Field("minValue", &IncrementalStat::minValue);
    t.Field("maxValue", &IncrementalStat::maxValue);
    t.Field("valueCurvePreview", &IncrementalStat::valueCurvePreview);
    t.Field("valueByLevel", &IncrementalStat::valueByLevel);
    t.Field("costProgressionType", &IncrementalStat::costProgressionType);
    t.Field("costFormula", &IncrementalStat::costFormula);
    t.Field("clampMinMaxCost", &IncrementalStat::clampMinMaxCost);
    t.Field("costEase", &IncrementalStat::costEase);
    t.Field("costCurve", &IncrementalStat::costCurve);
    t.Field("lerpCostCurve", &IncrementalStat::lerpCostCurve);
    t.Field("minCost", &IncrementalStat::minCost);
    t.Field("maxCost", &IncrementalStat::maxCost);
    t.Field("costCurvePreview", &IncrementalStat::costCurvePreview);
    t.Field("costByLevel", &IncrementalStat::costByLevel);
}

namespace PallimorTools::Tierwork {

// A static inside the function is built on first call, so the keys exist before the first stat
// copies them into its default curves, whatever the order of static initialisation.
const std::vector<ih::Keyframe>& IncrementalStat::keyframes() {
    static const std::vector<ih::Keyframe> keys{{0, 0, 0, 0}, {1, 1, 0, 0}};
    return keys;
}

int IncrementalStat::Level() const {
    return saveLevelInPlayerPrefs ? SavedLevel() : level;
}

void IncrementalStat::SetLevel(int value) {
    // With maxLevel 5, SetLevel(9) stores 5 when HasMaxLevel is true; with both sides on formulas
    // and clampMaxLevelForFormulas off, it stores 9. The zero test comes first, so 0 or -3 becomes
    // 1 whatever maxLevel is.
    if (value <= 0)
        value = 1;
    else if (HasMaxLevel() && value > maxLevel)
        value = maxLevel;
    level = value;
    // The store is written before the event is raised, so a listener that calls Level() reads the
    // new level in either mode.
    if (saveLevelInPlayerPrefs) ih::Prefs::SetInt(Key(), value);
    OnLevelUpdated.Invoke(value);
}

int IncrementalStat::SavedLevel() const {
    return ih::Prefs::GetInt(Key(), 1);
}

// Leaves the `level` field as it was, so the field and the store can differ until the next
// SetLevel.
void IncrementalStat::SetSavedLevel(int value) {
    ih::Prefs::SetInt(Key(), value);
}

// Built afresh for each call, so it sees the present settings. The formula and curve are held by
// reference, which ties a Side to the life of this stat, and the order here must match the fields
// of Side.
IncrementalStat::Side IncrementalStat::ValueSide() const {
    return {valueProgressionType, valueFormula,   clampMinMaxValue, valueEase,
            valueCurve,           lerpValueCurve, minValue,         maxValue};
}

IncrementalStat::Side IncrementalStat::CostSide() const {
    return {costProgressionType, costFormula,   clampMinMaxCost, costEase,
            costCurve,           lerpCostCurve, minCost,         maxCost};
}

float IncrementalStat::GetValueAtLevel(int atLevel) const {
    return AtLevel(ValueSide(), atLevel);
}

float IncrementalStat::GetCostAtLevel(int atLevel) const {
    return AtLevel(CostSide(), atLevel);
}

float IncrementalStat::AtLevel(const Side& side, int atLevel) const {
    switch (side.type) {
        case ProgressionType::Curve: {
            const float c = side.curve.Evaluate(GetLevelRatio(atLevel));
            // Without lerpCurve the curve's own output is the result and the bounds play no part.
            // With it, an output of 1.2 is cut to 1 and gives max.
            if (!side.lerpCurve) return c;
            return side.min + (side.max - side.min) * std::clamp(c, 0.0f, 1.0f);
        }
        case ProgressionType::Ease: {
            // With bounds 5 and 7, maxLevel 5 and OutQuad, level 3 has ratio 0.5, eases to 0.75
            // and gives 6.5. The clamp holds easings that overshoot within the bounds.
            const float e = std::clamp(ih::Evaluate(side.ease, GetLevelRatio(atLevel)), 0.0f, 1.0f);
            return side.min + (side.max - side.min) * e;
        }
        case ProgressionType::Formula: {
            // Formulas see the raw level, so they need this cap; the other two kinds get theirs
            // from the clamp in GetLevelRatio.
            if (clampMaxLevelForFormulas && atLevel > maxLevel) atLevel = maxLevel;
            float v = float(EvaluateExpression(side.formula, atLevel));
            if (side.clamp) {
                if (v < side.min)
                    v = side.min;
                else if (v > side.max)
                    v = side.max;
            }
            return v;
        }
    }
    // Reached when the type holds a number outside the three cases; a number without a name is
    // logged as digits.
    std::string name(ih::EnumName(side.type));
    if (name.empty()) name = std::to_string(int32_t(side.type));
    ih::Log::Error(name + " not handled");
    return 0;
}

float IncrementalStat::GetLevelRatio(int atLevel) const {
    if (maxLevel <= 1) return atLevel > 1 ? 1.0f : 0.0f;  // the limit of the ratio, not 0 / 0
    // With maxLevel 5, level 3 gives 2 / 4 = 0.5, and level 9 gives 2, cut to 1. The casts keep
    // the division from being done in integers.
    return std::clamp(float(atLevel - 1) / float(maxLevel - 1), 0.0f, 1.0f);
}

std::vector<float> IncrementalStat::AllLevels(const Side& side) const {
    std::vector<float> out;
    // A negative maxLevel cast straight to size_t would ask for a huge block; as 0 it reserves
    // nothing and the loop does not run.
    out.reserve(size_t(std::max(maxLevel, 0)));
    for (int i = 0; i < maxLevel; ++i)
        out.push_back(AtLevel(side, i + 1));
    return out;
}

std::vector<float> IncrementalStat::GetValues() const {
    return AllLevels(ValueSide());
}

std::vector<float> IncrementalStat::GetCosts() const {
    return AllLevels(CostSide());
}

double IncrementalStat::EvaluateExpression(std::string_view formula, int atLevel) const {
    if (_evaluating) {
        // Only reachable when statsUsedInFormulas leads back here; stop instead of recursing.
        if (!_cycleReported) {
            _cycleReported = true;
            ih::Log::Error(
                "IncrementalStat " + ResourceName() +
                ": statsUsedInFormulas leads back to this stat; its value counts as 0 there");
        }
        return 0;
    }
    // Set while the formula runs and cleared afterwards; left set, later formulas of this stat
    // would be taken for a loop and give 0. Value and cost formulas share it, so a cost formula
    // that reads this same stat's formula value gets 0.
    _evaluating = true;
    auto variables = [&](std::string_view name) -> double {
        double v = 0;
        if (name == "Level" || name == "level") v = atLevel;
        // The search goes on after a match, so the last stat with the name wins, and a stat named
        // "Level" replaces the level. A name that matches nothing counts as 0.
        for (const IncrementalStat* s : statsUsedInFormulas)
            if (s && s->ResourceName() == name) v = s->GetValueAtLevel(s->Level());
        return v;
    };
    const double result = ih::EvaluateFormula(formula, variables);
    _evaluating = false;
    return result;
}

void IncrementalStat::UpdateContent() {
    // The level is checked against maxLevel as authored, before the next line raises it: maxLevel
    // 1 with level 3 ends as level 1 and maxLevel 2. SetLevel may write the store and raises the
    // event. Both steps must precede the tables, whose length and ratios depend on maxLevel.
    if (HasMaxLevel() && Level() > maxLevel) SetLevel(maxLevel);
    if (maxLevel <= 1) maxLevel = 2;
    FillDerived(GetValues(), valueByLevel, valueCurvePreview);
    FillDerived(GetCosts(), costByLevel, costCurvePreview);
}

void IncrementalStat::FillDerived(const std::vector<float>& values,
                                  std::vector<LevelValue>& byLevel, ih::AnimationCurve& preview) {
    byLevel.clear();
    for (size_t i = 0; i < values.size(); ++i)
        byLevel.push_back({int32_t(i + 1), double(values[i])});
    SetCurveValues(preview, values);
}

// Times here are levels, 1, 2, 3 and so on, unlike the authored curves, which are read at a ratio
// from 0 to 1.
void IncrementalStat::SetCurveValues(ih::AnimationCurve& curve, const std::vector<float>& values) {
    curve.keys.clear();
    curve.keys.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        curve.keys.push_back({float(i + 1), values[i], 0, 0});
}

// False when both sides are formulas and the clamp flag is off; levels then have no upper limit.
bool IncrementalStat::HasMaxLevel() const {
    return clampMaxLevelForFormulas || NeedsMaxLevel();
}

bool IncrementalStat::NeedsMaxLevel() const {
    return valueProgressionType != ProgressionType::Formula ||
           costProgressionType != ProgressionType::Formula;
}

bool IncrementalStat::UsingFormulas() const {
    return valueProgressionType == ProgressionType::Formula ||
           costProgressionType == ProgressionType::Formula;
}

// Must match the branches of AtLevel that read min and max for the value side.
bool IncrementalStat::NeedsMinMaxValue() const {
    return (valueProgressionType == ProgressionType::Curve && lerpValueCurve) ||
           valueProgressionType == ProgressionType::Ease ||
           (valueProgressionType == ProgressionType::Formula && clampMinMaxValue);
}

bool IncrementalStat::NeedsMinMaxCost() const {
    return (costProgressionType == ProgressionType::Curve && lerpCostCurve) ||
           costProgressionType == ProgressionType::Ease ||
           (costProgressionType == ProgressionType::Formula && clampMinMaxCost);
}

}  // namespace PallimorTools::Tierwork
