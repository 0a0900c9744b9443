/*
 * Renders each reference sound again and compares it sample by sample with the kept one, so an
 * unintended change of sound fails with the name of the render.
 */
#include "ReferenceSounds.h"

#include <gtest/gtest.h>

#include <cmath>

// The kept renders live in data/reference-sounds.bin.gz; a deliberate change of sound renews them with
// renew_reference_sounds (see this folder's CMakeLists.txt) in the same commit, which says so.
TEST (ReferenceSounds, EveryKeptSoundRendersAsItDidWhenItWasKept)
{
    juce::MemoryBlock file;
    ASSERT_TRUE (juce::File (PRISM_REFERENCE_SOUNDS_FILE).loadFileAsData (file)) << PRISM_REFERENCE_SOUNDS_FILE;
    const auto kept = referencesounds::unpack (file);
    ASSERT_EQ ((int) kept.size(), referencesounds::numRenders);

    // -90 dB is a ratio of about 0.0000316, measured against the kept signal. The limit per sample
    // catches a short click that would hardly move the RMS.
    const double mostRelativeRms = std::pow (10.0, -90.0 / 20.0);
    constexpr double mostSampleDifference = 1.0e-4;

    for (int r = 0; r < referencesounds::numRenders; ++r)
    {
        const auto& reference = kept[(std::size_t) r];
        const auto now = referencesounds::render (r);
        ASSERT_EQ (now.size(), reference.size());

        double signal = 0.0, difference = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < now.size(); ++i)
        {
            const double d = (double) now[i] - (double) reference[i];
            signal += (double) reference[i] * reference[i];
            difference += d * d;
            largest = std::max (largest, std::abs (d));
        }

        const auto name = referencesounds::renderName (r);
        // A silent reference would make the ratio below a division by zero, so its level is
        // checked first.
        EXPECT_GT (std::sqrt (signal / (double) now.size()), 1.0e-3) << name << ": the kept render is nearly silent";
        EXPECT_LE (std::sqrt (difference / signal), mostRelativeRms) << name;
        EXPECT_LE (largest, mostSampleDifference) << name;
    }
}
