/*
 * Checks pitch detection on synthetic audio at three levels. Tones go through the complete
 * analysis, where the frequency and the pitched flag are read from the finished sample. The period
 * detector and the vote tally are also called directly with hand-picked input, and refinement is
 * run on a copy whose estimate was overwritten. Rates, lengths and frequencies are chosen to sit
 * on or near the limits of the search, so changing one usually means working out the expected
 * value again.
 */
#include "core/samples/PitchDetection.h"
#include "core/samples/SampleAnalysis.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Positive when the measured pitch is sharp; an octave is 1200 and 1 Hz at 440 Hz is about 3.9.
// Both arguments must be above zero for the logarithm to be finite.
double centsBetween (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

std::shared_ptr<const pk::AnalyzedSample> analyse (const std::vector<float>& data, double sampleRate)
{
    return pk::analyzeSample (data.data(), (int) data.size(), sampleRate, "Tone");
}

/** A sample made by the analysis whose voted pitch is then replaced, to drive refinePitch. */
pk::AnalyzedSample withEstimate (const std::vector<float>& data, double sampleRate, float estimate)
{
    // The analysis hands out a pointer to const, so the result is copied before its frequency can
    // be changed. The dereference needs audio that the analysis accepts, as a rejected tone gives
    // null.
    auto sample = *analyse (data, sampleRate);
    sample.frequency = estimate;
    sample.refinePitch();
    return sample;
}
} // namespace

// Accuracy reached: sines and tones of ten harmonics come out within 1 cent up to 1.3 kHz (at
// 44.1 kHz from 40 Hz, at 96 kHz from 50 Hz). Above that the lag of a period is only 18 to 25
// samples and the parabolic step between lags leaves up to 2 cents at 1760 Hz and 7 cents at
// 2400 Hz (44.1 kHz); at 96 kHz 2400 Hz stays within 1 cent.
TEST (SamplePitch, FindsSinesAndHarmonicTonesAcrossTheRange)
{
    struct Case
    {
        double sampleRate;
        double frequency;
        int harmonics;
    };

    std::vector<Case> cases;

    for (int harmonics : { 1, 10 })
    {
        for (double f : { 40.0, 55.0, 82.41, 110.0, 146.83, 220.0, 311.13, 440.0, 659.26, 880.0, 1318.5, 1760.0, 2400.0 })
            cases.push_back ({ 44100.0, f, harmonics });

        for (double f : { 50.0, 110.0, 440.0, 1000.0, 2400.0 })
            cases.push_back ({ 96000.0, f, harmonics });
    }

    for (const auto& c : cases)
    {
        const auto sample = analyse (fixtures::harmonicTone (c.frequency, c.sampleRate, (int) c.sampleRate, c.harmonics), c.sampleRate);
        ASSERT_NE (sample, nullptr);
        // An unpitched sample carries a fixed fallback frequency, so measuring its error in cents
        // would say nothing; the test stops here instead.
        ASSERT_TRUE (sample->pitched) << c.frequency << " Hz, " << c.harmonics << " harmonics at " << c.sampleRate;

        const double error = centsBetween (sample->frequency, c.frequency);
        EXPECT_LT (std::abs (error), c.frequency < 1500.0 ? 1.0 : 8.0) << c.frequency << " Hz, " << c.harmonics << " harmonics at " << c.sampleRate;
        EXPECT_EQ (sample->analysisF0, sample->frequency);
    }
}

TEST (SamplePitch, SawtoothAt220StaysAt220)
{
    // The hundredth harmonic lies at 22000 Hz, just under the Nyquist limit of 22050 Hz, so the
    // tone fills the spectrum without aliasing.
    const auto sample = analyse (fixtures::harmonicTone (220, 44100, 44100, 100), 44100);
    ASSERT_NE (sample, nullptr);
    ASSERT_TRUE (sample->pitched);
    EXPECT_NEAR (sample->frequency, 220.0f, 0.5f);
    // The octave numbering is the one in which middle C, 261.63 Hz, is C3.
    EXPECT_EQ (sample->getPitchText(), "A2");
}

TEST (SamplePitch, NoiseIsUnpitched)
{
    for (int seed : { 1, 2, 3, 4 })
    {
        const auto sample = analyse (fixtures::noise (44100, seed), 44100);
        ASSERT_NE (sample, nullptr);
        EXPECT_FALSE (sample->pitched) << seed;
        EXPECT_EQ (sample->frequency, 130.81f);
    }
}

TEST (SamplePitch, EstimatesOutsideTheVotingRangeNeverVote)
{
    // Two tones lie above the highest pitch found in the range test and one below the lowest. The
    // period at 20 Hz is 2205 samples, longer than the largest lag of 1260.
    for (double f : { 2550.0, 2700.0, 20.0 })
    {
        const auto sample = analyse (fixtures::sine (f, 44100, 44100), 44100);
        ASSERT_NE (sample, nullptr);
        EXPECT_FALSE (sample->pitched) << f;
    }
}

TEST (SamplePitch, NeedsRoomForOneWholeWindow)
{
    // At 44.1 kHz a window needs maxLag + 2049 = 3309 samples of active region.
    struct Case
    {
        int length;
        bool pitched;
    };

    for (const auto& c : { Case { 3308, false }, Case { 3309, true }, Case { 5655, true } })
    {
        const auto sample = analyse (fixtures::sine (440, 44100, c.length), 44100);
        ASSERT_NE (sample, nullptr);
        // Guards the premise of the case: if trimming or the region search had shortened the
        // audio, the boundary between 3308 and 3309 would no longer be what is tested.
        ASSERT_EQ (sample->regionEnd, c.length);
        EXPECT_EQ (sample->pitched, c.pitched) << c.length;
    }
}

TEST (SamplePitch, YinMeasuresAPureTone)
{
    // At 441 Hz the period is exactly 100 samples, well inside the lags 17 to 1260 that are
    // searched.
    const auto data = fixtures::sine (441, 44100, 8192);
    float clarity = 0.0f;
    const float f = pk::detectPitchYin (data.data(), 17, 1260, 44100, clarity);

    EXPECT_NEAR (f, 441.0f, 0.5f);
    EXPECT_GT (clarity, 0.99f);
}

TEST (SamplePitch, RefinementCorrectsOctaveErrorsAndFallsBackToTheStrongestPeak)
{
    struct Case
    {
        const char* what;
        std::vector<float> tone;
        float estimate;
        float expected;
    };

    // An estimate that is too low is raised by octaves, 110 to 220 to 440. With 300 Hz the
    // multiples 300 and 600 both miss the only peak, so the result is that peak, 440 Hz.
    const Case cases[] {
        { "one octave low", fixtures::harmonicTone (440, 44100, 44100, 6), 220.0f, 440.0f },
        { "two octaves low", fixtures::harmonicTone (440, 44100, 44100, 6), 110.0f, 440.0f },
        { "right", fixtures::harmonicTone (440, 44100, 44100, 6), 440.0f, 440.0f },
        // 2 x 1000 is not below 2000, so the estimate stays, and it explains the 2000 Hz peak
        { "never doubled from 1000 Hz", fixtures::sine (2000, 44100, 44100), 1000.0f, 1000.0f },
        { "no harmonic series fits", fixtures::sine (440, 44100, 44100), 300.0f, 440.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (withEstimate (c.tone, 44100, c.estimate).frequency, c.expected, 1.0f) << c.what;
}

TEST (SamplePitch, VoteNeedsEnoughConfidentWindowsThatAgreeWithTheirMedian)
{
    struct Case
    {
        const char* what;
        int tried;
        std::vector<float> estimates;
        std::optional<float> expected;
    };

    // The estimates are listed in ascending order, so the median is the entry at size / 2: index 1
    // of two, index 2 of five. In the passing case of five, 445 and 450 lie about 20 and 39 cents
    // from 440, which makes three that agree.
    const Case cases[] {
        { "one window decides alone", 1, { 440.0f }, 440.0f },
        { "two windows must both be confident", 2, { 440.0f }, std::nullopt },
        { "two agreeing windows", 2, { 440.0f, 441.0f }, 441.0f }, // the upper middle one
        { "two windows an octave apart", 2, { 220.0f, 440.0f }, std::nullopt },
        { "three windows need two", 3, { 440.0f, 441.0f }, 441.0f },
        { "six windows need three", 6, { 440.0f, 441.0f }, std::nullopt },
        { "twelve windows need five", 12, { 440.0f, 441.0f, 442.0f, 443.0f }, std::nullopt },
        { "five of twelve, three agreeing", 12, { 200.0f, 300.0f, 440.0f, 445.0f, 450.0f }, 440.0f },
        { "five of twelve, two agreeing", 12, { 200.0f, 300.0f, 440.0f, 600.0f, 900.0f }, std::nullopt },
        { "59 cents still agrees", 3, { 440.0f, 440.0f * 1.0346671f }, 440.0f * 1.0346671f },
        { "61 cents does not", 4, { 440.0f, 440.0f * 1.0358638f }, std::nullopt },
        { "no window at all", 0, {}, std::nullopt },
    };

    // Exact comparison works because the expected result is one of the estimates itself, not an
    // average of those that agree.
    for (const auto& c : cases)
        EXPECT_EQ (pk::tallyVotes (c.tried, c.estimates), c.expected) << c.what;
}
