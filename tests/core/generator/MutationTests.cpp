/*
 * Checks mutateDesign, which turns a ParameterSnapshot and a 64-bit seed into a list of named
 * values and a 16-bit gate pattern. One test pins the result for a known seed, and the others
 * check value limits, repeatability and the gate rule. The tests set just the snapshot fields they
 * need, then read the design by parameter ID or by position.
 */
#include "core/generator/Mutation.h"

#include "DesignTestHelpers.h"
#include "core/processor/Parameters.h"

#include <gtest/gtest.h>

#include <bitset>

TEST (Mutation, ReferenceMutationFromTheDefaults)
{
    const ParameterSnapshot defaults;
    const auto design = mutateDesign (defaults, 20240611);

    const ReferenceValue references[] = {
        { "morphX", "0.4042806" },  { "morphY", "0.5117099" },  { "position", "0.08864395" },
        { "tone", "0.7312181" },    { "texture", "0.3204251" }, { "movement", "0.2253775" },
        { "detune", "0.2067389" },  { "tilt", "-0.08007851" },  { "drive", "0.1200761" },
        { "space", "0.253391" },    { "resonance", "0.2196977" }, { "grainSize", "0.4788277" },
        { "spray", "0.2550992" },   { "echo", "0.001792102" },
    };

    // The sizes must match before the loop indexes both lists; the loop then pins the order of the
    // IDs too.
    ASSERT_EQ (design.values.size(), std::size (references));
    for (size_t i = 0; i < std::size (references); ++i)
        EXPECT_EQ (design.values[i].paramId, references[i].id);

    expectReferenceValues (design, references);
    EXPECT_EQ ((uint16_t) design.gatePattern, 0xFFFF);

    ParameterSnapshot gated;
    gated.gate = 0.5f;
    // With the gate in use, the same seed clears bit 3: 0xFFFF ^ 0x0008 = 0xFFF7.
    EXPECT_EQ ((uint16_t) mutateDesign (gated, 20240611).gatePattern, 0xFFF7);
}

TEST (Mutation, ValuesStayWithinTheirLimits)
{
    // Each field starts close to a limit, so an unlimited downward shift of more than 0.02 would
    // already take tone below 0.1.
    ParameterSnapshot edge;
    edge.morphX = 0.95f;
    edge.tone = 0.12f;
    edge.resonance = 0.84f;
    edge.tilt = -0.99f;

    for (int64_t seed = 0; seed < 300; ++seed)
    {
        const auto design = mutateDesign (edge, seed);
        EXPECT_LE (valueOf (design, "morphX"), 1.0f);
        EXPECT_GE (valueOf (design, "tone"), 0.1f);
        EXPECT_LE (valueOf (design, "resonance"), 0.85f);
        EXPECT_GE (valueOf (design, "tilt"), -1.0f);
    }
}

TEST (Mutation, SameSnapshotAndSeedGiveTheSameDesign)
{
    ParameterSnapshot current;
    // A gate above zero brings the pattern's own draw into the comparison.
    current.gate = 0.3f;
    current.gatePattern = 0x1234;

    const auto a = mutateDesign (current, 777);
    const auto b = mutateDesign (current, 777);
    ASSERT_EQ (a.values.size(), b.values.size());
    for (size_t i = 0; i < a.values.size(); ++i)
        EXPECT_EQ (a.values[i].value, b.values[i].value);
    EXPECT_EQ (a.gatePattern, b.gatePattern);
}

TEST (Mutation, GatePatternChangesOnlyWhileTheGateIsUsed)
{
    struct Case { float gate; int16_t pattern; };
    const Case cases[] = { { 0.0f, (int16_t) 0x6DB6 }, { 0.0f, -1 }, { 0.01f, (int16_t) 0x6DB6 }, { 1.0f, -1 } };

    for (const auto& c : cases)
    {
        ParameterSnapshot current;
        current.gate = c.gate;
        current.gatePattern = c.pattern;

        for (int64_t seed = 0; seed < 100; ++seed)
        {
            const auto mutated = (uint16_t) mutateDesign (current, seed).gatePattern;
            const auto before = (uint16_t) c.pattern;

            if (c.gate == 0.0f)
            {
                EXPECT_EQ (mutated, before); // passed on bit for bit, a closed first step included
                continue;
            }

            // Exactly one of bits 1 to 15 flipped, and the first step forced open.
            const auto changedAbove = (uint16_t) ((mutated ^ before) & 0xFFFEu);
            // For example, 0x6DB6 with bit 3 flipped and bit 0 opened is 0x6DBF; the XOR gives
            // 0x0009, and the mask leaves 0x0008, one bit.
            EXPECT_EQ (std::bitset<16> (changedAbove).count(), 1u) << seed;
            EXPECT_EQ (mutated & 1u, 1u);
        }
    }
}
