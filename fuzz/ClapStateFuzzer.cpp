// The CLAP plug-in's saved state, through a stream that moves the input in uneven pieces as
// some hosts do. The first byte picks the largest piece.
#include "FuzzEnvironment.h"
#include "SharedProcessor.h"

#include "ClapState.h"

#include <algorithm>
#include <cstring>

namespace
{
struct InputStream
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    size_t largestRead;
};

int64_t readFrom (const clap_istream_t* stream, void* buffer, uint64_t size)
{
    auto& in = *static_cast<InputStream*> (stream->ctx);
    const auto count = std::min ({ (size_t) size, in.size - in.position, in.largestRead });
    std::memcpy (buffer, in.data + in.position, count);
    in.position += count;
    return (int64_t) count;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();
    prismfuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    InputStream in { data + 1, size - 1, 0, data[0] == 0 ? (size_t) -1 : (size_t) data[0] };
    const clap_istream_t stream { &in, readFrom };
    juce::MemoryBlock payload;
    if (clapwrap::readState (stream, payload))
        prismfuzz::sharedProcessor().loadStateInformation (payload.getData(), (int) payload.getSize());

    prismfuzz::dispatchMessagesNowAndThen();
    return 0;
}
