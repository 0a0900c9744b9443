#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** One parameter value of a design: the real (de-normalised) value; choice and
    whole-number parameters carry their index or number as a float. */
struct DesignValue
{
    juce::String paramId;
    float value = 0.0f;
};

/** What GENERATE and Mutate hand to the processor: parameter values, applied in list
    order, and the sixteen-step gate mask (bit n open = sixteenth step n open). */
struct SoundDesign
{
    std::vector<DesignValue> values;
    int16_t gatePattern = -1;
};

/** Appends the value, even when the ID is already listed. */
void addDesignValue (SoundDesign& design, const juce::String& paramId, float value);

/** Replaces the first entry with this ID in place, or appends when there is none. */
void setDesignValue (SoundDesign& design, const juce::String& paramId, float value);

/** Turns a seed, the sound type, Energy, Dark-Bright, the loaded sample slots (1 to 4)
    and the style index into a complete design. Pure: the same inputs always give the
    same design, bit for bit, which is what lets the seed history recreate old sounds.
    The type is limited to 0 ... 12; a style index below 1 means no style. */
SoundDesign designFromSeed (int type, float energy, float character, int64_t seed,
                            const std::array<bool, 4>& loadedSlots, int style);
