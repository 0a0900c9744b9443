#pragma once

#include "ClapParameters.h"
#include "ClapPlayHead.h"

#include <clap/process.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace clapwrap
{
/** Renders one CLAP process call through the processor. The block is cut at the time of
    every parameter value event, so a value takes effect at its own sample; notes and MIDI
    go into the processor's MIDI at their offsets within the piece that holds them; the
    processor's MIDI output goes to the host's note output. */
class ClapBlockRenderer
{
public:
    ClapBlockRenderer (juce::AudioProcessor& processorToRender, ClapParameters& parametersToUse, ClapPlayHead& playHeadToUse);

    /** Main thread, from activate: reserves everything the audio thread will use. */
    void prepare (double sampleRate, uint32_t maxFramesPerBlock);

    /** Audio thread. */
    clap_process_status process (const clap_process_t& process);

private:
    void renderUpTo (uint32_t frame, bool cutHere);
    void renderPiece (uint32_t end);

    juce::AudioProcessor& processor;
    ClapParameters& parameters;
    ClapPlayHead& playHead;

    static constexpr int numOutputChannels = 2;
    juce::AudioBuffer<float> spareOutput; // stands in when the host gives no output buffer
    juce::MidiBuffer midi;
    uint32_t maxFrames = 0;

    // State of the process call under way.
    float* channels[numOutputChannels] {};
    const clap_output_events_t* out = nullptr;
    uint32_t numFrames = 0;
    uint32_t pieceStart = 0;
};
} // namespace clapwrap
