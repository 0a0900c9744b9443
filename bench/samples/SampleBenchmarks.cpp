/*
 * Times three entry points of the sample code: analysis of audio already in memory, loading a
 * file, and slicing a loop from a file. Analysis gets a freshly computed tone per run, while the
 * other two read files from one shared LoadFixtures object, written on first use and kept until
 * the program ends. All inputs are ready before the timed loops start.
 */
#include "core/samples/LoopSlicing.h"
#include "core/samples/SampleAnalysis.h"
#include "core/samples/SampleFiles.h"
#include "support/AudioFixtures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

// Run by hand:  build/bench/samples/samples_bench --benchmark_filter=. (one core, Release build)

namespace
{
/** A pitched, slightly noisy tone: harmonics of 110 Hz plus a little noise, so the analysis
    runs every stage, the pitch refinement included. */
std::vector<float> testTone (double sampleRate, int numSamples, int seed)
{
    // The seed fixes the noise, so a run repeats the same input; the two stereo channels use seeds
    // 1 and 2 and differ only in their noise.
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (int k = 1; k <= 8; ++k)
            sum += std::sin (6.283185307179586 * 110.0 * k * i / sampleRate) / k;

        // nextFloat is in [0, 1), so the noise stays within 0.01 either side of zero.
        out[(size_t) i] = (float) (0.4 * sum) + 0.02f * (random.nextFloat() - 0.5f);
    }

    return out;
}

/** Twenty seconds of stereo audio written once per run in every format the loader reads. */
class LoadFixtures
{
public:
    LoadFixtures()
    {
        const fixtures::Channels stereo { testTone (rate, 20 * (int) rate, 1), testTone (rate, 20 * (int) rate, 2) };

        fixtures::writeAudioFile (file ("Loop.wav"), stereo, rate, 16);
        fixtures::writeAudioFile (file ("Loop.flac"), stereo, rate, 16);
        fixtures::writeAudioFile (file ("Loop.ogg"), stereo, rate, 32, 5);
        hasMp3 = fixtures::writeMp3File (file ("Loop.mp3"), stereo, rate, folder);
    }

    juce::File file (const char* name) const { return folder.file (name); }
    bool mp3Available() const { return hasMp3; }

    static const LoadFixtures& get()
    {
        // Built on the first call, so a filter that picks only the analysis writes no files.
        static const LoadFixtures fixtures;
        return fixtures;
    }

private:
    static constexpr double rate = 44100.0;

    fixtures::TempFolder folder;
    bool hasMp3 = false;
};

void analyzeSampleBenchmark (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    // Range 0 is the rate and range 1 the seconds: 96000 and 20 give 1,920,000 samples.
    const auto tone = testTone (sampleRate, (int) (sampleRate * (double) state.range (1)), 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (pk::analyzeSample (tone.data(), (int) tone.size(), sampleRate, "Tone"));
}

void loadSampleFileBenchmark (benchmark::State& state, const char* name)
{
    const auto& fixtures = LoadFixtures::get();

    // Without the encoder there is no file to time, so the run is reported as skipped and returns
    // before the loop.
    if (juce::String (name).endsWith (".mp3") && ! fixtures.mp3Available())
    {
        state.SkipWithError ("no mp3 encoder (lame) on this machine");
        return;
    }

    const auto file = fixtures.file (name);

    for (auto _ : state)
    {
        juce::String error;
        auto sample = pk::loadSampleFile (file, error);

        if (sample == nullptr)
            state.SkipWithError (error.toRawUTF8());

        benchmark::DoNotOptimize (sample);
    }
}

void sliceLoopBenchmark (benchmark::State& state)
{
    const auto file = LoadFixtures::get().file ("Loop.wav");

    for (auto _ : state)
    {
        juce::String error;
        benchmark::DoNotOptimize (pk::sliceLoop (file, error));
    }
}
} // namespace

// Two rates times three lengths register six runs.
BENCHMARK (analyzeSampleBenchmark)
    ->ArgNames ({ "rate", "seconds" })
    ->ArgsProduct ({ { 44100, 96000 }, { 1, 5, 20 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (loadSampleFileBenchmark, wav, "Loop.wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, flac, "Loop.flac")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, ogg, "Loop.ogg")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, mp3, "Loop.mp3")->Unit (benchmark::kMillisecond);

BENCHMARK (sliceLoopBenchmark)->Unit (benchmark::kMillisecond);
