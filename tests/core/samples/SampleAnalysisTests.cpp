/*
 * Checks the path from raw samples to a finished analysis: rejection of unusable input, offset
 * removal, trimming, normalising, the active region, the harmonic tables and the overview. Each
 * test builds its audio in memory, runs the analysis once per input and reads the public fields of
 * the result. A null result means rejection, so tests that expect a sample assert it before
 * dereferencing. Many expected numbers depend on earlier steps, since positions count from the
 * trimmed start and levels are those after normalising to 0.95.
 */
#include "core/samples/SampleAnalysis.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace
{
constexpr double rate = 44100.0;

// The index must lie inside the length, as it is not checked here.
std::vector<float> spikeAt (int length, int index)
{
    std::vector<float> data ((size_t) length, 0.0f);
    data[(size_t) index] = 1.0f;
    return data;
}

/** Huge values whose mean, subtracted in float, overflows to infinity. */
std::vector<float> overflowingOffset()
{
    // The mean is about 3.398e38, so taking it from the first value gives about -6.8e38, beyond
    // the float limit of roughly 3.403e38.
    std::vector<float> data (4000, 3.4e38f);
    data[0] = -3.4e38f;
    return data;
}

float peakOf (const std::vector<float>& audio)
{
    // Empty audio gives 0. A NaN is passed over, because comparing the peak with it is false and
    // std::max then keeps the peak; finiteness therefore needs a check of its own.
    float peak = 0.0f;

    for (auto x : audio)
        peak = std::max (peak, std::abs (x));

    return peak;
}

// The magnitudes are stored frame after frame, with numHarmonics entries in a row, so harmonic k
// of a frame sits at frame * numHarmonics + k. Summing in double keeps rounding well below the
// tolerances used by the callers.
double frameEnergy (const pk::AnalyzedSample& s, int frame)
{
    double sum = 0.0;

    for (int k = 0; k < pk::AnalyzedSample::numHarmonics; ++k)
    {
        const double m = s.harmonicMag[(size_t) (frame * pk::AnalyzedSample::numHarmonics + k)];
        sum += m * m;
    }

    return sum;
}
} // namespace

TEST (SampleAnalysis, RejectsUnusableAudio)
{
    struct Case
    {
        const char* what;
        std::vector<float> data;
        double sampleRate;
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Each entry reaches a different reason for rejection. A NaN rate needs its own case because
    // it compares false with everything, so a plain test for zero or less would let it through.
    // For the spike at 968, trimming keeps 32 samples before it and starts at 936, which leaves 64
    // samples, one too few.
    const Case cases[] {
        { "63 samples", fixtures::sine (440, rate, 63), rate },
        { "exactly 64 samples", fixtures::sine (440, rate, 64), rate },
        { "rate 0", fixtures::sine (440, rate, 4000), 0.0 },
        { "negative rate", fixtures::sine (440, rate, 4000), -44100.0 },
        { "rate not a number", fixtures::sine (440, rate, 4000), std::numeric_limits<double>::quiet_NaN() },
        { "digital silence", std::vector<float> (4000, 0.0f), rate },
        { "pure DC", std::vector<float> (4000, 0.7f), rate },
        { "below 0.00001 after DC removal", fixtures::sine (440, rate, 4000, 0.000004f), rate },
        { "only NaN", std::vector<float> (4000, nan), rate },
        { "overflows when the offset is removed", overflowingOffset(), rate },
        { "first loud sample within the last 32", spikeAt (1000, 968), rate },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pk::analyzeSample (c.data.data(), (int) c.data.size(), c.sampleRate, "x"), nullptr) << c.what;

    EXPECT_EQ (pk::analyzeSample (nullptr, 4000, rate, "x"), nullptr);
}

TEST (SampleAnalysis, KeepsTheShortestTrimmedSampleThatLeavesMoreThan64Samples)
{
    // One sample earlier than the rejected spike: trimming starts at 967 - 32 = 935 and leaves
    // 1000 - 935 = 65 samples.
    const auto data = spikeAt (1000, 967);
    const auto sample = pk::analyzeSample (data.data(), 1000, rate, "Spike");

    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->audio.size(), 65u);
    EXPECT_EQ (sample->name, "Spike");
    EXPECT_EQ (sample->regionEnd, 65);
}

TEST (SampleAnalysis, RemovesDcAndNormalisesToAPeakOf095)
{
    auto data = fixtures::sine (440, rate, 44100, 0.25f);

    // The shifted tone runs from 0.05 to 0.55. Normalising without removing the offset would still
    // reach 0.95 but leave a mean near 0.52, so mean and peak are checked together.
    for (auto& x : data)
        x += 0.3f;

    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Offset");
    ASSERT_NE (sample, nullptr);

    const double mean = std::accumulate (sample->audio.begin(), sample->audio.end(), 0.0) / (double) sample->audio.size();
    EXPECT_NEAR (mean, 0.0, 1e-3);
    EXPECT_NEAR (peakOf (sample->audio), 0.95f, 1e-6f);
    EXPECT_EQ (sample->sampleRate, rate);
}

TEST (SampleAnalysis, TrimsLeadingSilenceButKeeps32SamplesOfIt)
{
    const auto data = fixtures::concat (std::vector<float> (44100, 0.0f), fixtures::sine (440, rate, 44100));
    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Late");
    ASSERT_NE (sample, nullptr);

    const auto& audio = sample->audio;
    // The threshold is applied to the normalised audio. Finding the first loud sample at index 32
    // shows that exactly that much lead-in was kept, and the size limits below show that the rest
    // of the silence is gone.
    const auto firstLoud = std::find_if (audio.begin(), audio.end(), [] (float x) { return std::abs (x) >= 0.002f; });
    EXPECT_EQ (firstLoud - audio.begin(), 32);
    EXPECT_GT (audio.size(), 44100u);
    EXPECT_LT (audio.size(), 44100u + 40u);
}

TEST (SampleAnalysis, ActiveRegionEndsAfterTheLastBlockAboveOnePercent)
{
    struct Case
    {
        const char* what;
        std::vector<float> data;
        int expectedEnd;
    };

    // Blocks hold 1024 samples. The tone ends at 44100, inside block 43, which spans 44032 to
    // 45055, hence 45056. The 500-sample burst would end after one block, but the region is kept
    // at 4096 samples or more when the audio is that long.
    const Case cases[] {
        // the tone's last samples reach into block 43, so the region ends with that block
        { "loud second, quiet tail", fixtures::concat (fixtures::sine (440, rate, 44100), fixtures::sine (440, rate, 3 * 44100, 0.0005f)), 45056 },
        { "shorter than 4096 samples", fixtures::sine (440, rate, 3000), 3000 },
        { "short burst in a long sample", fixtures::concat (fixtures::sine (440, rate, 500), std::vector<float> (9500, 0.0f)), 4096 },
    };

    for (const auto& c : cases)
    {
        const auto sample = pk::analyzeSample (c.data.data(), (int) c.data.size(), rate, "x");
        ASSERT_NE (sample, nullptr) << c.what;
        EXPECT_EQ (sample->regionStart, 0) << c.what;
        EXPECT_EQ (sample->regionEnd, c.expectedEnd) << c.what;
    }
}

TEST (SampleAnalysis, RegionOf4096OrLessGivesIdenticalFrames)
{
    const auto data = fixtures::harmonicTone (220, rate, 3000, 8);
    const auto sample = pk::analyzeSample (data.data(), 3000, rate, "Short");
    ASSERT_NE (sample, nullptr);

    // One frame is one row of the table, so each later row is compared with row 0. Equality is
    // exact because frames that read the same stretch of audio go through the same arithmetic.
    const auto frameLength = pk::AnalyzedSample::numHarmonics;
    const std::vector<float> first (sample->harmonicMag.begin(), sample->harmonicMag.begin() + frameLength);

    for (int f = 1; f < pk::AnalyzedSample::numFrames; ++f)
        EXPECT_TRUE (std::equal (first.begin(), first.end(), sample->harmonicMag.begin() + f * frameLength)) << f;
}

TEST (SampleAnalysis, UnpitchedSampleIsAnalysedOnA55HzGridUpToNyquist)
{
    const auto data = fixtures::noise (44100, 7);
    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Noise");
    ASSERT_NE (sample, nullptr);

    EXPECT_FALSE (sample->pitched);
    EXPECT_EQ (sample->frequency, 130.81f);
    EXPECT_EQ (sample->analysisF0, 55.0f);
    EXPECT_EQ (sample->getPitchText(), "Unpitched");

    for (auto* table : { &sample->harmonicRe, &sample->harmonicIm, &sample->harmonicMag, &sample->harmonicLogMag })
        EXPECT_EQ (table->size(), (size_t) pk::AnalyzedSample::tableSize);

    // (401 - 0.5) * 55 < 22050 <= (402 - 0.5) * 55
    for (int f = 0; f < pk::AnalyzedSample::numFrames; ++f)
    {
        // Index k holds harmonic k + 1, so index 400 is harmonic 401. Its band starts at 22027.5
        // Hz, below Nyquist, and it is still filled; harmonic 402 would start at 22082.5 Hz, so
        // entries from index 401 on stay empty.
        const auto base = (size_t) (f * pk::AnalyzedSample::numHarmonics);
        EXPECT_GT (sample->harmonicMag[base + 400], 0.0f) << f;

        for (size_t k = 401; k < (size_t) pk::AnalyzedSample::numHarmonics; ++k)
        {
            EXPECT_EQ (sample->harmonicMag[base + k], 0.0f);
            EXPECT_EQ (sample->harmonicRe[base + k], 0.0f);
            EXPECT_EQ (sample->harmonicIm[base + k], 0.0f);
            // The logarithm is taken after adding 0.0001, so an empty entry has a finite value
            // instead of minus infinity.
            EXPECT_EQ (sample->harmonicLogMag[base + k], std::log (0.0001f));
        }
    }
}

TEST (SampleAnalysis, FramesHaveUnitEnergyUnlessFarQuieterThanTheLoudest)
{
    // The quiet second (2 % of the level, 0.04 % of the energy) stays in the active region,
    // and its frames are scaled as if they had 0.1 % of the loudest frame's energy.
    const auto data = fixtures::concat (fixtures::harmonicTone (220, rate, 44100, 6), fixtures::harmonicTone (220, rate, 44100, 6, 0.01f));
    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Fading");
    ASSERT_NE (sample, nullptr);
    ASSERT_TRUE (sample->pitched);

    EXPECT_NEAR (frameEnergy (*sample, 0), 1.0, 1e-4);
    // The energy ratio is 0.02 * 0.02 = 0.0004. Scaled against the floor of 0.001 this gives 0.4
    // instead of 1, so a faint frame is not raised to full strength.
    EXPECT_NEAR (frameEnergy (*sample, 31), 0.4, 0.02);

    // Steps through the tables to check that the four of them describe the same values. The
    // tolerance grows with the squared magnitude because float rounding does too.
    for (size_t i = 0; i < sample->harmonicMag.size(); i += 97)
    {
        const float re = sample->harmonicRe[i], im = sample->harmonicIm[i], mag = sample->harmonicMag[i];
        EXPECT_NEAR (re * re + im * im, mag * mag, 1e-5f + 1e-4f * mag * mag);
        EXPECT_FLOAT_EQ (sample->harmonicLogMag[i], std::log (mag + 0.0001f));
    }
}

TEST (SampleAnalysis, EveryOverviewPointCoversAtLeastOneSample)
{
    const auto data = fixtures::sine (440, rate, 100);
    const auto sample = pk::analyzeSample (data.data(), 100, rate, "Tiny");
    ASSERT_NE (sample, nullptr);

    const auto length = sample->audio.size();
    ASSERT_LT (length, 256u);
    ASSERT_EQ (sample->overview.size(), 256u);

    // With 100 samples, points 0 to 2 read sample 0, point 3 reads 300 / 256 = 1 and point 255
    // reads sample 99. Multiplying before dividing is what spreads the points over the audio.
    for (size_t x = 0; x < 256; ++x)
        EXPECT_EQ (sample->overview[x], std::abs (sample->audio[x * length / 256])) << x;
}

TEST (SampleAnalysis, OverviewFollowsThePeaksOfLongAudio)
{
    const auto data = fixtures::concat (fixtures::sine (440, rate, 44100), fixtures::sine (440, rate, 44100, 0.05f));
    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Steps");
    ASSERT_NE (sample, nullptr);

    // A point covers about 344 samples, more than three periods of 440 Hz, so it catches a crest.
    // Point 10 lies in the loud second and point 245 in the quiet one, whose level is a tenth:
    // 0.095.
    EXPECT_NEAR (sample->overview[10], 0.95f, 0.01f);
    EXPECT_NEAR (sample->overview[245], 0.095f, 0.005f);
}

TEST (SampleAnalysis, NonFiniteSamplesCountAsZero)
{
    // The tone starts at once, so nothing is trimmed and indexes 100, 200 and 300 still address
    // the same samples in the result.
    auto data = fixtures::sine (440, rate, 20000);
    data[100] = std::numeric_limits<float>::quiet_NaN();
    data[200] = std::numeric_limits<float>::infinity();
    data[300] = -std::numeric_limits<float>::infinity();

    const auto sample = pk::analyzeSample (data.data(), (int) data.size(), rate, "Damaged");
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (std::all_of (sample->audio.begin(), sample->audio.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_TRUE (std::all_of (sample->harmonicMag.begin(), sample->harmonicMag.end(), [] (float x) { return std::isfinite (x); }));
    EXPECT_NEAR (peakOf (sample->audio), 0.95f, 1e-6f);
    // all three became the same zero, moved only by the offset removal and the gain
    EXPECT_EQ (sample->audio[100], sample->audio[200]);
    EXPECT_EQ (sample->audio[100], sample->audio[300]);
    EXPECT_LT (std::abs (sample->audio[100]), 0.01f);

    EXPECT_TRUE (sample->pitched);
}

TEST (SampleAnalysis, RateWithoutAnyLagToSearchLeavesTheSampleUnpitched)
{
    // Such rates are accepted and only lose the pitch. The 55 Hz grid stays in use although it
    // lies above half of each rate, 50, 52 and 25 Hz.
    for (double lowRate : { 100.0, 104.0, 50.0 })
    {
        const auto data = fixtures::sine (10, lowRate, 4000);
        const auto sample = pk::analyzeSample (data.data(), 4000, lowRate, "Slow");
        ASSERT_NE (sample, nullptr) << lowRate;
        EXPECT_FALSE (sample->pitched) << lowRate;
        EXPECT_EQ (sample->analysisF0, 55.0f);
    }
}
