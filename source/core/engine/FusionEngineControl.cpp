#include "core/engine/FusionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
double fraction (double x) noexcept { return x - std::floor (x); }
} // namespace

// Runs on the audio thread, at the start of every 64-sample control step: motion and live values. Its
// inputs, the mod wheel included, are read here only, so a change inside a step waits for the next one.
void FusionEngine::updateControl (const ParameterSnapshot& params, double beat) noexcept
{
    const double cycleBeats = motionRateToBeats (params.rate);
    const float depth = juce::jlimit (0.0f, 1.0f, modWheel + params.movement);

    // The blend position circles around the pad setting once per motion cycle.
    const float angle = juce::MathConstants<float>::twoPi * (float) fraction (beat / cycleBeats);
    const float x = juce::jlimit (0.0f, 1.0f, params.morphX + 0.3f * depth * std::sin (angle));
    const float y = juce::jlimit (0.0f, 1.0f, params.morphY + 0.3f * depth * std::cos (angle));

    // The scan rises and falls once over four motion cycles.
    const double triangle = 1.0 - std::abs (2.0 * fraction (beat / (4.0 * cycleBeats)) - 1.0);
    scan = juce::jlimit (0.0f, 1.0f, params.position + 0.5f * depth * (float) triangle);
    cutoffMod = depth * std::sin (angle + 1.0f);

    liveBlendX.store (x);
    liveBlendY.store (y);
    liveScan.store (scan);

    if (std::abs (params.tilt - lastTilt) > 0.0001f)
    {
        computeTiltWeights (params.tilt, tiltWeights.data());
        lastTilt = params.tilt;
        tiltVersion += 1;
    }

    anySlot = computeBlendWeights (slots, x, y, blendWeights);

    // The widest unison oscillator sits 52 cents above the note at full detune; its harmonics must stay
    // below the band limit too.
    detuneSpread = std::pow (2.0, (double) params.detune * 52.0 / 1200.0);
    controlTick += 1;
}

// Runs on the audio thread, before a voice's first sample in a control step: at the step's start, or
// where its note starts or a bend moves it inside the step. Picks the voice's level, has that level hold the step's
// table, and makes the step's constants of a melodic voice. So a level is built at most once per step,
// only for the levels sounding voices need, and none when no voice sounds.
void FusionEngine::joinControlStep (Voice& voice, const ParameterSnapshot& params) noexcept
{
    const bool drum = voice.drumType >= 0;
    const double frequency = drum ? 0.0 : noteFrequency (voice, params);
    voice.level = chooseWavetableLevel (drum ? voice.drum.topFrequency : frequency * detuneSpread, sampleRate);

    if (levelStamp[(std::size_t) voice.level] != controlTick)
    {
        fuseStepSpectrum (params);
        rebuildLevel (voice.level);
    }

    if (drum)
        beginDrumStep (voice, params);
    else
        beginMelodicStep (voice, params, frequency);

    voice.stepTick = controlTick;
}

// Runs on the audio thread. The fused spectrum of the current step, made once, by the first voice
// that needs a table in it.
void FusionEngine::fuseStepSpectrum (const ParameterSnapshot& params) noexcept
{
    if (fusedTick == controlTick)
        return;

    fusedTick = controlTick;
    const bool sawtooth = ! fusesAnySlot (slots, blendWeights);

    // The sawtooth of the same tilt again: the spectrum holds it already, and its version stands.
    if (sawtooth && sawtoothTiltVersion == tiltVersion)
        return;

    fuseSpectrum (slots, blendWeights, scan, params.fusion, tiltWeights.data(), spectrum.data());
    sawtoothTiltVersion = sawtooth ? tiltVersion : 0;

    if (std::memcmp (spectrum.data(), previousSpectrum.data(), sizeof (float) * spectrum.size()) != 0)
    {
        previousSpectrum = spectrum;
        spectrumVersion += 1;
    }
}

// Runs on the audio thread. Keeps the previous and the newest table of a level: a level built in the
// previous step flips buffers so that voices can crossfade from the old table to the new one; a level
// that was idle starts with both buffers equal.
void FusionEngine::rebuildLevel (int level) noexcept
{
    const auto l = (std::size_t) level;
    const bool flip = levelStamp[l] == controlTick - 1;
    levelStamp[l] = controlTick;
    int& active = activeBuffer[l];

    if (skipUnchangedTables && levelVersion[l] == spectrumVersion)
    {
        // The newest buffer already holds exactly what a build would write; a build would also leave
        // both buffers holding it.
        if (! levelBuffersEqual[l])
            std::copy_n (levelBuffer (level, active), tableLength, levelBuffer (level, 1 - active));

        levelBuffersEqual[l] = true;
        return;
    }

    if (flip)
        active = 1 - active;

    wavetable.build (spectrum.data(), levelHarmonics (level), levelBuffer (level, active));
    tableBuildCount += 1;
    levelVersion[l] = spectrumVersion;

    if (! flip)
        std::copy_n (levelBuffer (level, active), tableLength, levelBuffer (level, 1 - active));

    levelBuffersEqual[l] = ! flip;
}

float* FusionEngine::levelBuffer (int level, int buffer) noexcept
{
    return tables.data() + (std::size_t) ((2 * level + buffer) * tableLength);
}
