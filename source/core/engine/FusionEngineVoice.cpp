#include "core/engine/FusionEngine.h"
#include "core/engine/FloatLanes.h"
#include "core/engine/SineRotation.h"
#include "core/engine/TableReading.h"
#include "core/engine/VoiceFilter.h"

#include <algorithm>
#include <cmath>

using tablereading::readCrossfaded;
using tablereading::FixedPhase;
using tablereading::readTable;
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

constexpr int chunkLength = FusionEngine::controlStepLength;
constexpr float silentChunk[chunkLength] = {};

/** Left and right side by side (two lanes spare): the drive and the filter run on both channels at once,
    each lane computing exactly what the scalar code computes. */
using StereoSample = FloatLanes;

/** The saturation curve on a value already limited to [-4.5, 4.5]. */
template <typename Sample>
Sample softClipCurve (Sample a) noexcept
{
    return a * (a * a + 27.0f) / (9.0f * a * a + 27.0f);
}

/** The unison oscillators of a chunk, summed per sample and side. */
struct OscillatorSums
{
    float left[chunkLength], right[chunkLength];
};

/** One unison oscillator while it renders a chunk: its phase is a local, so it stays in a register, and in
    fixed point, so that stepping on needs no wrap. */
struct RunningOscillator
{
    FixedPhase phase, increment;
    float panLeft, panRight;

    RunningOscillator (const FusionEngine::Voice& voice, std::size_t j) noexcept
        : phase (voice.fixedPhase[j]), increment (voice.fixedIncrement[j]),
          panLeft (voice.panLeft[j]), panRight (voice.panRight[j])
    {
    }

    /** Without crossfading the newest table is read alone: the caller knows both tables are equal, and
        a crossfade between equal readings gives that reading exactly. */
    template <bool crossfading>
    float next (const float* oldTable, const float* newTable, float crossfade) noexcept
    {
        const float v = crossfading ? readCrossfaded (oldTable, newTable, phase, crossfade) : readTable (newTable, phase);
        phase.advance (increment);
        return v;
    }

    /** Keeps the phase for the step's next piece, and as a double for whoever starts the next step. */
    void store (FusionEngine::Voice& voice, std::size_t j) const noexcept
    {
        voice.fixedPhase[j] = phase;
        voice.phase[j] = phase.toPhase();
    }
};

// Runs on the audio thread. Two oscillators at a time over the chunk, so that their reads overlap and
// the sums go through memory once per pair; every sample still sums its oscillators in order.
// crossfades[i] runs from the previous table (0) to the newest (1).
template <bool crossfading>
void sumOscillators (FusionEngine::Voice& voice, const float* oldTable, const float* newTable, const float* crossfades,
                     int length, OscillatorSums& sums) noexcept
{
    std::fill_n (sums.left, length, 0.0f);
    std::fill_n (sums.right, length, 0.0f);
    const auto unison = (std::size_t) voice.unisonCount;
    std::size_t j = 0;

    for (; j + 1 < unison; j += 2)
    {
        RunningOscillator a (voice, j), b (voice, j + 1);

        for (int i = 0; i < length; ++i)
        {
            const float va = a.template next<crossfading> (oldTable, newTable, crossfades[i]);
            const float vb = b.template next<crossfading> (oldTable, newTable, crossfades[i]);
            sums.left[i] = (sums.left[i] + va * a.panLeft) + vb * b.panLeft;
            sums.right[i] = (sums.right[i] + va * a.panRight) + vb * b.panRight;
        }

        a.store (voice, j);
        b.store (voice, j + 1);
    }

    if (j < unison)
    {
        RunningOscillator a (voice, j);

        for (int i = 0; i < length; ++i)
        {
            const float va = a.template next<crossfading> (oldTable, newTable, crossfades[i]);
            sums.left[i] += va * a.panLeft;
            sums.right[i] += va * a.panRight;
        }

        a.store (voice, j);
    }
}

} // namespace

float FusionEngine::softClip (float x) noexcept
{
    return softClipCurve (juce::jlimit (-4.5f, 4.5f, x));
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
    free->windowIndex = 0;
    free->windowRemainder = 0;
    free->windowStep = grainWindowSize / length;
    free->windowRemainderStep = grainWindowSize % length;

    const float r3 = nextRandom (voice);
    equalPowerPan ((2.0f * r3 - 1.0f) * params.width, free->gainLeft, free->gainRight);
}

// Runs on the audio thread. Adds the voice's active grains to grainLeft and grainRight over samples
// [from, to) of the step, grain by grain in array order (so every sample sums its grains in the same
// order as one playing them sample by sample would).
void FusionEngine::renderGrains (Voice& voice, int from, int to, float* grainLeft, float* grainRight) noexcept
{
    for (auto& grain : voice.grains)
    {
        if (! grain.active)
            continue;

        // Reads only inside the audio of the sample that holds the slot now, which may have been
        // replaced by a shorter one since the grain started.
        const auto& sample = slots[(std::size_t) grain.slot];
        const double size = sample != nullptr ? (double) sample->audio.size() : 0.0;
        const float* audio = sample != nullptr ? sample->audio.data() : nullptr;

        const int length = grain.length;
        int windowIndex = grain.windowIndex;
        int windowRemainder = grain.windowRemainder;
        const int windowStep = grain.windowStep;
        const int windowRemainderStep = grain.windowRemainderStep;
        const float* window = grainWindow.data();

        // The grain's state in locals: the stores into the output could alias its fields.
        double position = grain.position;
        int age = grain.age;
        const double rate = grain.rate;
        const float gainLeft = grain.gainLeft, gainRight = grain.gainRight;
        bool active = true;

        for (int i = from; i < to; ++i)
        {
            if (! (position >= 0.0 && position < size - 1.0)) // the read needs position and position + 1
            {
                active = false;
                break;
            }

            const int p = (int) position;
            const float w = window[windowIndex];
            const float v = (audio[p] + (audio[p + 1] - audio[p]) * (float) (position - p)) * w;
            age += 1;
            position += rate;
            grainLeft[i] += v * gainLeft;
            grainRight[i] += v * gainRight;

            if (age >= length)
            {
                active = false;
                break;
            }

            windowIndex += windowStep;
            windowRemainder += windowRemainderStep;

            if (windowRemainder >= length)
            {
                windowRemainder -= length;
                windowIndex += 1;
            }
        }

        grain.position = position;
        grain.age = age;
        grain.windowIndex = windowIndex;
        grain.windowRemainder = windowRemainder;
        grain.active = active;
    }
}

// Runs on the audio thread. The grain layer of samples [0, count): new grains start on their sample, after
// the grains already playing have rendered the samples before it.
void FusionEngine::renderGrainLayer (Voice& voice, const ParameterSnapshot& params, double frequency, double interval,
                                     int count, float* grainLeft, float* grainRight) noexcept
{
    int renderedTo = 0;

    for (int i = 0; i < count; ++i)
    {
        voice.grainCountdown -= 1.0;

        if (voice.grainCountdown <= 0.0)
        {
            renderGrains (voice, renderedTo, i, grainLeft, grainRight);
            renderedTo = i;
            spawnGrain (voice, params, frequency);
            const double r = nextRandom (voice);
            voice.grainCountdown += (0.75 + 0.5 * r) * interval;
        }
    }

    renderGrains (voice, renderedTo, count, grainLeft, grainRight);
}

// Runs on the audio thread. The grain layer from sample `from` of the control step to its end; the
// spawns take this block's parameters, as they would in a block that held the whole step.
void FusionEngine::renderGrainsAhead (Voice& voice, const ParameterSnapshot& params, int from) noexcept
{
    voice.grainStart = { voice.grains, voice.grainCountdown, voice.rngState, from };
    const int count = controlStepLength - from;
    std::fill_n (voice.grainAhead[0] + from, count, 0.0f);
    std::fill_n (voice.grainAhead[1] + from, count, 0.0f);
    renderGrainLayer (voice, params, voice.step.frequency, voice.step.grainInterval, count, voice.grainAhead[0] + from,
                      voice.grainAhead[1] + from);
    voice.grainTick = controlTick;
}

// Runs on the audio thread. The grain layer as it stands at `position` of the current step, where it had
// been rendered on to the step's end; the next step renders ahead afresh from there.
void FusionEngine::windGrainsTo (Voice& voice, int position) noexcept
{
    const auto& start = voice.grainStart;
    voice.grains = start.grains;
    voice.grainCountdown = start.countdown;
    voice.rngState = start.rngState;

    const int count = position - start.from;
    float* scratch[2] = { voice.grainAhead[0] + start.from, voice.grainAhead[1] + start.from };
    std::fill_n (scratch[0], count, 0.0f);
    std::fill_n (scratch[1], count, 0.0f);
    renderGrainLayer (voice, finiteParams, voice.step.frequency, voice.step.grainInterval, count, scratch[0], scratch[1]);
    voice.grainTick = 0;
}

// Runs on the audio thread, when the voice joins a control step: the oscillators' steps, the envelope
// settings (so that their edits reach sounding notes within a step) and the step's constants; frequency is
// the note's, bend included.
void FusionEngine::beginMelodicStep (Voice& voice, const ParameterSnapshot& params, double frequency) noexcept
{
    for (int j = 0; j < voice.unisonCount; ++j)
    {
        const auto index = (std::size_t) j;
        // The detune of a note changes only when it is retriggered: its power of two is kept.
        if (voice.detuneRatio[index] == 0.0 || voice.detuneRatioCents[index] != voice.detuneCents[index])
        {
            voice.detuneRatio[index] = std::pow (2.0, (double) voice.detuneCents[index] / 1200.0);
            voice.detuneRatioCents[index] = voice.detuneCents[index];
        }

        voice.increment[index] = voice.detuneRatio[index] * frequency * 2048.0 / sampleRate;
        voice.fixedPhase[index] = FixedPhase::fromPhase (voice.phase[index]);
        voice.fixedIncrement[index] = FixedPhase::fromIncrement (voice.increment[index]);
    }

    applyEnvelopeSettings (voice, params);
    voice.step = makeMelodicStep (voice, params, frequency, anySlot, grainLengthSamples (params.grainSize), sampleRate);
    voice.sub = SineRotation (voice.subPhase, voice.step.subIncrement, voice.step.subGain > 0.0f);
}

// Runs on the audio thread. Adds one melodic voice over [start, start + count), which begins stepOffset
// samples into its control step. The voice's per-sample state lives in locals during the loop: the
// output pointers could alias the voice, which would force every state update through memory.
// Oscillators render a whole chunk, and grains the rest of the step, before the per-sample mix, filter and
// envelopes.
void FusionEngine::renderVoice (Voice& voice, float* left, float* right, int start, int count, int stepOffset,
                                const ParameterSnapshot& params) noexcept
{
    jassert (stepOffset + count <= controlStepLength); // a piece never crosses a step: grainAhead holds one
    const auto step = voice.step;

    const float* newTable = levelBuffer (voice.level, activeBuffer[(std::size_t) voice.level]);
    const float* oldTable = levelBuffer (voice.level, 1 - activeBuffer[(std::size_t) voice.level]);

    StereoSample integrator1 = makeLanes (voice.ic1[0], voice.ic1[1], 0.0f, 0.0f);
    StereoSample integrator2 = makeLanes (voice.ic2[0], voice.ic2[1], 0.0f, 0.0f);
    VoiceFilter::Coefficients coefficients = voice.filter;
    int coefCountdown = voice.coefCountdown;
    double subPhase = voice.subPhase;
    SineRotation sub = voice.sub;

    for (int chunk = 0; chunk < count; chunk += chunkLength)
    {
        const int length = std::min (chunkLength, count - chunk);
        float crossfades[chunkLength];

        for (int k = 0; k < length; ++k)
        {
            const int i = chunk + k;
            // By the last sample of the step the voice plays the newest table alone; the step may be
            // rendered in pieces when blocks end inside it.
            crossfades[k] = (float) (stepOffset + i + 1) / (float) controlStepLength;
        }

        OscillatorSums oscillators;

        if (levelBuffersEqual[(std::size_t) voice.level])
            sumOscillators<false> (voice, oldTable, newTable, crossfades, length, oscillators);
        else
            sumOscillators<true> (voice, oldTable, newTable, crossfades, length, oscillators);

        // Without a grain layer both channels read silence, and no grain buffer is even cleared.
        const float* grainLeft = silentChunk;
        const float* grainRight = silentChunk;

        if (step.texture > 0.001f)
        {
            // A note started afresh within the step renders its own; a retriggered one plays on the grains
            // its voice has rendered already.
            if (voice.grainTick != controlTick)
                renderGrainsAhead (voice, params, stepOffset);

            grainLeft = voice.grainAhead[0] + stepOffset + chunk;
            grainRight = voice.grainAhead[1] + stepOffset + chunk;
        }

        for (int k = 0; k < length; ++k)
        {
            const int i = chunk + k;
            const float subSample = step.subGain > 0.0f ? (float) sub.next() * step.subGain : 0.0f;
            subPhase = wrapPhase (subPhase + step.subIncrement, 1.0);

            const float input[2] = { step.grainGain * grainLeft[k] + step.oscillatorGain * oscillators.left[k] + subSample,
                                     step.grainGain * grainRight[k] + step.oscillatorGain * oscillators.right[k] + subSample };

            const float filterEnvValue = voice.filterEnv.getNextSample();

            if (--coefCountdown <= 0)
            {
                coefCountdown = coefficientInterval;
                coefficients = VoiceFilter::makeCoefficients (step.filterBase * std::exp2 (step.envelopeDepth * filterEnvValue + cutoffMod),
                                                              step.damping, sampleRate);
            }

            const StereoSample limited = makeLanes (juce::jlimit (-4.5f, 4.5f, step.drive * input[0]),
                                                    juce::jlimit (-4.5f, 4.5f, step.drive * input[1]), 0.0f, 0.0f);
            const StereoSample low = VoiceFilter::process (softClipCurve (limited) / step.drivePower, integrator1,
                                                           integrator2, coefficients).low;

            const float amplitude = voice.ampEnv.getNextSample() * step.velocityGain;
            left[start + i] += amplitude * low[0];
            right[start + i] += amplitude * low[1];
        }
    }

    voice.ic1 = { integrator1[0], integrator1[1] };
    voice.ic2 = { integrator2[0], integrator2[1] };
    voice.filter = coefficients;
    voice.coefCountdown = coefCountdown;
    voice.subPhase = subPhase;
    voice.sub = sub;

    if (! voice.ampEnv.isActive())
        voice.active = false;
}
