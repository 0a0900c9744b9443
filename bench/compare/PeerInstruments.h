#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Finds Debian's LV2 builds of the peer synthesizers through JUCE's LV2 hosting and makes
    fresh instances of them. The URIs are whatever the installed bundles declare: a peer is
    chosen by the plug-in name its bundle gives. */
class PeerInstruments
{
public:
    /** Lists what JUCE finds in its default LV2 locations (~/.lv2, /usr/lib/lv2, /usr/local/lib/lv2). */
    PeerInstruments();

    /** The description of the first installed instrument whose name is `name` (any case),
        or nullptr when none is installed. */
    const juce::PluginDescription* find (const juce::String& name) const;

    /** A new instance in the state the plug-in gives itself when it is instantiated. */
    std::unique_ptr<juce::AudioPluginInstance> create (const juce::PluginDescription&, double sampleRate,
                                                       int blockSize, juce::String& error);

private:
    juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};
