#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

/** Small synthetic audio and files for the tests: signals made in code, files written
    with JUCE's writers into a temporary folder, damaged files assembled byte by byte. */
namespace fixtures
{
using Channels = std::vector<std::vector<float>>;

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 0.5f);

/** Harmonics 1 .. count (those below Nyquist) of `frequency`, harmonic k at amplitude 1 / k. */
std::vector<float> harmonicTone (double frequency, double sampleRate, int numSamples, int count, float amplitude = 0.5f);

std::vector<float> noise (int numSamples, int seed, float amplitude = 0.5f);

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b);

/** A folder under the system's temporary folder, deleted with everything in it. */
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;
};

/** Writes the channels with the format that the file's extension names (wav, aiff, flac, ogg);
    qualityOptionIndex picks among the format's quality options (the Ogg Vorbis bit rates). */
void writeAudioFile (const juce::File& file, const Channels& channels, double sampleRate, int bitsPerSample = 16,
                     int qualityOptionIndex = 0);

/** `seconds` of harmonicTone (`harmonics` harmonics of `frequency`) written as a mono 16-bit file
    by writeAudioFile; returns the file. */
juce::File writeTone (const juce::File& file, double frequency, double seconds, int harmonics,
                      double sampleRate = 44100.0);

/** Encodes a 16-bit WAV of the channels with the system's lame encoder; false when lame is missing. */
bool writeMp3File (const juce::File& file, const Channels& channels, double sampleRate, const TempFolder& scratch);

/** A RIFF/WAVE file with a hand-made "fmt " chunk (format 1 = PCM, 3 = float) whose data chunk
    claims `claimedDataBytes` but holds only `data`. */
juce::MemoryBlock wavBytes (std::uint16_t format, std::uint16_t channels, std::uint32_t sampleRate,
                            std::uint16_t bitsPerSample, std::uint32_t claimedDataBytes, const juce::MemoryBlock& data);

/** A mono AIFC file with 32-bit float ("fl32") samples. */
juce::MemoryBlock floatAiffBytes (std::uint32_t sampleRate, const std::vector<float>& samples);

/** An AIFF whose COMM chunk names these values and that has no sound data chunk. */
juce::MemoryBlock aiffHeaderOnly (std::uint16_t channels, std::uint32_t frames, std::uint16_t bitsPerSample,
                                  std::uint32_t sampleRate);

juce::MemoryBlock floatBytes (const std::vector<float>& samples);

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

/** Open file descriptors of this process. */
int openFileCount();

/** Bytes the heap currently hands out. */
std::size_t heapBytesInUse();
} // namespace fixtures
