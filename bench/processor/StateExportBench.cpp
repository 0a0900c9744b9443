/*
 * Times saving, reloading and exporting with a processor whose four slots are filled. Each
 * benchmark builds a LoadedProcessor before its timed loop, which writes four tones to WAV files
 * in a temporary home and loads them, so that preparation stays out of the figures. Google
 * Benchmark may call a function several times to settle on an iteration count, and each call
 * repeats the preparation.
 */
#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/ScratchHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;

/** A processor with four 20 s samples in its slots. */
class LoadedProcessor
{
public:
    LoadedProcessor()
    {
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto file = home.folder.getChildFile ("tone" + juce::String (slot) + ".wav");
            writeTone (file, 55.0 * (slot + 1));
            juce::String status;
            processor.loadSampleIntoSlot (slot, file, status);
        }
    }

    // Members are constructed in this order: the temporary home must be in place before the
    // processor is made, and it outlives the processor on destruction.
    ScratchHome home;
    PrismKilnAudioProcessor processor;

private:
    static void writeTone (const juce::File& file, double frequency)
    {
        juce::AudioBuffer<float> audio (1, (int) (20.0 * rate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)
                                       + 0.1f * (float) std::sin (0.37 * i));

        juce::WavAudioFormat wav;
        // The writer takes over the released stream; its destructor finishes the WAV header and
        // closes the file, so the file is complete when this returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
};
} // namespace

// A host saving a project: four samples compressed to FLAC and written as base-64.
static void saveStateWithFourSamples (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LoadedProcessor loaded;
    juce::MemoryBlock blob;

    for (auto _ : state)
        loaded.processor.getStateInformation (blob);

    state.counters["bytes"] = (double) blob.getSize();
}
BENCHMARK (saveStateWithFourSamples)->Unit (benchmark::kMillisecond);

// A host reopening that project: four samples decoded and analysed anew.
static void loadStateWithFourSamples (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LoadedProcessor loaded;
    juce::MemoryBlock blob;
    loaded.processor.getStateInformation (blob);
    // A separate processor, so the first pass fills empty slots and later passes replace what the
    // pass before loaded.
    PrismKilnAudioProcessor target;

    for (auto _ : state)
        target.setStateInformation (blob.getData(), (int) blob.getSize());
}
BENCHMARK (loadStateWithFourSamples)->Unit (benchmark::kMillisecond);

static void exportOneShot (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LoadedProcessor loaded;

    // Each exported file is deleted inside the loop so that they do not pile up; the deletion is
    // part of the measured time.
    for (auto _ : state)
        loaded.processor.exportOneShot().deleteFile();
}
BENCHMARK (exportOneShot)->Unit (benchmark::kMillisecond);

// Four bars at 120 BPM: eight seconds of file, sixteen rendered.
static void exportLoop (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    LoadedProcessor loaded;

    for (auto _ : state)
        loaded.processor.exportLoop().deleteFile();
}
BENCHMARK (exportLoop)->Unit (benchmark::kMillisecond);
