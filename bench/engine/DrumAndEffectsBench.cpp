#include "support/EngineTestFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

/* Real-time factors of the drum voices and the master chain: audio seconds rendered per CPU
   second on one core ("realtime" counter), in 512-sample blocks at 48 kHz. */

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::shared_ptr<const pk::AnalyzedSample> makeSample (float frequency)
{
    return enginetest::makeSample ([] (int f, int k) { return 1.0f / (float) (k + f % 3); }, 0.0f, 96000, sampleRate,
                                   frequency);
}

ParameterSnapshot drumSettings (int type, bool effectsOn)
{
    ParameterSnapshot p;
    p.type = type;
    p.decay = 5.0f;
    p.attack = 0.01f;
    p.texture = 0.5f;
    p.movement = 0.5f;
    p.drive = 0.3f;
    p.gate = effectsOn ? 0.7f : 0.0f;
    p.gatePattern = effectsOn ? (int16_t) 0x5B6D : (int16_t) -1;
    p.crush = effectsOn ? 0.5f : 0.0f;
    p.echo = effectsOn ? 0.6f : 0.0f;
    p.space = effectsOn ? 0.7f : 0.0f;
    return p;
}

/** Six Kick and six Hi-Hat hits on different notes, struck again before they could decay. */
void strikeTwelveHits (FusionEngine& engine, juce::AudioBuffer<float>& buffer, bool effectsOn)
{
    engine.process (buffer, enginetest::chord ({ 36, 37, 38, 39, 40, 41 }, 0, 110), drumSettings (SoundType::kick, effectsOn), {});
    engine.process (buffer, enginetest::chord ({ 60, 61, 62, 63, 64, 65 }, 0, 110), drumSettings (SoundType::hiHat, effectsOn), {});
}

void runDrums (benchmark::State& state, bool effectsOn)
{
    FusionEngine engine;
    engine.prepare (sampleRate);
    engine.slots = { makeSample (110.0f), makeSample (220.0f), makeSample (330.0f), makeSample (440.0f) };
    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer none;
    const auto settings = drumSettings (SoundType::hiHat, effectsOn);
    int blocks = 0;

    for (auto _ : state)
    {
        // Decay 5 rings for seconds; strike again every 4 s of audio so twelve hits always sound.
        if (blocks++ % 375 == 0)
            strikeTwelveHits (engine, buffer, effectsOn);
        engine.process (buffer, none, settings, {});
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void BM_DrumWorstCase (benchmark::State& state) { runDrums (state, false); }
void BM_DrumWorstCaseFullChain (benchmark::State& state) { runDrums (state, true); }

/** The master chain alone: no voice sounds, every effect on. */
void BM_FullEffectChain (benchmark::State& state)
{
    FusionEngine engine;
    engine.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer none;
    auto settings = drumSettings (SoundType::lead, true);

    for (auto _ : state)
    {
        engine.process (buffer, none, settings, { 128.0, true, 0.0 });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_DrumWorstCase);
BENCHMARK (BM_DrumWorstCaseFullChain);
BENCHMARK (BM_FullEffectChain);
