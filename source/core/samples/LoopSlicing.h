#pragma once

#include "core/samples/AnalyzedSample.h"

#include <array>
#include <memory>

namespace pk
{
/** Five positions [0, b1, b2, b3, numSamples]: three cuts near the quarter points, each moved
    to the strongest nearby rise in 10 ms loudness (half a frame before it), so that a part
    starts on a hit. Each cut lies at least one frame after the previous one. */
std::array<int, 5> findSliceBoundaries (const float* data, int numSamples, double sampleRate);

/** Reads the loop (its first 20 s, mixed to mono), cuts it into four parts and analyses each
    as a sample named "<file name> 1/4" to "<file name> 4/4". A part the analysis rejects is
    an empty entry. Sets error ("Couldn't read <file>", "<file> is too short to slice" below
    0.4 s, "<file> is silent" when every part was rejected) and returns four empty entries on
    failure; otherwise leaves error untouched. Message thread; allocates. */
std::array<std::shared_ptr<const AnalyzedSample>, 4> sliceLoop (const juce::File& file, juce::String& error);
} // namespace pk
