#include "ClapMidi.h"

namespace clapwrap
{
namespace
{
bool isValidNote (const clap_event_note_t& note) noexcept
{
    return note.key >= 0 && note.key <= 127 && note.channel >= 0 && note.channel <= 15;
}

juce::uint8 toMidiVelocity (double velocity, int lowest) noexcept
{
    return (juce::uint8) juce::jlimit (lowest, 127, (int) std::lround (velocity * 127.0));
}

void addNote (const clap_event_note_t& note, bool isOn, juce::MidiBuffer& midi, int samplePosition)
{
    if (! isValidNote (note))
        return;

    // A CLAP note-on with velocity 0 is still a note-on; in MIDI it would be a note-off.
    const juce::uint8 bytes[] { (juce::uint8) ((isOn ? 0x90 : 0x80) | note.channel),
                                (juce::uint8) note.key,
                                toMidiVelocity (note.velocity, isOn ? 1 : 0) };
    midi.addEvent (bytes, 3, samplePosition);
}

void addRawMidi (const clap_event_midi_t& event, juce::MidiBuffer& midi, int samplePosition)
{
    // Status bytes only: CLAP forbids running status, and system exclusive has its own event.
    if (event.data[0] < 0x80 || event.data[0] == 0xf0)
        return;

    midi.addEvent (event.data, juce::MidiMessage::getMessageLengthFromFirstByte (event.data[0]), samplePosition);
}
} // namespace

bool isNoteOrMidiEvent (const clap_event_header_t& header) noexcept
{
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID
        && (header.type == CLAP_EVENT_NOTE_ON || header.type == CLAP_EVENT_NOTE_OFF || header.type == CLAP_EVENT_MIDI);
}

// Runs on the audio thread.
void addEventAsMidi (const clap_event_header_t& header, juce::MidiBuffer& midi, int samplePosition)
{
    if (header.type == CLAP_EVENT_MIDI)
        addRawMidi (reinterpret_cast<const clap_event_midi_t&> (header), midi, samplePosition);
    else
        addNote (reinterpret_cast<const clap_event_note_t&> (header), header.type == CLAP_EVENT_NOTE_ON, midi, samplePosition);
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
        event.header.time = juce::jmin (blockOffset + (uint32_t) juce::jmax (0, metadata.samplePosition),
                                        numFrames > 0 ? numFrames - 1 : 0u);
        event.port_index = 0;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.data);
        out.try_push (&out, &event.header);
    }
}
} // namespace clapwrap
