/*
 * Translates notes and MIDI between the CLAP host and JUCE, and remembers note ids so that chokes
 * can be matched to keys. An incoming event becomes up to three bytes in toShortMidi, where a
 * length of 0 means there is nothing to play; noteStruck then files the event's id under the
 * channel and key in those bytes. Outgoing MIDI is wrapped into CLAP events by sendMidiToHost. The
 * id table has no lock, so striking, forgetting and choking must stay on one thread.
 */
#include "ClapMidi.h"

#include "ClapEvents.h"

namespace clapwrap
{
namespace
{
// Refuses -1, CLAP's wildcard, since a MIDI message names exactly one key and channel. A channel
// above 15 would also spill into the status bits.
bool isValidNote (const clap_event_note_t& note) noexcept
{
    return note.key >= 0 && note.key <= 127 && note.channel >= 0 && note.channel <= 15;
}

juce::uint8 toMidiVelocity (double velocity, int lowest) noexcept
{
    // A velocity that is not a number counts as the lowest.
    const double scaled = std::isfinite (velocity) ? velocity * 127.0 : 0.0;
    // Limited before rounding, so a huge velocity never reaches the integer conversion. 0.5 gives
    // 63.5 and so 64; 0.001 rounds to 0, which a note-on raises to 1.
    return (juce::uint8) juce::jlimit (lowest, 127, (int) std::lround (juce::jlimit (0.0, 127.0, scaled)));
}

int noteToMidi (const clap_event_note_t* note, bool isOn, juce::uint8 (&bytes)[3]) noexcept
{
    if (note == nullptr || ! isValidNote (*note))
        return 0;

    // A CLAP note-on with velocity 0 is still a note-on; in MIDI it would be a note-off.
    bytes[0] = (juce::uint8) ((isOn ? 0x90 : 0x80) | note->channel);
    bytes[1] = (juce::uint8) note->key;
    bytes[2] = toMidiVelocity (note->velocity, isOn ? 1 : 0);
    return 3;
}

int rawToMidi (const clap_event_midi_t* event, juce::uint8 (&bytes)[3]) noexcept
{
    // Status bytes only: CLAP forbids running status, and system exclusive has its own event.
    if (event == nullptr || event->data[0] < 0x80 || event->data[0] == 0xf0)
        return 0;

    // 0x90 gives 3 bytes and 0xc0 gives 2, in which case bytes[2] keeps what it held before.
    const int size = juce::MidiMessage::getMessageLengthFromFirstByte (event->data[0]);
    std::copy (event->data, event->data + size, bytes);
    return size;
}
} // namespace

// Runs on the audio thread.
int toShortMidi (const clap_event_header_t& header, juce::uint8 (&bytes)[3]) noexcept
{
    switch (header.type)
    {
        case CLAP_EVENT_NOTE_ON:  return noteToMidi (readCoreEvent<clap_event_note_t> (header, CLAP_EVENT_NOTE_ON), true, bytes);
        case CLAP_EVENT_NOTE_OFF: return noteToMidi (readCoreEvent<clap_event_note_t> (header, CLAP_EVENT_NOTE_OFF), false, bytes);
        case CLAP_EVENT_MIDI:     return rawToMidi (readCoreEvent<clap_event_midi_t> (header, CLAP_EVENT_MIDI), bytes);
        default:                  return 0;
    }
}

// Runs on the audio thread.
void sendMidiToHost (const juce::MidiBuffer& midi, uint32_t blockOffset, uint32_t numFrames, const clap_output_events_t& out)
{
    for (const auto metadata : midi)
    {
        // The instrument sends notes and controllers only; longer messages have no short form.
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;

        clap_event_midi_t event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        // A negative position counts as 0, as the unsigned cast would make it huge. Offset 256
        // plus position 300 in 512 frames is 556, held at 511.
        event.header.time = juce::jmin (blockOffset + (uint32_t) juce::jmax (0, metadata.samplePosition),
                                        numFrames > 0 ? numFrames - 1 : 0u);
        event.port_index = 0;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.data);
        out.try_push (&out, &event.header);
    }
}

//==============================================================================
// Runs on the audio thread.
void ClapNoteChokes::noteStruck (const clap_event_header_t& header, const juce::uint8 (&bytes)[3]) noexcept
{
    if ((bytes[0] & 0xf0) != 0x90 || bytes[2] == 0)
        return;

    const auto* note = readCoreEvent<clap_event_note_t> (header, CLAP_EVENT_NOTE_ON);
    // A raw MIDI note-on reads as null here and stores -1. Ids below -1 are raised to -1 so that
    // none can pass for neverStruck (-2).
    lastNoteIds[(size_t) (bytes[0] & 0x0f)][(size_t) (bytes[1] & 0x7f)] = note != nullptr ? juce::jmax (-1, note->note_id) : -1;
}

void ClapNoteChokes::forget() noexcept
{
    for (auto& channel : lastNoteIds)
        channel.fill (neverStruck);
}

bool ClapNoteChokes::isOurs (const clap_event_note_t& choke) noexcept
{
    // forEachChokedKey may hand the key straight to endKey without a table lookup, so its range is
    // settled here.
    return (choke.port_index == 0 || choke.port_index == -1) && choke.key >= -1 && choke.key <= 127
        && choke.channel >= -1 && choke.channel <= 15 && choke.note_id >= -1;
}

bool ClapNoteChokes::wasStruckWith (const clap_event_note_t& choke, int key) const noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (choke.channel >= 0 && choke.channel != channel)
            continue;

        const auto id = lastNoteIds[(size_t) channel][(size_t) key];

        // If key 60 was struck with id 7 and then with id 9, a choke for id 7 no longer finds it.
        if (id != neverStruck && (choke.note_id < 0 || id == choke.note_id))
            return true;
    }

    return false;
}
} // namespace clapwrap
