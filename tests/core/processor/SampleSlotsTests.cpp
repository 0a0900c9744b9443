/*
 * Loads and slices audio files into the four sample slots and checks the status text, the slot
 * contents, the change counter and the lifetime of the samples. Each test gets its own temporary
 * folder and processor, so the slots begin empty and slotsVersion at 0. A load, a slicing or a
 * clear that goes through raises slotsVersion by one, while a refused one leaves it alone. The
 * engine sees new slots only once runBlock has run, and a replaced sample goes only at a
 * timerCallback after that.
 */
#include "support/AudioFixtures.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 44100.0;

class ProcessorSampleSlots : public ::testing::Test
{
protected:
    juce::File writeTone (const juce::String& name, double frequency, double seconds)
    {
        return fixtures::writeTone (folder.file (name), frequency, seconds, 6, rate);
    }

    /** A loop of four hits, one every 0.5 s; the hit of the chosen part is left out. */
    juce::File writeBreak (const juce::String& name, int silentPart)
    {
        // Two seconds at 44100 Hz are 88200 samples. Part 3 starts at sample 66150 and its hit of
        // 0.2 s ends near 74970, so the copies stay inside the buffer.
        std::vector<float> audio ((size_t) (2.0 * rate), 0.0f);
        for (int part = 0; part < 4; ++part)
        {
            // A number outside 0 to 3 matches no part and leaves all four hits in place.
            if (part == silentPart)
                continue;
            const auto hit = fixtures::noise ((int) (0.2 * rate), part + 1, 0.8f);
            std::copy (hit.begin(), hit.end(), audio.begin() + (ptrdiff_t) (part * 0.5 * rate));
        }
        auto file = folder.file (name);
        fixtures::writeAudioFile (file, { audio }, rate);
        return file;
    }

    // One block is what makes the audio side take the pending slots; its output is ignored.
    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    // Declared before the processor, so the folder is destroyed after it.
    fixtures::TempFolder folder;
    std::unique_ptr<PrismKilnAudioProcessor> processor = makeProcessor();
};
} // namespace

TEST_F (ProcessorSampleSlots, LoadingReportsTheSlotNameAndPitchAndReachesTheAudioSide)
{
    juce::String status;
    ASSERT_TRUE (processor->loadSampleIntoSlot (1, writeTone ("Vox Chop.wav", 445.0, 1.0), status));
    // Slot index 1 is shown as 2. 445 Hz lies 1200 * log2(445 / 440), about 19.6 cents, above 440
    // Hz, which rounds to +20c; the name A3 for 440 Hz puts middle C at C3.
    EXPECT_EQ (status, "Slot 2: Vox Chop  (A3 +20c)");
    EXPECT_EQ (processor->slotsVersion, 1);
    ASSERT_NE (processor->slots[1], nullptr);

    runBlock();
    // Compares the pointers: the engine shares the loaded sample and has no copy of its own.
    EXPECT_EQ (processor->engine.slots[1], processor->slots[1]);
}

TEST_F (ProcessorSampleSlots, FailuresKeepTheSlotsAndReportTheFile)
{
    struct Case { juce::String fileName; juce::String expected; };
    auto unreadable = folder.file ("clip.m4a");
    unreadable.replaceWithText ("not audio");
    auto tooShort = folder.file ("tick.wav");
    // 60 samples last about 1.4 ms at a steady level of 0.5, so this file is refused for its
    // length and not for silence.
    fixtures::writeAudioFile (tooShort, { std::vector<float> (60, 0.5f) }, rate);

    const Case cases[] = { { "clip.m4a", "Couldn't read clip.m4a" }, { "tick.wav", "tick.wav is silent or too short" } };
    for (const auto& c : cases)
    {
        juce::String status;
        EXPECT_FALSE (processor->loadSampleIntoSlot (0, folder.file (c.fileName), status));
        EXPECT_EQ (status, c.expected);
        EXPECT_EQ (processor->slots[0], nullptr);
        EXPECT_EQ (processor->slotsVersion, 0);
    }
}

TEST_F (ProcessorSampleSlots, AnIndexOutsideTheFourSlotsChangesNothing)
{
    const auto file = writeTone ("a.wav", 220.0, 0.5);
    // Just below the range, just past its end, and far beyond it.
    for (const int index : { -1, 4, 100 })
    {
        // A preset text tells a status that was left alone from one that was emptied.
        juce::String status = "before";
        EXPECT_FALSE (processor->loadSampleIntoSlot (index, file, status));
        processor->clearSampleSlot (index);
        EXPECT_EQ (status, "before");
    }
    EXPECT_EQ (processor->slotsVersion, 0);
    EXPECT_EQ (processor->samplePool.size(), 0u);
}

TEST_F (ProcessorSampleSlots, AReplacedSampleLivesUntilTheAudioSideDropsItAndTheSweepRuns)
{
    juce::String status;
    processor->loadSampleIntoSlot (0, writeTone ("first.wav", 220.0, 0.5), status);
    runBlock();
    const std::weak_ptr<const pk::AnalyzedSample> first = processor->slots[0];

    // The slot now holds the second sample, but the engine keeps the first until the next block.
    processor->loadSampleIntoSlot (0, writeTone ("second.wav", 330.0, 0.5), status);
    EXPECT_EQ (processor->slots[0]->name, "second");
    processor->timerCallback();
    EXPECT_FALSE (first.expired()) << "the engine still plays it";

    // The block swaps the second sample in. The pool still holds the first, so the engine's
    // release is not the last one.
    runBlock();
    EXPECT_FALSE (first.expired()) << "never freed on the audio thread";
    processor->timerCallback();
    EXPECT_TRUE (first.expired());
}

TEST_F (ProcessorSampleSlots, ClearingEvenAnEmptySlotCountsAsAChange)
{
    processor->clearSampleSlot (2);
    EXPECT_EQ (processor->slotsVersion, 1);
    EXPECT_TRUE (processor->getHandoff().getPendingState().slotsChanged);
}

TEST_F (ProcessorSampleSlots, TheSameFileTwiceGivesTwoSamplesBothKeptAlive)
{
    const auto file = writeTone ("pad.wav", 220.0, 0.5);
    juce::String status;
    processor->loadSampleIntoSlot (0, file, status);
    processor->loadSampleIntoSlot (3, file, status);
    // Pointers again: each load makes a sample of its own, even from the same file.
    EXPECT_NE (processor->slots[0], processor->slots[3]);
    EXPECT_EQ (processor->samplePool.size(), 2u);
}

TEST_F (ProcessorSampleSlots, SlicingFillsTheFourSlotsAndEmptiesARejectedPart)
{
    juce::String status;
    ASSERT_TRUE (processor->sliceLoopIntoSlots (writeBreak ("Break.wav", 2), status));
    EXPECT_EQ (status, "Sliced Break.wav into the 4 slots - hit GENERATE to fuse its parts.");
    // Slicing counts as one change, however many slots it fills.
    EXPECT_EQ (processor->slotsVersion, 1);
    ASSERT_NE (processor->slots[0], nullptr);
    EXPECT_EQ (processor->slots[0]->name, "Break 1/4");
    EXPECT_EQ (processor->slots[1]->name, "Break 2/4");
    // Part index 2 was written silent. Its slot stays empty and the parts after it do not move up,
    // so the last is still named 4/4.
    EXPECT_EQ (processor->slots[2], nullptr);
    EXPECT_EQ (processor->slots[3]->name, "Break 4/4");
    EXPECT_EQ (processor->samplePool.size(), 3u);
}

TEST_F (ProcessorSampleSlots, SlicingATooShortLoopKeepsTheSlots)
{
    juce::String status;
    processor->loadSampleIntoSlot (0, writeTone ("keep.wav", 220.0, 0.5), status);
    const auto kept = processor->slots[0];

    auto file = folder.file ("Short.wav");
    // A quarter of 0.39 s would be only 0.0975 s for each slot.
    fixtures::writeAudioFile (file, { fixtures::noise ((int) (0.39 * rate), 3) }, rate);
    EXPECT_FALSE (processor->sliceLoopIntoSlots (file, status));
    EXPECT_EQ (status, "Short.wav is too short to slice");
    EXPECT_EQ (processor->slots[0], kept);
    // Still 1 from the first load, and slot 0 holds the very same object.
    EXPECT_EQ (processor->slotsVersion, 1);
}
