/*
 * Chooses the content for a level index, including indices beyond the authored levels. The plain
 * sequence cycles over the tail of its list. The stepped one picks a loop by minimum level, then a
 * step by position in that loop, then a level from the step's seeded order, and caches what it
 * finds. Indices that cannot be served mostly end in NoLevel, which logs and gives null.
 */
#include "levels/LevelSequence.hpp"

#include "framework/FrameworkSettings.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

using namespace PallimorTools::LoaderManager::Sequence;

IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequence) {}
IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequenceByLoop) {
    t.Field("_levelsData", &LevelSequenceByLoop::_levelsData);
    t.Field("_resetIndex", &LevelSequenceByLoop::_resetIndex);
}
IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequenceByLoopAndHub) {
    t.Field("_hubData", &LevelSequenceByLoopAndHub::_hubData);
}
IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequenceByLoopAndStep::Step) {
    t.Field("m_levels", &LevelSequenceByLoopAndStep::Step::m_levels);
}
IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequenceByLoopAndStep::Loop) {
    t.Field("m_levelMin", &LevelSequenceByLoopAndStep::Loop::m_levelMin);
    t.Field("m_steps", &LevelSequenceByLoopAndStep::Loop::m_steps);
}
IH_TYPE(PallimorTools::LoaderManager::Sequence::LevelSequenceByLoopAndStep) {
    t.Field("_defaultlevel", &LevelSequenceByLoopAndStep::_defaultlevel);
    t.Field("_seed", &LevelSequenceByLoopAndStep::_seed);
    t.Field("_loops", &LevelSequenceByLoopAndStep::_loops);
}
IH_TYPE(PallimorTools::LoaderManager::Sequence::ABTestSequences) {}

// The framework's scene settings, declared with its settings a floor below.
IH_TYPE(PallimorFramework::SceneSettings) {
    t.Field("dataScene", &PallimorFramework::SceneSettings::dataScene);
    t.Field("_levelSequence", &PallimorFramework::SceneSettings::_levelSequence);
}

namespace PallimorTools::LoaderManager::Sequence {

ContentData* LevelSequence::NoLevel(int index) const {
    ih::Log::Error("Level sequence " + ResourceName() + " has no level for index " +
                   std::to_string(index));
    return nullptr;
}

// --- by loop ---------------------------------------------------------------------------

ContentData* LevelSequenceByLoop::GetLevel(int index) {
    const int n = NbLevels();
    const int r = _resetIndex;
    if (index < 0 || n == 0) return NoLevel(index);
    if (index < n) return _levelsData[size_t(index)];
    // Besides rejecting a bad authored index, this keeps `n - r` above zero for the modulo below.
    if (r < 0 || r >= n) return NoLevel(index);
    // With 5 levels and a reset index of 2, index 5 gives level 2, index 7 gives 2 + 2 % 3 = 4,
    // and index 8 is back at 2.
    return _levelsData[size_t(r + (int64_t(index) - n) % (n - r))];
}

// --- by loop and step ------------------------------------------------------------------

ContentData* LevelSequenceByLoopAndStep::Step::GetLevel(int index, int seed) const {
    const int m = LevelCount();
    if (m == 0 || index < 0) return nullptr;
    // With 3 levels and seed 10, index 7 lies in block 2, so the order comes from seed 12 and
    // position 1 is taken. The order is rebuilt on every call but depends only on the list and the
    // seed, so it repeats.
    const std::vector<ContentData*> order = ShuffleOrdered(m_levels, seed + index / m);
    return order[size_t(index % m)];
}

ContentData* LevelSequenceByLoopAndStep::Loop::GetLevel(int index, int seed) const {
    const int steps = NumberOfStep();
    if (steps == 0 || index < m_levelMin) return nullptr;
    // The step is chosen relative to the loop's minimum, but it receives the absolute index, from
    // which it derives its block and position.
    return m_steps[size_t((int64_t(index) - m_levelMin) % steps)].GetLevel(index, seed);
}

ContentData* LevelSequenceByLoopAndStep::GetLevel(int index) {
    if (index < 0) return NoLevel(index);
    // Entries are not dropped, so changing the loops or the seed later does not affect an index
    // already answered from here.
    if (auto it = _cachedLevels.find(index); it != _cachedLevels.end()) {
        _cachedLevel = it->second;
        return _cachedLevel;
    }
    // Searched from the back, the last loop whose minimum is at or below the index wins, which
    // expects loops in ascending order of minimum. If that loop has no level, the search ends with
    // an error and does not try earlier loops.
    for (auto loop = _loops.rbegin(); loop != _loops.rend(); ++loop) {
        if (loop->m_levelMin > index) continue;
        ContentData* level = loop->GetLevel(index, _seed);
        if (!level) return NoLevel(index);
        _cachedLevels[index] = level;
        _cachedLevel = level;
        return level;
    }
    if (_loops.empty()) return _defaultlevel;
    const Loop& first = _loops.front();
    const int steps = first.NumberOfStep();
    if (steps == 0) return NoLevel(index);
    // Raised by whole loops of steps until the first loop serves it.
    const int64_t behind = int64_t(first.m_levelMin) - index;
    // Rounds the gap up to whole rounds of steps, which keeps the step choice aligned. With a
    // minimum of 10, 3 steps and index 2, the gap is 8, rounded up to 9, so index 11 is served by
    // step 1.
    const int64_t raised = index + (behind + steps - 1) / steps * steps;
    if (raised > INT32_MAX) return NoLevel(index);
    ContentData* level = first.GetLevel(int(raised), _seed);
    if (!level) return NoLevel(index);
    _cachedLevels.emplace(int(raised), level);
    _cachedLevel = level;
    return level;
}

// A level listed in several steps appears once for each listing.
std::vector<ContentData*> LevelSequenceByLoopAndStep::AllLevels() const {
    std::vector<ContentData*> out;
    for (const Loop& loop : _loops)
        for (const Step& step : loop.m_steps)
            out.insert(out.end(), step.m_levels.begin(), step.m_levels.end());
    return out;
}

}  // namespace PallimorTools::LoaderManager::Sequence
