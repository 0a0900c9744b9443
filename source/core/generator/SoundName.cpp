/*
 * Puts a sound's name together from its clamped type and either a style name or two words, each
 * picked by the quarter its level falls in.
 */
#include "core/generator/SoundName.h"

#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <array>
#include <cmath>

namespace
{
constexpr std::array<const char*, 4> characterWords { "Dark", "Warm", "Clear", "Bright" };
constexpr std::array<const char*, 4> energyWords { "Soft", "Smooth", "Punchy", "Wild" };

/** Which quarter of 0 ... 1 a value falls in; values outside count as the nearest end. */
size_t quarterOf (float value)
{
    // 0.6 gives trunc (2.4) = 2, the third word; 1.0 gives 4 and takes the last word, and a NaN
    // fails both comparisons and takes the first.
    const float quarter = std::trunc (4.0f * value);
    return quarter >= 3.0f ? 3 : (quarter >= 1.0f ? (size_t) quarter : 0);
}
} // namespace

juce::String makeSoundName (int type, float energy, float character, int style)
{
    const auto& typeName = getSoundTypeNames()[juce::jlimit (SoundType::bass, SoundType::tops, type)];

    if (style >= 1)
        return juce::String (getStyle (style).name) + " " + typeName;

    return juce::String (characterWords[quarterOf (character)]) + " " + energyWords[quarterOf (energy)] + " " + typeName;
}
