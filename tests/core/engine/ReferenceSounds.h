#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The sounds the engine must keep playing while its code changes: the Lead reference design and one
    design of each of the 13 sound types, each without slots and with four hand-made samples loaded,
    holding a chord for half a second at 48 kHz in 512-sample blocks. The test renders them again and
    compares them with the kept data; renew_reference_sounds rewrites that data after a deliberate
    change of sound. */
namespace referencesounds
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numFrames = 24000; // 0.5 s
constexpr int numRenders = 28;

/** "lead-reference-0-slots", "kick-4-slots", ...: names the render in failure messages. */
juce::String renderName (int index);

/** Render `index` (0 ... numRenders - 1) as interleaved stereo, numFrames frames. */
std::vector<float> render (int index);

/** All renders one after the other, each as `render` gives it, packed losslessly into a
    compressed file. */
juce::MemoryBlock pack (const std::vector<std::vector<float>>& renders);

/** The renders of a packed file; empty when the file is damaged or of another shape. */
std::vector<std::vector<float>> unpack (const juce::MemoryBlock& packed);
} // namespace referencesounds
