// Sample files dropped into a slot. The reader is picked by the file's extension, so the input
// is named after what its first bytes look like; anything unrecognised goes to the MP3 reader,
// which searches the whole file for frames.
#include "FuzzEnvironment.h"

#include "core/samples/SampleFiles.h"

#include <cstring>

namespace
{
const char* extensionFor (const uint8_t* data, size_t size)
{
    struct Magic { const char* bytes; const char* extension; };
    static const Magic magics[] = { { "RIFF", ".wav" }, { "RF64", ".wav" }, { "FORM", ".aiff" },
                                    { "fLaC", ".flac" }, { "OggS", ".ogg" } };

    for (const auto& m : magics)
        if (size >= 4 && std::memcmp (data, m.bytes, 4) == 0)
            return m.extension;

    return ".mp3";
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = prismfuzz::writeScratchFile (juce::String ("sample") + extensionFor (data, size), data, size);

    juce::String error;
    pk::loadSampleFile (file, error);
    file.deleteFile();
    return 0;
}
