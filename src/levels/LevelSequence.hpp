// Level sequences: which content to load for a level index (the player save's
// LevelToLoad), with rules for what comes after the last authored level.
#pragma once

#include "levels/ContentData.hpp"
#include "platform/math/Random.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace PallimorTools::LoaderManager::Sequence {

class LevelSequence : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(LevelSequence, ih::SettingsAsset)

public:
    // None (and an error) for an index the sequence's content cannot serve.
    virtual ContentData* GetLevel(int index) = 0;

    // Every level the sequence can give that is a T, in list order.
    template <class T>
    std::vector<T*> GetLevelsData() const {
        std::vector<T*> out;
        for (ContentData* d : AllLevels())
            if (auto* t = dynamic_cast<T*>(d)) out.push_back(t);
        return out;
    }

    // A copy of `list` in an order fixed by `seed`: the first element stays first, then
    // one draw `a` of a generator seeded with `seed` picks position a mod (remaining).
    template <class T>
    static std::vector<T> ShuffleOrdered(const std::vector<T>& list, int seed) {
        std::vector<T> rest = list;
        std::vector<T> result;
        result.reserve(list.size());
        if (rest.empty()) return result;
        ih::SeededRandom generator(static_cast<uint64_t>(int64_t(seed)));
        const int a = generator.Range(0, INT32_MAX);
        size_t position = 0;
        while (true) {
            result.push_back(rest[position]);
            rest.erase(rest.begin() + std::ptrdiff_t(position));
            if (rest.empty()) return result;
            position = size_t(a) % rest.size();
        }
    }

protected:
    virtual std::vector<ContentData*> AllLevels() const = 0;
    ContentData* NoLevel(int index) const;
};

// Levels in order; after the last, play continues from `_resetIndex` and cycles.
class LevelSequenceByLoop : public LevelSequence {
    IH_CLASS(LevelSequenceByLoop, LevelSequence)

    std::vector<ContentData*> _levelsData;
    int _resetIndex = 0;

public:
    int NbLevels() const { return int(_levelsData.size()); }
    int MaxIndex() const { return NbLevels() - 1; }
    ContentData* GetLevel(int index) override;

protected:
    std::vector<ContentData*> AllLevels() const override { return _levelsData; }
};

class LevelSequenceByLoopAndHub : public LevelSequenceByLoop {
    IH_CLASS(LevelSequenceByLoopAndHub, LevelSequenceByLoop)

    ContentData* _hubData = nullptr;

public:
    ContentData* GetHub() const { return _hubData; }
};

// Loops of steps from a minimum level on; each step shuffles its levels per block.
class LevelSequenceByLoopAndStep : public LevelSequence {
    IH_CLASS(LevelSequenceByLoopAndStep, LevelSequence)

public:
    class Step {
        IH_RECORD(Step)
    public:
        std::vector<ContentData*> m_levels;

        int LevelCount() const { return int(m_levels.size()); }
        ContentData* GetLevel(int i) const { return m_levels[size_t(i)]; }
        // The level for absolute `index`: each block of LevelCount() indices sees its own
        // order (seed + index / LevelCount()). None for an empty step or negative index.
        ContentData* GetLevel(int index, int seed) const;
    };

    class Loop {
        IH_RECORD(Loop)
    public:
        int m_levelMin = 0;
        std::vector<Step> m_steps;

        int LevelMin() const { return m_levelMin; }
        int NumberOfStep() const { return int(m_steps.size()); }
        const Step& GetStep(int i) const { return m_steps[size_t(i)]; }
        ContentData* GetLevel(int index, int seed) const;
    };

private:
    ContentData* _defaultlevel = nullptr;
    int _seed = 0;
    std::vector<Loop> _loops;

public:
    // The same index always gives the same level (answers are cached).
    ContentData* GetLevel(int index) override;

protected:
    std::vector<ContentData*> AllLevels() const override;

private:
    std::map<int, ContentData*> _cachedLevels;
    ContentData* _cachedLevel = nullptr;
};

// An empty component kept for scene structure.
class ABTestSequences : public ih::Component {
    IH_CLASS(ABTestSequences, ih::Component)
};

}  // namespace PallimorTools::LoaderManager::Sequence
