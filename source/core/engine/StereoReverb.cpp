#include "core/engine/StereoReverb.h"

#include <algorithm>

namespace
{
// Delay lengths at 44100 Hz; the right channel's lines are a little longer, for width.
constexpr std::array<int, 8> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, 4> allPassTunings { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;
constexpr double smoothingSeconds = 0.01;

bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
} // namespace

StereoReverb::StereoReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void StereoReverb::setParameters (const juce::Reverb::Parameters& p) noexcept
{
    const float wet = p.wetLevel * 3.0f;
    dryGain.setTargetValue (p.dryLevel * 2.0f);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + p.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - p.width));
    gain = isFrozen (p.freezeMode) ? 0.0f : 0.015f;

    // A frozen room keeps everything it holds: no damping, full feedback.
    damping.setTargetValue (isFrozen (p.freezeMode) ? 0.0f : p.damping * 0.4f);
    feedback.setTargetValue (isFrozen (p.freezeMode) ? 1.0f : p.roomSize * 0.28f + 0.7f);
}

void StereoReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    const int rate = (int) sampleRate;
    int total = 0;

    // A line keeps its position when its length stays, as a cleared line's position does not matter.
    const auto place = [&total, rate] (Line& line, int tuning)
    {
        const int size = rate * tuning / 44100;
        if (size != line.size)
            line.index = 0;
        line.size = size;
        line.start = total;
        total += size;
    };

    for (std::size_t c = 0; c < 2; ++c)
    {
        const int spread = c == 0 ? 0 : stereoSpread;
        for (std::size_t i = 0; i < (std::size_t) numCombs; ++i)
            place (combs[c][i], combTunings[i] + spread);
        for (std::size_t i = 0; i < (std::size_t) numAllPasses; ++i)
            place (allPasses[c][i], allPassTunings[i] + spread);
    }

    storage.assign ((std::size_t) total, 0.0f);
    reset();

    for (auto* smoothed : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoothed->reset (sampleRate, smoothingSeconds);
}

void StereoReverb::reset() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);

    for (auto& channel : combs)
        for (auto& line : channel)
            line.last = 0.0f;
}

// Runs on the audio thread.
inline float StereoReverb::processComb (Line& line, float input, float damp, float feedbackLevel) noexcept
{
    float* buffer = storage.data() + line.start;
    const float output = buffer[line.index];
    line.last = (output * (1.0f - damp)) + (line.last * damp);
    JUCE_UNDENORMALISE (line.last);

    float temp = input + (line.last * feedbackLevel);
    JUCE_UNDENORMALISE (temp);
    buffer[line.index] = temp;
    line.index = line.index + 1 < line.size ? line.index + 1 : 0;
    return output;
}

// Runs on the audio thread.
inline float StereoReverb::processAllPass (Line& line, float input) noexcept
{
    float* buffer = storage.data() + line.start;
    const float bufferedValue = buffer[line.index];
    float temp = input + (bufferedValue * 0.5f);
    JUCE_UNDENORMALISE (temp);
    buffer[line.index] = temp;
    line.index = line.index + 1 < line.size ? line.index + 1 : 0;
    return bufferedValue - input;
}

// Runs on the audio thread.
void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0.0f, outR = 0.0f;

        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();

        for (std::size_t j = 0; j < (std::size_t) numCombs; ++j)
        {
            outL += processComb (combs[0][j], input, damp, feedbackLevel);
            outR += processComb (combs[1][j], input, damp, feedbackLevel);
        }

        for (std::size_t j = 0; j < (std::size_t) numAllPasses; ++j)
        {
            outL = processAllPass (allPasses[0][j], outL);
            outR = processAllPass (allPasses[1][j], outR);
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}
