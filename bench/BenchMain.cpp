/*
 * Configures logging, then runs the registered benchmarks.
 */
#include "platform/log/Log.hpp"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    ih::Log::Configure({false, true});
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so any left over exits with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
