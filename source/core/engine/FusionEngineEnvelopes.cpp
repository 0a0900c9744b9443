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

// A new release time reaches a releasing envelope from its current level: juce::ADSR's note-off starts
// a release from wherever the level is, so the release starts over there with the new time. The sustain
// it keeps meanwhile must stay positive: a release rate recomputed from a sustain of 0 would end the
// note at once (the note's own settings come back when it is retriggered).
void retimeRelease (juce::ADSR& envelope, float release) noexcept
{
    const auto current = envelope.getParameters();

    if (current.release == release || ! envelope.isActive())
        return;

    envelope.setParameters ({ current.attack, current.decay, current.sustain > 0.0f ? current.sustain : 1.0f, release });
    envelope.noteOff();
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

// Runs on the audio thread. Envelope edits reach held notes within one control step; of a releasing note
// only the release time can still change.
void FusionEngine::applyEnvelopeSettings (Voice& voice, const ParameterSnapshot& params) noexcept
{
    if (voice.releasing)
    {
        retimeRelease (voice.ampEnv, ampSettings (params).release);
        retimeRelease (voice.filterEnv, filterSettings (params).release);
        return;
    }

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
