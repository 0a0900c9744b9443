#pragma once

#include <clap/events.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace clapwrap
{
/** Translation between CLAP's note and MIDI events and the processor's MIDI. All of it runs
    on the audio thread and writes only into storage reserved beforehand. */

/** The short MIDI message of a CLAP note-on, note-off or raw MIDI event, written to `bytes`;
    returns its length, or 0 for any other event, for an event shorter than its struct and for
    one that carries no valid note or status byte. */
int toShortMidi (const clap_event_header_t& header, juce::uint8 (&bytes)[3]) noexcept;

/** Pushes every short message of `midi` to the host's output as a raw MIDI event on port 0,
    at `blockOffset` plus its own position, kept below `numFrames`. */
void sendMidiToHost (const juce::MidiBuffer& midi, uint32_t blockOffset, uint32_t numFrames, const clap_output_events_t& out);

/** Finds the keys a CLAP note choke ends. Key and channel -1 match every key and channel; a
    note id of 0 or more matches the keys last struck with that id; a choke for another note
    port than ours (0, or -1 for any) matches nothing. As the instrument plays every channel
    alike, a choke of one key ends that key whatever channel struck it.

    Remembers, for each channel and key, the note id of the last note-on there (-1 for none), kept after its
    note-off, since a releasing note can still be choked. Audio thread; allocates nothing. */
class ClapNoteChokes
{
public:
    ClapNoteChokes() noexcept { forget(); }

    /** Notes a note-on: `bytes` is the event's short MIDI message (toShortMidi); a CLAP note-on
        brings its note id, a raw MIDI one none. Other messages are ignored. */
    void noteStruck (const clap_event_header_t& header, const juce::uint8 (&bytes)[3]) noexcept;

    /** Calls endKey (key) for every key the choke ends, or endKey (-1) once when it ends all. */
    template <typename EndKey>
    void forEachChokedKey (const clap_event_note_t& choke, EndKey&& endKey) const
    {
        if (! isOurs (choke))
            return;

        if (choke.note_id < 0 && choke.key >= 0)
        {
            endKey ((int) choke.key);
            return;
        }

        if (choke.note_id < 0 && choke.channel < 0)
        {
            endKey (-1);
            return;
        }

        for (int key = 0; key < numKeys; ++key)
            if (choke.key < 0 || choke.key == key)
                if (wasStruckWith (choke, key))
                    endKey (key);
    }

    /** Forgets every struck note (the voices are gone). */
    void forget() noexcept;

private:
    static constexpr int numChannels = 16, numKeys = 128;
    static constexpr int32_t neverStruck = -2;

    static bool isOurs (const clap_event_note_t& choke) noexcept;
    bool wasStruckWith (const clap_event_note_t& choke, int key) const noexcept;

    std::array<std::array<int32_t, numKeys>, numChannels> lastNoteIds;
};
} // namespace clapwrap
