#pragma once

#include <cmath>

namespace pk
{
/** Value i of a symmetric Hann window of `size` points, computed in float so that the
    spectra (and the pitch decisions made from them) come out the same on every machine. */
inline float hannWindow (int i, int size) noexcept
{
    return 0.5f - 0.5f * std::cos (6.2831855f * static_cast<float> (i) / static_cast<float> (size - 1));
}
} // namespace pk
