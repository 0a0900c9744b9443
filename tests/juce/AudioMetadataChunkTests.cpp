/*
 * Each test builds a small WAV or AIFF file in memory, with four valid samples followed by one odd
 * metadata chunk, and opens it with the JUCE format. The `bytes` helper turns a writing lambda
 * into a block, the two file builders wrap that block in a valid header, and `readMetadata` opens
 * the result under an address space cap, checks the audio and returns the metadata. The last test
 * measures differently: it wraps the file in a counting stream and looks at how many bytes the
 * reader took.
 */
#include "AddressSpaceLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <functional>

// Samples come from anywhere. A metadata chunk's header may claim far more than the file holds:
// the reader must read what is there, never ask for the claimed size.

namespace
{
// Sixteen bytes short of 4 GiB. Cast to int it is -16, which still writes the same four bytes into
// the size field.
constexpr uint32_t hugeClaim = 0xfffffff0u;
// 256 MiB leaves ample room for normal work, yet an allocation of nearly 4 GiB fails under it.
constexpr uint64_t allowedHeadroom = 256u * 1024u * 1024u;

using Writer = std::function<void (juce::MemoryOutputStream&)>;

juce::MemoryBlock bytes (const Writer& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// A mono 16-bit file with four samples, then one chunk with a huge claimed size and `body`.
juce::MemoryBlock wavWithTrailingChunk (const char* chunkId, const juce::MemoryBlock& body)
{
    // The chunk id must have exactly four characters, which is why "cue " ends in a space.
    return bytes ([&] (auto& out)
    {
        out.write ("RIFF", 4);
        // The outer size is honest: "WAVE" 4, format chunk 8 + 16, data chunk 8 + 8, the last
        // chunk's header 8, then the real body. Only the inner chunk lies about its length.
        out.writeInt (4 + 24 + 16 + 8 + (int) body.getSize());
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (44100);
        out.writeInt (88200);
        out.writeShort (2);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (8);
        for (short s : { 1000, -1000, 2000, -2000 })
            out.writeShort (s);
        out.write (chunkId, 4);
        out.writeInt ((int) hugeClaim);
        out << body;
    });
}

juce::MemoryBlock aiffWithTrailingChunk (const char* chunkId, uint32_t claimedSize, const juce::MemoryBlock& body)
{
    return bytes ([&] (auto& out)
    {
        out.write ("FORM", 4);
        // As in the WAV builder, this counts real bytes: "AIFF" 4, COMM 8 + 18, SSND 8 + 16, the
        // last header 8 and the body. An AIFF is big-endian throughout.
        out.writeIntBigEndian (4 + 26 + 24 + 8 + (int) body.getSize());
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian (1);
        out.writeIntBigEndian (4);
        out.writeShortBigEndian (16);
        // The rate is an 80-bit extended float: exponent 0x400e - 16383 = 15, and the mantissa's
        // top 16 bits 0xac44 are 44100.
        const unsigned char rate44100[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        // Two four-byte fields, offset and block size, come before the eight bytes of samples,
        // hence 16.
        out.writeIntBigEndian (16);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        for (short s : { 1000, -1000, 2000, -2000 })
            out.writeShortBigEndian (s);
        out.write (chunkId, 4);
        out.writeIntBigEndian ((int) claimedSize);
        out << body;
    });
}

juce::StringPairArray readMetadata (juce::AudioFormat& format, const juce::MemoryBlock& file)
{
    // Declared outside the capped scope so that the reader outlives the cap. The stream does not
    // copy `file`, which is fine because the reader is gone before this function returns.
    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        // Only opening the file runs under the cap; the old limit is back before the checks below
        // allocate anything.
        AddressSpaceLimit limit (allowedHeadroom);
        reader.reset (format.createReaderFor (new juce::MemoryInputStream (file, false), true));
    }

    // A fatal gtest assertion needs a void function, so this one records the failure and returns
    // an empty array instead.
    EXPECT_NE (reader, nullptr);
    if (reader == nullptr)
        return {};

    // The audio before the damaged chunk still reads.
    EXPECT_EQ (reader->lengthInSamples, 4);
    juce::AudioBuffer<float> samples (1, 4);
    EXPECT_TRUE (reader->read (&samples, 0, 4, 0, true, false));
    EXPECT_NEAR (samples.getSample (0, 2), 2000.0f / 32768.0f, 1.0e-6f);
    return reader->metadataValues;
}
} // namespace

TEST (AudioMetadataChunks, WavChunksClaimingGigabytesReadOnlyWhatIsThere)
{
    struct Case
    {
        const char* chunkId;
        Writer body;
        const char* key;
        const char* expected;
        const char* absentKey;
    };

    // Each body stops earlier than its own fields promise, or than the chunk header does. The
    // "smpl" body announces 1000000 loops and holds none, so no loop 0 may appear. The "cue " body
    // announces three points but has the 24 bytes of one, so identifier 7 is kept and a second
    // point must not be invented.
    const Case cases[] = {
        { "bext",
          [] (auto& out) { juce::MemoryBlock b (602, true); b.copyFrom ("hello", 0, 5); out << b; out.write ("ch", 2); },
          "bwav description", "hello", nullptr },
        { "smpl",
          [] (auto& out) { for (int v : { 0, 0, 22675, 60, 0, 0, 0, 1000000, 0 }) out.writeInt (v); },
          "MidiUnityNote", "60", "Loop0Start" },
        { "inst",
          [] (auto& out) { const char inst[] = { 62, 0, 0, 10, 100, 1, 127 }; out.write (inst, sizeof (inst)); },
          "MidiUnityNote", "62", nullptr },
        { "cue ",
          [] (auto& out) { for (int v : { 3, 7, 0, 0, 0, 0, 2 }) out.writeInt (v); },
          "Cue0Identifier", "7", "Cue1Identifier" },
    };

    for (const auto& c : cases)
    {
        juce::WavAudioFormat wav;
        const auto metadata = readMetadata (wav, wavWithTrailingChunk (c.chunkId, bytes (c.body)));
        // A missing key reads as an empty string, so this also fails when the chunk was dropped
        // altogether.
        EXPECT_EQ (metadata[c.key], c.expected) << c.chunkId;
        if (c.absentKey != nullptr)
        {
            EXPECT_FALSE (metadata.containsKey (c.absentKey)) << c.chunkId;
        }
    }
}

TEST (AudioMetadataChunks, AiffInstrumentChunkClaimingGigabytesReadsOnlyWhatIsThere)
{
    // The body is a complete 20 bytes, six single bytes and seven shorts, so the claimed size is
    // the only thing wrong.
    const auto body = bytes ([] (auto& out)
    {
        const char notes[] = { 64, 0, 10, 100, 1, 127 };
        out.write (notes, sizeof (notes));
        out.writeShortBigEndian (0);
        for (int i = 0; i < 6; ++i)
            out.writeShortBigEndian (0);
    });

    juce::AiffAudioFormat aiff;
    EXPECT_EQ (readMetadata (aiff, aiffWithTrailingChunk ("INST", hugeClaim, body))["MidiUnityNote"], "64");
}

TEST (AudioMetadataChunks, AiffCategoryTagCutShortIsIgnored)
{
    struct Case { int bytesAfterTag; };

    for (const auto& c : { Case { 1 }, Case { 2 } })
    {
        // Four bytes, a 50-byte text field, then "A" or "Ab": 55 or 56 bytes. The claimed size is
        // true here; it is the text after the field that ends too early.
        const auto body = bytes ([&] (auto& out)
        {
            out.writeIntBigEndian (0);
            juce::MemoryBlock tag (50, true);
            tag.copyFrom ("Drums", 0, 5);
            out << tag;
            out.write ("Ab", (size_t) c.bytesAfterTag);
        });

        juce::AiffAudioFormat aiff;
        const auto metadata = readMetadata (aiff, aiffWithTrailingChunk ("cate", (uint32_t) body.getSize(), body));
        EXPECT_EQ (metadata[juce::AiffAudioFormat::appleTag], "Drums") << c.bytesAfterTag;
    }
}

namespace
{
/** Counts the bytes a reader takes from the stream it wraps. */
class CountingInputStream : public juce::InputStream
{
public:
    // Keeps its own copy of the data, because the caller passes a temporary block that is gone
    // once the stream is built.
    explicit CountingInputStream (const juce::MemoryBlock& data) : source (data, true) {}

    juce::int64 getTotalLength() override            { return source.getTotalLength(); }
    bool isExhausted() override                      { return source.isExhausted(); }
    juce::int64 getPosition() override               { return source.getPosition(); }
    // Seeking adds nothing to the count, so a reader may jump over a chunk at no cost.
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        // Counts what was delivered, not what was asked for, since a read near the end may return
        // less.
        const auto numRead = source.read (destination, maxBytes);
        bytesRead += numRead;
        return numRead;
    }

    juce::int64 bytesRead = 0;

private:
    juce::MemoryInputStream source;
};
} // namespace

TEST (AudioMetadataChunks, AiffCategoryChunkShorterThanItsHeaderReadsNothingMore)
{
    // A category chunk too short for its own four-byte header, then a megabyte of something else.
    for (const uint32_t claimedSize : { 0u, 1u, 3u })
    {
        const auto body = bytes ([&] (auto& out)
        {
            // AIFF chunks start on even offsets, so sizes 1 and 3 are padded to 2 and 4 bytes and
            // "FILL" lands where the next chunk is expected.
            out.writeRepeatedByte ('x', claimedSize + (claimedSize & 1));
            out.write ("FILL", 4);
            out.writeIntBigEndian (1 << 20);
            out.writeRepeatedByte (0, 1 << 20);
        });

        // The reader owns the stream. This raw pointer stays valid only while the reader lives, so
        // the null check has to come before `bytesRead` is used.
        auto* stream = new CountingInputStream (aiffWithTrailingChunk ("cate", claimedSize, body));
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatReader> reader (aiff.createReaderFor (stream, true));

        ASSERT_NE (reader, nullptr) << claimedSize;
        EXPECT_EQ (reader->lengthInSamples, 4) << claimedSize;
        // The headers and samples take far less than 4096 bytes, while reading the megabyte of
        // filler would go far past it.
        EXPECT_LT (stream->bytesRead, 4096) << claimedSize;
    }
}
