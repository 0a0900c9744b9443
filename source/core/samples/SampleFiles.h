#pragma once

#include "core/samples/AnalyzedSample.h"

#include <memory>
#include <vector>

namespace pk
{
/** True for an existing file (not a folder) named .wav, .aif, .aiff, .flac, .ogg, .mp3, .m4a
    or .caf, in any case. The slot's drop test; some of these may still fail to read. */
bool isSupportedAudioFile (const juce::File& file);

/** Reads at most the first 20 s of every channel of the file and averages them to mono. On
    failure sets error to "Couldn't read " + the file name and leaves mono and sampleRate as
    they were. Headers are not trusted: a rate that is not a finite number in (0, 655 350 Hz]
    (the fastest that FLAC, and so the saved state, can keep),
    more than 256 channels, or sample sizes outside 8 to 32 bits count as unreadable, as does
    running out of memory. Message thread or any other; allocates. */
bool readAudioFile (const juce::File& file, std::vector<float>& mono, double& sampleRate, juce::String& error);

/** Reads (as readAudioFile) and analyses the file under its name without extension. On failure
    returns nothing and sets error: "Couldn't read <file>" or "<file> is silent or too short". */
std::shared_ptr<const AnalyzedSample> loadSampleFile (const juce::File& file, juce::String& error);

/** The sample's audio as a finished 16-bit mono FLAC stream; empty when no FLAC writer can be
    made for it (or the encoder fails). */
juce::MemoryBlock encodeSampleFlac (const AnalyzedSample& sample);

/** Reads a stream made by encodeSampleFlac and analyses it anew under `name`. Empty when the
    block is not readable FLAC, claims no samples, or its audio is unusable; never reads more
    than 20 s, whatever the stream's header claims. */
std::shared_ptr<const AnalyzedSample> decodeSampleFlac (const juce::MemoryBlock& flac, const juce::String& name);
} // namespace pk
