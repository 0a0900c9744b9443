#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace pk
{
/** One analysed sample: a cleaned mono copy of the audio plus its pitch, its harmonic
    spectrum at 32 moments of its active part and a 256-point outline for drawing.

    Made only by the analysis and immutable once handed out; always shared through a
    std::shared_ptr, so the audio thread may read it without a lock. */
struct AnalyzedSample
{
    static constexpr int numFrames = 32;
    static constexpr int numHarmonics = 512;
    static constexpr int tableSize = numFrames * numHarmonics;
    static constexpr int overviewSize = 256;

    juce::String name;
    std::vector<float> audio;
    double sampleRate = 44100.0;
    int regionStart = 0;
    int regionEnd = 0;
    bool pitched = false;
    float frequency = 130.81f;
    float analysisF0 = 55.0f;
    std::vector<float> harmonicRe;     // frame * 512 + (harmonic - 1)
    std::vector<float> harmonicIm;
    std::vector<float> harmonicMag;
    std::vector<float> harmonicLogMag; // ln (magnitude + 0.0001)
    std::vector<float> overview;

    /** Corrects `frequency` around the voted pitch; called by the analysis only. */
    void refinePitch();

    /** "Unpitched", or the note name with octave (middle C is C3) and the cents when off by more than 9. */
    juce::String getPitchText() const;
};
} // namespace pk
