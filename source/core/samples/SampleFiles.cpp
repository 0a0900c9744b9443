#include "core/samples/SampleFiles.h"

#include "core/samples/SampleAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace pk
{
namespace
{
constexpr double maxSeconds = 20.0;

// Beyond these a header is damaged or hostile rather than merely unusual: real sample files
// stay far inside them, and JUCE's own readers stall or divide by zero on frames outside them.
// The rate's limit is FLAC's: the saved state keeps every sample as FLAC, and a faster sample
// would load now and then be lost, without a word, on the next reload of the project.
constexpr double maxSampleRate = 655350.0;
constexpr unsigned int maxChannels = 256;
constexpr unsigned int minBitsPerSample = 8;
constexpr unsigned int maxBitsPerSample = 32;

constexpr int readChunkFrames = 4096;

juce::String unreadableText (const juce::File& file)
{
    return "Couldn't read " + file.getFileName();
}

bool hasSaneHeader (const juce::AudioFormatReader& reader) noexcept
{
    return std::isfinite (reader.sampleRate) && reader.sampleRate > 0.0 && reader.sampleRate <= maxSampleRate
           && reader.numChannels <= maxChannels
           && reader.bitsPerSample >= minBitsPerSample && reader.bitsPerSample <= maxBitsPerSample;
}

/** min(trunc(20 s x rate), length) in 64 bits, never negative; the rate is already checked,
    so the result stays below 15.4 million frames. */
int framesToRead (const juce::AudioFormatReader& reader) noexcept
{
    const auto limit = static_cast<juce::int64> (reader.sampleRate * maxSeconds);
    return static_cast<int> (std::clamp (reader.lengthInSamples, static_cast<juce::int64> (0), limit));
}

/** The plain average of every channel of the first `count` frames, read in chunks so that the
    channel count never multiplies the memory needed. Frames the reader fails to deliver stay 0. */
std::vector<float> readMono (juce::AudioFormatReader& reader, int count)
{
    const auto channels = static_cast<int> (std::max (1u, reader.numChannels));
    std::vector<float> mono ((size_t) std::max (1, count), 0.0f);
    juce::AudioBuffer<float> chunk (channels, readChunkFrames);

    for (int start = 0; start < count; start += readChunkFrames)
    {
        const int frames = std::min (readChunkFrames, count - start);
        chunk.clear();

        if (! reader.read (chunk.getArrayOfWritePointers(), channels, start, frames))
            break;

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = chunk.getWritePointer (c);
            zeroNonFiniteSamples (samples, frames);

            for (int j = 0; j < frames; ++j)
                mono[(size_t) (start + j)] += samples[j] / static_cast<float> (channels);
        }
    }

    return mono;
}

/** Hands `stream` to a reader or writer when it was made and keeps ownership otherwise: JUCE's
    factories take over the stream only on success. */
template <typename Made, typename Stream>
std::unique_ptr<Made> adoptStream (Made* made, std::unique_ptr<Stream>& stream)
{
    if (made != nullptr)
        stream.release();

    return std::unique_ptr<Made> (made);
}
} // namespace

bool isSupportedAudioFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile()
           && file.hasFileExtension ("wav;aif;aiff;flac;ogg;mp3;m4a;caf");
}

bool readAudioFile (const juce::File& file, std::vector<float>& mono, double& sampleRate, juce::String& error)
{
    try
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader != nullptr && hasSaneHeader (*reader))
        {
            mono = readMono (*reader, framesToRead (*reader));
            sampleRate = reader->sampleRate;
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
    }

    error = unreadableText (file);
    return false;
}

std::shared_ptr<const AnalyzedSample> loadSampleFile (const juce::File& file, juce::String& error)
{
    std::vector<float> mono;
    double sampleRate = 0.0;

    if (! readAudioFile (file, mono, sampleRate, error))
        return {};

    try
    {
        if (auto sample = analyzeSample (mono.data(), static_cast<int> (mono.size()), sampleRate,
                                         file.getFileNameWithoutExtension()))
            return sample;

        error = file.getFileName() + " is silent or too short";
    }
    catch (const std::bad_alloc&)
    {
        error = unreadableText (file);
    }

    return {};
}

juce::MemoryBlock encodeSampleFlac (const AnalyzedSample& sample)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        juce::FlacAudioFormat flac;
        auto writer = adoptStream (flac.createWriterFor (stream.get(), sample.sampleRate, 1, 16, {}, 0), stream);

        if (writer == nullptr)
            return {};

        const float* channels[] = { sample.audio.data() };

        if (! writer->writeFromFloatArrays (channels, 1, static_cast<int> (sample.audio.size())))
            return {};
    } // the writer finishes the stream and trims the block when it goes

    return block;
}

std::shared_ptr<const AnalyzedSample> decodeSampleFlac (const juce::MemoryBlock& flac, const juce::String& name)
{
    try
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (flac, false);
        juce::FlacAudioFormat format;
        auto reader = adoptStream (format.createReaderFor (stream.get(), false), stream);

        if (reader == nullptr || ! hasSaneHeader (*reader))
            return {};

        // A stored sample is never longer than 20 s: a longer claim is damage.
        const int length = framesToRead (*reader);

        if (length <= 0)
            return {};

        std::vector<float> audio ((size_t) length, 0.0f);
        float* channels[] = { audio.data() };

        if (! reader->read (channels, 1, 0, length))
            std::fill (audio.begin(), audio.end(), 0.0f);

        return analyzeSample (audio.data(), length, reader->sampleRate, name);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
} // namespace pk
