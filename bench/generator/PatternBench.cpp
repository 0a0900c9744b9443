#include "core/generator/PatternGenerator.h"
#include "core/processor/Parameters.h"

#include <benchmark/benchmark.h>

// The pattern is rebuilt on every generation and on every key, scale or style change; the
// largest figures (stabs in the top Energy band) bound how long the window waits for it.
static void generateLargestPattern (benchmark::State& state)
{
    int64_t seed = 1;

    for (auto _ : state)
        benchmark::DoNotOptimize (generatePattern (5, 9, 0, 0.9f, seed++, 0));
}
BENCHMARK (generateLargestPattern);

static void generateEveryTypeAndStyle (benchmark::State& state)
{
    int64_t seed = 1;

    for (auto _ : state)
        for (int type = 0; type < SoundType::count; ++type)
            for (int style = 0; style <= 18; ++style)
                benchmark::DoNotOptimize (generatePattern (type, 9, 0, 0.7f, seed++, style));
}
BENCHMARK (generateEveryTypeAndStyle);
