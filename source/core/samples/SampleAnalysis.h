#pragma once

#include "core/samples/AnalyzedSample.h"

#include <memory>

namespace pk
{
/** Turns a stretch of mono audio into an analysed sample: DC removed, normalised to a 0.95
    peak, leading silence trimmed (32 samples of lead-in kept), active region found, pitch
    detected, 32 frames of 512 harmonics measured and a 256-point overview made.

    Returns an empty pointer when the audio is unusable: no data, 64 samples or fewer, a rate
    that is not a positive finite number, silence, or nothing left after trimming. NaN and
    infinite input samples count as 0. Any thread; allocates. */
std::shared_ptr<const AnalyzedSample> analyzeSample (const float* data, int numSamples, double sampleRate,
                                               const juce::String& name);

/** Replaces every NaN or infinite value by 0, so that damaged float files can neither reach
    the engine nor make the loudness and silence tests meaningless. */
void zeroNonFiniteSamples (float* data, int numSamples) noexcept;
} // namespace pk
