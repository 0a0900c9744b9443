#include "core/engine/FusionEngine.h"
#include "core/engine/TableReading.h"
#include "core/engine/VoiceFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
enum class DrumFilter { lowPass, bandPass, highPass };

/** What sets the five percussive types apart, besides the sweep, pan and attack rules that
    startDrumHit spells out. */
struct DrumShape
{
    float baseMultiplier;   // partial 0 relative to the played note
    float decaySlope;       // decay time constant = slope × Decay + offset
    float decayOffset;
    float layerSpeed;       // sample-layer speed at middle C
    bool layerFollowsNote;  // the layer is transposed with the note
    float filterBase;       // filter frequency = base × 2^(octaves × Tone)
    float filterOctaves;
    DrumFilter filter;
};

constexpr DrumShape drumShapes[] = {
    { 1.0f, 0.45f, 0.04f, 1.0f, false, 60.0f, 7.0f, DrumFilter::lowPass },     // Kick
    { 1.0f, 0.22f, 0.015f, 1.0f, true, 150.0f, 6.5f, DrumFilter::lowPass },    // Perc
    { 1.5f, 0.45f, 0.05f, 2.0f, true, 2000.0f, 2.5f, DrumFilter::highPass },   // Hi-Hat
    { 1.5f, 0.07f, 0.008f, 2.0f, true, 2000.0f, 2.5f, DrumFilter::highPass },  // Closed Hat
    { 1.25f, 0.2f, 0.012f, 1.5f, true, 1200.0f, 2.8f, DrumFilter::bandPass },  // Tops
};

const DrumShape& shapeOf (int type) noexcept { return drumShapes[juce::jlimit (SoundType::kick, SoundType::tops, type) - SoundType::kick]; }

/** Kick and Perc play a pitch-swept body; the others six inharmonic partials. */
bool isSweptBody (int type) noexcept { return type == SoundType::kick || type == SoundType::perc; }

/** Keeps the low bound when below it, else the smaller of the value and the high bound. */
float clampTime (float value, float low, float high) noexcept { return value < low ? low : std::min (value, high); }

/** The two tables of the hit's level while it renders: valid only until the step's next rebuild. */
struct StepTables
{
    const float* previous; // crossfaded to ...
    const float* newest;   // ... this one over the step
};

/** The hit's level read at a phase, crossfaded from the previous table to the newest over the step. */
float readStep (const StepTables& tables, double phase, float crossfade) noexcept
{
    return tablereading::readCrossfaded (tables.previous, tables.newest, phase, crossfade);
}

/** Attack ramp, hold, then the decay; a choked hit fades on top of that. */
float nextAmplitude (DrumHit& hit, float chokeFactor) noexcept
{
    float amplitude;
    if (hit.hitSample < hit.attackSamples)
    {
        amplitude = (float) (hit.hitSample + 1) / (float) hit.attackSamples;
    }
    else if (hit.hitSample < hit.attackSamples + hit.holdSamples)
    {
        amplitude = 1.0f;
    }
    else
    {
        hit.ampLevel *= hit.ampCoeff;
        amplitude = hit.ampLevel;
    }

    if (hit.choked)
    {
        hit.chokeEnv *= chokeFactor;
        amplitude *= hit.chokeEnv;
    }

    ++hit.hitSample;
    return amplitude;
}

/** The hit's sample layer, read straight from the slot's audio until it runs out. */
struct SampleLayer
{
    const float* audio = nullptr;
    int64_t length = 0;

    // Runs on the audio thread.
    float next (DrumHit& hit) noexcept
    {
        if (audio == nullptr)
            return 0.0f;

        const auto p = (int64_t) hit.samplePosition;
        if (p + 1 >= length)
        {
            audio = nullptr;
            return 0.0f;
        }

        const float v = audio[p] + (audio[p + 1] - audio[p]) * (float) (hit.samplePosition - (double) p);
        hit.samplePosition += hit.sampleIncrement;
        return v;
    }
};

/** The type's filter response taken from the state-variable filter's outputs. Runs on the audio thread. */
float drumFilterResponse (DrumFilter filter, float input, const VoiceFilter::Output& out, float damping) noexcept
{
    if (filter == DrumFilter::bandPass)
        return (damping + 1.0f) * out.band;
    if (filter == DrumFilter::highPass)
        return input - damping * out.band - out.low;
    return out.low;
}
} // namespace

/** The per-sample sound of the two kinds of drum body and the step settings of a hit: the helpers that
    read a hit's step constants, which stay private to the engine. */
struct FusionEngine::DrumSynthesis
{
    /** Kick and Perc: the body swept from 2^sweepOctaves times the base down towards it. */
    static float sweptBodySample (DrumHit& hit, const DrumStep& step, const StepTables& tables, float crossfade,
                                  float noise, float layer) noexcept
    {
        hit.pitchEnv *= hit.sweepCoeff;
        const double frequency = std::pow (2.0f, hit.pitchEnv * hit.sweepOctaves) * hit.baseFrequency;
        const float body = readStep (tables, hit.partialPhase[0], crossfade);
        float x;

        if (step.type == SoundType::kick)
        {
            const auto sine = (float) std::sin (juce::MathConstants<double>::twoPi * hit.partialPhase[0] / 2048.0);
            x = sine * (0.65f * step.sub + 0.35f) + 1.4f * (1.0f - 0.6f * step.sub) * body
                + (0.25f * (step.texture + 0.3f) * noise + 1.6f * layer) * hit.clickEnv;
        }
        else
        {
            const float second = readStep (tables, hit.partialPhase[1], crossfade);
            hit.partialPhase[1] += hit.partialRatio[1] * frequency * step.phasePerHertz;
            hit.partialPhase[1] = tablereading::wrapPhase (hit.partialPhase[1], 2048.0);
            hit.noiseEnv *= hit.noiseCoeff;
            x = 0.9f * (1.8f * layer + (1.0f - step.texture) * noise) * hit.clickEnv + 0.7f * second * hit.noiseEnv
                + 1.2f * body;
        }

        hit.partialPhase[0] += frequency * step.phasePerHertz;
        hit.partialPhase[0] = tablereading::wrapPhase (hit.partialPhase[0], 2048.0);
        hit.clickEnv *= hit.clickCoeff;
        return x;
    }

    /** The hats and Tops: six inharmonic partials of the fused wave over noise. */
    static float partialsSample (DrumHit& hit, const DrumStep& step, const StepTables& tables, float crossfade,
                                 float noise, float layer) noexcept
    {
        float partials = 0.0f;
        for (std::size_t k = 0; k < (std::size_t) DrumHit::numPartials; ++k)
        {
            partials += readStep (tables, hit.partialPhase[k], crossfade);
            hit.partialPhase[k] += hit.partialRatio[k] * hit.baseFrequency * step.phasePerHertz;
            hit.partialPhase[k] = tablereading::wrapPhase (hit.partialPhase[k], 2048.0);
        }

        if (step.type == SoundType::tops)
            return (0.9f - 0.5f * step.texture) * noise + 2.0f * layer + 0.21f * partials;

        return (1.1f - 0.4f * step.texture) * 0.35f * partials + 0.55f * noise + 1.6f * layer;
    }

    /** A hit's step settings: drive, damping and the type's filter, from the parameters of this block.
        Runs on the audio thread. */
    static DrumStep makeDrumStep (int type, int note, const ParameterSnapshot& params, bool anySlot,
                                  double sampleRate) noexcept
    {
        const auto& shape = shapeOf (type);
        DrumStep step {};
        step.type = type;
        step.texture = anySlot ? params.texture : 0.0f;
        step.sub = params.sub;
        step.preGain = 9.0f * params.drive + 1.0f;
        step.postDivisor = std::pow (step.preGain, 0.6f);
        step.damping = 2.0f - 1.9f * params.resonance;
        step.filterBase = shape.filterBase * std::pow (2.0f, shape.filterOctaves * params.tone);
        if (type == SoundType::tops)
            step.filterBase *= std::pow (2.0f, (float) (note - 60) / 24.0f);
        step.envelopeDepth = isSweptBody (type) ? 4.0f * params.envAmount : 0.0f; // Kick and Perc filters follow the sweep
        step.phasePerHertz = 2048.0 / sampleRate;
        step.chokeFactor = (float) std::exp (-1.0 / (0.003 * sampleRate)); // a 3 ms fade
        return step;
    }
};

// Runs on the audio thread. The per-sample factor of an exponential decay with time constant seconds.
float FusionEngine::decayFactor (double seconds) const noexcept
{
    return (float) std::exp (-1.0 / (std::max (seconds, 0.0001) * sampleRate));
}

// Runs on the audio thread.
void FusionEngine::startDrumHit (int note, float velocity, const ParameterSnapshot& params) noexcept
{
    for (auto& voice : voices)
        if (voice.active && voice.drumType >= 0 && voice.note == note)
            voice.drum.choked = true;

    Voice& voice = chooseDrumVoice();
    voice = Voice();
    voice.ampEnv.setSampleRate (sampleRate);
    voice.filterEnv.setSampleRate (sampleRate);
    voice.drumType = juce::jlimit (SoundType::kick, SoundType::tops, params.type);
    voice.velocity = velocity;
    voice.active = true;
    voice.releasing = true; // note-offs, the pedal and a soft all-notes-off leave a hit alone
    voice.note = note;
    seedVoice (voice);

    setUpDrumHit (voice, params); // its level comes with its first control step, before it renders
    voice.coefCountdown = 0;
}

// Runs on the audio thread. A free voice, else the best victim: choked hits first, then the oldest.
FusionEngine::Voice& FusionEngine::chooseDrumVoice() noexcept
{
    for (auto& voice : voices)
        if (! voice.active)
            return voice;

    const auto isChoked = [] (const Voice& v) { return v.drumType >= 0 && v.drum.choked; };
    Voice* best = &voices[0];

    for (auto& voice : voices)
    {
        const bool chokedFirst = isChoked (voice) && ! isChoked (*best);
        const bool olderAmongEquals = isChoked (voice) == isChoked (*best) && voice.age < best->age;
        if (chokedFirst || olderAmongEquals)
            best = &voice;
    }

    return *best;
}

// Runs on the audio thread. Pitch, partials, envelopes and pan; the octave parameter does not apply.
void FusionEngine::setUpDrumHit (Voice& voice, const ParameterSnapshot& params) noexcept
{
    auto& hit = voice.drum;
    const int type = voice.drumType;
    const auto& shape = shapeOf (type);
    const double noteFrequency = 440.0 * std::pow (2.0, ((double) pitchBend + voice.note - 69) / 12.0);
    hit.baseFrequency = shape.baseMultiplier * noteFrequency;

    const float inharmonicity = 0.9f * params.detune + 0.55f;
    hit.partialRatio = { 1.0f, 1.0f + 0.4471f * inharmonicity, 1.0f + 0.617f * inharmonicity,
                         1.0f + 0.9265f * inharmonicity, 1.0f + 1.5028f * inharmonicity, 1.0f + 1.6637f * inharmonicity };

    const float attack = params.attack;
    const float decay = params.decay;
    const float width = params.width;
    float ramp = 0.0005f;
    float hold = 0.0f;
    float pan = 0.0f;

    switch (type)
    {
        case SoundType::kick:
            hit.sweepOctaves = 4.2f * params.envAmount + 0.8f;
            hit.sweepCoeff = decayFactor (clampTime (attack, 0.003f, 0.15f));
            hit.clickCoeff = decayFactor (0.012f * params.grainSize + 0.006f);
            hit.topFrequency = std::pow (2.0f, hit.sweepOctaves) * noteFrequency;
            hold = 0.06f * decay + 0.004f;
            break;
        case SoundType::perc:
            hit.sweepOctaves = 1.6f * params.envAmount + 0.1f;
            hit.sweepCoeff = decayFactor (clampTime (attack, 0.002f, 0.08f));
            hit.partialRatio[1] = 1.3f * params.detune + 1.38f;
            hit.noiseCoeff = decayFactor (0.08f * decay + 0.008f);
            hit.clickCoeff = decayFactor (0.03f * params.grainSize + 0.008f);
            hit.topFrequency = std::pow (2.0f, hit.sweepOctaves) * noteFrequency * hit.partialRatio[1];
            pan = 0.15f * width * (float) (voice.note % 5 - 2);
            break;
        case SoundType::hiHat:
            pan = 0.25f * width;
            break;
        case SoundType::closedHat:
            pan = -0.2f * width;
            break;
        default: // Tops
            pan = 0.8f * width * (2.0f * nextRandom (voice) - 1.0f);
            ramp = clampTime (attack, 0.0004f, 0.03f);
            break;
    }

    if (! isSweptBody (type))
        hit.topFrequency = hit.partialRatio[5] * hit.baseFrequency;

    hit.attackSamples = std::max (1, (int) (ramp * sampleRate));
    hit.holdSamples = (int) (hold * sampleRate);
    hit.ampCoeff = decayFactor (shape.decaySlope * decay + shape.decayOffset);
    hit.ampLevel = 1.0f;
    hit.pitchEnv = 1.0f;
    hit.noiseEnv = 1.0f;
    hit.clickEnv = 1.0f;

    // A swept body starts at phase 0, but its two phase draws are spent all the same, so the
    // draws that follow (slot pick, noise) stay in step with the other types.
    for (auto& phase : hit.partialPhase)
        phase = (double) nextRandom (voice) * 2048.0;

    if (isSweptBody (type))
        hit.partialPhase[0] = hit.partialPhase[1] = 0.0;

    equalPowerPan (pan, voice.panLeft[0], voice.panRight[0]);
}

// Runs on the audio thread, on a hit's first rendered step. The hit starts inside a control step,
// before that step's motion is computed, so the layer is chosen here from the blend weights and the
// scan of the step it actually sounds in (a fresh engine would otherwise see no slot at all).
void FusionEngine::startSampleLayer (Voice& voice) noexcept
{
    auto& hit = voice.drum;
    hit.sampleSlot = anySlot ? pickSlot (voice) : -1;
    if (hit.sampleSlot < 0 || slots[(std::size_t) hit.sampleSlot] == nullptr)
    {
        hit.sampleSlot = -1;
        return;
    }

    const auto& sample = *slots[(std::size_t) hit.sampleSlot];
    const auto& shape = shapeOf (voice.drumType);
    const double noteRatio = shape.layerFollowsNote ? std::pow (2.0, (voice.note - 60) / 12.0) : 1.0;
    hit.samplePosition = sample.regionStart + 0.9 * (double) scan * std::max (1, sample.regionEnd - sample.regionStart);
    hit.sampleIncrement = shape.layerSpeed * noteRatio * sample.sampleRate / sampleRate;
}

// Runs on the audio thread, when the hit joins a control step: the step's constants.
void FusionEngine::beginDrumStep (Voice& voice, const ParameterSnapshot& params) noexcept
{
    voice.drumStep = DrumSynthesis::makeDrumStep (voice.drumType, voice.note, params, anySlot, sampleRate);
}

// Runs on the audio thread. Adds the hit over [start, start + count), which begins stepOffset samples
// into the control step.
void FusionEngine::renderDrumVoice (Voice& voice, float* left, float* right, int start, int count, int stepOffset) noexcept
{
    if (voice.drum.hitSample == 0)
        startSampleLayer (voice);

    const int type = voice.drumType;
    const auto& shape = shapeOf (type);
    const bool swept = isSweptBody (type);
    const int active = activeBuffer[(std::size_t) voice.level];
    const auto step = voice.drumStep;
    const StepTables levelTables { levelBuffer (voice.level, 1 - active), levelBuffer (voice.level, active) };
    const float chokeFactor = step.chokeFactor;
    const float envelopeDepth = step.envelopeDepth;
    const float velocityGain = 0.85f * voice.velocity + 0.15f;

    SampleLayer layer;
    if (voice.drum.sampleSlot >= 0 && slots[(std::size_t) voice.drum.sampleSlot] != nullptr)
    {
        const auto& audio = slots[(std::size_t) voice.drum.sampleSlot]->audio;
        layer = { audio.data(), (int64_t) audio.size() };
    }

    // Local copies: the output buffers cannot alias them, so they stay in registers.
    DrumHit hit = voice.drum;
    float ic1 = voice.ic1[0], ic2 = voice.ic2[0]; // one channel of state: a hit is mono until panned
    VoiceFilter::Coefficients coefficients = voice.filter;
    int coefCountdown = voice.coefCountdown;
    const float panLeft = voice.panLeft[0], panRight = voice.panRight[0];

    for (int i = 0; i < count; ++i)
    {
        const float crossfade = (float) (stepOffset + i + 1) / (float) controlStepLength; // over the whole step
        const float smp = layer.next (hit) * step.texture;
        const float noise = 2.0f * nextRandom (voice) - 1.0f;
        const float x = swept ? DrumSynthesis::sweptBodySample (hit, step, levelTables, crossfade, noise, smp)
                              : DrumSynthesis::partialsSample (hit, step, levelTables, crossfade, noise, smp);
        const float driven = softClip (step.preGain * x) / step.postDivisor;

        if (--coefCountdown <= 0)
        {
            coefCountdown = coefficientInterval;
            float cutoff = step.filterBase * std::pow (2.0f, 0.5f * cutoffMod + 0.6f * voice.velocity);
            if (swept)
                cutoff *= std::pow (2.0f, envelopeDepth * hit.pitchEnv);
            coefficients = VoiceFilter::makeCoefficients (cutoff, step.damping, sampleRate);
        }

        const auto filtered = VoiceFilter::process (driven, ic1, ic2, coefficients);
        const float y = drumFilterResponse (shape.filter, driven, filtered, step.damping);
        const float out = nextAmplitude (hit, chokeFactor) * y * velocityGain;
        left[start + i] += out * panLeft;
        right[start + i] += out * panRight;
    }

    voice.drum = hit;
    voice.ic1[0] = ic1;
    voice.ic2[0] = ic2;
    voice.filter = coefficients;
    voice.coefCountdown = coefCountdown;

    // A faded hit still adds its last traces up to the end of the step, whatever the blocks.
    const bool stepEnds = stepOffset + count == controlStepLength;
    const bool decayed = hit.hitSample > hit.attackSamples + hit.holdSamples && hit.ampLevel < 0.0001f;
    if (stepEnds && (decayed || hit.chokeEnv < 0.0001f))
        voice.active = false;
}
