#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** Decides which of one block's incoming MIDI events fit into a fixed number of places, so that a
    flood of events never makes a MidiBuffer grow on the audio thread.

    Events that end sound (note-offs, All Sound Off, All Notes Off, the sustain pedal let up) are
    kept first: a lost one would leave notes hanging. The other places go to the other events in
    the order they arrive; the rest of them are dropped. The kept events keep their order.

    The owner counts the block's events of each kind, makes a budget from the counts, then asks
    `keep` once per event in order. Audio thread; allocates nothing. */
class MidiEventBudget
{
public:
    /** Room in a MidiBuffer for one short message (up to three bytes) with its position and size. */
    static constexpr int bytesPerShortEvent = (int) (sizeof (int32_t) + sizeof (uint16_t)) + 3;

    MidiEventBudget (int capacity, int soundEndingEvents) noexcept
        : endingLeft (capacity),
          othersLeft (capacity - std::min (capacity, soundEndingEvents))
    {
    }

    /** True when the event takes one of the places; call once per event, in order. */
    bool keep (bool endsSound) noexcept
    {
        auto& left = endsSound ? endingLeft : othersLeft;

        if (left <= 0)
            return false;

        --left;
        return true;
    }

    /** True for the messages that end sound: note-off (or note-on with velocity 0), controller 120
        (All Sound Off), 123 (All Notes Off) and 64 (sustain) below 64. */
    static bool endsSound (const juce::uint8* data, int size) noexcept
    {
        if (size < 3)
            return false;

        const int status = data[0] & 0xf0;

        if (status == 0x80 || (status == 0x90 && data[2] == 0))
            return true;

        if (status != 0xb0)
            return false;

        return data[1] == 120 || data[1] == 123 || (data[1] == 64 && data[2] < 64);
    }

private:
    int endingLeft, othersLeft;
};
