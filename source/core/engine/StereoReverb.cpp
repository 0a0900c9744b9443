#include "core/engine/StereoReverb.h"

#include "core/engine/FloatLanes.h"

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

// Runs on the audio thread. The block goes in spans within which no line wraps: inside a span every line
// moves on by one sample per sample, so each is read and written at its span start plus the sample's
// offset, with no position to step on and test.
void StereoReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        int span = numSamples - done;
        forEachLine ([&span] (Line& line) { span = std::min (span, line.size - line.index); });

        float* combAt[2][numCombs];
        float* allPassAt[2][numAllPasses];
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (std::size_t j = 0; j < (std::size_t) numCombs; ++j)
                combAt[c][j] = storage.data() + combs[c][j].start + combs[c][j].index;
            for (std::size_t j = 0; j < (std::size_t) numAllPasses; ++j)
                allPassAt[c][j] = storage.data() + allPasses[c][j].start + allPasses[c][j].index;
        }

        processSpan (left + done, right + done, span, combAt, allPassAt);

        forEachLine ([span] (Line& line) { line.index = line.index + span < line.size ? line.index + span : 0; });
        done += span;
    }
}

namespace
{
/** Four delay lines' samples side by side: the combs run four at a time, each lane computing exactly
    what one comb alone computes. */
using Lanes = FloatLanes;

Lanes gather (float* const* lines, int i) noexcept { return makeLanes (lines[0][i], lines[1][i], lines[2][i], lines[3][i]); }

void scatter (float* const* lines, int i, Lanes values) noexcept
{
    lines[0][i] = values[0];
    lines[1][i] = values[1];
    lines[2][i] = values[2];
    lines[3][i] = values[3];
}

/** Adds the lanes to sum one after another, as a loop over the combs would. */
float addInOrder (float sum, Lanes values) noexcept
{
    return ((sum + values[0]) + values[1] + values[2]) + values[3];
}
} // namespace

// Runs on the audio thread.
void StereoReverb::processSpan (float* left, float* right, int count, float* const (&combAt)[2][numCombs],
                                float* const (&allPassAt)[2][numAllPasses]) noexcept
{
    static_assert (numCombs == 8, "two groups of four combs per channel");
    // Group g holds combs 4(g % 2) ... 4(g % 2) + 3 of channel g / 2.
    Lanes last[4];
    float* const* groupLines[4];

    for (std::size_t g = 0; g < 4; ++g)
    {
        const auto& channel = combs[g / 2];
        const std::size_t first = 4 * (g % 2);
        last[g] = makeLanes (channel[first].last, channel[first + 1].last, channel[first + 2].last, channel[first + 3].last);
        groupLines[g] = &combAt[g / 2][first];
    }

    for (int i = 0; i < count; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        const float damp = damping.getNextValue();
        const float feedbackLevel = feedback.getNextValue();
        float out[2] = { 0.0f, 0.0f };

        // Eight damped combs in parallel per channel.
        for (std::size_t g = 0; g < 4; ++g)
        {
            const Lanes output = gather (groupLines[g], i);
            last[g] = (output * (1.0f - damp)) + (last[g] * damp);
            JUCE_UNDENORMALISE (last[g]);

            Lanes temp = input + (last[g] * feedbackLevel);
            JUCE_UNDENORMALISE (temp);
            scatter (groupLines[g], i, temp);
            out[g / 2] = addInOrder (out[g / 2], output);
        }

        // Four all-passes in series.
        for (std::size_t j = 0; j < (std::size_t) numAllPasses; ++j)
        {
            for (std::size_t c = 0; c < 2; ++c)
            {
                const float bufferedValue = allPassAt[c][j][i];
                float temp = out[c] + (bufferedValue * 0.5f);
                JUCE_UNDENORMALISE (temp);
                allPassAt[c][j][i] = temp;
                out[c] = bufferedValue - out[c];
            }
        }

        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();

        left[i] = out[0] * wet1 + out[1] * wet2 + left[i] * dry;
        right[i] = out[1] * wet1 + out[0] * wet2 + right[i] * dry;
    }

    for (std::size_t g = 0; g < 4; ++g)
        for (std::size_t k = 0; k < 4; ++k)
            combs[g / 2][4 * (g % 2) + k].last = last[g][k];
}
