/*
 * Describes a fixed set of ports to the host: no audio input, one stereo output, and one note port
 * in each direction. The counts also bound the index in the info functions, which leave info
 * untouched when they return false.
 */
#include "ClapPorts.h"

namespace clapwrap
{
uint32_t countAudioPorts (bool isInput) noexcept
{
    return isInput ? 0u : 1u;
}

bool getAudioPortInfo (const juce::AudioProcessor& processor, uint32_t index, bool isInput, clap_audio_port_info_t& info)
{
    if (index >= countAudioPorts (isInput))
        return false;

    const auto* bus = processor.getBus (false, 0);
    info = {};
    info.id = 0;
    (bus != nullptr ? bus->getName() : juce::String ("Output")).copyToUTF8 (info.name, CLAP_NAME_SIZE);
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = 2;
    info.port_type = CLAP_PORT_STEREO;
    // With no audio input, there is no buffer the output could share.
    info.in_place_pair = CLAP_INVALID_ID;
    return true;
}

uint32_t countNotePorts (bool) noexcept
{
    return 1;
}

bool getNotePortInfo (uint32_t index, bool isInput, clap_note_port_info_t& info)
{
    if (index >= countNotePorts (isInput))
        return false;

    info = {};
    info.id = 0;
    // The output offers MIDI alone because sendMidiToHost pushes nothing else.
    info.supported_dialects = isInput ? (CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP) : CLAP_NOTE_DIALECT_MIDI;
    info.preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    juce::String (isInput ? "MIDI In" : "MIDI Out").copyToUTF8 (info.name, CLAP_NAME_SIZE);
    return true;
}
} // namespace clapwrap
