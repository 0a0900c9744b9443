#pragma once

#include <juce_core/juce_core.h>

/** Names of the 19 styles in table order ("Free" first). */
const juce::StringArray& getStyleNames();
