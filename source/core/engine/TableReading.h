#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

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

/** A table phase in fixed point: 11 integer bits (the 2048 samples of a table) over 53 fraction bits, so
    that a step wraps by itself and adds without rounding. Conversions keep 42 fraction bits (a phase to
    within 2.3e-13 of a table sample, the rounding of a double phase near 2048) and go through signed
    integers, which the processor converts in one instruction. */
struct FixedPhase
{
    static constexpr int fractionBits = 53;
    static constexpr int droppedBits = 11; // of the fraction, in conversions
    static constexpr uint64_t fractionMask = (uint64_t (1) << fractionBits) - 1;

    uint64_t value = 0;

    /** From a phase in [0, 2048). */
    static FixedPhase fromPhase (double phase) noexcept
    {
        return { (uint64_t) (int64_t) (wrapPhase (phase, 2048.0) * 0x1p42) << droppedBits };
    }

    /** From a phase step of any size: whole tables drop out; a step that is not finite stands still. */
    static FixedPhase fromIncrement (double increment) noexcept
    {
        return std::isfinite (increment) ? fromPhase (increment) : FixedPhase {};
    }

    /** Back to a phase in [0, 2048). */
    double toPhase() const noexcept { return (double) (int64_t) (value >> droppedBits) * 0x1p-42; }

    void advance (FixedPhase step) noexcept { value += step.value; } // wraps at 2048 by itself
};

/** Linear interpolation at a fixed-point phase; the same reading as at the double phase it stands for. */
inline float readTable (const float* table, FixedPhase phase) noexcept
{
    const auto index = (std::size_t) (phase.value >> FixedPhase::fractionBits);
    const float fraction = (float) ((double) (int64_t) (phase.value & FixedPhase::fractionMask) * 0x1p-53);
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

/** Crossfade from the previous to the newest table of a level: crossfade 0 is all old, 1 all new. */
template <typename Phase>
inline float readCrossfaded (const float* oldTable, const float* newTable, Phase phase, float crossfade) noexcept
{
    const float a = readTable (oldTable, phase);
    const float b = readTable (newTable, phase);
    return a + crossfade * (b - a);
}
} // namespace tablereading
