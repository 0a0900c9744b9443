#pragma once

#include "ClapMidi.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"

#include <clap/process.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class MidiEventBudget;

namespace clapwrap
{
/** Renders one CLAP process call through the processor. The block is cut at the time of
    every parameter value event, so a value takes effect at its own sample; notes and MIDI
    go into the processor's MIDI at their offsets within the piece that holds them; the
    processor's MIDI output goes to the host's note output.

    A block takes in at most maxMidiEventsPerBlock notes and MIDI messages; of more, those
    that end sound are kept first (MidiEventBudget) and the rest dropped, so the MIDI buffer
    never grows. A note choke cuts the block too: everything before it reaches the voices
    first, then the choke handler ends the notes it names. */
class ClapBlockRenderer
{
public:
    ClapBlockRenderer (juce::AudioProcessor& processorToRender, ClapParameters& parametersToUse, ClapPlayHead& playHeadToUse);

    static constexpr int maxMidiEventsPerBlock = 4096;

    /** The longest piece rendered at once: a host's longer blocks are rendered in pieces, so what
        activate reserves stays small whatever block size a host promises. */
    static constexpr uint32_t largestPiece = 8192;

    /** Main thread, before activate: what ends the notes of one key at once (-1: every key).
        Called on the audio thread, between two pieces. Without one, chokes are ignored. */
    void setChokeHandler (std::function<void (int key)> handler) { chokeHandler = std::move (handler); }

    /** Audio thread (main thread while inactive): the voices are gone, so are the notes to choke. */
    void forgetNotes() noexcept { chokes.forget(); }

    /** Main thread, from activate: reserves everything the audio thread will use. */
    void prepare (double sampleRate, uint32_t maxFramesPerBlock);

    /** Audio thread. */
    clap_process_status process (const clap_process_t& process);

private:
    void handleEvent (const clap_event_header_t& header, MidiEventBudget& budget);
    void renderUpTo (uint32_t frame, bool cutHere);
    void renderPiece (uint32_t end);
    void chokeAt (const clap_event_note_t& choke);
    static int countSoundEndingEvents (const clap_input_events_t& in) noexcept;

    juce::AudioProcessor& processor;
    ClapParameters& parameters;
    ClapPlayHead& playHead;

    static constexpr int numOutputChannels = 2;
    juce::AudioBuffer<float> spareOutput; // stands in when the host gives no output buffer
    juce::MidiBuffer midi;
    uint32_t maxFrames = 0;
    std::function<void (int)> chokeHandler;
    ClapNoteChokes chokes;

    // State of the process call under way.
    float* channels[numOutputChannels] {};
    const clap_output_events_t* out = nullptr;
    uint32_t numFrames = 0;
    uint32_t pieceStart = 0;
};
} // namespace clapwrap
