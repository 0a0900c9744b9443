#include "core/engine/SpectralWavetable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int numHarmonics = SpectralWavetable::maxHarmonics;
constexpr int framesPerSample = pk::AnalyzedSample::numFrames;

/** A slot whose four harmonic tables are complete; anything shorter would be read out of bounds. */
bool hasSpectrum (const pk::AnalyzedSample& sample) noexcept
{
    const auto size = static_cast<std::size_t> (pk::AnalyzedSample::tableSize);
    return sample.harmonicRe.size() >= size && sample.harmonicIm.size() >= size
        && sample.harmonicMag.size() >= size && sample.harmonicLogMag.size() >= size;
}

/** Where the scan falls between two analysis frames. */
struct FramePosition
{
    int offset0 = 0, offset1 = 0; // start of each frame in a harmonic table
    float fraction = 0.0f;
};

FramePosition findFrames (float scan) noexcept
{
    const float p = scan >= 0.0f ? 31.0f * std::min (scan, 1.0f) : 0.0f;
    const int f0 = juce::jlimit (0, framesPerSample - 1, (int) p);
    const int f1 = std::min (f0 + 1, framesPerSample - 1);
    FramePosition position;
    position.offset0 = f0 * numHarmonics;
    position.offset1 = f1 * numHarmonics;
    position.fraction = scan >= 0.0f ? p - (float) f0 : 0.0f;
    return position;
}

/** Harmonics 1 ... 512 of one table at the frame position, combined into out[1 ... 512]. Written as
    separate straight loops so the compiler can vectorise them. */
template <typename Combine>
void accumulate (float* out, const std::vector<float>& table, const FramePosition& at, Combine combine) noexcept
{
    const float* v0 = table.data() + at.offset0 - 1;
    const float* v1 = table.data() + at.offset1 - 1;
    const float fraction = at.fraction;

    for (int k = 1; k <= numHarmonics; ++k)
        out[k] = combine (out[k], v0[k] + (v1[k] - v0[k]) * fraction);
}

void writeSawtooth (float* im) noexcept
{
    for (int k = 1; k <= numHarmonics; ++k)
        im[k] = -1.0f / (float) k;
}

void applyTiltAndNormalise (float* re, float* im, const float* tiltWeights) noexcept
{
    for (int k = 1; k <= numHarmonics; ++k)
    {
        re[k] *= tiltWeights[k];
        im[k] *= tiltWeights[k];
    }

    // Four partial sums, so the additions do not wait for one another.
    const auto power = [re, im] (int k) { return (double) re[k] * (double) re[k] + (double) im[k] * (double) im[k]; };
    static_assert (numHarmonics % 4 == 0);
    double p0 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0;

    for (int k = 1; k <= numHarmonics; k += 4)
    {
        p0 += power (k);
        p1 += power (k + 1);
        p2 += power (k + 2);
        p3 += power (k + 3);
    }

    const double energy = (p0 + p1) + (p2 + p3);

    // 0.25 / sqrt (S / 2) sets the RMS of the full 512-harmonic cycle to 0.25.
    const float gain = energy > 1e-20 ? (float) (0.25 / std::sqrt (energy / 2.0)) : 0.0f;

    for (int k = 1; k <= numHarmonics; ++k)
    {
        re[k] *= gain;
        im[k] *= gain;
    }
}
} // namespace

SpectralWavetable::SpectralWavetable()
{
    float spectrum[spectrumSize] = {};
    spectrum[1] = 1.0f;
    float table[tableLength];
    build (spectrum, 1, table);

    float peak = 0.0f;
    for (float v : table)
        peak = std::max (peak, std::abs (v));

    scale = peak > 0.0f ? 1.0f / peak : 1.0f;
}

// Runs on the audio thread.
void SpectralWavetable::build (const float* spectrum, int harmonicCount, float* table) noexcept
{
    // The transform reads bins 0 ... 1024 only; the negative frequencies are their conjugates.
    float* bins = fft.getBins();
    std::fill (bins, bins + fft.getNumBinFloats(), 0.0f);

    const int n = juce::jlimit (1, maxHarmonics, harmonicCount);
    // The top quarter fades linearly so the highest kept harmonics do not end in a hard spectral edge.
    const int taperStart = n >= 8 ? (int) (0.75f * (float) n) : n;
    const int taperSpan = n + 1 - taperStart;
    const float* re = spectrum;
    const float* im = spectrum + (maxHarmonics + 1);

    for (int i = 1; i <= n; ++i)
    {
        const float g = i <= taperStart ? 1.0f : (float) (n + 1 - i) / (float) taperSpan;
        bins[2 * i] = g * re[i];
        bins[2 * i + 1] = g * im[i];
    }

    fft.perform();
    const float* cycle = fft.getSignal();

    for (int j = 0; j < tableSize; ++j)
        table[j] = cycle[j] * scale;

    table[tableSize] = table[0];
}

bool computeBlendWeights (const SampleSlots& slots, float x, float y, float weights[4]) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);
    const float raw[4] = { (1.0f - y) * (1.0f - x), (1.0f - y) * x, (1.0f - x) * y, x * y };

    int loaded = 0;
    float sum = 0.0f;

    for (int s = 0; s < 4; ++s)
    {
        weights[s] = slots[(std::size_t) s] != nullptr ? raw[s] : 0.0f;
        loaded += slots[(std::size_t) s] != nullptr ? 1 : 0;
        sum += weights[s];
    }

    if (loaded == 0)
        return false;

    // On the corners of empty slots the loaded neighbours share the weight evenly.
    for (int s = 0; s < 4; ++s)
    {
        if (sum < 1e-6f)
            weights[s] = slots[(std::size_t) s] != nullptr ? 1.0f / (float) loaded : 0.0f;
        else
            weights[s] /= sum;
    }

    return true;
}

void computeTiltWeights (float tilt, float weights[SpectralWavetable::maxHarmonics + 1]) noexcept
{
    const float exponent = 0.8f * juce::jlimit (-1.0f, 1.0f, tilt);
    weights[0] = 0.0f;

    for (int k = 1; k <= numHarmonics; ++k)
        weights[k] = std::pow ((float) k, exponent);
}

namespace
{
bool contributes (const pk::AnalyzedSample* sample, float weight) noexcept
{
    return sample != nullptr && weight > 0.0001f && hasSpectrum (*sample);
}
} // namespace

bool fusesAnySlot (const SampleSlots& slots, const float weights[4]) noexcept
{
    for (int s = 0; s < 4; ++s)
        if (contributes (slots[(std::size_t) s].get(), weights[s]))
            return true;

    return false;
}

// Runs on the audio thread.
void fuseSpectrum (const SampleSlots& slots, const float weights[4], float scan, int fusionMode,
                   const float tiltWeights[SpectralWavetable::maxHarmonics + 1],
                   float spectrumOut[SpectralWavetable::spectrumSize]) noexcept
{
    std::fill (spectrumOut, spectrumOut + SpectralWavetable::spectrumSize, 0.0f);
    float* re = spectrumOut;
    float* im = spectrumOut + (numHarmonics + 1);

    const pk::AnalyzedSample* taking[4] = {};
    float takingWeight[4] = {};
    int count = 0;
    float maxWeight = 0.0f;

    for (int s = 0; s < 4; ++s)
    {
        const auto* sample = slots[(std::size_t) s].get();

        if (contributes (sample, weights[s]))
        {
            taking[count] = sample;
            takingWeight[count++] = weights[s];
            maxWeight = std::max (maxWeight, weights[s]);
        }
    }

    if (count == 0)
    {
        writeSawtooth (im);
        applyTiltAndNormalise (re, im, tiltWeights);
        return;
    }

    float sumRe[numHarmonics + 1] = {};
    float sumIm[numHarmonics + 1] = {};
    float magnitude[numHarmonics + 1] = {};
    float logMagnitude[numHarmonics + 1] = {};
    const auto at = findFrames (scan);

    for (int t = 0; t < count; ++t)
    {
        const auto& sample = *taking[t];
        const float w = takingWeight[t];
        const float maxShare = w / maxWeight;
        const auto weighted = [w] (float sum, float v) { return sum + w * v; };

        accumulate (sumRe, sample.harmonicRe, at, weighted);
        accumulate (sumIm, sample.harmonicIm, at, weighted);

        if (fusionMode == 2)
            accumulate (magnitude, sample.harmonicMag, at, [maxShare] (float m, float v) { return std::max (m, maxShare * v); });
        else if (fusionMode == 1)
            accumulate (logMagnitude, sample.harmonicLogMag, at, weighted);
        else
            accumulate (magnitude, sample.harmonicMag, at, weighted);
    }

    for (int k = 1; k <= numHarmonics; ++k)
    {
        // Multiply is the weighted geometric mean of the magnitudes (the weights sum to 1).
        const float m = fusionMode == 1 ? std::max (0.0f, std::exp (logMagnitude[k]) - 0.0001f) : magnitude[k];
        const float h = std::sqrt (sumRe[k] * sumRe[k] + sumIm[k] * sumIm[k]);

        if (h > 1e-12f)
        {
            re[k] = m * sumRe[k] / h;
            im[k] = m * sumIm[k] / h;
        }
        else
        {
            re[k] = m;
        }
    }

    applyTiltAndNormalise (re, im, tiltWeights);
}

namespace
{
// Each level halves the bandwidth every two steps: a half-octave ladder of band limits. Built when the
// library loads rather than on first use, because the first use is on the audio thread and a guarded
// local static may take a lock there.
const std::array<int, SpectralWavetable::numLevels> levelHarmonicCounts = []
{
    std::array<int, SpectralWavetable::numLevels> c {};
    for (int l = 0; l < SpectralWavetable::numLevels; ++l)
        c[(std::size_t) l] = std::max (1, (int) std::lround (512.0 * std::pow (2.0, -l / 2.0)));
    return c;
}();
} // namespace

int levelHarmonics (int level) noexcept
{
    return levelHarmonicCounts[(std::size_t) juce::jlimit (0, SpectralWavetable::numLevels - 1, level)];
}

int chooseWavetableLevel (double frequency, double sampleRate) noexcept
{
    const double harmonicsBelowLimit = 0.47 * sampleRate / std::max (frequency, 1.0);

    for (int level = 0; level < SpectralWavetable::numLevels; ++level)
        if (harmonicsBelowLimit >= (double) levelHarmonics (level))
            return level;

    return SpectralWavetable::numLevels - 1;
}
