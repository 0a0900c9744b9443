#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

// A hand-made MPEG-1 Layer III stream, 44.1 kHz, 128 kbit/s, two channels. The left channel
// is silent; the right one has one spectral line in band 0 and one in band 21, so its last
// non-zero band is 21 and intensity stereo has no band left to act on.

namespace
{
class BitWriter
{
public:
    void write (uint32_t value, int numBits)
    {
        for (int bit = numBits - 1; bit >= 0; --bit)
        {
            if (bitCount % 8 == 0)
                bytes.push_back (0);
            if ((value >> bit) & 1u)
                bytes.back() |= (uint8_t) (0x80u >> (bitCount % 8));
            ++bitCount;
        }
    }

    std::vector<uint8_t> bytes;
    int bitCount = 0;
};

constexpr int frameBytes = 417;     // 144 * 128000 / 44100, no padding
constexpr int pairsPerGranule = 288;
constexpr int lineInBand21 = 420;   // bands of 44.1 kHz: band 21 holds lines 418 to 575

// Huffman table 1 codes a pair (x, y) of magnitudes up to 1: (0,0) is "1", (1,0) is "01"
// followed by x's sign bit.
int rightChannelBits (BitWriter* out)
{
    int bits = 0;
    for (int pair = 0; pair < pairsPerGranule; ++pair)
    {
        const bool nonZero = pair == 0 || pair == lineInBand21 / 2;
        if (out != nullptr)
            nonZero ? out->write (0b010, 3) : out->write (1, 1);
        bits += nonZero ? 3 : 1;
    }
    return bits;
}

void writeGranuleSideInfo (BitWriter& out, bool carriesLines)
{
    out.write (carriesLines ? (uint32_t) rightChannelBits (nullptr) : 0u, 12); // part2_3_length
    out.write (carriesLines ? (uint32_t) pairsPerGranule : 0u, 9);           // big_values
    out.write (190, 8);                                                     // global_gain
    out.write (0, 4);                                                       // no scale factors
    out.write (0, 1);                                                       // long blocks
    for (int region = 0; region < 3; ++region)
        out.write (carriesLines ? 1u : 0u, 5);                              // table select
    out.write (0, 4 + 3);                                                   // region counts
    out.write (0, 3);                                                       // preflag, scale, count1 table
}

std::vector<uint8_t> makeFrame (bool intensityStereo)
{
    BitWriter out;
    out.write (0xfffb, 16);                                  // sync, MPEG-1, Layer III, no CRC
    out.write (0x90, 8);                                     // 128 kbit/s, 44.1 kHz
    out.write (intensityStereo ? 0x50u : 0x00u, 8);          // joint stereo with intensity, or stereo
    out.write (0, 9 + 3 + 4 + 4);                            // main data here, no scale factor reuse

    for (int granule = 0; granule < 2; ++granule)
    {
        writeGranuleSideInfo (out, false);
        writeGranuleSideInfo (out, true);
    }

    for (int granule = 0; granule < 2; ++granule)
        rightChannelBits (&out);

    out.bytes.resize (frameBytes, 0);
    return out.bytes;
}

juce::AudioBuffer<float> decode (bool intensityStereo)
{
    juce::MemoryBlock file;
    const auto frame = makeFrame (intensityStereo);
    for (int i = 0; i < 12; ++i)
        file.append (frame.data(), frame.size());

    juce::MP3AudioFormat mp3;
    std::unique_ptr<juce::AudioFormatReader> reader (
        mp3.createReaderFor (new juce::MemoryInputStream (file, true), true));
    EXPECT_NE (reader, nullptr);
    if (reader == nullptr)
        return {};

    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->lengthInSamples, 0);
    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
    EXPECT_TRUE (reader->read (&samples, 0, samples.getNumSamples(), 0, true, true));
    return samples;
}
} // namespace

TEST (Mp3IntensityStereo, LastBandTwentyOneLeavesBothChannelsAsCoded)
{
    const auto plain = decode (false);
    const auto intensity = decode (true);
    ASSERT_EQ (plain.getNumSamples(), intensity.getNumSamples());
    ASSERT_GT (plain.getNumSamples(), 0);

    EXPECT_EQ (plain.getMagnitude (0, 0, plain.getNumSamples()), 0.0f);
    EXPECT_GT (plain.getMagnitude (1, 0, plain.getNumSamples()), 1.0e-4f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            ASSERT_EQ (intensity.getSample (ch, i), plain.getSample (ch, i)) << ch << " " << i;
}
