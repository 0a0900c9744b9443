// The processor's saved state as a host hands it back from a project file.
#include "FuzzEnvironment.h"

#include "core/processor/PrismKilnAudioProcessor.h"

namespace
{
PrismKilnAudioProcessor* processor = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();
    processor = new PrismKilnAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, (int) size);

    // Whatever was accepted must save again.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    prismfuzz::dispatchMessagesNowAndThen();
    return 0;
}
