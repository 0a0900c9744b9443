/*
 * Checks that a name is built from a character word, an energy word and the type, or from the
 * style name and the type once a style is chosen.
 */
#include "core/generator/SoundName.h"

#include <gtest/gtest.h>

TEST (SoundName, NamesFollowStyleOrCharacterAndEnergy)
{
    struct Case { int type; float energy, character; int style; const char* name; };
    // Character changes word at 0.25, 0.5 and 0.75, and out-of-range inputs are clamped: style 99
    // acts as 18, "Warm".
    const Case cases[] = {
        { 1, 0.5f, 0.5f, 0, "Clear Punchy Lead" },
        { 0, 0.0f, 0.0f, 0, "Dark Soft Bass" },
        { 0, 1.0f, 1.0f, 0, "Bright Wild Bass" },
        { 0, -0.5f, -2.0f, 0, "Dark Soft Bass" },
        { 0, 0.25f, 0.24f, 0, "Dark Smooth Bass" },
        { 0, 0.74f, 0.25f, 0, "Warm Punchy Bass" },
        { 0, 7.0f, 0.75f, -3, "Bright Wild Bass" },
        { 20, 0.5f, 0.5f, 0, "Clear Punchy Tops" },
        { -4, 0.5f, 0.5f, 0, "Clear Punchy Bass" },
        { 0, 0.5f, 0.5f, 7, "Acid Bass" },
        { 11, 0.1f, 0.9f, 11, "Ambient Techno Closed Hat" },
        { 2, 0.5f, 0.5f, 99, "Warm Pad" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeSoundName (c.type, c.energy, c.character, c.style), juce::String (c.name));
}
