#include "core/generator/SeededRandom.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SeededRandom, ReferenceSeedGivesItsKnownFirstDraws)
{
    SeededRandom forFloat (20240611);
    EXPECT_EQ (forFloat.nextFloat(), 0.18093547f);

    SeededRandom forInt (20240611);
    EXPECT_EQ (forInt.nextInt (9), 1);
}

TEST (SeededRandom, TopRawDrawIsLimitedBelowOne)
{
    constexpr int64_t seed = 129918550752782;

    SeededRandom raw (seed);
    EXPECT_EQ ((uint32_t) raw.nextInt(), 0xFFFFFF00u);

    // 0xFFFFFF00 converts to 1 - 2^-24, which must still come out at the 1 - 2^-23 ceiling.
    SeededRandom scaled (seed);
    EXPECT_EQ (scaled.nextFloat(), 0.99999988f);
    EXPECT_EQ (0.99999988f, 1.0f - 0x1p-23f);
}

TEST (SeededRandom, FollowsTheFortyEightBitSequence)
{
    // State after one step from seed 1: 1 * 0x5DEECE66D + 11 = 0x5DEECE678; bits 16 to 47 are 0x5DEEC.
    SeededRandom random (1);
    EXPECT_EQ (random.nextInt(), 0x5DEEC);

    // Only the low 48 bits of a seed matter.
    SeededRandom a (12345), b (12345 + (int64_t { 1 } << 48)), c (12345 - (int64_t { 1 } << 50));
    for (int i = 0; i < 8; ++i)
    {
        const int expected = a.nextInt();
        EXPECT_EQ (b.nextInt(), expected);
        EXPECT_EQ (c.nextInt(), expected);
    }
}

TEST (SeededRandom, BoundedDrawsUseTheHighHalfOfTheProduct)
{
    struct Case { int64_t seed; int n; };
    const Case cases[] = { { 1, 4 }, { 77, 9 }, { 20240611, 15 }, { 129918550752782, 3 }, { -5, 1000000 } };

    for (const auto& c : cases)
    {
        SeededRandom raw (c.seed), bounded (c.seed);
        const auto r = (uint64_t) (uint32_t) raw.nextInt();
        const int value = bounded.nextInt (c.n);

        EXPECT_EQ (value, (int) ((r * (uint64_t) c.n) >> 32)) << c.seed;
        EXPECT_GE (value, 0);
        EXPECT_LT (value, c.n);
    }
}

TEST (SeededRandom, SixtyFourBitDrawIsHighThenLow)
{
    SeededRandom pair (987654321), wide (987654321);
    const auto high = (uint64_t) (uint32_t) pair.nextInt();
    const auto low = (uint64_t) (uint32_t) pair.nextInt();

    EXPECT_EQ ((uint64_t) wide.nextInt64(), (high << 32) | low);
    EXPECT_EQ (wide.nextInt(), pair.nextInt()); // exactly two draws were used
}

TEST (SeededRandom, ShorthandsUseOneDrawEach)
{
    SeededRandom plain (42), shorthand (42);
    const float u1 = plain.nextFloat();
    const float u2 = plain.nextFloat();

    EXPECT_EQ (jitter (shorthand, 0.4f, 0.3f), (2.0f * 0.3f * u1 - 0.3f + 1.0f) * 0.4f);
    EXPECT_EQ (randomBetween (shorthand, 0.7f, 1.1f), (1.1f - 0.7f) * u2 + 0.7f);
    EXPECT_EQ (shorthand.nextInt(), plain.nextInt());
}

TEST (SeededRandom, ArithmeticIsNeitherFusedNorReordered)
{
    // For this draw a fused multiply-add rounds the scaled value differently from a separate
    // multiply and add; saved sounds depend on the separate, in-order form.
    SeededRandom reference (108);
    const float u = reference.nextFloat();
    ASSERT_EQ (u, 0x1.3d05f8p-7f);

    const float separate = -0x1.91aca8p-4f;
    ASSERT_NE (std::fma (0.2f, u, -0.1f), separate);

    SeededRandom random (108);
    EXPECT_EQ (randomBetween (random, -0.1f, 0.1f), separate);
}
