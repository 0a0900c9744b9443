#include "core/generator/StyleTable.h"

const juce::StringArray& getStyleNames()
{
    static const juce::StringArray names { "Free", "Hypnotic", "Dark Hypnotic", "Raw", "Industrial", "Dub Techno",
                                           "Peak Time", "Acid", "Minimal", "Detroit", "Melodic", "Ambient Techno",
                                           "Bleep", "Airy", "Dark", "Demonic", "Alien", "Glass", "Warm" };
    return names;
}
