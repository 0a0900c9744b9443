#include "core/samples/PitchDetection.h"

#include "core/samples/AnalyzedSample.h"
#include "core/samples/HannWindow.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace pk
{
namespace
{
constexpr int maxWindows = 12;
constexpr int windowHop = 1024;
constexpr double yinThreshold = 0.15; // compared with the normalised difference, a double

/** Adds (x[j] - x[j + tau + k])^2 over the window for `lanes` neighbouring lags at once. Each
    lag keeps its own running sum in window order, so the result is bit for bit that of one
    lag at a time; the lanes only let the machine work on several lags together. */
template <int lanes>
void sumLaggedDifferences (const std::vector<double>& x, int tau, double* out) noexcept
{
    std::array<double, (size_t) lanes> sums {};

    for (int j = 0; j < yinWindowSize; ++j)
    {
        const double xj = x[(size_t) j];
        const double* lagged = x.data() + j + tau;

        for (int k = 0; k < lanes; ++k)
        {
            const double d = xj - lagged[k];
            sums[(size_t) k] += d * d;
        }
    }

    std::copy (sums.begin(), sums.end(), out);
}

/** d[tau] for tau = 1 .. maxLag. */
std::vector<double> differenceFunction (const float* data, int maxLag)
{
    const std::vector<double> x (data, data + yinWindowSize + maxLag);
    std::vector<double> d ((size_t) maxLag + 1, 0.0);
    constexpr int lanes = 8;
    int tau = 1;

    for (; tau + lanes - 1 <= maxLag; tau += lanes)
        sumLaggedDifferences<lanes> (x, tau, d.data() + tau);

    for (; tau <= maxLag; ++tau)
        sumLaggedDifferences<1> (x, tau, d.data() + tau);

    return d;
}

/** The cumulative mean normalised difference d'. */
std::vector<double> normalisedDifference (const std::vector<double>& d)
{
    std::vector<double> dn (d.size(), 1.0);
    double running = 0.0;

    for (size_t tau = 1; tau < d.size(); ++tau)
    {
        running += d[tau];
        dn[tau] = running > 0.0 ? d[tau] * static_cast<double> (tau) / running : 1.0;
    }

    return dn;
}

/** The bottom of the first dip below the threshold, else the smallest value (first on ties). */
int chooseLag (const std::vector<double>& dn, int minLag, int maxLag)
{
    for (int tau = minLag; tau < maxLag; ++tau)
    {
        if (dn[(size_t) tau] < yinThreshold)
        {
            while (tau + 1 < maxLag && dn[(size_t) tau] > dn[(size_t) tau + 1])
                ++tau;

            return tau;
        }
    }

    return static_cast<int> (std::min_element (dn.begin() + minLag, dn.begin() + maxLag) - dn.begin());
}

struct SpectralPeak
{
    double frequency;
    double power;
};

/** Start of the loudest 4096-sample stretch of the active region, in steps of 2048. */
int findLoudestWindow (const std::vector<float>& audio, int regionStart, int regionEnd)
{
    const auto length = static_cast<int> (audio.size());
    const int stop = std::max (regionStart + 1, regionEnd - 4096);
    int best = regionStart;
    double bestEnergy = -1.0;

    for (int p = regionStart; p < stop; p += 2048)
    {
        double energy = 0.0;

        for (int i = p; i < std::min (p + 4096, length); ++i)
            energy += static_cast<double> (audio[(size_t) i]) * audio[(size_t) i];

        if (energy > bestEnergy)
        {
            bestEnergy = energy;
            best = p;
        }
    }

    return best;
}

/** Magnitudes of a 16384-point Hann-windowed spectrum that starts 6144 samples before `best`. */
std::vector<float> loudestSpectrum (const std::vector<float>& audio, int best)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    const auto length = static_cast<int> (audio.size());
    const int s0 = std::max (0, best - 6144);
    std::vector<float> buffer ((size_t) (2 * size), 0.0f);

    for (int i = 0; i < size && s0 + i < length; ++i)
        buffer[(size_t) i] = hannWindow (i, size) * audio[(size_t) (s0 + i)];

    juce::dsp::FFT (order).performRealOnlyForwardTransform (buffer.data(), true);

    std::vector<float> magnitude ((size_t) size / 2 + 1);

    for (size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::hypot (buffer[2 * k], buffer[2 * k + 1]);

    return magnitude;
}

/** The twelve strongest local maxima between 40 Hz and min(0.45 sr, 5000 Hz), strongest first. */
std::vector<SpectralPeak> findPeaks (const std::vector<float>& m, double sampleRate)
{
    const double binHz = sampleRate / 16384;
    const double top = std::min (0.45 * sampleRate, 5000.0);
    const int lo = std::max (4, static_cast<int> (std::min (40 / binHz, 1.0e9)));
    const int hi = std::min (static_cast<int> (std::min (top / binHz, 1.0e9)), 8188);
    std::vector<SpectralPeak> peaks;

    if (lo > hi)
        return peaks;

    auto power = [&m] (int k) { return static_cast<double> (m[(size_t) k]) * m[(size_t) k]; };
    double maxPower = 0.0;

    for (int k = lo; k <= hi; ++k)
        maxPower = std::max (maxPower, power (k));

    for (int k = lo; k <= hi; ++k)
    {
        if (power (k) < 0.001 * maxPower)
            continue;

        bool isPeak = true;

        for (int n = k - 3; n <= k + 3 && isPeak; ++n)
            isPeak = n == k || power (n) <= power (k);

        if (! isPeak)
            continue;

        const float den = m[(size_t) k - 1] - 2.0f * m[(size_t) k] + m[(size_t) k + 1];
        const double delta = std::abs (den) > 1e-12 ? (m[(size_t) k - 1] - m[(size_t) k + 1]) * 0.5 / den : 0.0;
        peaks.push_back ({ (k + delta) * binHz, power (k) });
    }

    std::stable_sort (peaks.begin(), peaks.end(), [] (const SpectralPeak& a, const SpectralPeak& b) { return a.power > b.power; });

    if (peaks.size() > 12)
        peaks.resize (12);

    return peaks;
}

/** Summed power of the peaks that sit within 0.06 of a harmonic of f (odd harmonics only when asked). */
double harmonicPower (const std::vector<SpectralPeak>& peaks, double f, bool oddOnly)
{
    double sum = 0.0;

    for (const auto& peak : peaks)
    {
        const double r = peak.frequency / f;
        const double n = std::round (r);

        if (n >= 1.0 && std::abs (r - n) < 0.06 && (! oddOnly || std::fmod (n, 2.0) == 1.0))
            sum += peak.power;
    }

    return sum;
}
} // namespace

float detectPitchYin (const float* data, int minLag, int maxLag, double sampleRate, float& clarity)
{
    const auto dn = normalisedDifference (differenceFunction (data, maxLag));
    const int tau = chooseLag (dn, minLag, maxLag);
    clarity = static_cast<float> (1.0 - dn[(size_t) tau]);

    double refined = tau;

    if (tau > 1 && tau < maxLag - 1)
    {
        const double a = dn[(size_t) tau - 1], b = dn[(size_t) tau], c = dn[(size_t) tau + 1];
        const double den = a - 2 * b + c;

        if (std::abs (den) > 1e-12)
            refined = tau + (a - c) * 0.5 / den;
    }

    return static_cast<float> (sampleRate / refined);
}

std::optional<float> votePitch (const std::vector<float>& audio, int regionEnd, double sampleRate)
{
    // Lags cover 35 Hz (at most 2048 samples) to 2500 Hz; at very low rates the range is empty.
    const auto maxLag = static_cast<int> (std::min (std::floor (sampleRate / 35), 2048.0));
    const double minLagAsReal = std::max (2.0, std::floor (sampleRate / 2500));

    if (minLagAsReal >= maxLag)
        return std::nullopt;

    const auto minLag = static_cast<int> (minLagAsReal);
    const int needs = maxLag + yinWindowSize + 1; // a window at s fits when s + needs <= regionEnd
    const auto firstStart = static_cast<int> (std::min (std::floor (0.03 * sampleRate),
                                                        static_cast<double> (std::max (0, regionEnd - needs))));
    std::vector<float> estimates;
    int tried = 0;

    for (int s = firstStart; tried < maxWindows && s + needs <= regionEnd; s += windowHop)
    {
        ++tried;
        float clarity = 0.0f;
        const float f = detectPitchYin (audio.data() + s, minLag, maxLag, sampleRate, clarity);

        if (clarity > 0.8f && f > 30.0f && f < 2500.0f)
            estimates.push_back (f);
    }

    return tallyVotes (tried, std::move (estimates));
}

std::optional<float> tallyVotes (int tried, std::vector<float> estimates)
{
    // ceil (0.4 x tried) and ceil (0.6 x count) in integers, free of rounding doubts
    const int needed = tried < 3 ? tried : std::max (2, (2 * tried + 4) / 5);
    const auto count = static_cast<int> (estimates.size());

    if (count == 0 || count < needed)
        return std::nullopt;

    std::sort (estimates.begin(), estimates.end());
    const float median = estimates[estimates.size() / 2];
    const auto agreeing = std::count_if (estimates.begin(), estimates.end(), [median] (float e)
                                         { return std::abs (1200.0 * std::log2 (e / median)) < 60.0; });

    if (agreeing >= (3 * count + 4) / 5)
        return median;

    return std::nullopt;
}

void AnalyzedSample::refinePitch()
{
    const auto peaks = findPeaks (loudestSpectrum (audio, findLoudestWindow (audio, regionStart, regionEnd)), sampleRate);

    if (peaks.empty())
        return;

    double total = 0.0;

    for (const auto& peak : peaks)
        total += peak.power;

    // An estimate an octave (or two, or three) too low sees its odd multiples carry almost nothing.
    double f = frequency;

    for (int step = 0; step < 3; ++step)
    {
        const double harmonic = harmonicPower (peaks, f, false);

        if (! (2 * f < 2000.0) || ! (harmonic > 0.0) || ! (harmonicPower (peaks, f, true) < 0.12 * harmonic))
            break;

        f = 2 * f;
    }

    // When the series explains less than half the peak power, trust the strongest plausible peak.
    if (harmonicPower (peaks, f, false) / total < 0.5)
    {
        const auto strongest = std::find_if (peaks.begin(), peaks.end(), [] (const SpectralPeak& p)
                                             { return p.frequency >= 50.0 && p.frequency <= 2000.0; });

        if (strongest != peaks.end())
            f = strongest->frequency;
    }

    frequency = static_cast<float> (f);
}
} // namespace pk
