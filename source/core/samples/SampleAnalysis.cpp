/*
 * Turns raw mono audio into a finished AnalyzedSample. analyzeSample works on its own copy: it
 * cleans, normalises and trims the audio, finds the active region, lets the pitch code vote and
 * refine, and then fills the harmonic tables and the outline. Each stage reads fields that earlier
 * ones set, so the order matters: the region comes before the pitch, and the pitch before the
 * harmonics. The object is private to the call until it is returned as const.
 */
#include "core/samples/SampleAnalysis.h"

#include "core/samples/HannWindow.h"
#include "core/samples/PitchDetection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace pk
{
namespace
{
constexpr int leadInSamples = 32;
constexpr int minimumLength = 64;
constexpr int regionBlockSize = 1024;
constexpr int minimumRegion = 4096;

constexpr int spectrumOrder = 13;
constexpr int spectrumSize = 1 << spectrumOrder;
constexpr int spectrumBins = spectrumSize / 2;
// The window reaches 2048 samples before its position and 6144 after it, so its centre is the
// middle of the 4096 samples that start at the position.
constexpr int windowLead = spectrumSize / 4; // the window starts this far before its frame position

/** Subtracts the mean and returns the largest absolute value left. */
float removeDcOffset (std::vector<float>& work) noexcept
{
    double sum = 0.0;

    for (auto x : work)
        sum += x;

    // Needs a non-empty vector; analyzeSample has already refused anything under 64 samples.
    const auto mean = static_cast<float> (sum / static_cast<double> (work.size()));
    float peak = 0.0f;

    for (auto& x : work)
    {
        x -= mean;
        peak = std::max (peak, std::abs (x));
    }

    return peak;
}

/** Index of the first sample to keep: 32 samples before the first one at or above 0.002. */
int findTrimStart (const std::vector<float>& work) noexcept
{
    const auto first = std::find_if (work.begin(), work.end(), [] (float x) { return std::abs (x) >= 0.002f; });
    // A first loud sample at 1000 gives 968; one at 20 gives 0 instead of a negative index.
    return std::max (0, static_cast<int> (first - work.begin()) - leadInSamples);
}

/** End of the active region: the end of the last 1024-sample block louder than 1 % of the
    loudest block, but never shorter than 4096 samples (or the whole sample). */
int findRegionEnd (const std::vector<float>& audio)
{
    const auto length = static_cast<int> (audio.size());
    // Rounded up so that a short last block counts: 2500 samples make 3 blocks, the last of 452.
    const int numBlocks = (length + regionBlockSize - 1) / regionBlockSize;
    std::vector<float> rms (static_cast<size_t> (numBlocks));

    for (int b = 0; b < numBlocks; ++b)
    {
        const int begin = b * regionBlockSize;
        const int end = std::min (begin + regionBlockSize, length);
        double sum = 0.0;

        for (int i = begin; i < end; ++i)
            sum += static_cast<double> (audio[(size_t) i]) * audio[(size_t) i];

        // Divides by the block's real length, otherwise a short last block would look quieter than
        // it is.
        rms[(size_t) b] = static_cast<float> (std::sqrt (sum / (end - begin)));
    }

    const float maxRms = *std::max_element (rms.begin(), rms.end());
    int last = 0;

    for (int b = 0; b < numBlocks; ++b)
        if (rms[(size_t) b] > 0.01f * maxRms)
            last = b;

    // If block 1 is the last loud one in a long sample, the end would be 2048 and is raised to
    // 4096.
    return std::max (std::min (regionBlockSize * last + regionBlockSize, length), std::min (length, minimumRegion));
}

int clampBin (double bin) noexcept
{
    // Bin 0, the constant part, is left out, and the top bin is the one at Nyquist. Clamping
    // before the cast keeps huge values within int range.
    return static_cast<int> (std::clamp (bin, 1.0, static_cast<double> (spectrumBins)));
}

/** Measures the harmonics of one transformed frame into the tables and returns the frame's
    summed harmonic energy. Harmonics whose band starts at or above Nyquist stay 0. */
double measureHarmonics (AnalyzedSample& sample, const std::vector<float>& spectrum, int frame)
{
    const float f0 = sample.analysisF0;
    const double binHz = sample.sampleRate / spectrumSize;
    const double nyquist = sample.sampleRate / 2;
    double frameEnergy = 0.0;

    // Each harmonic owns the band from half an f0 below it to half an f0 above. At 44.1 kHz and 55
    // Hz the bins are about 5.38 Hz wide, so harmonic 1 takes bins 6 to 15 and harmonic 2 bins 16
    // to 25; the loop ends after harmonic 401.
    for (int h = 1; h <= AnalyzedSample::numHarmonics && (h - 0.5) * f0 < nyquist; ++h)
    {
        int lo = clampBin (std::ceil ((h * f0 - f0 / 2) / binHz));
        int hi = clampBin (std::floor ((h * f0 + f0 / 2) / binHz));

        // A band narrower than a bin may contain none. With 80 Hz bins and f0 = 55, harmonic 2
        // spans 82.5 to 137.5 Hz, giving lo = 2 and hi = 1, so the nearest bin, 1, is used.
        if (hi < lo)
            lo = hi = clampBin (std::round (h * f0 / binHz));

        double energy = 0.0;
        int peakBin = lo;
        // Starts below zero so that even a silent band takes its first bin.
        float peakPower = -1.0f;

        for (int b = lo; b <= hi; ++b)
        {
            const float re = spectrum[(size_t) (2 * b)];
            const float im = spectrum[(size_t) (2 * b + 1)];
            const float power = re * re + im * im;
            energy += power;

            if (power > peakPower)
            {
                peakPower = power;
                peakBin = b;
            }
        }

        // The magnitude covers the energy of the whole band, while the phase comes from its
        // strongest bin alone.
        const auto mag = static_cast<float> (std::sqrt (energy));
        const float phase = std::atan2 (spectrum[(size_t) (2 * peakBin + 1)], spectrum[(size_t) (2 * peakBin)]);
        const auto index = (size_t) (frame * AnalyzedSample::numHarmonics + h - 1);
        sample.harmonicMag[index] = mag;
        sample.harmonicRe[index] = std::cos (phase) * mag;
        sample.harmonicIm[index] = std::sin (phase) * mag;
        frameEnergy += energy;
    }

    return frameEnergy;
}

/** Scales every frame to unit energy, treating frames quieter than 0.1 % of the loudest as
    if they had 0.1 %, so near-silent frames are not blown up into noise. */
void normaliseFrames (AnalyzedSample& sample, const std::array<double, AnalyzedSample::numFrames>& frameEnergy)
{
    const double maxEnergy = *std::max_element (frameEnergy.begin(), frameEnergy.end());

    for (int f = 0; f < AnalyzedSample::numFrames; ++f)
    {
        // With a loudest energy of 4 the floor is 0.004, so a frame of 0.001 ends at 0.25 instead
        // of 1. The tiny constant prevents a division by zero when every frame is silent.
        const auto scale = static_cast<float> (1.0 / std::sqrt (std::max (0.001 * maxEnergy, frameEnergy[(size_t) f]) + 1e-20));

        for (int k = 0; k < AnalyzedSample::numHarmonics; ++k)
        {
            const auto index = (size_t) (f * AnalyzedSample::numHarmonics + k);
            sample.harmonicMag[index] *= scale;
            sample.harmonicRe[index] *= scale;
            sample.harmonicIm[index] *= scale;
            // The added constant keeps the logarithm finite: an empty harmonic becomes about
            // -9.21.
            sample.harmonicLogMag[index] = std::log (sample.harmonicMag[index] + 0.0001f);
        }
    }
}

/** 32 windowed FFT frames spread evenly over the active region, each reduced to 512 harmonics
    of analysisF0. */
void analyseHarmonics (AnalyzedSample& sample)
{
    juce::dsp::FFT fft (spectrumOrder);
    std::vector<float> window ((size_t) spectrumSize);

    for (int i = 0; i < spectrumSize; ++i)
        window[(size_t) i] = hannWindow (i, spectrumSize);

    // The zeros are needed because measureHarmonics does not write the harmonics above Nyquist.
    for (auto* table : { &sample.harmonicRe, &sample.harmonicIm, &sample.harmonicMag, &sample.harmonicLogMag })
        table->assign ((size_t) AnalyzedSample::tableSize, 0.0f);

    // The transform works in place and needs twice its size in floats for the complex result. That
    // result overwrites the input, so the buffer is cleared for every frame.
    std::vector<float> buffer ((size_t) (2 * spectrumSize));
    std::array<double, AnalyzedSample::numFrames> frameEnergy {};
    const auto length = static_cast<int> (sample.audio.size());
    const int span = std::max (0, sample.regionEnd - sample.regionStart - minimumRegion);

    for (int f = 0; f < AnalyzedSample::numFrames; ++f)
    {
        // A region of 35096 samples leaves a span of 31000, so frames lie 1000 apart. A region of
        // 4096 or less puts all frames at the same position.
        const auto offset = static_cast<int> (std::lround (static_cast<double> (f) * span / (AnalyzedSample::numFrames - 1)));
        const int first = sample.regionStart + offset - windowLead;
        std::fill (buffer.begin(), buffer.end(), 0.0f);

        for (int k = 0; k < spectrumSize; ++k)
        {
            const int s = first + k;

            // Parts of the window outside the audio stay 0; the first frame begins at -2048.
            if (s >= 0 && s < length)
                buffer[(size_t) k] = sample.audio[(size_t) s] * window[(size_t) k];
        }

        fft.performRealOnlyForwardTransform (buffer.data(), true);
        frameEnergy[(size_t) f] = measureHarmonics (sample, buffer, f);
    }

    normaliseFrames (sample, frameEnergy);
}

/** The peak absolute value of each 1/256 of the audio; every point covers at least one sample. */
void makeOverview (AnalyzedSample& sample)
{
    const auto length = static_cast<juce::int64> (sample.audio.size());
    sample.overview.assign ((size_t) AnalyzedSample::overviewSize, 0.0f);

    for (int x = 0; x < AnalyzedSample::overviewSize; ++x)
    {
        // The 64-bit product matters: 256 * length exceeds int from 8388608 samples on. With under
        // 256 samples, neighbouring points repeat a sample, as the range is kept at least one
        // long.
        const auto a = (x * length) / AnalyzedSample::overviewSize;
        const auto b = std::min (std::max (a + 1, ((x + 1) * length) / AnalyzedSample::overviewSize), length);
        float peak = 0.0f;

        for (auto i = a; i < b; ++i)
            peak = std::max (peak, std::abs (sample.audio[(size_t) i]));

        sample.overview[(size_t) x] = peak;
    }
}
} // namespace

void zeroNonFiniteSamples (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (data[i]))
            data[i] = 0.0f;
}

std::shared_ptr<const AnalyzedSample> analyzeSample (const float* data, int numSamples, double sampleRate,
                                               const juce::String& name)
{
    // The negated comparison also rejects a NaN rate.
    if (data == nullptr || numSamples < minimumLength || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return {};

    auto sample = std::make_shared<AnalyzedSample>();
    sample->name = name;
    sample->sampleRate = sampleRate;

    std::vector<float> work (data, data + numSamples);
    // Must come before the mean is taken, as a single NaN would spread through it to every sample.
    zeroNonFiniteSamples (work.data(), numSamples);

    // A peak that overflowed while removing the offset is as unusable as silence.
    const float peak = removeDcOffset (work);

    if (peak < 0.00001f || ! std::isfinite (peak))
        return {};

    // Scaling first makes the trim threshold relative to the peak, so quiet and loud recordings
    // are trimmed alike.
    const float gain = 0.95f / peak;

    for (auto& x : work)
        x *= gain;

    const int start = findTrimStart (work);

    // Exactly 64 samples pass the first check but end here, so at least 65 remain for the later
    // stages.
    if (start >= numSamples - minimumLength)
        return {};

    sample->audio.assign (work.begin() + start, work.end());
    sample->regionStart = 0;
    sample->regionEnd = findRegionEnd (sample->audio);

    if (const auto voted = votePitch (sample->audio, sample->regionEnd, sampleRate))
    {
        sample->pitched = true;
        sample->frequency = *voted;
        sample->refinePitch();
    }

    // Read only after refinePitch, which may change frequency. Without a pitch, a fixed 55 Hz grid
    // is measured and frequency keeps its default.
    sample->analysisF0 = sample->pitched ? sample->frequency : 55.0f;
    analyseHarmonics (*sample);
    makeOverview (*sample);
    return sample;
}
} // namespace pk
