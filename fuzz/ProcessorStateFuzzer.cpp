// The processor's saved state as a host hands it back from a project file.
#include "FuzzEnvironment.h"
#include "SharedProcessor.h"


extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();
    prismfuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    prismfuzz::sharedProcessor().setStateInformation (data, (int) size);

    // Whatever was accepted must save again.
    juce::MemoryBlock saved;
    prismfuzz::sharedProcessor().getStateInformation (saved);

    prismfuzz::dispatchMessagesNowAndThen();
    return 0;
}
