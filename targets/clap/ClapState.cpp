#include "ClapState.h"

namespace clapwrap
{
namespace
{
constexpr char stateTag[4] = { 'O', 'P', 'W', 'S' };
constexpr uint32_t stateFormatVersion = 1;
constexpr size_t headerSize = 16; // tag, version (32-bit LE), byte count (64-bit LE)

// A saved state is parameters, seeds, patterns and at most four compressed samples: far
// below this. A larger count means a damaged header, which must not make us read on for ever.
constexpr uint64_t largestAcceptedState = 512ull * 1024 * 1024;

/** Calls `move` (bytes, count) -> bytes moved until all `size` bytes have gone through, as
    a CLAP stream may move fewer bytes per call than asked; false when a call fails or moves
    nothing (the stream has ended). */
template <typename Byte, typename Move>
bool moveAll (Byte* bytes, size_t size, Move&& move)
{
    while (size > 0)
    {
        const int64_t moved = move (bytes, size);

        if (moved <= 0 || (uint64_t) moved > size)
            return false;

        bytes += moved;
        size -= (size_t) moved;
    }

    return true;
}

bool writeAll (const clap_ostream_t& stream, const void* data, size_t size)
{
    return moveAll (static_cast<const char*> (data), size,
                    [&] (const char* bytes, size_t count) { return stream.write (&stream, bytes, count); });
}

/** Reads exactly `size` bytes unless the stream ends or fails first. */
bool readAll (const clap_istream_t& stream, void* data, size_t size)
{
    return moveAll (static_cast<char*> (data), size,
                    [&] (char* bytes, size_t count) { return stream.read (&stream, bytes, count); });
}

/** Grows `block` chunk by chunk as data arrives, so a damaged byte count costs no memory
    beyond what the stream really holds. */
bool readPayload (const clap_istream_t& stream, uint64_t size, juce::MemoryBlock& block)
{
    constexpr uint64_t chunkSize = 1 << 16;

    while (block.getSize() < size)
    {
        const auto offset = block.getSize();
        const auto toRead = (size_t) juce::jmin (chunkSize, size - offset);
        block.setSize (offset + toRead);

        if (! readAll (stream, static_cast<char*> (block.getData()) + offset, toRead))
            return false;
    }

    return true;
}
} // namespace

bool saveState (juce::AudioProcessor& processor, const clap_ostream_t& stream)
{
    juce::MemoryBlock payload;
    processor.getStateInformation (payload);

    juce::MemoryOutputStream header (headerSize);
    header.write (stateTag, sizeof (stateTag));
    header.writeInt ((int) stateFormatVersion);
    header.writeInt64 ((juce::int64) payload.getSize());

    return writeAll (stream, header.getData(), header.getDataSize()) && writeAll (stream, payload.getData(), payload.getSize());
}

bool readState (const clap_istream_t& stream, juce::MemoryBlock& payload)
{
    char header[headerSize];

    if (! readAll (stream, header, headerSize) || std::memcmp (header, stateTag, sizeof (stateTag)) != 0)
        return false;

    if (juce::ByteOrder::littleEndianInt (header + 4) != stateFormatVersion)
        return false;

    const auto size = juce::ByteOrder::littleEndianInt64 (header + 8);

    if (size > largestAcceptedState)
        return false;

    payload.reset();
    return readPayload (stream, size, payload);
}
} // namespace clapwrap
