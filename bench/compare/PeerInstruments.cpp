#include "PeerInstruments.h"

PeerInstruments::PeerInstruments()
{
    // The format loads its default locations when it is made; an empty path lists what it found
    // without loading every bundle a second time.
    for (const auto& uri : format.searchPathsForPlugins ({}, false, false))
        format.findAllTypesForFile (descriptions, uri);
}

const juce::PluginDescription* PeerInstruments::find (const juce::String& name) const
{
    for (const auto* d : descriptions)
        if (d->isInstrument && d->name.equalsIgnoreCase (name))
            return d;
    return nullptr;
}

std::unique_ptr<juce::AudioPluginInstance> PeerInstruments::create (const juce::PluginDescription& description,
                                                                    double sampleRate, int blockSize,
                                                                    juce::String& error)
{
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}
