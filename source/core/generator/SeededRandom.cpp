/*
 * Advances a 48-bit state by one multiply-and-add per draw and shapes bits 16 to 47 of it into
 * whole numbers, fractions and scaled values.
 */
#include "core/generator/SeededRandom.h"

#include <algorithm>

namespace
{
constexpr uint64_t multiplier = 0x5DEECE66DULL;
constexpr uint64_t increment = 11;
constexpr uint64_t stateMask = (uint64_t { 1 } << 48) - 1;

constexpr float twoToMinus32 = 0x1p-32f;
constexpr float nextFloatLimit = 0x1.fffffcp-1f; // 1 - 2^-23
} // namespace

SeededRandom::SeededRandom (int64_t seed) noexcept
    : state (static_cast<uint64_t> (seed) & stateMask)
{
}

int SeededRandom::nextInt() noexcept
{
    // The product may wrap at 2^64 without harm, since the mask keeps only the low 48 bits and
    // wrapping leaves those intact.
    state = (state * multiplier + increment) & stateMask;
    return static_cast<int> (static_cast<uint32_t> (state >> 16));
}

int SeededRandom::nextInt (int n) noexcept
{
    const auto raw = static_cast<uint64_t> (static_cast<uint32_t> (nextInt()));

    if (n <= 0)
        return 0;

    // A raw value of 0x80000000 with n = 10 gives 5; raw stays below 2^32, so the result stays
    // below n.
    return static_cast<int> ((raw * static_cast<uint64_t> (n)) >> 32);
}

float SeededRandom::nextFloat() noexcept
{
    const auto raw = static_cast<uint32_t> (nextInt());
    return std::min (static_cast<float> (raw) * twoToMinus32, nextFloatLimit);
}

int64_t SeededRandom::nextInt64() noexcept
{
    const auto high = static_cast<uint64_t> (static_cast<uint32_t> (nextInt()));
    const auto low = static_cast<uint64_t> (static_cast<uint32_t> (nextInt()));
    return static_cast<int64_t> ((high << 32) | low);
}

float jitter (SeededRandom& random, float v, float a) noexcept
{
    const auto u = random.nextFloat();
    // u = 0 gives (1 - a)v and u = 0.5 gives v.
    return (2.0f * a * u - a + 1.0f) * v;
}

float randomBetween (SeededRandom& random, float lo, float hi) noexcept
{
    const auto u = random.nextFloat();
    return (hi - lo) * u + lo;
}
