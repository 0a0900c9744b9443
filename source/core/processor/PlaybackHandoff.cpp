/*
 * Writers fill a pending copy and raise its flag under the lock; receive copies flagged data to
 * the audio side and lowers the flag. Several commits between two blocks therefore collapse into
 * the last one. The active events need no lock, as only receive changes them after construction.
 */
#include "core/processor/PlaybackHandoff.h"

#include <algorithm>

PlaybackHandoff::PlaybackHandoff()
{
    pendingEvents.fill (PatternEvent {});
    activeEvents.fill (PatternEvent {});
}

void PlaybackHandoff::publishSlots (const SampleSlots& slots)
{
    const juce::SpinLock::ScopedLockType lock (handoffLock);
    pendingSlots = slots;
    slotsChanged = true;
}

void PlaybackHandoff::commitEvents (const std::vector<PatternEvent>& events, double loopBeats)
{
    // Keeps the copy inside the fixed array: 600 events give 512, and an empty list gives 0, which
    // still replaces the earlier pattern.
    const auto count = std::min (events.size(), static_cast<size_t> (maxPlaybackEvents));

    const juce::SpinLock::ScopedLockType lock (handoffLock);
    std::copy_n (events.begin(), count, pendingEvents.begin());
    pendingEventCount = static_cast<int> (count);
    pendingLoopBeats = loopBeats;
    eventsChanged = true;
}

void PlaybackHandoff::requestFullCopy()
{
    const juce::SpinLock::ScopedLockType lock (handoffLock);
    // Pending data survives a receive, so raising the flags is enough to have it copied again.
    slotsChanged = true;
    eventsChanged = true;
}

// Audio thread.
bool PlaybackHandoff::receive (SampleSlots& engineSlots) noexcept
{
    if (! handoffLock.tryEnter())
        return false;

    if (slotsChanged)
    {
        // Releases the engine's previous references; the keep-alive pool still holds each one.
        engineSlots = pendingSlots;
        slotsChanged = false;
    }

    if (eventsChanged)
    {
        // Copies the whole array, including stale entries past the count, so readers must stop at
        // activeEventCount.
        activeEvents = pendingEvents;
        activeEventCount = pendingEventCount;
        activeLoopBeats = pendingLoopBeats;
        eventsChanged = false;
    }

    handoffLock.exit();
    return true;
}

PlaybackHandoff::PendingState PlaybackHandoff::getPendingState()
{
    const juce::SpinLock::ScopedLockType lock (handoffLock);
    return { pendingSlots, slotsChanged, pendingEventCount, pendingLoopBeats, eventsChanged,
             { pendingEvents.begin(), pendingEvents.begin() + pendingEventCount } };
}
