#include "core/processor/PrismKilnAudioProcessor.h"

#include <benchmark/benchmark.h>

// One press of GENERATE as the window waits for it: design, every parameter write with its
// host notification, the pattern and the commit to the audio side.
static void generateNewSound (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PrismKilnAudioProcessor processor;

    for (auto _ : state)
        processor.generateNewSound();
}
BENCHMARK (generateNewSound);

// Surprise Me adds a style change and its preset to a GENERATE; the update it queues
// then only commits the pattern again.
static void surpriseMeAndItsUpdate (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PrismKilnAudioProcessor processor;

    for (auto _ : state)
    {
        processor.surpriseMe();
        processor.handleUpdateNowIfNeeded();
    }
}
BENCHMARK (surpriseMeAndItsUpdate);

// The chain of four full memories is the largest list the preview gets.
static void commitFourChainedMemories (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    PrismKilnAudioProcessor processor;
    processor.setParameterValue (ParameterIDs::type, 5.0f);   // Keys make the largest patterns
    processor.setParameterValue (ParameterIDs::energy, 0.9f);
    processor.handleUpdateNowIfNeeded();
    for (int memory = 0; memory < 4; ++memory)
        processor.storePatternInSlot (memory);
    processor.setChainEnabled (true);

    for (auto _ : state)
        processor.commitPlaybackEvents();
}
BENCHMARK (commitFourChainedMemories);
