#pragma once

#include <clap/ext/audio-ports.h>
#include <clap/ext/note-ports.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace clapwrap
{
/** The instrument's fixed connections: no audio input, one stereo main output named after
    the processor's output bus, one note input (MIDI preferred, CLAP notes accepted) and one
    MIDI note output carrying what the processor leaves in its MIDI buffer. */
uint32_t countAudioPorts (bool isInput) noexcept;
bool getAudioPortInfo (const juce::AudioProcessor& processor, uint32_t index, bool isInput, clap_audio_port_info_t& info);

uint32_t countNotePorts (bool isInput) noexcept;
bool getNotePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info);
} // namespace clapwrap
