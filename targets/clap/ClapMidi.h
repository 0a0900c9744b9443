#pragma once

#include <clap/events.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace clapwrap
{
/** Translation between CLAP's note and MIDI events and the processor's MIDI. All of it runs
    on the audio thread and writes only into storage reserved beforehand. */

/** True for the input events that become MIDI: CLAP note-ons and note-offs and raw MIDI. */
bool isNoteOrMidiEvent (const clap_event_header_t& header) noexcept;

/** Adds a note or MIDI event (see isNoteOrMidiEvent) to `midi` at `samplePosition`;
    events that carry no valid note or status byte are skipped. */
void addEventAsMidi (const clap_event_header_t& header, juce::MidiBuffer& midi, int samplePosition);

/** Pushes every short message of `midi` to the host's output as a raw MIDI event on port 0,
    at `blockOffset` plus its own position, kept below `numFrames`. */
void sendMidiToHost (const juce::MidiBuffer& midi, uint32_t blockOffset, uint32_t numFrames, const clap_output_events_t& out);
} // namespace clapwrap
