#pragma once

#include <vector>

/** The spectrum of a stretch of audio in which notes are held, and the partials in it, for
    checking the pitch a host's render plays.

    A partial of a detuned unison stack is a cluster of lines a few cents apart, none of which
    need sit on the note itself: the partial's frequency is the power centroid of the lines
    within 4 % of its strongest line, and that line is found with a zero-padded FFT of the
    Hann-windowed audio and a parabola through the log magnitudes around its peak bin. */
class HeldSpectrum
{
public:
    HeldSpectrum (const std::vector<float>& mono, double sampleRate);

    struct Partial
    {
        double lineHz = 0.0;    // the strongest line, interpolated
        double frequency = 0.0; // the power centroid of the cluster around it
        double power = 0.0;     // the cluster's power
    };

    /** The partial whose strongest line is the strongest between lowHz and highHz. */
    Partial strongestPartial (double lowHz, double highHz) const;

private:
    std::vector<float> power; // per bin, 0 ... Nyquist
    double binHz = 1.0;
};
