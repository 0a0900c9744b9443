#include "ClapBlockRenderer.h"

#include "ClapEvents.h"

#include "core/processor/MidiEventBudget.h"
#include "core/processor/PrismKilnAudioProcessor.h"

namespace clapwrap
{
namespace
{
// The buffer holds the host's events of a piece, then what the processor sends back: the larger of
// the two, each a short message.
constexpr int reservedMidiBytes = juce::jmax (ClapBlockRenderer::maxMidiEventsPerBlock,
                                              PrismKilnAudioProcessor::maxPreviewMidiEventsPerBlock)
                                * MidiEventBudget::bytesPerShortEvent;
} // namespace

ClapBlockRenderer::ClapBlockRenderer (juce::AudioProcessor& processorToRender, ClapParameters& parametersToUse,
                                      ClapPlayHead& playHeadToUse)
    : processor (processorToRender), parameters (parametersToUse), playHead (playHeadToUse)
{
}

void ClapBlockRenderer::prepare (double sampleRate, uint32_t maxFramesPerBlock)
{
    maxFrames = juce::jmax (1u, maxFramesPerBlock);
    spareOutput.setSize (numOutputChannels, (int) maxFrames);
    midi.clear();
    midi.ensureSize (reservedMidiBytes);
    playHead.setSampleRate (sampleRate);
}

// Runs on the audio thread.
clap_process_status ClapBlockRenderer::process (const clap_process_t& process)
{
    if (maxFrames == 0) // never prepared: the host skipped activate
        return CLAP_PROCESS_ERROR;

    const ClapParameters::AudioCallbackScope insideProcess;

    const bool hostGivesOutput = process.audio_outputs_count > 0 && process.audio_outputs[0].data32 != nullptr
                              && process.audio_outputs[0].channel_count >= (uint32_t) numOutputChannels;

    for (int ch = 0; ch < numOutputChannels; ++ch)
        channels[ch] = hostGivesOutput ? process.audio_outputs[0].data32[ch] : spareOutput.getWritePointer (ch);

    // Without a host buffer the spare one is used piece by piece, so the block is limited to it.
    numFrames = hostGivesOutput ? process.frames_count : juce::jmin (process.frames_count, maxFrames);
    out = process.out_events;
    pieceStart = 0;
    playHead.beginBlock (process.transport);
    midi.clear();

    parameters.sendChangesToHost (*out);

    const auto& in = *process.in_events;
    const auto numEvents = in.size (&in);
    MidiEventBudget budget (maxMidiEventsPerBlock, countSoundEndingEvents (in));

    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in.get (&in, i))
            handleEvent (*header, budget);

    renderUpTo (numFrames, true);
    midi.clear();

    if (hostGivesOutput)
        process.audio_outputs[0].constant_mask = 0;

    return CLAP_PROCESS_CONTINUE;
}

// Runs on the audio thread. A parameter value cuts the block at its time, a choke ends its notes there,
// a note or MIDI message the budget keeps joins the piece that holds its time.
void ClapBlockRenderer::handleEvent (const clap_event_header_t& header, MidiEventBudget& budget)
{
    juce::uint8 bytes[3] {};

    if (const auto* value = readCoreEvent<clap_event_param_value_t> (header, CLAP_EVENT_PARAM_VALUE))
    {
        renderUpTo (juce::jmin (header.time, numFrames), true);
        parameters.applyHostValue (*value);
    }
    else if (const auto* choke = readCoreEvent<clap_event_note_t> (header, CLAP_EVENT_NOTE_CHOKE))
    {
        chokeAt (*choke);
    }
    else if (const int size = toShortMidi (header, bytes); size > 0 && numFrames > 0)
    {
        if (! budget.keep (MidiEventBudget::endsSound (bytes, size)))
            return;

        chokes.noteStruck (header, bytes);
        renderUpTo (juce::jmin (header.time, numFrames - 1), false);
        midi.addEvent (bytes, size, (int) (juce::jmax (header.time, pieceStart) - pieceStart));
    }
}

// Runs on the audio thread. Counts what the budget keeps first, among the events that become MIDI.
int ClapBlockRenderer::countSoundEndingEvents (const clap_input_events_t& in) noexcept
{
    int count = 0;
    const auto numEvents = in.size (&in);

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        juce::uint8 bytes[3] {};

        if (const auto* header = in.get (&in, i))
            if (const int size = toShortMidi (*header, bytes); size > 0 && MidiEventBudget::endsSound (bytes, size))
                ++count;
    }

    return count;
}

// Runs on the audio thread. The piece up to the choke is rendered, and its notes reach the voices even
// when it has no samples (a note struck at the choke's own time comes before it), then the keys end.
void ClapBlockRenderer::chokeAt (const clap_event_note_t& choke)
{
    renderUpTo (juce::jmin (choke.header.time, numFrames), true);

    if (! midi.isEmpty())
        renderPiece (pieceStart);

    if (chokeHandler != nullptr)
        chokes.forEachChokedKey (choke, chokeHandler);
}

// Runs on the audio thread. Renders whole pieces of the largest prepared size until `frame`
// lies in the current piece, then, if asked, the rest of the current piece up to `frame`.
void ClapBlockRenderer::renderUpTo (uint32_t frame, bool cutHere)
{
    if (frame <= pieceStart)
        return;

    // A note at exactly the largest size past the piece start already belongs to the next piece.
    while (frame - pieceStart >= maxFrames)
        renderPiece (pieceStart + maxFrames);

    if (cutHere && frame > pieceStart)
        renderPiece (frame);
}

// Runs on the audio thread.
void ClapBlockRenderer::renderPiece (uint32_t end)
{
    const auto length = end - pieceStart;
    juce::AudioBuffer<float> piece (channels, numOutputChannels, (int) pieceStart, (int) length);
    playHead.setOffset (pieceStart);
    processor.processBlock (piece, midi);
    sendMidiToHost (midi, pieceStart, numFrames, *out);
    midi.clear();
    pieceStart = end;
}
} // namespace clapwrap
