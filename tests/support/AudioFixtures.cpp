/*
 * Makes test signals in memory and turns them into audio files, either through JUCE's writers and
 * an external encoder or by laying out header bytes by hand. The hand-made route lets a header
 * claim sizes that its data does not have, which a normal writer would not produce. Signals are
 * vectors of floats, one per channel, and depend only on their arguments, so a test can recompute
 * what it wrote. The last functions read process-wide totals of open descriptors and heap bytes,
 * which are useful as differences before and after an action.
 */
#include "support/AudioFixtures.h"
#include "support/SanitizerHeap.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <filesystem>
#include <malloc.h>

namespace fixtures
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Any extension not matched here falls through to Ogg Vorbis, so a mistyped name gives Ogg data
// and no error.
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return std::make_unique<juce::WavAudioFormat>();
    if (file.hasFileExtension ("aif;aiff"))
        return std::make_unique<juce::AiffAudioFormat>();
    if (file.hasFileExtension ("flac"))
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::OggVorbisAudioFormat>();
}

// Writes the lowest `bytes` bytes, highest first: 0x1234 with 2 gives 0x12, 0x34. `bytes` must not
// exceed 4, or the shift would be wider than the value.
void appendBigEndian (juce::MemoryOutputStream& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.writeByte (static_cast<char> ((value >> (8 * i)) & 0xff));
}

/** The 80-bit extended float of an integer rate, as AIFF stores it. */
void appendExtendedRate (juce::MemoryOutputStream& out, std::uint32_t rate)
{
    int exponent = 31;

    // Finds the highest set bit. For 44100, which lies between 32768 and 65536, it stops at 15.
    while (exponent > 0 && (rate & (1u << exponent)) == 0)
        --exponent;

    // The exponent is stored with a bias of 16383, so 44100 gives 16398.
    appendBigEndian (out, static_cast<std::uint32_t> (16383 + exponent), 2);
    // Shifts the highest set bit to the top, since this format stores the leading 1 explicitly:
    // 44100 << 16 is 0xAC440000. The lower half of the mantissa stays zero because a 32-bit rate
    // fits in the upper one.
    appendBigEndian (out, rate << (31 - exponent), 4);
    appendBigEndian (out, 0, 4);
}
} // namespace

std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    return harmonicTone (frequency, sampleRate, numSamples, 1, amplitude);
}

std::vector<float> harmonicTone (double frequency, double sampleRate, int numSamples, int count, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        double sum = 0.0;

        // Stops at the first harmonic that reaches Nyquist, to avoid aliasing: 5000 Hz at 44100
        // keeps 4 harmonics, as the fifth would be 25000. A fundamental at or above Nyquist gives
        // silence.
        for (int k = 1; k <= count && k * frequency < sampleRate / 2; ++k)
            sum += std::sin (twoPi * k * frequency * i / sampleRate) / k;

        // The sum is not normalised, so with several harmonics the peak can exceed `amplitude`.
        out[(size_t) i] = static_cast<float> (amplitude * sum);
    }

    return out;
}

// The same seed repeats the same samples; nextFloat's range of 0 to 1 is stretched to -amplitude
// to amplitude.
std::vector<float> noise (int numSamples, int seed, float amplitude)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);

    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

TempFolder::TempFolder()
    // A random name: CTest runs several of these test processes at the same time.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("prism-samples-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

void writeAudioFile (const juce::File& file, const Channels& channels, double sampleRate, int bitsPerSample,
                     int qualityOptionIndex)
{
    // JUCE's file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto format = formatFor (file);
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) channels.size(),
                                                                              bitsPerSample, {}, qualityOptionIndex));
    if (writer == nullptr)
        throw std::runtime_error ("no writer for " + file.getFileName().toStdString());

    // The writer owns the stream only once it has been created. Releasing it before the check
    // would leak it on failure; not releasing it here would delete it twice.
    stream.release();
    std::vector<const float*> pointers;

    for (const auto& c : channels)
        pointers.push_back (c.data());

    // The first channel sets the length, so there must be at least one channel and the others must
    // be no shorter. The file is finished when the writer is destroyed on return.
    writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
}

juce::File writeTone (const juce::File& file, double frequency, double seconds, int harmonics, double sampleRate)
{
    // The sample count is truncated: 0.5 seconds at 44100 gives 22050 samples.
    writeAudioFile (file, { harmonicTone (frequency, sampleRate, (int) (seconds * sampleRate), harmonics) }, sampleRate);
    return file;
}

bool writeMp3File (const juce::File& file, const Channels& channels, double sampleRate, const TempFolder& scratch)
{
    if (! std::filesystem::exists ("/usr/bin/lame"))
        return false;

    const auto wav = scratch.file (file.getFileNameWithoutExtension() + "-source.wav");
    writeAudioFile (wav, channels, sampleRate);

    juce::ChildProcess lame;
    // Arguments are passed as a list, so paths with spaces need no quoting.
    juce::StringArray command { "/usr/bin/lame", "--quiet", "-b", "192", wav.getFullPathName(), file.getFullPathName() };

    if (! lame.start (command))
        return false;

    lame.waitForProcessToFinish (60000);
    return lame.getExitCode() == 0 && file.existsAsFile();
}

juce::MemoryBlock wavBytes (std::uint16_t format, std::uint16_t channels, std::uint32_t sampleRate,
                            std::uint16_t bitsPerSample, std::uint32_t claimedDataBytes, const juce::MemoryBlock& data)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto blockAlign = static_cast<std::uint16_t> (channels * bitsPerSample / 8);
    out.write ("RIFF", 4);
    // The 36 covers "WAVE" (4), the fmt chunk with its header (8 + 16) and the data chunk's header
    // (8). This size follows the real data, even where `claimedDataBytes` differs.
    out.writeInt (static_cast<int> (36 + data.getSize()));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (static_cast<short> (format));
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate * blockAlign));
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bitsPerSample));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedDataBytes));
    out.write (data.getData(), data.getSize());
    // Trims the block to the bytes written; the stream may have grown it further, and the excess
    // would end up in the result.
    out.flush();
    return block;
}

juce::MemoryBlock floatAiffBytes (std::uint32_t sampleRate, const std::vector<float>& samples)
{
    // Built separately because its size must be known before it is written: 2 + 4 + 2 + 10 + 4 + 2
    // = 24 bytes.
    juce::MemoryOutputStream comm;
    appendBigEndian (comm, 1, 2);
    appendBigEndian (comm, (std::uint32_t) samples.size(), 4);
    appendBigEndian (comm, 32, 2);
    appendExtendedRate (comm, sampleRate);
    comm.write ("fl32", 4);
    appendBigEndian (comm, 0, 2); // empty compression name, padded

    juce::MemoryOutputStream out;
    const auto soundBytes = (std::uint32_t) (8 + 4 * samples.size());
    out.write ("FORM", 4);
    // Form type, FVER chunk, COMM header and body, then SSND header and body. With 100 samples
    // soundBytes is 408 and the total is 4 + 12 + 8 + 24 + 8 + 408 = 464.
    appendBigEndian (out, (std::uint32_t) (4 + 12 + 8 + comm.getDataSize() + 8 + soundBytes), 4);
    out.write ("AIFCFVER", 8);
    appendBigEndian (out, 4, 4);
    appendBigEndian (out, 0xa2805140u, 4);
    out.write ("COMM", 4);
    appendBigEndian (out, (std::uint32_t) comm.getDataSize(), 4);
    out.write (comm.getData(), comm.getDataSize());
    out.write ("SSND", 4);
    appendBigEndian (out, soundBytes, 4);
    // The SSND chunk's offset and block size, both zero; they are the 8 extra bytes in soundBytes.
    appendBigEndian (out, 0, 4);
    appendBigEndian (out, 0, 4);

    for (auto x : samples)
    {
        std::uint32_t bits;
        // Copies the bit pattern, as a cast would convert the value: 1.0f is written as 3f 80 00
        // 00.
        std::memcpy (&bits, &x, 4);
        appendBigEndian (out, bits, 4);
    }

    return out.getMemoryBlock();
}

juce::MemoryBlock aiffHeaderOnly (std::uint16_t channels, std::uint32_t frames, std::uint16_t bitsPerSample,
                                  std::uint32_t sampleRate)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // Form type (4), chunk header (8) and COMM body (2 + 4 + 2 + 10 = 18). `frames` is only a
    // claim, so a huge count costs no memory here.
    appendBigEndian (out, 4 + 8 + 18, 4);
    out.write ("AIFFCOMM", 8);
    appendBigEndian (out, 18, 4);
    appendBigEndian (out, channels, 2);
    appendBigEndian (out, frames, 4);
    appendBigEndian (out, bitsPerSample, 2);
    appendExtendedRate (out, sampleRate);
    return out.getMemoryBlock();
}

juce::MemoryBlock floatBytes (const std::vector<float>& samples)
{
    // Samples keep the host's byte order, which suits wavBytes on a little-endian machine;
    // floatAiffBytes swaps its own.
    return { samples.data(), samples.size() * sizeof (float) };
}

void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

int openFileCount()
{
    const auto dir = std::filesystem::path ("/proc/self/fd");
    // The iterator's own descriptor is counted too, so compare two results instead of relying on
    // one.
    return (int) std::distance (std::filesystem::directory_iterator (dir), std::filesystem::directory_iterator());
}

#if PRISM_SANITIZER_HEAP
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

std::size_t heapBytesInUse()
{
#if PRISM_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes(); // glibc's books are empty under the sanitizer's heap
#else
    const auto info = mallinfo2();
    // Large blocks that glibc maps directly are missing from uordblks and are added through
    // hblkhd.
    return info.uordblks + info.hblkhd;
#endif
}
} // namespace fixtures
