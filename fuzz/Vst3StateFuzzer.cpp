// The VST3 bundle's saved state as a host hands it back: the input is the component's own bytes
// (instrument state and JUCE's trailer), wrapped the way JUCE's VST3 hosting keeps them, so
// every input reaches the bundle's IComponent::setState.
#include "FuzzEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
juce::AudioPluginInstance* instance = nullptr;

juce::File bundle()
{
    // The binary sits in <bundle>/Contents/x86_64-linux.
    return juce::File (PRISM_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    prismfuzz::startEnvironment();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, bundle().getFullPathName());

    juce::String error;
    if (descriptions.size() != 1
        || (instance = format.createInstanceFromDescription (*descriptions[0], 44100.0, 512, error).release()) == nullptr)
    {
        fprintf (stderr, "Cannot load %s: %s\n", bundle().getFullPathName().toRawUTF8(), error.toRawUTF8());
        std::abort();
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    instance->setStateInformation (hostState.getData(), (int) hostState.getSize());

    prismfuzz::dispatchMessagesNowAndThen();
    return 0;
}
