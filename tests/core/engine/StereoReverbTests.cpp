#include "core/engine/StereoReverb.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The reverb replaces juce::Reverb for speed only: fed the same calls, both must give the same samples.
TEST (StereoReverb, MatchesTheFrameworkReverbSampleForSample)
{
    struct Case
    {
        double sampleRate;
        float space;      // parameters as the master chain sets them
        bool freeze;
        int blockLength;
    };

    const Case cases[] = {
        { 44100.0, 0.25f, false, 512 },
        { 48000.0, 1.0f, false, 64 },
        { 96000.0, 0.0f, false, 1 },
        { 22050.0, 0.6f, true, 333 },
        { 8000.0, 0.9f, false, 17 },
    };

    for (const auto& c : cases)
    {
        auto expected = std::make_unique<juce::Reverb>();
        auto actual = std::make_unique<StereoReverb>();
        expected->setSampleRate (c.sampleRate);
        actual->setSampleRate (c.sampleRate);

        juce::Random random (42);
        std::vector<float> expectedLeft ((std::size_t) c.blockLength), expectedRight (expectedLeft.size());

        for (int block = 0; block < 200; ++block)
        {
            // A parameter move every so often (the smoothing glides across blocks), and a clear once.
            if (block % 40 == 0)
            {
                const float space = block == 0 ? c.space : random.nextFloat();
                juce::Reverb::Parameters p;
                p.roomSize = 0.55f + 0.4f * space;
                p.damping = 0.45f;
                p.wetLevel = 0.45f * space;
                p.dryLevel = 1.0f - 0.25f * space;
                p.width = 1.0f - random.nextFloat() * 0.5f;
                p.freezeMode = c.freeze && block == 80 ? 1.0f : 0.0f;
                expected->setParameters (p);
                actual->setParameters (p);
            }
            if (block == 120)
            {
                expected->reset();
                actual->reset();
            }

            std::vector<float> left ((std::size_t) c.blockLength), right (left.size());
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                // Bursts with silence between them, so the tails and their denormal guards are exercised.
                const bool burst = (block / 10) % 2 == 0;
                left[i] = burst ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                right[i] = burst ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
            }
            expectedLeft = left;
            expectedRight = right;

            expected->processStereo (expectedLeft.data(), expectedRight.data(), c.blockLength);
            actual->processStereo (left.data(), right.data(), c.blockLength);

            for (std::size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (left[i], expectedLeft[i]) << c.sampleRate << " Hz, block " << block << ", sample " << i;
                ASSERT_EQ (right[i], expectedRight[i]) << c.sampleRate << " Hz, block " << block << ", sample " << i;
            }
        }
    }
}
