#include "core/engine/MasterEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr double echoSeconds = 2.5;   // longest echo line: a dotted eighth down to 18 bpm
constexpr double outputRampSeconds = 0.03;

int echoLengthFor (double rate) { return (int) (echoSeconds * rate); }
int outputRampStepsFor (double rate) { return (int) std::floor (outputRampSeconds * rate); }
} // namespace

MasterEffects::MasterEffects()
{
    // The engine may render before anyone prepares it, so the echo must never index an empty line.
    echoLeft.assign ((size_t) echoLengthFor (defaultSampleRate), 0.0f);
    echoRight.assign (echoLeft.size(), 0.0f);
    // The gain starts at 0 and its first target fades a new engine in over 30 ms.
    outputGain.reset (outputRampStepsFor (defaultSampleRate));
}

void MasterEffects::prepare (double newSampleRate)
{
    setSampleRate (newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : defaultSampleRate);
    clear();
}

void MasterEffects::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    echoLeft.assign ((size_t) echoLengthFor (sampleRate), 0.0f);
    echoRight.assign (echoLeft.size(), 0.0f);
    echoPosition = 0;
    reverb.setSampleRate (sampleRate);
    gateCoeff = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));
    // reset() jumps the current value to the target: a new rate never ramps from silence again.
    outputGain.reset (outputRampStepsFor (sampleRate));
}

void MasterEffects::clear()
{
    std::fill (echoLeft.begin(), echoLeft.end(), 0.0f);
    std::fill (echoRight.begin(), echoRight.end(), 0.0f);
    echoPosition = 0;
    echoLowpass = 0.0f;
    reverb.reset();
    lastSpace = -1.0f;
    gateGain = 1.0f;
    crushHoldLeft = 0.0f; // a held sample would sound on for a few samples after the silence
    crushHoldRight = 0.0f;
}

// Runs on the audio thread.
void MasterEffects::applyGate (float* left, float* right, int count, double beat, double beatsPerSample,
                               float gateAmount, int16_t gatePattern) noexcept
{
    if (gateAmount < 0.001f && std::abs (gateGain - 1.0f) < 0.0001f)
    {
        gateGain = 1.0f;
        return;
    }

    // The mask is a bit field: read it unsigned so step 15 is a plain bit test.
    const auto openSteps = (uint16_t) gatePattern;
    const float closedLevel = 1.0f - gateAmount;
    const float tailLevel = 1.0f - 0.7f * gateAmount;

    for (int i = 0; i < count; ++i)
    {
        double sixteenths = 4.0 * (beat + i * beatsPerSample);
        if (! std::isfinite (sixteenths)) // a broken host tempo must not index outside the mask
            sixteenths = 0.0;

        const double whole = std::floor (sixteenths);
        double bar = std::fmod (whole, 16.0); // exact, also for beats far beyond any integer range
        if (bar < 0.0)
            bar += 16.0;
        const auto step = (int) bar;

        float target = closedLevel;
        if (((openSteps >> step) & 1u) != 0)
            target = sixteenths - whole < 0.7 ? 1.0f : tailLevel;

        gateGain += (target - gateGain) * gateCoeff;
        left[i] *= gateGain;
        right[i] *= gateGain;
    }
}

// Runs on the audio thread.
void MasterEffects::applyCrush (float* left, float* right, int count, float crushAmount) noexcept
{
    if (crushAmount < 0.001f)
        return;

    const float levels = std::pow (2.0f, 15.0f - 11.5f * crushAmount);
    const float holdStep = 1.0f / (15.0f * crushAmount * crushAmount + 1.0f);
    const float wet = std::min (3.0f * crushAmount, 1.0f);

    for (int i = 0; i < count; ++i)
    {
        crushPhase += holdStep;
        if (crushPhase >= 1.0f)
        {
            crushPhase -= 1.0f;
            // std::round rounds halves away from zero, as the quantiser wants.
            crushHoldLeft = std::round (levels * left[i]) / levels;
            crushHoldRight = std::round (levels * right[i]) / levels;
        }
        left[i] += (crushHoldLeft - left[i]) * wet;
        right[i] += (crushHoldRight - right[i]) * wet;
    }
}

// Runs on the audio thread.
void MasterEffects::applyEffects (juce::AudioBuffer<float>& buffer, const ParameterSnapshot& params,
                                  double bpm, float trimDb) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int count = buffer.getNumSamples();

    applyEcho (left, right, count, params, bpm);
    applyReverb (left, right, count, params.space);
    applyOutputGain (left, right, count, params, trimDb);
}

int MasterEffects::getEchoDelaySamples (double bpm) const noexcept
{
    const int size = getEchoLength();
    const double delay = std::trunc (45.0 / bpm * sampleRate);
    if (! (delay > 0.0))
        return 1;
    return delay > size - 1 ? size - 1 : (int) delay;
}

// Runs on the audio thread.
void MasterEffects::applyEcho (float* left, float* right, int count, const ParameterSnapshot& params, double bpm) noexcept
{
    const int size = getEchoLength();
    const int delay = getEchoDelaySamples (bpm);
    const float spaceShare = isPercussiveType (params.type) ? 0.0f : 0.3f * params.space;
    const float feedback = std::min (0.88f, 0.3f + 0.25f * params.space + 0.45f * params.echo);
    const float wet = std::min (0.9f, 0.55f * params.echo + spaceShare);

    for (int i = 0; i < count; ++i)
    {
        int read = echoPosition - delay;
        if (read < 0)
            read += size;

        // The mono sum enters the left line, the left tap feeds the right line, and the darkened
        // right tap feeds back into the left: repeats alternate sides and lose their top.
        const float tapLeft = echoLeft[(size_t) read];
        const float tapRight = echoRight[(size_t) read];
        echoLowpass += (tapRight - echoLowpass) * 0.35f;
        echoLeft[(size_t) echoPosition] = 0.5f * (left[i] + right[i]) + echoLowpass * feedback;
        echoRight[(size_t) echoPosition] = tapLeft * feedback;
        left[i] += wet * tapLeft;
        right[i] += wet * tapRight;

        if (++echoPosition >= size)
            echoPosition = 0;
    }
}

// Runs on the audio thread.
void MasterEffects::applyReverb (float* left, float* right, int count, float space) noexcept
{
    // setParameters recomputes the reverb's filters, so only a real move of "space" pushes them.
    if (std::abs (space - lastSpace) > 0.002f)
    {
        juce::Reverb::Parameters p;
        p.roomSize = 0.55f + 0.4f * space;
        p.damping = 0.45f;
        p.wetLevel = 0.45f * space;
        p.dryLevel = 1.0f - 0.25f * space;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
        lastSpace = space;
    }
    reverb.processStereo (left, right, count);
}

// Runs on the audio thread.
void MasterEffects::applyOutputGain (float* left, float* right, int count, const ParameterSnapshot& params, float trimDb) noexcept
{
    const float totalDb = trimDb + params.volume;
    const float gain = totalDb > -100.0f ? std::pow (10.0f, totalDb / 20.0f) : 0.0f;
    // Half gain: the reverb's dry path has a gain of 2 in its own units.
    outputGain.setTargetValue (0.5f * gain);

    for (int i = 0; i < count; ++i)
    {
        const float k = outputGain.getNextValue();
        left[i] = softLimit (k * left[i]);
        right[i] = softLimit (k * right[i]);
    }
}

float MasterEffects::softLimit (float sample) noexcept
{
    // A non-finite sample would otherwise come out of tanh at full scale.
    if (! std::isfinite (sample))
        return 0.0f;

    const float magnitude = std::abs (sample);
    if (magnitude <= 0.8f)
        return sample;

    return std::copysign (0.8f + 0.2f * std::tanh ((magnitude - 0.8f) / 0.2f), sample);
}
