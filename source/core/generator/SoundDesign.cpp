/*
 * Edits a design's value list: adding may create duplicates, while setting scans from the front
 * and leaves any later duplicate as it was.
 */
#include "core/generator/SoundDesign.h"

void addDesignValue (SoundDesign& design, const juce::String& paramId, float value)
{
    design.values.push_back ({ paramId, value });
}

void setDesignValue (SoundDesign& design, const juce::String& paramId, float value)
{
    for (auto& entry : design.values)
    {
        if (entry.paramId == paramId)
        {
            entry.value = value;
            return;
        }
    }

    addDesignValue (design, paramId, value);
}
