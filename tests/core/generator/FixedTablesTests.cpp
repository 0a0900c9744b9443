#include "core/generator/FixedTables.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (FixedTables, ScaleIntervals)
{
    const std::vector<int> minor { 0, 2, 3, 5, 7, 8, 10 };

    struct Case { int scale; std::vector<int> intervals; };
    const Case cases[] = {
        { 0, minor },
        { 1, { 0, 2, 4, 5, 7, 9, 11 } },
        { 2, { 0, 3, 5, 7, 10 } },
        { 3, { 0, 2, 4, 7, 9 } },
        { 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { 5, minor },
        { -1, minor },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getScaleIntervals (c.scale), c.intervals) << c.scale;

    EXPECT_EQ (&getScaleIntervals (2), &getScaleIntervals (2)); // one shared table
}

TEST (FixedTables, SnapsNotesToTheNearestScaleTone)
{
    struct Case { int note, key, scale, expected; };
    const Case cases[] = {
        { 70, 9, 0, 69 },    // A# to A in A minor
        { 68, 9, 0, 69 },    // G#, halfway below the octave, goes up
        { 69, 9, 0, 69 },
        { 58, 9, 0, 57 },    // pitch class 1 goes down to the key
        { 61, 9, 0, 60 },    // pitch class 4 goes down to 3
        { 63, 9, 0, 62 },    // pitch class 6 goes down to 5
        { 66, 9, 0, 65 },    // pitch class 9 goes down to 8
        { 127, 8, 0, 127 },  // would move up to 128
        { 0, 1, 0, 1 },      // pitch class 11 moves up to the key
        { 64, 0, 2, 63 },    // E to D# in C minor pentatonic
        { 71, 0, 2, 72 },    // B to C
        { 66, 0, 1, 65 },    // F# to F in C major: halfway, the lower tone wins
        { 200, 0, 4, 200 },  // chromatic leaves even an impossible note alone
        { -5, 3, 4, -5 },
        { 70, 9, 7, 69 },    // unknown scale snaps as minor
    };

    for (const auto& c : cases)
        EXPECT_EQ (snapNoteToScale (c.note, c.key, c.scale), c.expected) << c.note << " key " << c.key << " scale " << c.scale;
}

TEST (FixedTables, RootNotesPerTypeAndKey)
{
    struct Case { int type, key, expected; };
    const Case cases[] = {
        { 0, 9, 33 }, { 1, 9, 57 }, { 2, 9, 45 }, { 8, 9, 33 },
        { 0, 7, 43 }, { 8, 7, 31 }, { 8, 0, 36 }, { 10, 0, 60 },
        { 8, 1, 37 }, { 8, 2, 26 }, { 9, 11, 47 }, { 3, 6, 66 }, { 4, 8, 56 },
        { 5, 0, 48 }, { 6, 0, 48 }, { 7, 0, 48 }, { 11, 0, 60 }, { 12, 0, 60 }, { 42, 0, 48 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rootNoteForType (c.type, c.key), c.expected) << c.type << " key " << c.key;
}

TEST (FixedTables, LoudnessTrims)
{
    struct Case { int type, style; float decibels; };
    const Case cases[] = {
        { 8, 16, 9.0f },  { 0, 16, 12.0f }, { 4, 8, 8.0f },   { 1, 0, 0.0f },   { 0, -5, 4.0f },
        { 0, 4, 8.0f },   { 0, 3, 7.0f },   { 0, 7, 6.0f },   { 2, 18, 0.0f },  { 0, 99, 4.0f },
        { 9, 4, 7.0f },   { 10, 0, 4.0f },  { 11, 3, 7.0f },  { 12, 16, 3.0f }, { 13, 16, 8.0f },
        { -1, 4, 4.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getLoudnessTrimDb (c.type, c.style), c.decibels) << c.type << " style " << c.style;
}

TEST (FixedTables, AudioThreadLookupsAllocateNothingOnceBuilt)
{
    getScaleIntervals (0);
    getLoudnessTrimDb (0, 0);

    AllocationCounter counter;
    int sum = 0;
    for (int note = 0; note < 128; ++note)
        for (int scale = 0; scale < 6; ++scale)
            sum += snapNoteToScale (note, note % 12, scale);
    for (int style = -1; style < 20; ++style)
        sum += (int) getLoudnessTrimDb (style % 13, style);

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (sum, 0);
}
