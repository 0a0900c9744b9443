#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One value range a style imposes on a parameter, in the parameter's real units;
    equal bounds fix the value. */
struct StyleRange
{
    const char* paramId;
    float low;
    float high;
};

/** The style pattern families a row's patternKind names, as generateStylePattern plays them;
    ownPattern leaves the sound type's own pattern in place. */
namespace PatternKind
{
inline constexpr int ownPattern = 0, hypnoticMotif = 1, rawBass = 2, industrialBass = 3, dubStabs = 4,
                     peakTimeRiff = 5, acidLine = 6, minimalMotif = 7, bleepSequence = 8, alienSequence = 9,
                     ambientChords = 10, demonicDrones = 11;
} // namespace PatternKind

/** One row of the built-in style table: the presets the style box applies, the pattern
    family the pattern generators play, and the ranges and choice lists the sound design
    draws from. The "none" markers (-1, and 99 for the octave) are exact. */
struct StyleDefinition
{
    const char* name;
    const char* group;       // heading in the style box: "TECHNO", "MOOD", or "" for "Free"
    const char* description; // the one line the editor shows when the style is chosen
    int presetType;          // -1 = none
    float presetEnergy;      // -1 = none
    float presetCharacter;   // -1 = none
    int presetOctave;        // 99 = none
    int patternKind;         // a PatternKind: the sound type's own pattern or a style family
    std::vector<StyleRange> ranges; // in the order the sound design draws them
    std::vector<int> rateChoices;   // empty = no choice made
    std::vector<int> fusionChoices; // empty = no choice made
    std::vector<int16_t> gatePatterns; // used as stored (bit 0 may be clear); empty = no choice made
};

/** The 19 rows, "Free" first. Built on first use, never changed; safe to read from any thread. */
const std::vector<StyleDefinition>& getStyleTable();

/** A negative index gives "Free", an index past the end the last row ("Warm"). */
const StyleDefinition& getStyle (int index);

/** Names of the 19 styles in table order ("Free" first): the "style" parameter's choices. */
const juce::StringArray& getStyleNames();
