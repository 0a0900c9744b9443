#pragma once

#include <clap/stream.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace clapwrap
{
/** The saved state as CLAP streams carry it: a small header of our own (a tag, a format
    version and the byte count) in front of the processor's own state, so a stream that is
    cut short or was written by something else is recognised and refused before the
    processor sees it. Both run on the main thread and cope with streams that move fewer
    bytes per call than asked. */

/** Writes the processor's state; false when the stream fails. */
bool saveState (juce::AudioProcessor& processor, const clap_ostream_t& stream);

/** Reads the processor's state out of a stream written by saveState, into `payload`; false
    when the stream fails, ends early or does not hold our state. Whether the processor takes
    the payload is its own decision. */
bool readState (const clap_istream_t& stream, juce::MemoryBlock& payload);
} // namespace clapwrap
