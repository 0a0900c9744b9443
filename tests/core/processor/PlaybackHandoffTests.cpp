/*
 * Plays both sides of the handoff on one thread. Commits and published slots go in as the
 * writer's, and receive() brings them over: events and loop length to the getActive calls, samples
 * to the caller's engineSlots. New data stays pending until a receive() gets the lock, so every
 * check of the active side follows one.
 */
#include "core/processor/PlaybackHandoff.h"

#include <gtest/gtest.h>

namespace
{
// Starts lie a quarter beat apart, so a start tells an event's place in the list. Quarters are
// exact in binary, which allows == on them.
std::vector<PatternEvent> makeEvents (int count)
{
    std::vector<PatternEvent> events;
    for (int i = 0; i < count; ++i)
        events.push_back ({ i * 0.25, 0.5, i % 128, 0.5f });
    return events;
}

std::shared_ptr<const pk::AnalyzedSample> makeSample (const char* name)
{
    auto sample = std::make_shared<pk::AnalyzedSample>();
    sample->name = name;
    return sample;
}
} // namespace

TEST (PlaybackHandoff, CommitKeepsTheFirst512EventsInListOrder)
{
    PlaybackHandoff handoff;
    // The cut is by count, not by loop length: the last event kept starts at 511 * 0.25 = 127.75,
    // far past the 32 beats.
    handoff.commitEvents (makeEvents (600), 32.0);

    SampleSlots engineSlots;
    ASSERT_TRUE (handoff.receive (engineSlots));
    ASSERT_EQ (handoff.getActiveEventCount(), 512);
    EXPECT_EQ (handoff.getActiveLoopBeats(), 32.0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (handoff.getActiveEvents()[i].startBeats, i * 0.25) << i;
}

TEST (PlaybackHandoff, EmptyCommitGivesCountZeroAndTheLoopLength)
{
    PlaybackHandoff handoff;
    // Three events are made active first, so the later count of 0 must come from the empty commit.
    handoff.commitEvents (makeEvents (3), 16.0);
    SampleSlots engineSlots;
    handoff.receive (engineSlots);

    handoff.commitEvents ({}, 24.0);
    handoff.receive (engineSlots);
    EXPECT_EQ (handoff.getActiveEventCount(), 0);
    EXPECT_EQ (handoff.getActiveLoopBeats(), 24.0);
}

TEST (PlaybackHandoff, BusyLockLeavesTheAudioSideOnItsOldDataAndTheFlagsSet)
{
    PlaybackHandoff handoff;
    SampleSlots engineSlots;
    handoff.commitEvents (makeEvents (4), 16.0);
    handoff.receive (engineSlots);

    handoff.commitEvents (makeEvents (8), 32.0);
    handoff.publishSlots ({ makeSample ("new"), nullptr, nullptr, nullptr });

    {
        // A SpinLock is not re-entrant, so holding it here shuts out receive() on this same
        // thread. receive() must give up at once; waiting would hang the test.
        const juce::SpinLock::ScopedLockType writerHoldsTheLock (handoff.getLock());
        EXPECT_FALSE (handoff.receive (engineSlots));
    }

    EXPECT_EQ (handoff.getActiveEventCount(), 4);
    EXPECT_EQ (handoff.getActiveLoopBeats(), 16.0);
    EXPECT_EQ (engineSlots[0], nullptr);

    // The refused receive() must not clear these flags, or the next one would not know there was
    // something to fetch.
    const auto pending = handoff.getPendingState();
    EXPECT_TRUE (pending.eventsChanged);
    EXPECT_TRUE (pending.slotsChanged);

    ASSERT_TRUE (handoff.receive (engineSlots));
    EXPECT_EQ (handoff.getActiveEventCount(), 8);
    ASSERT_NE (engineSlots[0], nullptr);
    EXPECT_EQ (engineSlots[0]->name, "new");
    EXPECT_FALSE (handoff.getPendingState().eventsChanged);
}

TEST (PlaybackHandoff, FullCopyRequestRecopiesTheSameData)
{
    PlaybackHandoff handoff;
    const auto sample = makeSample ("a");
    handoff.publishSlots ({ sample, nullptr, nullptr, nullptr });
    handoff.commitEvents (makeEvents (5), 16.0);

    SampleSlots engineSlots;
    handoff.receive (engineSlots);
    // Emptied with nothing pending, so only the full copy can fill it again. One receive() serves
    // both requests, and the slot holds the same sample object, not a copy.
    engineSlots = {};

    handoff.requestFullCopy();
    handoff.requestFullCopy();
    ASSERT_TRUE (handoff.receive (engineSlots));
    EXPECT_EQ (engineSlots[0], sample);
    EXPECT_EQ (handoff.getActiveEventCount(), 5);
}
