#include "core/engine/FusionEngine.h"

#include "core/generator/FixedTables.h"

#include <cmath>

FusionEngine::FusionEngine()
    : tables ((std::size_t) (numLevels * 2 * tableLength), 0.0f),
      grainWindow ((std::size_t) (grainWindowSize + 1))
{
    computeTiltWeights (0.0f, tiltWeights.data());
    getLoudnessTrimDb (0, 0); // builds the style table it reads now, never first on the audio thread

    for (int i = 0; i <= grainWindowSize; ++i)
        grainWindow[(std::size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) grainWindowSize);

    for (auto& voice : voices)
    {
        voice.ampEnv.setSampleRate (sampleRate);
        voice.filterEnv.setSampleRate (sampleRate);
    }
}

bool FusionEngine::isPlayableSampleRate (double rate) noexcept
{
    return rate >= minSampleRate && rate <= maxSampleRate; // false for NaN too
}

void FusionEngine::prepare (double newSampleRate)
{
    // Below a few hundred hertz the reverb's delay lines shrink to nothing, and far above any real
    // rate the echo lines would take gigabytes: such a rate is refused rather than prepared for.
    playable = isPlayableSampleRate (newSampleRate);

    if (playable)
    {
        sampleRate = newSampleRate;

        for (auto& voice : voices)
        {
            voice.ampEnv.setSampleRate (sampleRate);
            voice.filterEnv.setSampleRate (sampleRate);
        }

        effects.prepare (sampleRate);
    }

    clear();
}

void FusionEngine::clear() noexcept
{
    chokeNote (-1);
    effects.clear();

    levelStamp.fill (-10);
    stepPosition = 0;
}

void FusionEngine::reset() noexcept
{
    clear();
    sustainPedal = false;
    pitchBend = 0.0f;
    modWheel = 0.0f;
}

double FusionEngine::blockTempo (double transportBpm) noexcept
{
    return transportBpm > 1.0 && std::isfinite (transportBpm) ? transportBpm : 120.0;
}

namespace
{
// A voice whose filter took in a value that is not finite would stay silent, or poison the master chain,
// for the rest of its note: such state starts afresh instead. Runs on the audio thread.
void clearNonFiniteState (FusionEngine::Voice& voice) noexcept
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        if (! std::isfinite (voice.ic1[c]) || ! std::isfinite (voice.ic2[c]))
        {
            voice.ic1[c] = 0.0f;
            voice.ic2[c] = 0.0f;
        }
    }

    if (! std::isfinite (voice.grainCountdown))
        voice.grainCountdown = 0.0;
}

// The echo and the reverb would keep a non-finite sample circulating for good, so none reaches them.
// Runs on the audio thread.
void silenceNonFiniteSamples (float* left, float* right, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (! std::isfinite (left[i]))
            left[i] = 0.0f;
        if (! std::isfinite (right[i]))
            right[i] = 0.0f;
    }
}
} // namespace

void FusionEngine::startLoopPass() noexcept
{
    seedCounter = 0;
    effects.restartCrushHold();

    for (auto& voice : voices)
    {
        voice.carried = voice.active;

        // Grains rendered ahead past the pass's end are not heard: the layer goes on from the seam.
        if (voice.active && voice.drumType < 0 && voice.grainTick == controlTick && stepPosition > voice.grainStart.from)
            windGrainsTo (voice, stepPosition);
    }

    stepPosition = 0; // the pass meets the control steps where the first pass did
}

// Runs on the audio thread.
void FusionEngine::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                            const ParameterSnapshot& snapshot, const Transport& transport) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    if (! playable)
        return;

    const int numSamples = buffer.getNumSamples();
    finiteParams = withFiniteValues (snapshot, finiteParams);
    const auto& params = finiteParams;

    // A block that cannot be rendered still hands its events to the voices: a note-off, all-notes-off or
    // all-sound-off lost here would leave its notes sounding.
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
    {
        for (const auto event : midi)
            handleMidiEvent (event.data, event.numBytes, params);
        return;
    }

    // A host that reports a non-finite position is treated as a stopped one.
    const double bpm = blockTempo (transport.bpm);
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double startBeat = transport.playing && std::isfinite (transport.positionBeats) ? transport.positionBeats
                                                                                           : freeBeats;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();

    // The block is walked in pieces that end where it ends or where a control step ends; a step begun in
    // an earlier block carries on here.
    for (int offset = 0; offset < numSamples;)
    {
        const int pieceLength = std::min (controlStepLength - stepPosition, numSamples - offset);
        const bool lastPiece = offset + pieceLength >= numSamples;
        const double pieceBeat = startBeat + offset * beatsPerSample;

        // Events take effect at the start of the control step that holds them, or at the block's start when
        // that step began in an earlier block: never later than where they stand (the mod wheel's share of
        // the motion waits for the next step, as the motion does). One placed at or past the block's end by
        // a careless host takes effect in the last piece rather than never.
        for (; event != lastEvent && (lastPiece || (*event).samplePosition < offset + pieceLength); ++event)
            handleMidiEvent ((*event).data, (*event).numBytes, params);

        if (stepPosition == 0)
            updateControl (params, pieceBeat);

        for (auto& voice : voices)
        {
            if (! voice.active)
                continue;

            if (voice.stepTick != controlTick)
                joinControlStep (voice, params);

            if (voice.drumType >= 0)
                renderDrumVoice (voice, left, right, offset, pieceLength, stepPosition);
            else
                renderVoice (voice, left, right, offset, pieceLength, stepPosition, params);

            clearNonFiniteState (voice);
        }

        silenceNonFiniteSamples (left + offset, right + offset, pieceLength);
        effects.applyGate (left + offset, right + offset, pieceLength, pieceBeat, beatsPerSample, params.gate,
                           params.gatePattern);

        offset += pieceLength;
        stepPosition = (stepPosition + pieceLength) % controlStepLength;
    }

    freeBeats = startBeat + numSamples * beatsPerSample;

    effects.applyCrush (left, right, numSamples, params.crush);
    effects.applyEffects (buffer, params, bpm, getLoudnessTrimDb (params.type, params.style));
}
