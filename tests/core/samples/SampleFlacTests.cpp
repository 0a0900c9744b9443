#include "core/samples/SampleAnalysis.h"
#include "core/samples/SampleFiles.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::shared_ptr<const pk::AnalyzedSample> makeSample (double sampleRate = 44100.0, int seconds = 1)
{
    const auto tone = fixtures::harmonicTone (220, sampleRate, (int) sampleRate * seconds, 8);
    return pk::analyzeSample (tone.data(), (int) tone.size(), sampleRate, "Stored");
}

/** The stream's samples as a plain FLAC read gives them, without any analysis. */
std::vector<float> plainDecode (const juce::MemoryBlock& flac)
{
    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (flac, false), true));

    if (reader == nullptr)
        return {};

    std::vector<float> samples ((size_t) reader->lengthInSamples);
    float* channels[] = { samples.data() };
    reader->read (channels, 1, 0, (int) samples.size());
    return samples;
}

/** Rewrites the 36-bit total sample count of the stream's STREAMINFO block. */
juce::MemoryBlock withClaimedLength (juce::MemoryBlock flac, std::uint64_t totalSamples)
{
    auto* bytes = static_cast<std::uint8_t*> (flac.getData());
    bytes[21] = (std::uint8_t) ((bytes[21] & 0xf0) | ((totalSamples >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = (std::uint8_t) ((totalSamples >> (24 - 8 * i)) & 0xff);

    return flac;
}

/** A leaked stream costs at least 48 bytes a call: 1000 calls would grow the heap by 48 kB. */
template <typename Call>
std::size_t heapGrowthOver (int repeats, Call&& call)
{
    for (int i = 0; i < 20; ++i)
        call(); // let lazily built statics and the allocator's pools settle first

    const auto before = fixtures::heapBytesInUse();

    for (int i = 0; i < repeats; ++i)
        call();

    const auto after = fixtures::heapBytesInUse();
    return after > before ? after - before : 0;
}
} // namespace

TEST (SampleFlac, RoundTripGivesTheAnalysisOfThe16BitAudio)
{
    const auto original = makeSample();
    ASSERT_NE (original, nullptr);

    const auto flac = pk::encodeSampleFlac (*original);
    ASSERT_GT (flac.getSize(), 4u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (flac.getData()), 4), "fLaC");

    // The stream holds the stored audio on the 16-bit grid, within one step of it.
    const auto stored = plainDecode (flac);
    ASSERT_EQ (stored.size(), original->audio.size());

    for (size_t i = 0; i < stored.size(); ++i)
    {
        const double code = stored[i] * 2147483647.0 / 65536.0;
        ASSERT_NEAR (code, std::round (code), 1e-3) << i;
        ASSERT_NEAR (stored[i], original->audio[i], 1.0 / 32768.0) << i;
    }

    // Decoding analyses exactly that audio anew, under the given name.
    const auto decoded = pk::decodeSampleFlac (flac, "Restored");
    const auto expected = pk::analyzeSample (stored.data(), (int) stored.size(), 44100.0, "Restored");
    ASSERT_NE (decoded, nullptr);
    ASSERT_NE (expected, nullptr);
    EXPECT_EQ (decoded->name, "Restored");
    EXPECT_EQ (decoded->audio, expected->audio);
    EXPECT_EQ (decoded->harmonicMag, expected->harmonicMag);
    EXPECT_EQ (decoded->frequency, expected->frequency);
    EXPECT_EQ (decoded->sampleRate, 44100.0);

    EXPECT_EQ (decoded->pitched, original->pitched);
    EXPECT_NEAR (decoded->frequency, original->frequency, 0.05f);
    EXPECT_EQ (decoded->regionEnd, original->regionEnd);
}

TEST (SampleFlac, RejectsBlocksThatAreNotFlac)
{
    const auto notFlac = juce::MemoryBlock ("RIFF1234WAVEfmt garbage garbage", 31);
    const auto truncated = juce::MemoryBlock (pk::encodeSampleFlac (*makeSample()).getData(), 20);

    for (const auto& block : { juce::MemoryBlock(), notFlac, truncated })
        EXPECT_EQ (pk::decodeSampleFlac (block, "x"), nullptr) << block.getSize();
}

TEST (SampleFlac, NeverReadsMoreThan20SecondsWhateverTheStreamClaims)
{
    const auto flac = pk::encodeSampleFlac (*makeSample());

    // 2^32 - 1 samples would be 16 GiB of floats; a stored sample is at most 20 s long.
    const auto huge = pk::decodeSampleFlac (withClaimedLength (flac, 0xffffffffu), "Huge");
    ASSERT_NE (huge, nullptr);
    EXPECT_LE (huge->audio.size(), 882000u);
    EXPECT_TRUE (huge->pitched);
}

TEST (SampleFlac, StreamWithoutSamplesIsNoSample)
{
    pk::AnalyzedSample empty;
    const auto flac = pk::encodeSampleFlac (empty);
    ASSERT_GT (flac.getSize(), 0u);
    EXPECT_EQ (pk::decodeSampleFlac (flac, "Empty"), nullptr);

    // An unknown length (0 in the header) is measured from the stream itself.
    const auto unknown = pk::decodeSampleFlac (withClaimedLength (pk::encodeSampleFlac (*makeSample()), 0), "Unknown");
    ASSERT_NE (unknown, nullptr);
    EXPECT_EQ (unknown->audio.size(), makeSample()->audio.size());
}

TEST (SampleFlac, RefusedWriterGivesAnEmptyBlockAndLeaksNothing)
{
    // FLAC cannot describe a rate of 2 MHz.
    const auto sample = makeSample (2000000.0, 1);
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (pk::encodeSampleFlac (*sample).getSize(), 0u);

    EXPECT_LT (heapGrowthOver (1000, [&] { pk::encodeSampleFlac (*sample); }), 8192u);
}

TEST (SampleFlac, RefusedReaderLeaksNothing)
{
    const auto notFlac = juce::MemoryBlock ("not a flac stream at all", 24);
    EXPECT_LT (heapGrowthOver (1000, [&] { pk::decodeSampleFlac (notFlac, "x"); }), 8192u);
}
