#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** The voices' resonant state-variable filter (trapezoidal integrators), shared by the melodic and the
    drum voices. Inline: it runs per sample on the audio thread. */
struct VoiceFilter
{
    struct Coefficients
    {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    };

    template <typename Sample>
    struct Outputs
    {
        Sample low {}, band {};
    };

    using Output = Outputs<float>;

    /** tan x for x in [0, π/2), within one float rounding step of std::tan at half its cost: a polynomial
        in double precision up to π/4 and, above, tan x = 1 / tan (π/2 − x). */
    static float tanBelowQuarterTurn (float angle) noexcept
    {
        constexpr double eighthTurn = juce::MathConstants<double>::pi / 4.0;
        const auto tanUpToEighthTurn = [] (double x)
        {
            const double z = x * x;
            return ((((((9.38540185543e-3 * z + 3.11992232697e-3) * z + 2.44301354525e-2) * z + 5.34112807005e-2) * z
                      + 1.33387994085e-1) * z + 3.33331568548e-1) * z) * x + x;
        };
        const double x = angle;
        return (float) (x <= eighthTurn ? tanUpToEighthTurn (x) : 1.0 / tanUpToEighthTurn (2.0 * eighthTurn - x));
    }

    /** Cutoff limited to [20 Hz, 0.45 × sampleRate]; damping 2 is flat, lower values add a resonant peak. */
    static Coefficients makeCoefficients (float cutoff, float damping, double sampleRate) noexcept
    {
        const float fc = cutoff < 20.0f ? 20.0f : std::min (cutoff, 0.45f * (float) sampleRate);
        const float g = tanBelowQuarterTurn (juce::MathConstants<float>::pi * fc / (float) sampleRate);
        Coefficients c;
        c.a1 = 1.0f / (1.0f + g * (g + damping));
        c.a2 = g * c.a1;
        c.a3 = g * c.a2;
        return c;
    }

    /** One sample through the filter with integrator states ic1 and ic2; the sample may also be a vector
        of samples (channels side by side), each computed exactly as a single one. */
    template <typename Sample>
    static Outputs<Sample> process (Sample input, Sample& ic1, Sample& ic2, const Coefficients& c) noexcept
    {
        const Sample e = input - ic2;
        Outputs<Sample> out;
        out.band = c.a1 * ic1 + c.a2 * e;
        out.low = ic2 + c.a2 * ic1 + c.a3 * e;
        ic1 = 2.0f * out.band - ic1;
        ic2 = 2.0f * out.low - ic2;
        return out;
    }
};
