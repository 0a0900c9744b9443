#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** sin (2π × phase) for a phase advancing by a fixed step, by rotating a unit vector: two multiplies and
    adds per sample instead of a sine. It restarts from the phase at every control step; in double precision its error after a step stays near 1e-15. */
class SineRotation
{
public:
    SineRotation() noexcept = default;

    SineRotation (double phase, double increment, bool enabled) noexcept
    {
        if (! enabled)
            return;

        const double angle = juce::MathConstants<double>::twoPi * phase;
        const double step = juce::MathConstants<double>::twoPi * increment;
        sine = std::sin (angle);
        cosine = std::cos (angle);
        stepSine = std::sin (step);
        stepCosine = std::cos (step);
    }

    /** The sine at the current phase; then steps on. */
    double next() noexcept
    {
        const double value = sine;
        sine = value * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - value * stepSine;
        return value;
    }

private:
    double sine = 0.0, cosine = 1.0, stepSine = 0.0, stepCosine = 1.0;
};
