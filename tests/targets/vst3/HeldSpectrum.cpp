/*
 * Turns a held stretch of audio into power per FFT bin once, in the constructor, and answers each
 * strongestPartial() query from that stored array. A query finds the strongest bin in its band,
 * refines it between bins, then takes the power centroid around it. Powers are not normalised, so
 * they compare only within one spectrum.
 */
#include "HeldSpectrum.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int zeroPadding = 4;          // bins four times finer than the stretch's own resolution
constexpr double clusterWidth = 0.04;   // ±4 %: wider than a unison stack at full detune (±50 cents)
} // namespace

HeldSpectrum::HeldSpectrum (const std::vector<float>& mono, double sampleRate)
{
    const int n = (int) mono.size();
    int order = 1;
    // For 88800 samples the target is 355200, so the order stops at 19: 524288 points, or about
    // 0.09 Hz per bin at 48 kHz.
    while ((1 << order) < n * zeroPadding)
        ++order;

    const int size = 1 << order;
    // JUCE's real transform works in place and needs room for twice the FFT size.
    std::vector<float> buffer ((size_t) (2 * size), 0.0f);
    for (int i = 0; i < n; ++i)
        buffer[(size_t) i] = mono[(size_t) i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (n - 1)));

    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (buffer.data(), true);

    power.resize ((size_t) (size / 2 + 1));
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = buffer[k] * buffer[k];

    binHz = sampleRate / size;
}

HeldSpectrum::Partial HeldSpectrum::strongestPartial (double lowHz, double highHz) const
{
    const auto last = (int) power.size() - 2;
    // Keeping the peak between 1 and the last bin but one means both neighbours exist for the
    // parabola.
    const int from = std::clamp ((int) std::ceil (lowHz / binHz), 1, last);
    const int to = std::clamp ((int) std::floor (highHz / binHz), from, last);
    const int peak = (int) (std::max_element (power.begin() + from, power.begin() + to + 1) - power.begin());

    // Power is the square of the magnitude: a parabola through its logarithm peaks where the
    // magnitude's does.
    const auto logPower = [&] (int k) { return std::log ((double) power[(size_t) k] + 1.0e-30); };
    const double a = logPower (peak - 1), b = logPower (peak), c = logPower (peak + 1);
    const double curvature = a - 2.0 * b + c;
    // With logs 1, 3, 2 the curvature is -3 and the offset +1/6, towards the stronger neighbour. A
    // flat top, as in silence, keeps the bin centre.
    const double offset = curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0;

    Partial partial;
    partial.lineHz = (peak + offset) * binHz;

    const int clusterFrom = std::max (1, (int) std::ceil (partial.lineHz * (1.0 - clusterWidth) / binHz));
    const int clusterTo = std::min (last + 1, (int) std::floor (partial.lineHz * (1.0 + clusterWidth) / binHz));
    double weighted = 0.0;

    for (int k = clusterFrom; k <= clusterTo; ++k)
    {
        partial.power += power[(size_t) k];
        weighted += power[(size_t) k] * k * binHz;
    }

    partial.frequency = partial.power > 0.0 ? weighted / partial.power : partial.lineHz;
    return partial;
}
