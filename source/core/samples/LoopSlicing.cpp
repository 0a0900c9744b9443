/*
 * Cuts a loop into four adjoining parts where its loudness jumps and analyses each as a sample of
 * its own. sliceLoop reads the file to mono, findSliceBoundaries picks the best-rising frame near
 * each quarter, and the pieces between the cuts go through analyzeSample. All data is local, so
 * calls share no state.
 */
#include "core/samples/LoopSlicing.h"

#include "core/samples/SampleAnalysis.h"
#include "core/samples/SampleFiles.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace pk
{
namespace
{
constexpr double minimumLoopSeconds = 0.4;

/** How much louder each 10 ms frame is than the one before it (0 when it is quieter). */
std::vector<float> loudnessRises (const float* data, int frameLength, int numFrames)
{
    std::vector<float> rise ((size_t) numFrames, 0.0f);
    float previous = 0.0f;

    for (int k = 0; k < numFrames; ++k)
    {
        double sum = 0.0;

        for (int i = k * frameLength; i < (k + 1) * frameLength; ++i)
            sum += data[i] * data[i];

        const auto rms = static_cast<float> (std::sqrt (sum / frameLength));

        // Frame 0 has no predecessor and keeps rise 0, so a loud start does not count as a hit.
        if (k > 0)
            rise[(size_t) k] = std::max (rms - previous, 0.0f);

        previous = rms;
    }

    return rise;
}

/** The frame near `target` with the best rise, weighted down to half at `radius` frames away;
    the target itself when nothing nearby rises. */
int bestFrameNear (const std::vector<float>& rise, int target, int radius)
{
    const auto numFrames = static_cast<int> (rise.size());
    int best = target;
    float bestScore = 0.0f;

    for (int i = std::max (1, target - radius); i <= std::min (target + radius, numFrames - 1); ++i)
    {
        // With radius 25, a rise 10 frames away counts 1 - 10 * 0.5 / 25 = 0.8 of its size; on a
        // tie the earlier frame stays.
        const float score = (1.0f - static_cast<float> (std::abs (i - target)) * 0.5f / static_cast<float> (radius)) * rise[(size_t) i];

        if (score > bestScore)
        {
            bestScore = score;
            best = i;
        }
    }

    return best;
}

juce::String partName (const juce::File& file, int part)
{
    return file.getFileNameWithoutExtension() + " " + juce::String (part + 1) + "/" + juce::String (4);
}
} // namespace

std::array<int, 5> findSliceBoundaries (const float* data, int numSamples, double sampleRate)
{
    // The cap keeps the cast to int in range; the lower bound prevents a division by zero at rates
    // under 100 Hz.
    const int frameLength = std::max (1, static_cast<int> (std::min (0.01 * sampleRate, 1.0e9)));
    const int numFrames = numSamples / frameLength;
    const auto rise = loudnessRises (data, frameLength, numFrames);
    const int radius = std::max (1, numFrames / 8);

    std::array<int, 5> boundaries { 0, 0, 0, 0, numSamples };

    for (int q = 1; q <= 3; ++q)
    {
        // For 2 s at 48 kHz there are 200 frames of 480 samples, the radius is 25 and the first
        // target is 24000 / 480 = frame 50.
        const int target = static_cast<int> (q * static_cast<double> (numSamples) * 0.25) / frameLength;
        const int best = bestFrameNear (rise, target, radius);
        const int pos = std::max (0, best * frameLength - frameLength / 2);
        const int minPos = boundaries[(size_t) q - 1] + frameLength;
        // Neighbouring search ranges can meet: with those 200 frames, cuts 1 and 2 may both pick
        // frame 75, position 35760. The second then moves one frame on, to 36240, which keeps the
        // cuts in order.
        boundaries[(size_t) q] = pos >= minPos ? std::min (pos, numSamples - frameLength) : minPos;
    }

    return boundaries;
}

std::array<std::shared_ptr<const AnalyzedSample>, 4> sliceLoop (const juce::File& file, juce::String& error)
{
    std::array<std::shared_ptr<const AnalyzedSample>, 4> parts;
    std::vector<float> mono;
    double sampleRate = 0.0;

    if (! readAudioFile (file, mono, sampleRate, error))
        return parts;

    const auto length = static_cast<int> (mono.size());

    if (length / sampleRate < minimumLoopSeconds)
    {
        error = file.getFileName() + " is too short to slice";
        return parts;
    }

    try
    {
        const auto boundaries = findSliceBoundaries (mono.data(), length, sampleRate);

        // Each part is normalised by itself, so a quiet part ends up with the same peak as a loud
        // one.
        for (int i = 0; i < 4; ++i)
            parts[(size_t) i] = analyzeSample (mono.data() + boundaries[(size_t) i],
                                               boundaries[(size_t) i + 1] - boundaries[(size_t) i],
                                               sampleRate, partName (file, i));
    }
    catch (const std::bad_alloc&)
    {
        error = "Couldn't read " + file.getFileName();
        // Parts that were already analysed are dropped as well.
        return {};
    }

    if (std::none_of (parts.begin(), parts.end(), [] (const auto& part) { return part != nullptr; }))
        error = file.getFileName() + " is silent";

    return parts;
}
} // namespace pk
