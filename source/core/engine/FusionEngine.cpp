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

void FusionEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0; // also catches NaN

    for (auto& voice : voices)
    {
        voice.ampEnv.setSampleRate (sampleRate);
        voice.filterEnv.setSampleRate (sampleRate);
    }

    effects.prepare (sampleRate);

    clear();
}

void FusionEngine::clear() noexcept
{
    for (auto& voice : voices)
    {
        voice.active = false;
        voice.ampEnv.reset();
        voice.filterEnv.reset();
    }

    effects.clear();

    levelStamp.fill (-10);
}

void FusionEngine::startLoopPass() noexcept
{
    seedCounter = 0;
    effects.restartCrushHold();

    for (auto& voice : voices)
        voice.carried = voice.active;
}

// Runs on the audio thread.
void FusionEngine::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                            const ParameterSnapshot& params, const Transport& transport) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    const int numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    // A tempo of 1 or less means none was given; a non-finite one is treated the same way, and a host
    // that reports a non-finite position as a stopped one.
    const double bpm = transport.bpm > 1.0 && std::isfinite (transport.bpm) ? transport.bpm : 120.0;
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double startBeat = transport.playing && std::isfinite (transport.positionBeats) ? transport.positionBeats
                                                                                           : freeBeats;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    auto event = midi.cbegin();
    const auto lastEvent = midi.cend();

    for (int offset = 0; offset < numSamples; offset += controlStepLength)
    {
        const int stepLength = std::min (controlStepLength, numSamples - offset);

        // Events take effect at the start of the control step that holds them.
        for (; event != lastEvent && (*event).samplePosition < offset + stepLength; ++event)
            handleMidiEvent ((*event).data, (*event).numBytes, params);

        updateControl (params, startBeat + offset * beatsPerSample);

        for (auto& voice : voices)
        {
            if (! voice.active)
                continue;

            if (voice.drumType >= 0)
                renderDrumVoice (voice, left, right, offset, stepLength, params);
            else
                renderVoice (voice, left, right, offset, stepLength, params);
        }

        effects.applyGate (left + offset, right + offset, stepLength, startBeat + offset * beatsPerSample,
                           beatsPerSample, params.gate, params.gatePattern);
    }

    freeBeats = startBeat + numSamples * beatsPerSample;

    effects.applyCrush (left, right, numSamples, params.crush);
    effects.applyEffects (buffer, params, bpm, getLoudnessTrimDb (params.type, params.style));
}
