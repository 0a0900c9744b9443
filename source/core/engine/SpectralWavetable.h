#pragma once

#include "core/engine/RealInverseFft.h"
#include "core/samples/SampleSlots.h"

/** Turns a complex spectrum of up to 512 harmonics into one band-limited single cycle of 2048 samples
    (plus a wrap sample) by an inverse FFT.

    A spectrum is 513 real parts followed by 513 imaginary parts; index k is harmonic k, index 0 (DC) is
    ignored. The gain is calibrated at construction so that a harmonic of amplitude 1 gives a sinusoid of
    peak 1 whatever scaling the FFT engine uses. The engine, each offline render and the wave display own
    one each; building is not reentrant. Making one plans its transform (allocating, on any thread but the
    audio thread); building with it allocates nothing. */
class SpectralWavetable
{
public:
    static constexpr int tableSize = 2048;
    static constexpr int tableLength = tableSize + 1; // the extra sample repeats sample 0 for interpolation
    static constexpr int maxHarmonics = pk::AnalyzedSample::numHarmonics;
    static constexpr int spectrumSize = 2 * (maxHarmonics + 1);
    static constexpr int numLevels = 19;

    SpectralWavetable();

    SpectralWavetable (const SpectralWavetable&) = delete;
    SpectralWavetable& operator= (const SpectralWavetable&) = delete;

    /** Synthesises the cycle of the first harmonicCount harmonics (clamped to 1 ... 512), with the top
        quarter faded out, into table[0 ... 2048]. Runs on the audio thread; allocates nothing. */
    void build (const float* spectrum, int harmonicCount, float* table) noexcept;

    float getScale() const noexcept { return scale; }

private:
    RealInverseFft fft { tableSize };
    float scale = 1.0f;
};

/** Bilinear weights of the loaded slots for a blend position (slot 0 at (0, 0), 1 at (1, 0), 2 at (0, 1),
    3 at (1, 1)). The loaded slots' weights sum to 1; false (all weights 0) when no slot is loaded. */
bool computeBlendWeights (const SampleSlots& slots, float x, float y, float weights[4]) noexcept;

/** Per-harmonic gains k^(0.8 × tilt), tilt clamped to [-1, 1]; weights[0] is 0. */
void computeTiltWeights (float tilt, float weights[SpectralWavetable::maxHarmonics + 1]) noexcept;

/** True when some slot adds to the fused spectrum: loaded, analysed and weighted above 0.0001. Without one
    the fused spectrum depends on the tilt alone. */
bool fusesAnySlot (const SampleSlots& slots, const float weights[4]) noexcept;

/** The slots' spectra at the scan position, combined by fusion mode (0 Blend, 1 Multiply, 2 Max), tilted
    and normalised to an RMS of 0.25 over the full cycle. Without a contributing slot it is a falling
    sawtooth. Runs on the audio thread; allocates nothing. */
void fuseSpectrum (const SampleSlots& slots, const float weights[4], float scan, int fusionMode,
                   const float tiltWeights[SpectralWavetable::maxHarmonics + 1],
                   float spectrumOut[SpectralWavetable::spectrumSize]) noexcept;

/** Harmonics kept by band-limit level 0 ... 18: max (1, round (512 × 2^(-level / 2))). */
int levelHarmonics (int level) noexcept;

/** The first level whose highest harmonic stays at or below 0.47 × sampleRate for this note frequency. */
int chooseWavetableLevel (double frequency, double sampleRate) noexcept;
