// Evaluating a stat's formula through the stat, as the economy asks for costs.
#include "platform/expr/Formula.hpp"
#include "platform/scene/Engine.hpp"
#include "player/IncrementalStat.hpp"

#include <benchmark/benchmark.h>

namespace {

using PallimorTools::Tierwork::IncrementalStat;

// "Level ^ 2" (the default value formula) for levels 1 ... 100; cacheCapacity 0 parses at
// every evaluation.
void StatLevelSquared(benchmark::State& state, size_t cacheCapacity) {
    ih::Engine engine(ih::EngineConfig{1});  // the shared evaluator is the engine's
    ih::FormulaEvaluator& evaluator = ih::FormulaEvaluator::Shared();
    evaluator.SetCacheCapacity(cacheCapacity);
    IncrementalStat stat;
    float sum = 0;
    for (auto _ : state) {
        for (int level = 1; level <= 100; ++level)
            sum += stat.GetValueAtLevel(level);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    state.counters["s_per_eval"] =
        benchmark::Counter(double(state.iterations()) * 100,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StatLevelSquaredParsedEveryTime(benchmark::State& state) {
    StatLevelSquared(state, 0);
}
void BM_StatLevelSquaredKeptParse(benchmark::State& state) {
    StatLevelSquared(state, ih::FormulaEvaluator::DEFAULT_CACHE_CAPACITY);
}

// A formula that reads another stat: both formulas are evaluated per level.
void BM_StatReadingAnotherStat(benchmark::State& state) {
    IncrementalStat strength;
    strength.saveLevelInPlayerPrefs = false;
    strength.valueFormula = "Level * 10";
    IncrementalStat damage;
    damage.statsUsedInFormulas = {&strength};
    damage.valueFormula = "round(sqrt(Level) * 3 + max(Level, 4) / 2)";
    float sum = 0;
    for (auto _ : state) {
        for (int level = 1; level <= 100; ++level)
            sum += damage.GetValueAtLevel(level);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

}  // namespace

BENCHMARK(BM_StatLevelSquaredParsedEveryTime);
BENCHMARK(BM_StatLevelSquaredKeptParse);
BENCHMARK(BM_StatReadingAnotherStat);
