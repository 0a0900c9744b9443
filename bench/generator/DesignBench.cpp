#include "core/generator/FixedTables.h"
#include "core/generator/Mutation.h"
#include "core/generator/SoundDesign.h"
#include "core/processor/Parameters.h"

#include <benchmark/benchmark.h>

// GENERATE runs the design synchronously on the message thread, inside the button click.
static void designFromSeedWithStyle (benchmark::State& state)
{
    int64_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize (designFromSeed (0, 0.8f, 0.4f, seed++, { true, false, true, true }, 4));
}
BENCHMARK (designFromSeedWithStyle);

static void mutate (benchmark::State& state)
{
    ParameterSnapshot current;
    current.gate = 0.5f;
    int64_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize (mutateDesign (current, seed++));
}
BENCHMARK (mutate);

// Key snapping runs on the audio thread for every incoming note.
static void snapNotes (benchmark::State& state)
{
    int note = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (snapNoteToScale (note, 9, 0));
        note = (note + 7) & 127;
    }
}
BENCHMARK (snapNotes);
