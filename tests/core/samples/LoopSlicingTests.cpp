/*
 * Checks how a loop is cut into four parts, first on sample arrays through findSliceBoundaries,
 * then on written audio files through sliceLoop. Levels are laid out in 10 ms frames, so two
 * seconds are 200 frames and the quarters fall on frames 50, 100 and 150. A cut moves to a nearby
 * rise in level, or stays at the quarter if there is none, and lands half a frame early. The
 * expected positions are therefore a frame number times 441, minus 220.
 */
#include "core/samples/LoopSlicing.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 44100.0;
constexpr int frame = 441; // 10 ms at 44.1 kHz
constexpr int twoSeconds = 88200;

using Boundaries = std::array<int, 5>;

// Returns five positions, the start and end of the data included, so part i runs from entry i to
// entry i + 1.
Boundaries boundariesOf (const std::vector<float>& data)
{
    return pk::findSliceBoundaries (data.data(), (int) data.size(), rate);
}

/** A level held constant over each 10 ms frame: levels[k] for frame k. */
std::vector<float> frameLevels (const std::vector<float>& levels)
{
    std::vector<float> data;

    for (auto level : levels)
        data.insert (data.end(), frame, level);

    return data;
}

/** A 1 kHz tone starting at `startFrame`, decaying 3 % per frame (so no frame is louder than
    the one before it), for `lengthFrames` frames. */
void addHit (std::vector<float>& data, int startFrame, int lengthFrames)
{
    for (int i = 0; i < lengthFrames * frame; ++i)
    {
        const double envelope = 0.8 * std::pow (0.97, (double) i / frame);
        // Adds to what is there, so hits may overlap. The index is not checked: startFrame +
        // lengthFrames must stay within the frames of data.
        data[(size_t) (startFrame * frame + i)] += (float) (envelope * std::sin (6.283185307179586 * 1000.0 * i / rate));
    }
}

std::vector<float> hitsAt (std::initializer_list<int> startFrames)
{
    std::vector<float> data (twoSeconds, 0.0f);

    // A hit lasts 30 frames, so one at frame 150 ends at 180, inside the 200. Hits 50 frames apart
    // leave 20 silent frames between them.
    for (int start : startFrames)
        addHit (data, start, 30);

    return data;
}

// The default rate matches the one boundariesOf uses, so cuts found in memory can be compared with
// parts read from the file.
juce::File writeLoop (const fixtures::TempFolder& folder, const char* name, const std::vector<float>& data, double sampleRate = rate)
{
    const auto file = folder.file (name);
    fixtures::writeAudioFile (file, { data }, sampleRate, 32);
    return file;
}
} // namespace

TEST (SampleSlicing, CutsHalfAFrameBeforeTheQuarterFramesWhenNothingRises)
{
    std::vector<float> falling (twoSeconds);

    for (int i = 0; i < twoSeconds; ++i)
        falling[(size_t) i] = 1.0f - (float) i / twoSeconds;

    // Frame 50 starts at sample 22050, and half of 441 in whole samples is 220, which gives 21830.
    // The outer boundaries, 0 and 88200, are not shifted.
    EXPECT_EQ (boundariesOf (falling), (Boundaries { 0, 21830, 43880, 65930, 88200 }));
}

TEST (SampleSlicing, CutsHalfAFrameBeforeAHit)
{
    std::vector<float> data (twoSeconds, 0.0f);
    addHit (data, 54, 40); // starts at sample 23814

    EXPECT_EQ (boundariesOf (data)[1], 23594);
}

TEST (SampleSlicing, NearerRiseWinsOnlyWhenMoreThanThreeQuartersAsLarge)
{
    // First quarter frame 50, radius 25: a rise at frame 30 (weight 0.6) against one at 60 (weight 0.8).
    struct Case
    {
        float laterRise;
        int expectedCut;
    };

    // The earlier rise of 0.4 scores 0.4 * 0.6 = 0.24. A later rise of 0.32 scores 0.256 and wins;
    // one of 0.28 scores 0.224 and loses. The tie would be at 0.3, three quarters of 0.4.
    for (const auto& c : { Case { 0.32f, 60 * frame - 220 }, Case { 0.28f, 30 * frame - 220 } })
    {
        std::vector<float> levels (200, 0.0f);

        for (int k = 30; k < 200; ++k)
            levels[(size_t) k] = k < 60 ? 0.4f : 0.4f + c.laterRise;

        EXPECT_EQ (boundariesOf (frameLevels (levels))[1], c.expectedCut) << c.laterRise;
    }
}

TEST (SampleSlicing, EachCutLiesAtLeastOneFrameAfterThePreviousOne)
{
    // One rise at frame 75, inside the search ranges of both the first and the second cut.
    std::vector<float> levels (200, 0.1f);

    for (int k = 75; k < 200; ++k)
        levels[(size_t) k] = 0.9f;

    const auto b = boundariesOf (frameLevels (levels));
    EXPECT_EQ (b[1], 75 * frame - 220);
    // The second cut would also go to frame 75, but is held one frame after the first, which keeps
    // the second part from being empty.
    EXPECT_EQ (b[2], b[1] + frame);
    // No rise lies near frame 150, so the third cut stays at its quarter.
    EXPECT_EQ (b[3], 150 * frame - 220);
}

TEST (SampleSlicing, NamesThePartsAfterTheFileInSlotOrder)
{
    fixtures::TempFolder folder;
    const auto file = writeLoop (folder, "My Break.WAV", hitsAt ({ 0, 50, 100, 150 }));

    // A marker text shows that success leaves the caller's error string unwritten.
    juce::String error = "untouched";
    const auto parts = pk::sliceLoop (file, error);
    EXPECT_EQ (error, "untouched");

    const auto boundaries = boundariesOf (hitsAt ({ 0, 50, 100, 150 }));

    for (int i = 0; i < 4; ++i)
    {
        ASSERT_NE (parts[(size_t) i], nullptr) << i;
        EXPECT_EQ (parts[(size_t) i]->name, "My Break " + juce::String (i + 1) + "/4");
        EXPECT_EQ (parts[(size_t) i]->sampleRate, rate);
        // Only an upper limit, since a part may come back shorter than the stretch between its
        // cuts.
        EXPECT_LE ((int) parts[(size_t) i]->audio.size(), boundaries[(size_t) i + 1] - boundaries[(size_t) i]);
        EXPECT_TRUE (parts[(size_t) i]->pitched) << i;
    }
}

TEST (SampleSlicing, SilentPartComesBackEmptyWhileTheOthersStay)
{
    fixtures::TempFolder folder;
    // With no hit at frame 100, the sound ends at frame 80 and the third part is pure silence. Its
    // slot stays null and the next part keeps its own number, 4/4.
    const auto file = writeLoop (folder, "Break.wav", hitsAt ({ 0, 50, 150 }));

    juce::String error;
    const auto parts = pk::sliceLoop (file, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    ASSERT_NE (parts[0], nullptr);
    ASSERT_NE (parts[1], nullptr);
    EXPECT_EQ (parts[2], nullptr);
    ASSERT_NE (parts[3], nullptr);
    EXPECT_EQ (parts[3]->name, "Break 4/4");
}

TEST (SampleSlicing, ReportsLoopsItCannotSlice)
{
    fixtures::TempFolder folder;
    struct Case
    {
        juce::File file;
        juce::String expected;
    };

    // 17199 samples are 39 frames, one short of the 40 that SlicesFromFourTenthsOfASecond accepts.
    const Case cases[] {
        { writeLoop (folder, "Silent.wav", std::vector<float> (twoSeconds, 0.0f)), "Silent.wav is silent" },
        { writeLoop (folder, "Short.wav", fixtures::noise (17199, 3)), "Short.wav is too short to slice" },
        { folder.file ("Loop.m4a"), "Couldn't read Loop.m4a" },
    };

    // The table above holds only the path, so the file can still be filled here, before sliceLoop
    // opens it. A thousand zero bytes are no readable audio.
    fixtures::writeBytes (folder.file ("Loop.m4a"), juce::MemoryBlock (1000, true));

    for (const auto& c : cases)
    {
        juce::String error;
        const auto parts = pk::sliceLoop (c.file, error);
        EXPECT_EQ (error, c.expected);

        for (const auto& part : parts)
            EXPECT_EQ (part, nullptr) << c.expected;
    }
}

TEST (SampleSlicing, SlicesFromFourTenthsOfASecond)
{
    fixtures::TempFolder folder;
    // 17640 samples are 40 frames, or exactly 0.4 s at 44.1 kHz.
    const auto file = writeLoop (folder, "Just.wav", fixtures::noise (17640, 3));

    juce::String error;
    const auto parts = pk::sliceLoop (file, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (std::all_of (parts.begin(), parts.end(), [] (const auto& p) { return p != nullptr; }));
}

TEST (SampleSlicing, LongLoopIsSlicedOverItsFirst20Seconds)
{
    fixtures::TempFolder folder;
    constexpr double lowRate = 8000.0;
    constexpr int length = 60 * 8000;
    std::vector<float> falling ((size_t) length);

    // A steady fall has no rise to attract a cut, so the parts come out nearly equal.
    for (int i = 0; i < length; ++i)
        falling[(size_t) i] = 1.0f - (float) i / length;

    juce::String error;
    const auto parts = pk::sliceLoop (writeLoop (folder, "Long.wav", falling, lowRate), error);
    EXPECT_TRUE (error.isEmpty()) << error;

    for (const auto& part : parts)
    {
        ASSERT_NE (part, nullptr);
        // A quarter of 20 s is 5 s, or 40000 samples at 8 kHz; slicing the whole minute would give
        // 120000. The tolerance leaves room for the half-frame shift, which makes the first part a
        // little shorter and the last a little longer.
        EXPECT_NEAR ((double) part->audio.size(), 5.0 * lowRate, 100.0);
    }
}
