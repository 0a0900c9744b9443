#pragma once

#include "core/generator/PatternEvent.h"
#include "core/samples/SampleSlots.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>


/** The one meeting point of the message thread and the audio thread.

    The message thread publishes the four sample slots and commits pattern events under a
    spin lock it waits for; the audio thread makes exactly one attempt per block to take
    whatever changed, and plays on with what it already has when the lock is busy. All
    copies under the lock are fixed-size, so the audio side never allocates or frees. */
class PlaybackHandoff
{
public:
    static constexpr int maxPlaybackEvents = 512;

    PlaybackHandoff();

    //==============================================================================
    // Message thread (waits for the lock).

    void publishSlots (const SampleSlots& slots);

    /** Hands over the first 512 events in list order with the loop length; the rest are dropped. */
    void commitEvents (const std::vector<PatternEvent>& events, double loopBeats);

    /** Makes the next block copy slots and events afresh (after the engine was re-prepared). */
    void requestFullCopy();

    //==============================================================================
    // Audio thread (never waits).

    /** One lock attempt: copies what changed into `engineSlots` and the active events.
        Returns false when the lock was busy; the pending data then waits for a later block. */
    bool receive (SampleSlots& engineSlots) noexcept;

    const PatternEvent* getActiveEvents() const noexcept { return activeEvents.data(); }
    int getActiveEventCount() const noexcept { return activeEventCount; }
    double getActiveLoopBeats() const noexcept { return activeLoopBeats; }

    //==============================================================================
    /** Lets a writer on the message thread hold the lock, as a committing writer would. */
    juce::SpinLock& getLock() noexcept { return handoffLock; }

    /** Snapshot of the pending side for inspection; takes the lock. */
    struct PendingState
    {
        SampleSlots slots;
        bool slotsChanged = false;
        int eventCount = 0;
        double loopBeats = 16.0;
        bool eventsChanged = false;
        std::vector<PatternEvent> events;
    };
    PendingState getPendingState();

private:
    juce::SpinLock handoffLock;

    // Guarded by handoffLock.
    SampleSlots pendingSlots;
    bool slotsChanged = false;
    std::array<PatternEvent, maxPlaybackEvents> pendingEvents;
    int pendingEventCount = 0;
    double pendingLoopBeats = 16.0;
    bool eventsChanged = false;

    // Audio thread only.
    std::array<PatternEvent, maxPlaybackEvents> activeEvents;
    int activeEventCount = 0;
    double activeLoopBeats = 16.0;

    JUCE_DECLARE_NON_COPYABLE (PlaybackHandoff)
};
