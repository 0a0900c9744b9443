#include "core/engine/FusionEngine.h"

namespace
{
juce::ADSR::Parameters ampSettings (const ParameterSnapshot& params) noexcept
{
    return { params.attack, params.decay, params.sustain, params.release };
}

// The filter envelope opens a little faster and settles at half the amplitude's sustain.
juce::ADSR::Parameters filterSettings (const ParameterSnapshot& params) noexcept
{
    return { params.attack / 2.0f + 0.001f, params.decay, params.sustain / 2.0f, params.release };
}

bool sameSettings (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release;
}

// juce::ADSR recomputes every rate on setParameters, the release rate from the sustain level rather than
// from where the release started: a release would take the wrong slope, or end at once with sustain 0.
// So settings change only when they differ.
void applyIfChanged (juce::ADSR& envelope, const juce::ADSR::Parameters& settings) noexcept
{
    if (! sameSettings (envelope.getParameters(), settings))
        envelope.setParameters (settings);
}

// Takes a releasing envelope back into its attack stage at its current level without touching that level:
// the interim settings (attack and sustain positive, release as before) keep every rate above 0, so
// juce::ADSR neither ends the release nor jumps.
void resumeAtCurrentLevel (juce::ADSR& envelope) noexcept
{
    const auto current = envelope.getParameters();
    envelope.setParameters ({ 1.0f, current.decay, 1.0f, current.release > 0.0f ? current.release : 1.0f });
    envelope.noteOn();
}
} // namespace

// Runs on the audio thread. Envelope edits reach held notes within one control step; a releasing note
// keeps the release it started with.
void FusionEngine::applyEnvelopeSettings (Voice& voice, const ParameterSnapshot& params) noexcept
{
    if (voice.releasing)
        return;

    applyIfChanged (voice.ampEnv, ampSettings (params));
    applyIfChanged (voice.filterEnv, filterSettings (params));
}

// Runs on the audio thread. A retriggered note that was releasing restarts from its current level.
void FusionEngine::startEnvelopes (Voice& voice, bool wasReleasing, const ParameterSnapshot& params) noexcept
{
    for (auto* envelope : { &voice.ampEnv, &voice.filterEnv })
        if (wasReleasing)
            resumeAtCurrentLevel (*envelope);

    applyEnvelopeSettings (voice, params);
    voice.ampEnv.noteOn();
    voice.filterEnv.noteOn();
}
