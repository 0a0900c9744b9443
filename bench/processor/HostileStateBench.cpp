/*
 * Times a processor taking in a prepared state and writing its own state out again, with one
 * registered run for each input. Every registration passes a captureless lambda that builds its
 * state, and the shared function calls it once before the timed loop, so only the load and the
 * save are measured.
 */
#include "support/CraftedStates.h"
#include "support/ScratchHome.h"

#include <benchmark/benchmark.h>

// A host handing over a crafted state and saving the project again: one load and one save of
// each of the states that used to freeze or crash it. The heaviest is the one to watch.
static void loadAndSaveCraftedState (benchmark::State& state, juce::MemoryBlock (*craft)())
{
    // Declared first so that it is destroyed last, after the processor that relies on JUCE.
    const juce::ScopedJuceInitialiser_GUI juce;
    const ScratchHome home;
    const auto crafted = craft();
    auto processor = makeProcessor();
    juce::MemoryBlock saved;

    for (auto _ : state)
    {
        // From the second pass on, the state is loaded over what the previous pass left behind.
        loadState (*processor, crafted);
        processor->getStateInformation (saved);
    }

    state.counters["stateBytes"] = (double) crafted.getSize();
    state.counters["savedBytes"] = (double) saved.getSize();
}

BENCHMARK_CAPTURE (loadAndSaveCraftedState, seedHistory2_8MB, [] { return crafted::stateWithSeedHistory (200000, 0); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, patternEvents200k, [] { return crafted::stateWithPatternEvents (200000); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, rootAttributes200k, [] { return crafted::stateWithRootAttributes (200000); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, foreignElements200k, [] { return crafted::stateWithForeignElements (200000); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, nesting26000, [] { return crafted::stateWithNesting (26000); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, entityLoop, [] { return crafted::stateWithEntityLoop(); })
    ->Unit (benchmark::kMillisecond);
// Same shape with 2000 and 200 references: a tenfold step that shows how the time grows with their
// number.
BENCHMARK_CAPTURE (loadAndSaveCraftedState, longEntityReferences2000, [] { return crafted::stateWithLongEntityReferences (2000); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, longEntityReferences200, [] { return crafted::stateWithLongEntityReferences (200); })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadAndSaveCraftedState, entities40000, [] { return crafted::stateWithManyEntities (40000); })
    ->Unit (benchmark::kMillisecond);
