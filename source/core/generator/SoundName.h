#pragma once

#include <juce_core/juce_core.h>

/** The name a sound is shown and exported under: the style and the type name
    ("Acid Bass"), or without a style a Dark-Bright word, an Energy word and the type
    name ("Clear Punchy Lead"). Message thread only. */
juce::String makeSoundName (int type, float energy, float character, int style);
