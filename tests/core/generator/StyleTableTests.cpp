/*
 * Checks the fixed table of styles that the generator, the names and the patterns look up by
 * index. Names, presets and choice lists are compared row by row, a sample of ranges is compared
 * by value, and all ranges are measured against the real parameter layout. Since styles are found
 * by position, inserting or moving a row changes what an index means and fails here.
 */
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <gtest/gtest.h>

#include <vector>

// The position in this list is the style's index, so 7 has to stay Acid. getStyleNames must agree
// with the names in the table.
TEST (StyleTable, NamesTheNineteenStylesInOrder)
{
    const juce::StringArray expected { "Free", "Hypnotic", "Dark Hypnotic", "Raw", "Industrial", "Dub Techno",
                                       "Peak Time", "Acid", "Minimal", "Detroit", "Melodic", "Ambient Techno",
                                       "Bleep", "Airy", "Dark", "Demonic", "Alien", "Glass", "Warm" };

    ASSERT_EQ (getStyleTable().size(), 19u);
    EXPECT_EQ (getStyleNames(), expected);

    for (size_t i = 0; i < getStyleTable().size(); ++i)
        EXPECT_EQ (juce::String (getStyleTable()[i].name), expected[(int) i]);
}

// getStyle accepts any int and returns the first or last row when the index is outside 0 to 18, so
// callers always get a valid row.
TEST (StyleTable, OutOfRangeIndicesClampToTheEnds)
{
    struct Case { int index; const char* name; };
    const Case cases[] = { { -1000, "Free" }, { -1, "Free" }, { 0, "Free" }, { 7, "Acid" },
                           { 18, "Warm" }, { 19, "Warm" }, { 1000, "Warm" } };

    for (const auto& c : cases)
        EXPECT_STREQ (getStyle (c.index).name, c.name) << c.index;
}

TEST (StyleTable, RowsCarryTheirPresetsAndChoices)
{
    struct Row
    {
        const char* group;
        int type;
        float energy, character;
        int octave, kind;
        size_t ranges;
        std::vector<int> rates, fusions;
        std::vector<int16_t> gates;
    };

    // Goes through uint16_t to keep the bit pattern: 0xB6DB becomes -18725. Writing the literal
    // straight into the braces of an int16_t list would be a narrowing error.
    const auto gate = [] (unsigned bits) { return (int16_t) (uint16_t) bits; };

    // Row 0 carries -1 for type, energy and character and 99 for the octave, values no other row
    // uses. Empty lists must be empty in the table too.
    const Row rows[] = {
        { "", -1, -1.0f, -1.0f, 99, 0, 0, {}, {}, {} },
        { "TECHNO", 4, 0.55f, 0.4f, 0, 1, 16, { 1, 2 }, {}, {} },
        { "TECHNO", 4, 0.5f, 0.18f, 0, 1, 17, { 0, 1 }, { 1, 0 }, {} },
        { "TECHNO", 0, 0.75f, 0.5f, 0, 2, 15, { 5, 6 }, { 2, 0 }, {} },
        { "TECHNO", 0, 0.9f, 0.55f, 0, 3, 17, { 6, 8 }, { 2 }, { gate (0xB6DB), gate (0xDDDD), gate (0x6DB6) } },
        { "TECHNO", 5, 0.35f, 0.35f, 0, 4, 19, { 1, 2 }, { 0 }, {} },
        { "TECHNO", 1, 0.9f, 0.65f, 0, 5, 12, { 5, 6 }, {}, { gate (0xFFFF), gate (0xEEEE), gate (0xDDDD) } },
        { "TECHNO", 0, 0.7f, 0.55f, 0, 6, 16, { 2, 3 }, { 2 }, {} },
        { "TECHNO", 4, 0.4f, 0.5f, 0, 7, 14, { 2, 3 }, {}, {} },
        { "TECHNO", 5, 0.55f, 0.6f, 0, 5, 15, {}, {}, {} },
        { "TECHNO", 3, 0.6f, 0.6f, 0, 0, 9, { 2, 3 }, {}, {} },
        { "TECHNO", 2, 0.25f, 0.5f, 0, 10, 12, { 0, 1 }, {}, {} },
        { "MOOD", 4, 0.5f, 0.75f, 1, 8, 15, {}, { 0 }, {} },
        { "MOOD", 2, 0.25f, 0.85f, 0, 10, 16, {}, {}, {} },
        { "MOOD", 2, 0.4f, 0.1f, 0, 0, 7, { 0, 1 }, { 1 }, {} },
        { "MOOD", 0, 0.75f, 0.2f, -1, 11, 16, { 7, 8 }, { 1 }, {} },
        { "MOOD", 1, 0.6f, 0.7f, 0, 9, 13, { 6, 7, 8 }, { 2 }, {} },
        { "MOOD", 3, 0.4f, 0.85f, 0, 0, 13, {}, { 2 }, {} },
        { "MOOD", 5, 0.35f, 0.35f, 0, 0, 8, {}, { 0 }, {} },
    };

    // Stops the test if the row counts differ, because the loop reads both lists with the same
    // index.
    ASSERT_EQ (std::size (rows), getStyleTable().size());

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        const auto& style = getStyleTable()[i];
        SCOPED_TRACE (style.name);

        EXPECT_STREQ (style.group, row.group);
        EXPECT_EQ (style.presetType, row.type);
        EXPECT_EQ (style.presetEnergy, row.energy);
        EXPECT_EQ (style.presetCharacter, row.character);
        EXPECT_EQ (style.presetOctave, row.octave);
        EXPECT_EQ (style.patternKind, row.kind);
        // Only the number of ranges is compared here; their limits are covered by the two tests
        // below.
        EXPECT_EQ (style.ranges.size(), row.ranges);
        EXPECT_EQ (style.rateChoices, row.rates);
        EXPECT_EQ (style.fusionChoices, row.fusions);
        EXPECT_EQ (style.gatePatterns, row.gates);
        EXPECT_GT (juce::String (style.description).length(), 0);
    }
}

TEST (StyleTable, SpotChecksOfRangesAndDescriptions)
{
    struct Case { int style; size_t position; const char* id; float low, high; };
    // The position is part of the check, so reordering a row's ranges fails even if the limits are
    // unchanged. Equal limits, as for crush in style 18, are a valid range that allows a single
    // value.
    const Case cases[] = {
        { 1, 0, "tone", 0.3f, 0.5f },         { 2, 9, "tilt", -0.7f, -0.35f },   { 4, 12, "unison", 2.0f, 3.0f },
        { 5, 12, "attack", 0.001f, 0.004f },  { 7, 1, "resonance", 0.75f, 0.88f }, { 11, 5, "release", 2.5f, 4.0f },
        { 12, 0, "tilt", -1.0f, -0.75f },     { 15, 15, "gate", 0.0f, 0.25f },   { 18, 7, "crush", 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // at() throws when a row has too few ranges, so a shortened row fails the test instead of
        // reading beyond the vector.
        const auto& range = getStyle (c.style).ranges.at (c.position);
        EXPECT_STREQ (range.paramId, c.id) << c.style;
        EXPECT_EQ (range.low, c.low) << c.style << " " << c.id;
        EXPECT_EQ (range.high, c.high) << c.style << " " << c.id;
    }

    EXPECT_STREQ (getStyle (0).description, "No style - GENERATE designs freely from Type, Energy and Dark/Bright");
    EXPECT_STREQ (getStyle (18).description, "Soft, round and cosy - analog-style warmth");
}

TEST (StyleTable, EveryRangeLiesInsideItsParameter)
{
    juce::AudioProcessorGraph host; // any processor will do to own a parameter tree
    juce::AudioProcessorValueTreeState tree (host, nullptr, "PARAMS", createParameterLayout());

    for (const auto& style : getStyleTable())
    {
        for (const auto& range : style.ranges)
        {
            auto* parameter = tree.getParameter (range.paramId);
            // Must stop the test, since the pointer is dereferenced next. It catches a range whose
            // ID does not exist in the layout.
            ASSERT_NE (parameter, nullptr) << style.name << " " << range.paramId;

            const auto limits = parameter->getNormalisableRange();
            // The lower limit may equal the upper one but not exceed it. Together with the two
            // checks below, this keeps the whole range inside the parameter.
            EXPECT_LE (range.low, range.high) << style.name << " " << range.paramId;
            EXPECT_GE (range.low, limits.start) << style.name << " " << range.paramId;
            EXPECT_LE (range.high, limits.end) << style.name << " " << range.paramId;
        }
    }
}
