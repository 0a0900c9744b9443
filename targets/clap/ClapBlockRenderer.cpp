#include "ClapBlockRenderer.h"

#include "ClapMidi.h"

namespace clapwrap
{
namespace
{
// Room for several thousand short messages per piece before MidiBuffer would have to grow.
constexpr int reservedMidiBytes = 16384;

bool isParameterValue (const clap_event_header_t& header) noexcept
{
    return header.space_id == CLAP_CORE_EVENT_SPACE_ID && header.type == CLAP_EVENT_PARAM_VALUE;
}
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

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = in.get (&in, i);

        if (header == nullptr)
            continue;

        if (isParameterValue (*header))
        {
            renderUpTo (juce::jmin (header->time, numFrames), true);
            parameters.applyHostValue (*reinterpret_cast<const clap_event_param_value_t*> (header));
        }
        else if (isNoteOrMidiEvent (*header) && numFrames > 0)
        {
            renderUpTo (juce::jmin (header->time, numFrames - 1), false);
            addEventAsMidi (*header, midi, (int) (juce::jmax (header->time, pieceStart) - pieceStart));
        }
    }

    renderUpTo (numFrames, true);
    midi.clear();

    if (hostGivesOutput)
        process.audio_outputs[0].constant_mask = 0;

    return CLAP_PROCESS_CONTINUE;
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
