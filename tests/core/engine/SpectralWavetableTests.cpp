/*
 * Checks the way from four weighted sample slots to one playable cycle: a pad position becomes
 * slot weights, the weighted slots are fused into one spectrum, and that spectrum is built into a
 * table for a given number of harmonics. The helpers carry the layout the tests share: the real
 * part of harmonic k sits at index k and its imaginary part at H + 1 + k. Both buildTable and fuse
 * fill their output with a nonzero value first, so an entry the code under test forgets to write
 * shows up as a wrong number. Several tests work out their expected values from closed formulas,
 * and the last two cover heap use and threads.
 */
#include "core/engine/SpectralWavetable.h"
#include "support/AllocationCounter.h"
#include "support/EngineTestFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
using enginetest::makeSample;
constexpr int H = SpectralWavetable::maxHarmonics;

// A spectrum that is zero except for one harmonic. For harmonic 3 the real part goes to index 3
// and the imaginary part to H + 4, which is index 516 when H is 512.
std::vector<float> spectrumWith (int harmonic, float re, float im)
{
    std::vector<float> s ((std::size_t) SpectralWavetable::spectrumSize, 0.0f);
    s[(std::size_t) harmonic] = re;
    s[(std::size_t) (H + 1 + harmonic)] = im;
    return s;
}

std::vector<float> buildTable (const std::vector<float>& spectrum, int harmonicCount)
{
    // One instance serves each call, so a build must not depend on what an earlier one left
    // behind. It is shared state: the threaded test below makes its own wavetables instead of
    // calling this helper.
    static SpectralWavetable wavetable;
    std::vector<float> table ((std::size_t) SpectralWavetable::tableLength, 99.0f);
    wavetable.build (spectrum.data(), harmonicCount, table.data());
    return table;
}

/** Amplitude of the cosine of harmonic k in a table. */
double cosineAmplitude (const std::vector<float>& table, int k)
{
    // Projects one cycle onto a cosine. Over a whole cycle the other harmonics cancel, and a
    // cosine of amplitude A sums to A * tableSize / 2, hence the factor 2 / tableSize. The loop
    // stops at tableSize because the repeated sample after the cycle would count twice.
    double sum = 0.0;
    for (int j = 0; j < SpectralWavetable::tableSize; ++j)
        sum += table[(std::size_t) j] * std::cos (2.0 * juce::MathConstants<double>::pi * k * j / SpectralWavetable::tableSize);
    return 2.0 * sum / SpectralWavetable::tableSize;
}

// A harmonic of amplitude A has a mean square of A * A / 2, so the RMS is the root of half the
// summed squares. Index 0, the constant part, is left out.
double rmsOfSpectrum (const std::vector<float>& s)
{
    double energy = 0.0;
    for (int k = 1; k <= H; ++k)
        energy += (double) s[(std::size_t) k] * s[(std::size_t) k] + (double) s[(std::size_t) (H + 1 + k)] * s[(std::size_t) (H + 1 + k)];
    return std::sqrt (energy / 2.0);
}

// Tilt 0 gives exponent 0, so each harmonic from 1 up gets weight 1 and the fusion tests see the
// slots' own magnitudes.
std::vector<float> flatTilt()
{
    std::vector<float> w ((std::size_t) H + 1);
    computeTiltWeights (0.0f, w.data());
    return w;
}

// Fuses with a flat tilt. The output starts at 1, not 0, so that silent harmonics and zero
// imaginary parts have to be written.
std::vector<float> fuse (const SampleSlots& slots, const float weights[4], float scan, int mode)
{
    std::vector<float> out ((std::size_t) SpectralWavetable::spectrumSize, 1.0f);
    const auto tilt = flatTilt();
    fuseSpectrum (slots, weights, scan, mode, tilt.data(), out.data());
    return out;
}
} // namespace

// Each level divides 512 by another square root of two and rounds: level 5 is 512 / 2^2.5 = 90.5,
// kept as 91. Rounding makes the last two levels both 1.
TEST (SpectralWavetable, LevelsKeepTheHalfOctaveLadderOfHarmonics)
{
    const int expected[] = { 512, 362, 256, 181, 128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1, 1 };

    for (int level = 0; level < SpectralWavetable::numLevels; ++level)
        EXPECT_EQ (levelHarmonics (level), expected[level]) << "level " << level;
}

// The cases close in on a limit between 20727 and 20728 Hz, about 0.47 of the sample rate. Level 8
// keeps 32 harmonics: 647.7 * 32 = 20726.4 still fits, while 647.8 * 32 = 20729.6 moves on to
// level 9. Zero and negative frequencies take the fullest level, and a note whose fundamental is
// over the limit takes the last.
TEST (SpectralWavetable, LevelChoiceAt44100KeepsHarmonicsBelowTheLimit)
{
    struct Case { double frequency; int level; };
    const Case cases[] = {
        { -5.0, 0 }, { 0.0, 0 }, { 40.48, 0 }, { 40.49, 1 }, { 440.0, 7 }, { 647.7, 8 }, { 647.8, 9 },
        { 10363.5, 16 }, { 10364.0, 17 }, { 20000.0, 17 }, { 30000.0, 18 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseWavetableLevel (c.frequency, 44100.0), c.level) << c.frequency << " Hz";
}

// The corner weights are (1-x)(1-y), x(1-y), (1-x)y and xy, so (0.25, 0.75) gives 0.1875, 0.0625,
// 0.5625 and 0.1875. Empty slots drop out and the rest is scaled back to a sum of 1. If the loaded
// slots sum to zero, as on an empty corner, they share evenly, which avoids a division by zero.
TEST (SpectralWavetable, BlendWeightsFollowTheCornersAndTheLoadedSlots)
{
    struct Case { const char* name; bool loaded[4]; float x, y; bool result; float weights[4]; };
    const Case cases[] = {
        { "no slot", { false, false, false, false }, 0.5f, 0.5f, false, { 0, 0, 0, 0 } },
        { "corner of slot 1", { true, true, true, true }, 0.0f, 0.0f, true, { 1, 0, 0, 0 } },
        { "corner of slot 2", { true, true, true, true }, 1.0f, 0.0f, true, { 0, 1, 0, 0 } },
        { "corner of slot 3", { true, true, true, true }, 0.0f, 1.0f, true, { 0, 0, 1, 0 } },
        { "corner of slot 4", { true, true, true, true }, 1.0f, 1.0f, true, { 0, 0, 0, 1 } },
        { "off the pad clamps", { true, true, true, true }, -1.0f, 2.0f, true, { 0, 0, 1, 0 } },
        { "bilinear", { true, true, true, true }, 0.25f, 0.75f, true, { 0.1875f, 0.0625f, 0.5625f, 0.1875f } },
        { "two loaded renormalise", { true, true, false, false }, 0.5f, 0.5f, true, { 0.5f, 0.5f, 0, 0 } },
        { "empty corner shares evenly", { true, false, false, true }, 1.0f, 0.0f, true, { 0.5f, 0, 0, 0.5f } },
        { "one loaded takes all", { false, false, true, false }, 0.9f, 0.1f, true, { 0, 0, 1, 0 } },
        { "three loaded on an empty corner", { false, true, true, true }, 0.0f, 0.0f, true, { 0, 1.0f / 3, 1.0f / 3, 1.0f / 3 } },
    };

    const auto sample = makeSample ([] (int, int) { return 1.0f; });

    for (const auto& c : cases)
    {
        SampleSlots slots;
        for (int s = 0; s < 4; ++s)
            if (c.loaded[s])
                slots[(std::size_t) s] = sample;

        // Starting from 9 proves that all four weights are written, also when the function returns
        // false for no loaded slot.
        float weights[4] = { 9, 9, 9, 9 };
        EXPECT_EQ (computeBlendWeights (slots, c.x, c.y, weights), c.result) << c.name;

        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR (weights[s], c.weights[s], 1e-6f) << c.name << " slot " << s;
    }
}

// The exponent is 0.8 times the tilt, with the tilt clamped to -1 ... 1, so a tilt of 3 gives the
// same weights as 1. Weight 0 belongs to the constant part and stays 0.
TEST (SpectralWavetable, TiltWeightsRaiseOrLowerByAPowerOfTheHarmonic)
{
    struct Case { float tilt; float exponent; };
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.8f }, { -1.0f, -0.8f }, { 0.5f, 0.4f }, { 3.0f, 0.8f }, { -3.0f, -0.8f } };

    for (const auto& c : cases)
    {
        std::vector<float> w ((std::size_t) H + 1, 7.0f);
        computeTiltWeights (c.tilt, w.data());
        EXPECT_EQ (w[0], 0.0f);

        for (int k : { 1, 2, 10, 512 })
            EXPECT_NEAR (w[(std::size_t) k], std::pow ((double) k, (double) c.exponent), 1e-4 * std::pow (k, 0.8)) << c.tilt << " k " << k;
    }
}

// The fallback must appear both with no slot loaded and with a loaded slot whose weight is as
// small as 0.0001, and it must not depend on the fusion mode.
TEST (SpectralWavetable, WithoutAContributingSlotTheSpectrumIsANormalisedFallingSawtooth)
{
    const auto quiet = makeSample ([] (int, int k) { return 1.0f / (float) k; });
    SampleSlots none;
    SampleSlots faint { quiet, nullptr, nullptr, nullptr };
    const float noWeights[4] = {};
    const float tinyWeight[4] = { 0.0001f, 0, 0, 0 };

    for (const auto& spectrum : { fuse (none, noWeights, 0.0f, 0), fuse (faint, tinyWeight, 0.0f, 1) })
    {
        EXPECT_NEAR (rmsOfSpectrum (spectrum), 0.25, 1e-6);
        // A table adds re * cos - im * sin, so negative imaginary parts give positive sines and a
        // ramp that falls.
        const float im1 = spectrum[(std::size_t) (H + 2)];
        EXPECT_LT (im1, 0.0f);

        for (int k = 1; k <= H; ++k)
        {
            EXPECT_EQ (spectrum[(std::size_t) k], 0.0f);
            EXPECT_NEAR (spectrum[(std::size_t) (H + 1 + k)], im1 / (float) k, 1e-7f);
        }

        // (1/k) sin (kθ) sums to (π − θ) / 2: a ramp falling through zero at half the cycle.
        const auto table = buildTable (spectrum, 512);
        const double slope = -im1 * 0.5;
        // These points stay clear of the jump at the cycle's ends, where a finite, tapered sum
        // cannot follow the ideal ramp.
        for (int j : { 256, 512, 1024, 1536, 1792 })
        {
            const double theta = 2.0 * juce::MathConstants<double>::pi * j / 2048.0;
            EXPECT_NEAR (table[(std::size_t) j], slope * (juce::MathConstants<double>::pi - theta), 0.01) << j;
        }
    }
}

// Fixes the sign and scale of the transform: a table value is re * cos(theta) - im * sin(theta),
// with no extra gain. The other tests that look at tables rest on this.
TEST (SpectralWavetable, ASingleHarmonicBuildsAUnitSinusoidWithTheCosineConvention)
{
    SpectralWavetable wavetable;
    EXPECT_GT (wavetable.getScale(), 0.0f);

    struct Case { int harmonic; float re, im; };
    const Case cases[] = { { 1, 1.0f, 0.0f }, { 3, 1.0f, 0.0f }, { 3, 0.0f, 1.0f }, { 5, 0.3f, -0.4f }, { 100, 0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto table = buildTable (spectrumWith (c.harmonic, c.re, c.im), 512);
        // The sample after the cycle repeats the first one exactly, so the table closes without a
        // step.
        EXPECT_EQ (table[2048], table[0]);

        for (int j = 0; j < SpectralWavetable::tableSize; j += 7)
        {
            const double theta = 2.0 * juce::MathConstants<double>::pi * c.harmonic * j / 2048.0;
            EXPECT_NEAR (table[(std::size_t) j], c.re * std::cos (theta) - c.im * std::sin (theta), 2e-6)
                << "harmonic " << c.harmonic << " sample " << j;
        }
    }

    float peak = 0.0f;
    for (float v : buildTable (spectrumWith (1, 1.0f, 0.0f), 1))
        peak = std::max (peak, std::abs (v));
    EXPECT_FLOAT_EQ (peak, 1.0f);
}

// The fade starts after three quarters of the count and would reach zero one harmonic past it.
// With 8 kept, harmonics up to 6 are whole and the gain is then (9 - k) / 3: 2/3 at 7, 1/3 at 8, 0
// at 9. With 512 kept it starts after 384, leaving 1/129 at the top.
TEST (SpectralWavetable, TheTopQuarterOfTheKeptHarmonicsFadesOut)
{
    struct Case { int count; int harmonic; double gain; };
    const Case cases[] = {
        { 8, 6, 1.0 }, { 8, 7, 2.0 / 3.0 }, { 8, 8, 1.0 / 3.0 }, { 8, 9, 0.0 },
        { 7, 7, 1.0 }, { 7, 8, 0.0 },                     // no taper below 8 harmonics
        { 16, 12, 1.0 }, { 16, 13, 0.8 }, { 16, 16, 0.2 },
        { 0, 1, 1.0 }, { -4, 1, 1.0 }, { 0, 2, 0.0 },        // 0 or less behaves as 1
        { 600, 384, 1.0 }, { 600, 512, 1.0 / 129.0 },        // more than 512 behaves as 512
    };

    for (const auto& c : cases)
        EXPECT_NEAR (cosineAmplitude (buildTable (spectrumWith (c.harmonic, 1.0f, 0.0f), c.count), c.harmonic), c.gain, 1e-5)
            << c.count << " harmonics, harmonic " << c.harmonic;
}

TEST (SpectralWavetable, SilenceStaysSilent)
{
    for (float v : buildTable (std::vector<float> ((std::size_t) SpectralWavetable::spectrumSize, 0.0f), 512))
        EXPECT_EQ (v, 0.0f);

    // A silent slot with full weight still counts as contributing, so the sawtooth must not step
    // in. Its energy is zero, and normalising it must not divide by that: a NaN would fail the
    // comparison too.
    const auto silent = makeSample ([] (int, int) { return 0.0f; });
    const SampleSlots slots { silent, nullptr, nullptr, nullptr };
    const float weights[4] = { 1, 0, 0, 0 };

    for (int mode : { 0, 2 })
        for (float v : fuse (slots, weights, 0.0f, mode))
            EXPECT_EQ (v, 0.0f);
}

TEST (SpectralWavetable, EachFusionModeCombinesTwoSlotsByItsRule)
{
    // Slot 1 falls as 1/k, slot 2 is flat but an octave of harmonics brighter; both in phase (cosines).
    auto magnitudeA = [] (int, int k) { return 1.0f / (float) k; };
    auto magnitudeB = [] (int, int k) { return k % 2 == 0 ? 0.8f : 0.1f; };
    const SampleSlots slots { makeSample (magnitudeA), makeSample (magnitudeB), nullptr, nullptr };
    const float weights[4] = { 0.75f, 0.25f, 0, 0 };

    struct Case { const char* name; int mode; std::function<double (double, double)> combine; };
    const Case cases[] = {
        { "Blend", 0, [] (double a, double b) { return 0.75 * a + 0.25 * b; } },
        { "Multiply", 1, [] (double a, double b) { return std::exp (0.75 * std::log (a + 1e-4) + 0.25 * std::log (b + 1e-4)) - 1e-4; } },
        { "Max", 2, [] (double a, double b) { return std::max (a, b / 3.0); } },
        { "unknown mode blends", 7, [] (double a, double b) { return 0.75 * a + 0.25 * b; } },
    };

    for (const auto& c : cases)
    {
        std::vector<double> expected ((std::size_t) H + 1, 0.0);
        double energy = 0.0;
        for (int k = 1; k <= H; ++k)
        {
            expected[(std::size_t) k] = c.combine (magnitudeA (0, k), magnitudeB (0, k));
            energy += expected[(std::size_t) k] * expected[(std::size_t) k];
        }

        // The fused spectrum is brought to an RMS of 0.25, so the expected magnitudes need the
        // same gain. The scan of 0.3 changes nothing here because neither magnitude depends on the
        // frame.
        const double gain = 0.25 / std::sqrt (energy / 2.0);
        const auto spectrum = fuse (slots, weights, 0.3f, c.mode);

        for (int k = 1; k <= H; ++k)
        {
            EXPECT_NEAR (spectrum[(std::size_t) k], expected[(std::size_t) k] * gain, 2e-5) << c.name << " k " << k;
            EXPECT_NEAR (spectrum[(std::size_t) (H + 1 + k)], 0.0, 1e-6) << c.name << " k " << k;
        }
    }
}

TEST (SpectralWavetable, PhaseComesFromTheWeightedComplexSum)
{
    const auto cosine = makeSample ([] (int, int) { return 1.0f; }, 0.0f);
    const auto sine = makeSample ([] (int, int) { return 1.0f; }, juce::MathConstants<float>::halfPi);
    const SampleSlots slots { cosine, sine, nullptr, nullptr };
    const float weights[4] = { 0.75f, 0.25f, 0, 0 };
    const auto spectrum = fuse (slots, weights, 0.0f, 0);

    // Magnitude 1 at the angle of 0.75 + 0.25i, normalised over 512 equal harmonics.
    const double gain = 0.25 / std::sqrt (512.0 / 2.0);
    // The angle is about 18.4 degrees. With a gain of 0.25 / 16 = 0.015625 the real part comes to
    // about 0.0148 and the imaginary part to about 0.0049.
    const double angle = std::atan2 (0.25, 0.75);
    EXPECT_NEAR (spectrum[5], gain * std::cos (angle), 1e-6);
    EXPECT_NEAR (spectrum[(std::size_t) (H + 1 + 5)], gain * std::sin (angle), 1e-6);
}

// With a single weight of 1 the mean, the geometric mean and the maximum all give back the slot's
// own magnitude. Using slot 2 also shows that no mode relies on slot 1 being loaded.
TEST (SpectralWavetable, OneSlotSoundsTheSameInEveryMode)
{
    const SampleSlots slots { nullptr, makeSample ([] (int f, int k) { return (float) (f + 1) / (float) (k * k); }), nullptr, nullptr };
    const float weights[4] = { 0, 1, 0, 0 };
    const auto blend = fuse (slots, weights, 0.4f, 0);

    for (int mode : { 1, 2 })
    {
        const auto other = fuse (slots, weights, 0.4f, mode);
        for (int i = 0; i < SpectralWavetable::spectrumSize; ++i)
            EXPECT_NEAR (other[(std::size_t) i], blend[(std::size_t) i], 2e-5) << "mode " << mode << " index " << i;
    }
}

TEST (SpectralWavetable, ScanInterpolatesBetweenNeighbouringFrames)
{
    // Harmonic 1 grows with the frame (frame f has f + 1), harmonic 2 stays 1: their ratio reads the frame.
    const SampleSlots slots { makeSample ([] (int f, int k) { return k == 1 ? (float) (f + 1) : (k == 2 ? 1.0f : 0.0f); }),
                              nullptr, nullptr, nullptr };
    const float weights[4] = { 1, 0, 0, 0 };

    struct Case { float scan; double frameValue; };
    // The scan is clamped to 0 ... 1 and spread over 32 frames, so the position is scan * 31. A
    // scan of 0.5 lands at 15.5, halfway between the values 16 and 17, hence 16.5; 0.1 lands at
    // 3.1 and reads 4.1.
    const Case cases[] = { { -1.0f, 1.0 }, { 0.0f, 1.0 }, { 0.5f, 16.5 }, { 1.0f, 32.0 }, { 2.0f, 32.0 }, { 0.1f, 4.1 } };

    for (const auto& c : cases)
    {
        const auto spectrum = fuse (slots, weights, c.scan, 0);
        // Normalisation scales both harmonics alike, so it cancels in the ratio.
        EXPECT_NEAR (spectrum[1] / spectrum[2], c.frameValue, 1e-4) << "scan " << c.scan;
    }
}

// The slot is loaded and has full weight, but its magnitude table holds just 10 values. It must be
// passed over, which leaves no contributing slot and so gives exactly the fallback sawtooth.
TEST (SpectralWavetable, IncompleteHarmonicTablesAreNotRead)
{
    auto broken = std::make_shared<pk::AnalyzedSample>();
    broken->harmonicMag.assign (10, 1.0f);
    const SampleSlots slots { broken, nullptr, nullptr, nullptr };
    const float weights[4] = { 1, 0, 0, 0 };
    const float noWeights[4] = {};

    const auto spectrum = fuse (slots, weights, 0.5f, 0);
    const auto sawtooth = fuse ({}, noWeights, 0.5f, 0);
    EXPECT_EQ (spectrum, sawtooth);
}

TEST (SpectralWavetable, BuildingTouchesNoHeapAtAnyHarmonicCount)
{
    SpectralWavetable wavetable;
    auto spectrum = spectrumWith (1, 0.3f, -1.0f);
    for (int k = 2; k <= H; ++k)
        spectrum[(std::size_t) (H + 1 + k)] = -1.0f / (float) k;
    std::vector<float> table ((std::size_t) SpectralWavetable::tableLength);

    // Made after the wavetable and both vectors, so that their own allocations stay out of the
    // count and only the builds are measured.
    const AllocationCounter counter;
    for (int level = 0; level < SpectralWavetable::numLevels; ++level)
        wavetable.build (spectrum.data(), levelHarmonics (level), table.data());
    wavetable.build (spectrum.data(), 72, table.data()); // what the wave display draws
    EXPECT_EQ (counter.count(), 0u);
}

TEST (SpectralWavetable, WavetablesMadeAndBuiltOnSeveralThreadsAtOnceAgree)
{
    // The engine, each offline render and the editor's wave display make their own wavetable, on
    // whichever thread they live on; making one plans a transform, which must never race another.
    auto spectrum = spectrumWith (3, 0.5f, 0.25f);
    spectrum[(std::size_t) (H + 1 + 40)] = -0.125f;
    std::vector<float> expected ((std::size_t) SpectralWavetable::tableLength);
    SpectralWavetable reference;
    // Built before the threads start and only read afterwards, so they can compare against it
    // without a lock.
    reference.build (spectrum.data(), 181, expected.data());

    constexpr int numThreads = 4;
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([&]
        {
            std::vector<float> table ((std::size_t) SpectralWavetable::tableLength);
            for (int round = 0; round < 25; ++round)
            {
                SpectralWavetable own;
                own.build (spectrum.data(), 181, table.data());
                // The comparison is exact, since equal input must give equal bits on each thread.
                // Threads only count mismatches here; the check itself waits until they are done.
                mismatches += table == expected ? 0 : 1;
            }
        });
    }

    // The threads hold references to locals of this test, so they must end before those go out of
    // scope and before the counter is read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (mismatches.load(), 0);
}
