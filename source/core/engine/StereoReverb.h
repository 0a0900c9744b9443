#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The master chain's reverb: eight parallel damped combs and four series all-passes per channel,
    with the tunings, gains and 10 ms parameter smoothing of juce::Reverb, whose output it matches
    sample for sample. It exists for speed: juce::Reverb steps each of its 24 delay lines on with an
    integer division per sample, which made it a large share of a light sound's cost. Here the lines
    run in spans without a wrap, and the combs four at a time in vector lanes.

    Owned by MasterEffects; used by one thread at a time. */
class StereoReverb
{
public:
    StereoReverb();

    StereoReverb (const StereoReverb&) = delete;
    StereoReverb& operator= (const StereoReverb&) = delete;

    /** New room size, damping, levels, width and freeze; they glide there over 10 ms. */
    void setParameters (const juce::Reverb::Parameters& newParameters) noexcept;

    /** Sizes the delay lines for a rate and silences them. Allocates. */
    void setSampleRate (double sampleRate);

    /** Silences every delay line. */
    void reset() noexcept;

    /** Adds the reverb to both channels in place. Runs on the audio thread. */
    void processStereo (float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8, numAllPasses = 4;

    /** One delay line inside the shared storage. */
    struct Line
    {
        int start = 0, size = 0, index = 0;
        float last = 0.0f; // the comb's damping state; unused by the all-passes
    };

    void processSpan (float* left, float* right, int count, float* const (&combAt)[2][numCombs],
                      float* const (&allPassAt)[2][numAllPasses]) noexcept;

    template <typename Function>
    void forEachLine (Function&& function) noexcept
    {
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (auto& line : combs[c])
                function (line);
            for (auto& line : allPasses[c])
                function (line);
        }
    }

    std::vector<float> storage;
    std::array<std::array<Line, numCombs>, 2> combs {};
    std::array<std::array<Line, numAllPasses>, 2> allPasses {};

    float gain = 0.0f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
