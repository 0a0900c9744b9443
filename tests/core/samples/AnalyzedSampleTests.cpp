/*
 * Checks the pitch label of a sample, a note name with its offset in cents, by setting the pitched
 * flag and frequency directly, so no audio is analysed.
 */
#include "core/samples/AnalyzedSample.h"

#include <gtest/gtest.h>

TEST (SamplePitchText, NamesTheNoteAndCentsBeyondNine)
{
    struct Case
    {
        bool pitched;
        float frequency;
        const char* expected;
    };

    // The offset is rounded to whole cents: 445 Hz lies 1200 * log2(445 / 440) = 19.6 cents above
    // A3 and shows as +20c. The first row has a valid frequency, yet the flag alone decides.
    const Case cases[] {
        { false, 440.0f, "Unpitched" },
        { true, 440.0f, "A3" },
        { true, 445.0f, "A3 +20c" },
        { true, 435.0f, "A3 -20c" },
        { true, 443.0f, "A3 +12c" }, // 11.8 cents is beyond the 9-cent window
        { true, 442.0f, "A3" },      // 7.9 cents is not
        { true, 261.63f, "C3" },     // middle C is C3
        { true, 130.81f, "C2" },
        { true, 466.16f, "A#3" },
        { true, 27.5f, "A-1" },
    };

    for (const auto& c : cases)
    {
        pk::AnalyzedSample sample;
        sample.pitched = c.pitched;
        sample.frequency = c.frequency;
        EXPECT_EQ (sample.getPitchText(), juce::String (c.expected)) << c.frequency;
    }
}
