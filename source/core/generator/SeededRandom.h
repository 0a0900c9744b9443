#pragma once

#include <cstdint>

/** The generator behind every sound design, mutation and pattern: a 48-bit linear
    congruential sequence. Saved projects and shared seeds replay their sounds only if
    this sequence and the bit selection of each draw never change, so it is written out
    here rather than borrowed from a library whose rounding may differ. Each generator
    function makes its own local instance from a seed; nothing is shared. */
class SeededRandom
{
public:
    /** Only the low 48 bits of the seed matter. */
    explicit SeededRandom (int64_t seed) noexcept;

    /** Bits 16 to 47 of the advanced state. */
    int nextInt() noexcept;

    /** 0 ... n - 1 from the high half of (raw draw x n); one draw. n must be above 0
        (0 is returned otherwise, after the draw). */
    int nextInt (int n) noexcept;

    /** A draw scaled into [0, 1 - 2^-23]. The float conversion rounds, so the top raw
        values land on 1 - 2^-24 or even 1; the limit keeps every result strictly below 1,
        at the same ceiling for all of them. */
    float nextFloat() noexcept;

    /** Two draws: the first gives the high 32 bits, the second the low 32 bits. */
    int64_t nextInt64() noexcept;

private:
    uint64_t state;
};

/** v scaled by a random factor between 1 - a and 1 + a; one draw. */
float jitter (SeededRandom& random, float v, float a) noexcept;

/** A value between lo and hi; one draw. */
float randomBetween (SeededRandom& random, float lo, float hi) noexcept;
