#include "core/engine/FusionEngine.h"
#include "core/engine/TableReading.h"
#include "core/engine/VoiceFilter.h"

#include <algorithm>
#include <cmath>

using tablereading::readCrossfaded;
using tablereading::wrapPhase;

namespace
{
// Runs on the audio thread.
FusionEngine::MelodicStep makeMelodicStep (const FusionEngine::Voice& voice, const ParameterSnapshot& params, double frequency,
                                           bool anySlot, int grainLength, double sampleRate) noexcept
{
    FusionEngine::MelodicStep step {};
    step.frequency = frequency;
    step.texture = anySlot ? params.texture : 0.0f;
    step.oscillatorGain = (1.0f - step.texture) / std::sqrt ((float) voice.unisonCount);
    step.grainGain = 0.6f * step.texture;
    step.subGain = 0.6f * params.sub;
    // Key tracking around middle C keeps the brightness even across the keyboard.
    step.filterBase = 20.0f * std::exp2 (10.0f * params.tone) * std::sqrt ((float) frequency / 261.63f);
    step.damping = 2.0f - 1.9f * params.resonance;
    step.drive = 9.0f * params.drive + 1.0f;
    step.drivePower = std::pow (step.drive, 0.6f); // keeps the loudness roughly level as drive rises
    step.grainInterval = grainLength / 4.0; // about four overlapping grains
    step.subIncrement = 0.5 * frequency / sampleRate;
    step.envelopeDepth = 6.0f * params.envAmount;
    step.velocityGain = 0.65f * voice.velocity + 0.35f;
    return step;
}
} // namespace

float FusionEngine::softClip (float x) noexcept
{
    const float a = juce::jlimit (-4.5f, 4.5f, x);
    return a * (a * a + 27.0f) / (9.0f * a * a + 27.0f);
}

void FusionEngine::equalPowerPan (float pan, float& left, float& right) noexcept
{
    const float angle = (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    left = juce::MathConstants<float>::sqrt2 * std::cos (angle);
    right = juce::MathConstants<float>::sqrt2 * std::sin (angle);
}

double FusionEngine::noteFrequency (const Voice& voice, const ParameterSnapshot& params) const noexcept
{
    const double semitones = (double) (12 * params.octave + voice.note) + (double) pitchBend - 69.0;
    return 440.0 * std::pow (2.0, semitones / 12.0);
}

// Grains last from 20 ms (size 0) to 400 ms (size 1), never shorter than 64 samples. In double: the
// float 0.02f lies just below 0.02, and 20 ms at 44.1 kHz would come out one sample short (881).
int FusionEngine::grainLengthSamples (float grainSize) const noexcept
{
    const double seconds = std::pow ((double) grainSize, 1.5) * 0.38 + 0.02;
    return std::max (64, (int) (seconds * sampleRate));
}

// Runs on the audio thread. A weighted choice by the blend weights; rounding leftovers fall to the last
// eligible slot.
int FusionEngine::pickSlot (Voice& voice) noexcept
{
    const float u = nextRandom (voice);
    float sum = 0.0f;
    int last = -1;

    for (int s = 0; s < 4; ++s)
    {
        if (slots[(std::size_t) s] == nullptr || ! (blendWeights[s] > 0.0f))
            continue;

        last = s;
        sum += blendWeights[s];

        if (s < 3 && u <= sum)
            return s;
    }

    return last;
}

// Runs on the audio thread.
void FusionEngine::spawnGrain (Voice& voice, const ParameterSnapshot& params, double frequency) noexcept
{
    auto free = std::find_if (voice.grains.begin(), voice.grains.end(), [] (const Grain& g) { return ! g.active; });

    if (free == voice.grains.end())
        return;

    const int slot = pickSlot (voice);

    if (slot < 0)
        return;

    const auto& sample = *slots[(std::size_t) slot];
    const int length = grainLengthSamples (params.grainSize);

    // Transposes the sample so that its detected pitch meets the note, with up to ±15 cents of spray.
    const double spray = params.spray;
    const double r1 = nextRandom (voice);
    double rate = std::pow (2.0, (r1 - 0.5) * 30.0 * spray / 1200.0) * (frequency / sample.frequency)
                * (sample.sampleRate / sampleRate);
    rate = rate > 1.0 / 16.0 ? std::min (rate, 8.0) : 1.0 / 16.0; // NaN falls to the slowest rate

    const double audioLength = (double) sample.audio.size();
    const double region = std::max (1, sample.regionEnd - sample.regionStart);
    const double span = length * rate;
    const double r2 = nextRandom (voice);
    const double start = (r2 - 0.5) * spray * 0.3 * region + scan * std::max (0.0, region - span) + sample.regionStart;

    if (sample.audio.size() < 4)
        return;

    free->length = length;
    free->position = start > 0.0 ? std::min (start, std::max (0.0, audioLength - span - 2.0)) : 0.0;
    free->rate = rate;
    free->active = true;
    free->slot = slot;
    free->age = 0;

    const float r3 = nextRandom (voice);
    equalPowerPan ((2.0f * r3 - 1.0f) * params.width, free->gainLeft, free->gainRight);
}

// Runs on the audio thread. Sums the voice's active grains for one sample; returns the left sum.
float FusionEngine::renderGrains (Voice& voice, float& right) noexcept
{
    float left = 0.0f;
    right = 0.0f;

    for (auto& grain : voice.grains)
    {
        if (! grain.active)
            continue;

        // Reads only inside the audio of the sample that holds the slot now, which may have been
        // replaced by a shorter one since the grain started.
        const auto& sample = slots[(std::size_t) grain.slot];
        const double size = sample != nullptr ? (double) sample->audio.size() : 0.0;

        if (! (grain.position >= 0.0 && grain.position < size - 1.0)) // the read needs position and position + 1
        {
            grain.active = false;
            continue;
        }

        const float* audio = sample->audio.data();
        const int p = (int) grain.position;
        const float w = grainWindow[(std::size_t) (grain.age * grainWindowSize / grain.length)];
        const float v = (audio[p] + (audio[p + 1] - audio[p]) * (float) (grain.position - p)) * w;
        grain.age += 1;
        grain.position += grain.rate;
        left += v * grain.gainLeft;
        right += v * grain.gainRight;

        if (grain.age >= grain.length)
            grain.active = false;
    }

    return left;
}

// Runs on the audio thread, when the voice joins a control step: the oscillators' steps, the envelope
// settings (so that their edits reach sounding notes within a step) and the step's constants.
void FusionEngine::beginMelodicStep (Voice& voice, const ParameterSnapshot& params) noexcept
{
    const double f = noteFrequency (voice, params);

    for (int j = 0; j < voice.unisonCount; ++j)
    {
        const auto index = (std::size_t) j;
        voice.increment[index] = std::pow (2.0, (double) voice.detuneCents[index] / 1200.0) * f * 2048.0 / sampleRate;
    }

    applyEnvelopeSettings (voice, params);
    voice.step = makeMelodicStep (voice, params, f, anySlot, grainLengthSamples (params.grainSize), sampleRate);
}

// Runs on the audio thread. Adds one melodic voice over [start, start + count), which begins stepOffset
// samples into its control step. The voice's per-sample state lives in locals during the loop: the
// output pointers could alias the voice, which would force every state update through memory.
void FusionEngine::renderVoice (Voice& voice, float* left, float* right, int start, int count, int stepOffset,
                                const ParameterSnapshot& params) noexcept
{
    const auto step = voice.step;
    const double f = step.frequency;
    const int unison = voice.unisonCount;

    const float* newTable = levelBuffer (voice.level, activeBuffer[(std::size_t) voice.level]);
    const float* oldTable = levelBuffer (voice.level, 1 - activeBuffer[(std::size_t) voice.level]);

    auto phase = voice.phase;
    const auto increment = voice.increment;
    const auto panLeft = voice.panLeft;
    const auto panRight = voice.panRight;
    auto ic1 = voice.ic1;
    auto ic2 = voice.ic2;
    VoiceFilter::Coefficients coefficients = voice.filter;
    int coefCountdown = voice.coefCountdown;
    double subPhase = voice.subPhase;
    double grainCountdown = voice.grainCountdown;

    for (int i = 0; i < count; ++i)
    {
        // By the last sample of the step the voice plays the newest table alone; the step may be
        // rendered in pieces when blocks end inside it.
        const float crossfade = (float) (stepOffset + i + 1) / (float) controlStepLength;
        float sumLeft = 0.0f, sumRight = 0.0f;

        for (std::size_t j = 0; j < (std::size_t) unison; ++j)
        {
            const float v = readCrossfaded (oldTable, newTable, phase[j], crossfade);
            sumLeft += v * panLeft[j];
            sumRight += v * panRight[j];
            phase[j] = wrapPhase (phase[j] + increment[j], 2048.0);
        }

        float grainLeft = 0.0f, grainRight = 0.0f;

        if (step.texture > 0.001f)
        {
            grainCountdown -= 1.0;

            if (grainCountdown <= 0.0)
            {
                spawnGrain (voice, params, f);
                const double r = nextRandom (voice);
                grainCountdown += (0.75 + 0.5 * r) * step.grainInterval;
            }

            grainLeft = renderGrains (voice, grainRight);
        }

        const float sub = step.subGain > 0.0f ? (float) std::sin (juce::MathConstants<double>::twoPi * subPhase) * step.subGain : 0.0f;
        subPhase = wrapPhase (subPhase + step.subIncrement, 1.0);

        const float input[2] = { step.grainGain * grainLeft + step.oscillatorGain * sumLeft + sub,
                                 step.grainGain * grainRight + step.oscillatorGain * sumRight + sub };

        const float filterEnvValue = voice.filterEnv.getNextSample();

        if (--coefCountdown <= 0)
        {
            coefCountdown = coefficientInterval;
            coefficients = VoiceFilter::makeCoefficients (step.filterBase * std::exp2 (step.envelopeDepth * filterEnvValue + cutoffMod),
                                                          step.damping, sampleRate);
        }

        float low[2];

        for (std::size_t c = 0; c < 2; ++c)
            low[c] = VoiceFilter::process (softClip (step.drive * input[c]) / step.drivePower, ic1[c], ic2[c], coefficients).low;

        const float amplitude = voice.ampEnv.getNextSample() * step.velocityGain;
        left[start + i] += amplitude * low[0];
        right[start + i] += amplitude * low[1];
    }

    voice.phase = phase;
    voice.ic1 = ic1;
    voice.ic2 = ic2;
    voice.filter = coefficients;
    voice.coefCountdown = coefCountdown;
    voice.subPhase = subPhase;
    voice.grainCountdown = grainCountdown;

    if (! voice.ampEnv.isActive())
        voice.active = false;
}
