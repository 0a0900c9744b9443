#pragma once

#include <optional>
#include <vector>

namespace pk
{
/** Number of samples each YIN window compares with its lagged copies. */
constexpr int yinWindowSize = 2048;

/** YIN estimate of the fundamental of data[0 .. 2047 + maxLag], in Hz, with its clarity
    (1 minus the normalised difference at the chosen lag). Needs 2 <= minLag < maxLag <= 2048.
    The difference function is the direct sum over every lag: a faster formula rounds
    differently and would move decisions that sit near the thresholds. */
float detectPitchYin (const float* data, int minLag, int maxLag, double sampleRate, float& clarity);

/** The decision over the confident estimates (Hz, in window order) of `tried` windows: with
    fewer than three windows all must be confident, otherwise at least 40 % of them and two;
    then at least 60 % of the estimates must lie within 60 cents of their median (the upper
    middle one for an even count), which is the result. */
std::optional<float> tallyVotes (int tried, std::vector<float> estimates);

/** Up to twelve YIN windows in the first part of [0, regionEnd) vote; returns the median of the
    confident estimates when enough windows agree with it, nothing when the sample has no
    stable pitch (or is too short, or its rate leaves no lag range to search). */
std::optional<float> votePitch (const std::vector<float>& audio, int regionEnd, double sampleRate);
} // namespace pk
