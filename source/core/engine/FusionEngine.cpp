#include "core/engine/FusionEngine.h"

#include <cmath>

FusionEngine::FusionEngine()
    : tables ((std::size_t) (numLevels * 2 * tableLength), 0.0f),
      grainWindow ((std::size_t) (grainWindowSize + 1))
{
    computeTiltWeights (0.0f, tiltWeights.data());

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

    // Master effects: prepare them for the new rate here (echo lines, reverb, gate and output gain).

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

    // Master effects: reset their state here (echo lines and low-pass, reverb, gate gain).

    levelStamp.fill (-10);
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
            if (voice.active)
                renderVoice (voice, left, right, offset, stepLength, params);

        // Master effects: the sixteen-step gate over [offset, offset + stepLength) goes here, with the
        // beat of the step's first sample (startBeat + offset * beatsPerSample) and beatsPerSample.
    }

    freeBeats = startBeat + numSamples * beatsPerSample;

    // Master effects: the crush stage over the whole block, then the echo, reverb, output gain and
    // limiter (with bpm) go here. Until they exist the voices' sum is the output.
}
