#pragma once

#include <cmath>

/** Reading the engine's 2049-sample wavetables; inline because the voices call these per sample on the
    audio thread. */
namespace tablereading
{
/** Reduces a phase into [0, period) in one step; a non-finite phase (from a non-finite increment)
    restarts at 0 instead of poisoning the table index. Never loops. */
inline double wrapPhase (double phase, double period) noexcept
{
    if (phase >= 0.0 && phase < period)
        return phase;

    phase -= period * std::floor (phase / period);
    return phase >= 0.0 && phase < period ? phase : 0.0;
}

/** Linear interpolation at a phase in [0, 2048); the table's wrap sample covers index + 1. */
inline float readTable (const float* table, double phase) noexcept
{
    const int index = (int) phase;
    const float fraction = (float) (phase - index);
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

/** Crossfade from the previous to the newest table of a level: crossfade 0 is all old, 1 all new. */
inline float readCrossfaded (const float* oldTable, const float* newTable, double phase, float crossfade) noexcept
{
    const float a = readTable (oldTable, phase);
    const float b = readTable (newTable, phase);
    return a + crossfade * (b - a);
}
} // namespace tablereading
