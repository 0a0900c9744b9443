#pragma once

#include "core/processor/PrismKilnAudioProcessor.h"

#include <memory>

/** A processor made the way every wrapper makes one: through the factory function. */
inline std::unique_ptr<PrismKilnAudioProcessor> makeProcessor()
{
    return std::unique_ptr<PrismKilnAudioProcessor> (dynamic_cast<PrismKilnAudioProcessor*> (createPluginFilter()));
}

/** A host setting a parameter by its real value (its range snaps it), on the calling thread. */
inline void setRealParameter (PrismKilnAudioProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

/** The processor's state as a host saves it. */
inline juce::MemoryBlock saveState (PrismKilnAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

/** Hands the processor a saved state as a host does. */
inline void loadState (PrismKilnAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}
