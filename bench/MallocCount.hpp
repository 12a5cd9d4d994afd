// Malloc counting for the frame benchmarks, defined in MovementBench.cpp.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

namespace ih_motion_bench {
// Calls of malloc so far (every allocation of the program and its libraries).
extern std::atomic<uint64_t> g_mallocs;
// Sets the counter "mallocs_per_frame" from the calls since `before`; -1 where malloc
// cannot be counted (sanitizer builds).
void Report(benchmark::State& state, uint64_t before);
}  // namespace ih_motion_bench
