// Speed of the wavetable builder, the fusion and the whole engine.
// Real-time factors ("realtime" counters) are audio seconds rendered per CPU second on one core.

#include "support/EngineTestFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double renderSeconds = 10.0;

/** A 20-second analysed sample with a full harmonic table; each seed gives a different spectrum. */
std::shared_ptr<const pk::AnalyzedSample> makeLongSample (int seed, double rate)
{
    auto s = std::make_shared<pk::AnalyzedSample>();
    s->sampleRate = rate;
    s->frequency = 110.0f * (float) (seed + 1);
    const auto length = (std::size_t) (20.0 * rate);
    s->audio.resize (length);
    juce::Random random (seed);
    for (auto& v : s->audio)
        v = random.nextFloat() * 1.8f - 0.9f;
    s->regionEnd = (int) length;

    // Braced initialisers evaluate left to right: the magnitude draw comes before the phase draw.
    enginetest::fillHarmonics (*s, [&random] (int, int k) {
        return enginetest::Harmonic { random.nextFloat() / (float) k, random.nextFloat() * 6.2831853f };
    });

    return s;
}

SampleSlots fourSlots (double rate)
{
    return { makeLongSample (0, rate), makeLongSample (1, rate), makeLongSample (2, rate), makeLongSample (3, rate) };
}

/** Renders `seconds` of held notes per iteration in blocks of `blockSize` and reports the real-time factor. */
void renderHeld (benchmark::State& state, double rate, const ParameterSnapshot& params, const std::vector<int>& notes,
                 bool loadSlots, bool skipUnchanged, int blockSize = 512, double seconds = renderSeconds)
{
    FusionEngine engine;
    engine.prepare (rate);
    if (loadSlots)
        engine.slots = fourSlots (rate);
    engine.setSkipUnchangedTables (skipUnchanged);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const juce::MidiBuffer none;
    engine.process (buffer, enginetest::chord (notes), params, {});

    const int blocks = (int) (seconds * rate / blockSize);
    const auto buildsBefore = engine.getTableBuildCount();

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            engine.process (buffer, none, params, {});
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    state.counters["realtime"] = benchmark::Counter (blocks * blockSize / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["builds_per_audio_s"] = (double) (engine.getTableBuildCount() - buildsBefore)
                                         / ((double) state.iterations() * blocks * blockSize / rate);
}

ParameterSnapshot worstCaseParameters()
{
    ParameterSnapshot p;
    p.unison = 7;
    p.detune = 1.0f;
    p.texture = 0.5f;
    p.sub = 1.0f;
    p.drive = 1.0f;
    p.resonance = 1.0f;
    return p;
}

std::vector<int> twelveLevels()
{
    std::vector<int> notes;
    for (int n = 24; n <= 90; n += 6) // a half octave apart: one band-limit level each
        notes.push_back (n);
    return notes;
}

const std::vector<int> fourNoteChord { 60, 64, 67, 71 };

// Chord tones over four octaves: the first n are the n held voices of the voice-count rows.
const std::vector<int> twelveChordTones { 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83 };

void BM_BuildWavetable512 (benchmark::State& state)
{
    SpectralWavetable wavetable;
    std::vector<float> spectrum ((std::size_t) SpectralWavetable::spectrumSize);
    for (int k = 1; k <= 512; ++k)
        spectrum[(std::size_t) (513 + k)] = -1.0f / (float) k;
    std::vector<float> table ((std::size_t) SpectralWavetable::tableLength);

    for (auto _ : state)
    {
        wavetable.build (spectrum.data(), 512, table.data());
        benchmark::DoNotOptimize (table.data());
    }
}

// Making one plans its transform and calibrates it: what each engine, offline render and wave display
// pays once, on the message thread.
void BM_MakeWavetable (benchmark::State& state)
{
    for (auto _ : state)
    {
        SpectralWavetable wavetable;
        benchmark::DoNotOptimize (wavetable.getScale());
    }
}

void BM_FuseFourSlots (benchmark::State& state)
{
    const auto slots = fourSlots (48000.0);
    const float weights[4] = { 0.4f, 0.3f, 0.2f, 0.1f };
    std::vector<float> tilt (513);
    computeTiltWeights (0.3f, tilt.data());
    std::vector<float> spectrum ((std::size_t) SpectralWavetable::spectrumSize);
    const int mode = (int) state.range (0);

    for (auto _ : state)
    {
        fuseSpectrum (slots, weights, 0.37f, mode, tilt.data(), spectrum.data());
        benchmark::DoNotOptimize (spectrum.data());
    }
}

void BM_WorstCase (benchmark::State& state)
{
    renderHeld (state, (double) state.range (0), worstCaseParameters(), twelveLevels(), true, true);
}

// The default design as a fresh instrument plays it (no samples), and with four samples loaded.
void BM_TypicalChord (benchmark::State& state)
{
    renderHeld (state, 48000.0, ParameterSnapshot {}, fourNoteChord, state.range (0) != 0, true);
}

// What skipping unchanged tables saves: a still sound (no motion) with and without the skip.
void BM_StillChord (benchmark::State& state)
{
    ParameterSnapshot still;
    still.movement = 0.0f;
    renderHeld (state, 48000.0, still, fourNoteChord, true, state.range (0) != 0);
}

// Hosts that split blocks at automation points hand over short and uneven ones: twelve notes of the default
// design with four samples, so that the motion rebuilds tables, at 44.1 kHz in blocks of the given size.
void BM_SmallBlocks (benchmark::State& state)
{
    renderHeld (state, 44100.0, ParameterSnapshot {}, twelveLevels(), true, true, (int) state.range (0), 2.0);
}

// The cost of each held voice: the default design as a fresh instrument plays it, 1 to 12 voices.
void BM_VoiceCount (benchmark::State& state)
{
    const std::vector<int> notes (twelveChordTones.begin(), twelveChordTones.begin() + state.range (0));
    renderHeld (state, 48000.0, ParameterSnapshot {}, notes, false, true);
}

void BM_WorstCaseStill (benchmark::State& state)
{
    auto p = worstCaseParameters();
    p.movement = 0.0f;
    renderHeld (state, 48000.0, p, twelveLevels(), true, state.range (0) != 0);
}
} // namespace

BENCHMARK (BM_BuildWavetable512);
BENCHMARK (BM_MakeWavetable)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FuseFourSlots)->ArgName ("mode")->Arg (0)->Arg (1)->Arg (2);
BENCHMARK (BM_WorstCase)->ArgName ("rate")->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TypicalChord)->ArgName ("slots")->Arg (0)->Arg (4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StillChord)->ArgName ("skip")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WorstCaseStill)->ArgName ("skip")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SmallBlocks)->ArgName ("block")->Arg (1)->Arg (16)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VoiceCount)->ArgName ("voices")->Arg (1)->Arg (2)->Arg (4)->Arg (8)->Arg (12)->Unit (benchmark::kMillisecond);
