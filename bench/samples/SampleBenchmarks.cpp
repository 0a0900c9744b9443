#include "core/samples/LoopSlicing.h"
#include "core/samples/SampleAnalysis.h"
#include "core/samples/SampleFiles.h"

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
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        for (int k = 1; k <= 8; ++k)
            sum += std::sin (6.283185307179586 * 110.0 * k * i / sampleRate) / k;

        out[(size_t) i] = (float) (0.4 * sum) + 0.02f * (random.nextFloat() - 0.5f);
    }

    return out;
}

/** Twenty seconds of stereo audio written once per run in every format the loader reads. */
class LoadFixtures
{
public:
    LoadFixtures()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("prism-samples-bench", {}, false))
    {
        folder.createDirectory();
        const std::vector<std::vector<float>> stereo { testTone (rate, 20 * (int) rate, 1), testTone (rate, 20 * (int) rate, 2) };

        write<juce::WavAudioFormat> ("Loop.wav", stereo, 16, 0);
        write<juce::FlacAudioFormat> ("Loop.flac", stereo, 16, 0);
        write<juce::OggVorbisAudioFormat> ("Loop.ogg", stereo, 32, 5);
        hasMp3 = encodeMp3 ("Loop.wav", "Loop.mp3");
    }

    ~LoadFixtures() { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }
    bool mp3Available() const { return hasMp3; }

    static const LoadFixtures& get()
    {
        static const LoadFixtures fixtures;
        return fixtures;
    }

private:
    static constexpr double rate = 44100.0;

    template <typename Format>
    void write (const char* name, const std::vector<std::vector<float>>& channels, int bits, int quality) const
    {
        Format format;
        auto stream = file (name).createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 2, bits, {}, quality));

        if (writer == nullptr)
            return;

        stream.release();
        const float* pointers[] = { channels[0].data(), channels[1].data() };
        writer->writeFromFloatArrays (pointers, 2, (int) channels[0].size());
    }

    /** JUCE reads mp3 but cannot write it: the system's lame encoder makes the fixture. */
    bool encodeMp3 (const char* wav, const char* mp3) const
    {
        if (! juce::File ("/usr/bin/lame").existsAsFile())
            return false;

        juce::ChildProcess lame;
        const juce::StringArray command { "/usr/bin/lame", "--quiet", "-b", "192",
                                          file (wav).getFullPathName(), file (mp3).getFullPathName() };
        return lame.start (command) && lame.waitForProcessToFinish (120000) && lame.getExitCode() == 0;
    }

    juce::File folder;
    bool hasMp3 = false;
};

void analyzeSampleBenchmark (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto tone = testTone (sampleRate, (int) (sampleRate * (double) state.range (1)), 1);

    for (auto _ : state)
        benchmark::DoNotOptimize (pk::analyzeSample (tone.data(), (int) tone.size(), sampleRate, "Tone"));
}

void loadSampleFileBenchmark (benchmark::State& state, const char* name)
{
    const auto& fixtures = LoadFixtures::get();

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

BENCHMARK (analyzeSampleBenchmark)
    ->ArgNames ({ "rate", "seconds" })
    ->ArgsProduct ({ { 44100, 96000 }, { 1, 5, 20 } })
    ->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (loadSampleFileBenchmark, wav, "Loop.wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, flac, "Loop.flac")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, ogg, "Loop.ogg")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadSampleFileBenchmark, mp3, "Loop.mp3")->Unit (benchmark::kMillisecond);

BENCHMARK (sliceLoopBenchmark)->Unit (benchmark::kMillisecond);
