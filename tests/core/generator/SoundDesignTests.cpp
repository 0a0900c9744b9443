/*
 * Calls designFromSeed with chosen types, energies, characters, seeds, loaded slots and styles,
 * and checks the parameter values and 16-bit gate pattern it returns. One seed fixes the whole
 * sequence of random draws, so some tests replay that sequence with drawAt and predict a value
 * from its draw number; adding, dropping or moving a draw in the design code breaks them. Other
 * tests sweep many seeds and check bounds or the exact set of results seen. Each test builds its
 * own designs, so none depends on another having run.
 */
#include "core/generator/SoundDesign.h"

#include "DesignTestHelpers.h"
#include "core/generator/SeededRandom.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace
{
using Slots = std::array<bool, 4>;
constexpr Slots noSlots { false, false, false, false };
constexpr int64_t referenceSeed = 20240611;

using namespace SoundType;

// Keeps the sixteen bits but drops the sign. An int16_t holding 0x9FBB is -24645, so comparing it
// directly with the int literal 0x9FBB (40891) would fail although the bits agree.
uint16_t bits (int16_t pattern) { return (uint16_t) pattern; }

/** The u of draw number `index` (0 = first) of a generator made from the seed. */
float drawAt (int64_t seed, int index)
{
    // A new generator for each call makes the result depend on seed and index alone. Index 0 skips
    // the loop and returns the very first draw.
    SeededRandom random (seed);
    for (int i = 0; i < index; ++i)
        random.nextFloat();
    return random.nextFloat();
}

// Compares IDs position by position and values by their bytes, so order matters and even a
// last-bit difference counts. Unlike ==, memcmp tells 0.0 from -0.0 and accepts two NaNs with the
// same bits.
bool sameDesign (const SoundDesign& a, const SoundDesign& b)
{
    if (a.gatePattern != b.gatePattern || a.values.size() != b.values.size())
        return false;

    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].paramId != b.values[i].paramId
            || std::memcmp (&a.values[i].value, &b.values[i].value, sizeof (float)) != 0)
            return false;

    return true;
}
} // namespace

// addDesignValue appends even when the ID is already listed, while setDesignValue looks for the ID
// first. The five calls therefore leave four entries: tone 0.9, drive 0.2, tone 0.3 and space 0.4.
TEST (SoundDesign, AddAppendsAndSetReplacesInPlace)
{
    SoundDesign design;
    addDesignValue (design, "tone", 0.1f);
    addDesignValue (design, "drive", 0.2f);
    addDesignValue (design, "tone", 0.3f);

    setDesignValue (design, "tone", 0.9f); // the first "tone" only
    setDesignValue (design, "space", 0.4f); // not listed yet: appended

    ASSERT_EQ (design.values.size(), 4u);
    EXPECT_EQ (design.values[0].paramId, "tone");
    EXPECT_EQ (design.values[0].value, 0.9f);
    EXPECT_EQ (design.values[1].value, 0.2f);
    EXPECT_EQ (design.values[2].value, 0.3f);
    EXPECT_EQ (design.values[3].paramId, "space");
    // -1 has all sixteen bits set. It is the value of a new design, and adding or setting
    // parameter values leaves it alone.
    EXPECT_EQ (design.gatePattern, -1);
}

// Pins all 26 values and the gate pattern of one design, so a change to a formula or to the order
// of draws shows up here even if every value stays in range. At energy 0.5 the crush is 0, because
// it needs an energy above 0.85.
TEST (SoundDesign, LeadReferenceDesign)
{
    const auto design = designFromSeed (lead, 0.5f, 0.5f, referenceSeed, noSlots, 0);

    const ReferenceValue references[] = {
        { "morphX", "0.3085613" },   { "morphY", "0.5234199" },   { "position", "0.4346749" },
        { "attack", "0.00348588" },  { "decay", "0.2588336" },    { "sustain", "0.7253776" },
        { "release", "0.161637" },   { "tone", "0.7133071" },     { "resonance", "0.2325951" },
        { "envAmount", "0.3806517" }, { "drive", "0.3155563" },   { "tilt", "0.1478019" },
        { "unison", "4" },           { "detune", "0.2914934" },   { "width", "0.5373988" },
        { "texture", "0.3554109" },  { "grainSize", "0.2131939" }, { "spray", "0.1509567" },
        { "sub", "0.1270838" },      { "space", "0.1129929" },    { "echo", "0.03220131" },
        { "crush", "0" },            { "movement", "0.361246" },  { "fusion", "1" },
        { "rate", "7" },             { "gate", "0" },
    };

    expectReferenceValues (design, references);
    EXPECT_EQ (bits (design.gatePattern), 0x9FBB);
}

// Covers the paths the Lead reference leaves out: a drum type, a style, two loaded slots and an
// energy above the crush threshold. Slots 1 and 4 put the blend near the diagonal, which is why
// morphX 0.6094 and morphY 0.6124 almost agree. Only 13 of the 26 values are listed.
TEST (SoundDesign, KickReferenceDesignUnderAStyle)
{
    const auto design = designFromSeed (kick, 0.9f, 0.3f, referenceSeed, { true, false, false, true }, 7);

    const ReferenceValue references[] = {
        { "morphX", "0.6093902" }, { "morphY", "0.612415" }, { "position", "0.09972166" },
        { "attack", "0.01966142" }, { "decay", "0.5950643" }, { "tone", "0.1689858" },
        { "drive", "0.5679393" },  { "crush", "0.00955473" }, { "echo", "0" },
        { "unison", "1" },         { "gate", "0" },          { "fusion", "2" },
        { "rate", "6" },
    };

    expectReferenceValues (design, references);
    EXPECT_EQ (bits (design.gatePattern), 0xDFDD);
}

// The list keeps its length and order even when a value is zero or comes from a style. Tests that
// compare two designs index by index rely on this.
TEST (SoundDesign, ListsTheSameTwentySixIdsInOrderForEveryInput)
{
    const char* const expected[] = { "morphX", "morphY", "position", "attack", "decay", "sustain", "release",
                                     "tone", "resonance", "envAmount", "drive", "tilt", "unison", "detune",
                                     "width", "texture", "grainSize", "spray", "sub", "space", "echo",
                                     "crush", "movement", "fusion", "rate", "gate" };

    for (int type = 0; type < SoundType::count; ++type)
    {
        for (int style : { 0, 4, 7, 13, 18 })
        {
            const auto design = designFromSeed (type, 0.9f, 0.5f, 1000 + type, { true, true, false, false }, style);
            // Must be an ASSERT: with a shorter list the loop below would read past the end of
            // design.values.
            ASSERT_EQ (design.values.size(), std::size (expected)) << type << " " << style;

            for (size_t i = 0; i < std::size (expected); ++i)
                EXPECT_EQ (design.values[i].paramId, expected[i]) << type << " " << style;
        }
    }
}

TEST (SoundDesign, SameInputsGiveTheSameDesignBitForBit)
{
    struct Case { int type; float energy, character; int64_t seed; Slots slots; int style; };
    // The seeds include a negative one and one that needs more than 32 bits, and the slots range
    // from none to all four loaded.
    const Case cases[] = {
        { lead, 0.5f, 0.5f, referenceSeed, noSlots, 0 },
        { pad, 1.0f, 0.0f, -77, { true, true, true, true }, 11 },
        { tops, 0.95f, 0.9f, 1LL << 47, { false, true, false, true }, 16 },
    };

    for (const auto& c : cases)
    {
        const auto first = designFromSeed (c.type, c.energy, c.character, c.seed, c.slots, c.style);
        const auto second = designFromSeed (c.type, c.energy, c.character, c.seed, c.slots, c.style);
        EXPECT_TRUE (sameDesign (first, second)) << c.type;
    }

    // Without this check a function that ignored its seed would pass the comparisons above.
    const auto a = designFromSeed (lead, 0.5f, 0.5f, 1, noSlots, 0);
    const auto b = designFromSeed (lead, 0.5f, 0.5f, 2, noSlots, 0);
    EXPECT_FALSE (sameDesign (a, b));
}

// Each slot owns a corner of the blend square: slot 1 is (0, 0), slot 2 (1, 0), slot 3 (0, 1) and
// slot 4 (1, 1). A single loaded slot keeps the point within 0.2 of its corner on both axes, and
// with none loaded it stays in the middle, 0.2 to 0.8.
TEST (SoundDesign, BlendPositionFollowsTheLoadedSlots)
{
    struct Case { Slots slots; float xLow, xHigh, yLow, yHigh; };
    const Case cases[] = {
        { noSlots, 0.2f, 0.8f, 0.2f, 0.8f },
        { { true, false, false, false }, 0.0f, 0.2f, 0.0f, 0.2f },
        { { false, true, false, false }, 0.8f, 1.0f, 0.0f, 0.2f },
        { { false, false, true, false }, 0.0f, 0.2f, 0.8f, 1.0f },
        { { false, false, false, true }, 0.8f, 1.0f, 0.8f, 1.0f },
    };

    for (const auto& c : cases)
    {
        for (int64_t seed = 0; seed < 200; ++seed)
        {
            const auto design = designFromSeed (bass, 0.5f, 0.5f, seed, c.slots, 0);
            const float x = valueOf (design, "morphX"), y = valueOf (design, "morphY");
            EXPECT_GE (x, c.xLow);
            EXPECT_LE (x, c.xHigh);
            EXPECT_GE (y, c.yLow);
            EXPECT_LE (y, c.yHigh);
        }
    }
}

TEST (SoundDesign, TwoSlotsPutTheBlendNearTheLineBetweenThem)
{
    // Slots 1 and 4 sit at (0, 0) and (1, 1): the point is (f, f) with f in 0.25 ... 0.75,
    // moved by at most 0.12 on each axis.
    for (int64_t seed = 0; seed < 300; ++seed)
    {
        const auto design = designFromSeed (lead, 0.5f, 0.5f, seed, { true, false, false, true }, 0);
        const float x = valueOf (design, "morphX"), y = valueOf (design, "morphY");
        // The shared f cancels in x - y, so only the two shifts remain: at most 0.12 + 0.12 =
        // 0.24. The other limits are 0.25 - 0.12 = 0.13 and 0.75 + 0.12 = 0.87, and 1e-6 absorbs
        // float rounding.
        EXPECT_LE (std::abs (x - y), 0.24f + 1e-6f);
        EXPECT_GE (std::min (x, y), 0.13f - 1e-6f);
        EXPECT_LE (std::max (x, y), 0.87f + 1e-6f);
    }
}

// Crush takes a draw only when it is active, and that moves every later draw by one. At energy
// 0.85 the movement uses draw 21; at 0.851 crush uses draw 21 and movement draw 22. Checking both
// values against the replayed sequence proves that the draw is really skipped, not made and thrown
// away.
TEST (SoundDesign, CrushIsDrawnOnlyAboveItsEnergyThreshold)
{
    // A Lead without slots makes 21 draws before the crush: two blend, one scan, eighteen per-type.
    constexpr int crushDraw = 21;
    const float movementBase = 0.3f;

    for (int64_t seed : { 3, 20240611, 99999 })
    {
        const auto atThreshold = designFromSeed (lead, 0.85f, 0.5f, seed, noSlots, 0);
        EXPECT_EQ (valueOf (atThreshold, "crush"), 0.0f);
        const float uNow = drawAt (seed, crushDraw);
        // At energy 0.85 the factor is 0.6 + 0.68 = 1.28, so the movement is 0.384 plus an offset
        // between -0.1 and 0.1. The offset is spelled out as (high - low) * u + low because
        // EXPECT_EQ compares floats exactly, and an equivalent but rearranged formula could round
        // differently.
        const float early = (0.6f + 0.8f * 0.85f) * movementBase + ((0.1f - -0.1f) * uNow + -0.1f);
        EXPECT_EQ (valueOf (atThreshold, "movement"), std::clamp (early, 0.0f, 1.0f));

        const auto above = designFromSeed (lead, 0.851f, 0.5f, seed, noSlots, 0);
        EXPECT_EQ (valueOf (above, "crush"), (0.15f - 0.0f) * uNow + 0.0f);
        const float uNext = drawAt (seed, crushDraw + 1);
        const float later = (0.6f + 0.8f * 0.851f) * movementBase + ((0.1f - -0.1f) * uNext + -0.1f);
        EXPECT_EQ (valueOf (above, "movement"), std::clamp (later, 0.0f, 1.0f));
    }
}

// Character falls into three bands: below 0.35, 0.35 to 0.65 with both ends included, and above
// 0.65. The pairs 0.3499/0.35 and 0.65/0.6501 probe each edge from both sides.
TEST (SoundDesign, FusionThresholdsDependOnDarkBright)
{
    // Without crush the fusion draw follows the movement draw, at index 22.
    constexpr int fusionDraw = 22;

    struct Case { float character, blendBelow, multiplyBelow; };
    const Case cases[] = { { 0.0f, 0.65f, 0.9f }, { 0.3499f, 0.65f, 0.9f }, { 0.35f, 0.45f, 0.75f },
                           { 0.5f, 0.45f, 0.75f }, { 0.65f, 0.45f, 0.75f }, { 0.6501f, 0.25f, 0.5f },
                           { 1.0f, 0.25f, 0.5f } };

    for (const auto& c : cases)
    {
        for (int64_t seed = 0; seed < 200; ++seed)
        {
            const float u = drawAt (seed, fusionDraw);
            // The same draw can give each of the three modes. With u = 0.5, character 0.0 gives 0
            // (below 0.65), character 0.5 gives 1 (between 0.45 and 0.75) and character 1.0 gives
            // 2 (not below 0.5).
            const int expected = u < c.blendBelow ? 0 : (u < c.multiplyBelow ? 1 : 2);
            EXPECT_EQ (valueOf (designFromSeed (keys, 0.5f, c.character, seed, noSlots, 0), "fusion"), (float) expected)
                << c.character << " " << seed;
        }
    }
}

// Energy selects one of three rate lists, with the switches at 0.33 and 0.66 belonging to the
// higher list. Pad and Texture then move each choice one step slower, so { 5, 6, 8 } becomes { 4,
// 5, 7 }. In { 3, 4, 7 } the 7 goes to 4 rather than 6, which gives { 2, 3, 4 }.
TEST (SoundDesign, RateComesFromTheEnergyBandAndIsSlowerForPadAndTexture)
{
    struct Case { int type; float energy; std::set<int> rates; };
    const Case cases[] = {
        { lead, 0.0f, { 1, 2, 3 } },   { lead, 0.3299f, { 1, 2, 3 } }, { lead, 0.33f, { 3, 4, 7 } },
        { lead, 0.6599f, { 3, 4, 7 } }, { lead, 0.66f, { 5, 6, 8 } },  { synth, 1.0f, { 5, 6, 8 } },
        { pad, 0.2f, { 0, 1, 2 } },
        // "1/4T" lies between "1/16" and "1/8T" in the list; one step slower from it is "1/4".
        { pad, 0.5f, { 2, 3, 4 } },    { texture, 0.5f, { 2, 3, 4 } },  { texture, 0.9f, { 4, 5, 7 } },
    };

    for (const auto& c : cases)
    {
        std::set<int> seen;
        for (int64_t seed = 0; seed < 200; ++seed)
            seen.insert ((int) valueOf (designFromSeed (c.type, c.energy, 0.5f, seed, noSlots, 0), "rate"));

        // Set equality works both ways: no rate outside the list may appear, and each listed rate
        // must turn up within the 200 seeds.
        EXPECT_EQ (seen, c.rates) << c.type << " at " << c.energy;
    }
}

TEST (SoundDesign, GateAmountDependsOnTypeAndEnergy)
{
    struct Case { int type; float energy; float low, high; };
    // Rows with both limits at 0 are cases where the gate stays off. Bell, keys and bleep keep it
    // off even at full energy, while bass is still off at 0.75 but reaches 0.3 to 0.6 at 1.0.
    const Case cases[] = {
        { lead, 0.55f, 0.0f, 0.0f },  { pad, 0.5f, 0.0f, 0.0f },   { bass, 0.75f, 0.0f, 0.0f },
        { bell, 1.0f, 0.0f, 0.0f },   { keys, 1.0f, 0.0f, 0.0f },  { bleep, 1.0f, 0.0f, 0.0f },
        { bass, 1.0f, 0.3f, 0.6f },   { lead, 1.0f, 0.54f, 0.9f }, { texture, 0.8f, 0.3f, 0.5f },
    };

    for (const auto& c : cases)
    {
        for (int64_t seed = 0; seed < 100; ++seed)
        {
            const float gate = valueOf (designFromSeed (c.type, c.energy, 0.5f, seed, noSlots, 0), "gate");
            EXPECT_GE (gate, c.low - 1e-6f) << c.type << " " << c.energy;
            EXPECT_LE (gate, c.high + 1e-6f) << c.type << " " << c.energy;
        }
    }
}

// The lowest bit is the first step. Without a style it must be set for each type and seed, whereas
// a style's own patterns are used as they are: 0x6DB6 ends in binary 0110, so its first step is
// closed.
TEST (SoundDesign, GatePatternOpensTheFirstStepUnlessAStyleSetsIt)
{
    std::set<uint16_t> industrial;

    for (int64_t seed = 0; seed < 300; ++seed)
    {
        for (int type = 0; type < SoundType::count; ++type)
            EXPECT_EQ (bits (designFromSeed (type, 0.7f, 0.5f, seed, noSlots, 0).gatePattern) & 1u, 1u);

        industrial.insert (bits (designFromSeed (bass, 0.9f, 0.55f, seed, noSlots, 4).gatePattern));
    }

    EXPECT_EQ (industrial, (std::set<uint16_t> { 0xB6DB, 0xDDDD, 0x6DB6 }));
}

// Pad at full energy reaches the top of the range. A draw below 0.15 gives less than 6.5 and
// rounds to 6; higher draws would round to 7 or 8, and the cap turns 8 into 7.
TEST (SoundDesign, UnisonStaysWithinOneToSeven)
{
    std::set<float> seen;
    for (int64_t seed = 0; seed < 200; ++seed)
    {
        const float unison = valueOf (designFromSeed (pad, 1.0f, 0.5f, seed, noSlots, 0), "unison");
        EXPECT_EQ (unison, std::round (unison));
        seen.insert (unison);
    }

    EXPECT_EQ (seen, (std::set<float> { 6.0f, 7.0f })); // 5 + 2u + 1.2 rounds to 6 or 7, capped at 7
}

// The loop relies on the drum types being consecutive, from kick to tops. Energy 0.9 would open
// the gate on a bass or lead, so the zero gate here comes from the type.
TEST (SoundDesign, PercussiveDesignsHaveTheirFixedShape)
{
    for (int type = kick; type <= tops; ++type)
    {
        for (int style : { 0, 4, 5, 7 })
        {
            for (int64_t seed = 0; seed < 50; ++seed)
            {
                const auto design = designFromSeed (type, 0.9f, 0.4f, seed, noSlots, style);
                EXPECT_EQ (valueOf (design, "gate"), 0.0f);
                EXPECT_EQ (valueOf (design, "unison"), 1.0f);
                EXPECT_GE (valueOf (design, "attack"), 0.001f);
                EXPECT_LE (valueOf (design, "attack"), 0.15f);

                const float echo = valueOf (design, "echo");
                // A drum has no echo of its own and gets one only from a style. The kick stays dry
                // even then.
                if (style == 0 || type == kick)
                {
                    EXPECT_EQ (echo, 0.0f) << type << " " << style;
                }
                else
                {
                    // The iterator is dereferenced directly, so a style may join the list above
                    // only if it has an echo range. getStyle must also return a reference to the
                    // same row on both calls, or begin and end would belong to different vectors.
                    const auto& range = *std::find_if (getStyle (style).ranges.begin(), getStyle (style).ranges.end(),
                                                       [] (const StyleRange& r) { return std::strcmp (r.paramId, "echo") == 0; });
                    EXPECT_GE (echo, range.low) << type << " " << style;
                    EXPECT_LE (echo, range.high) << type << " " << style;
                }
            }
        }
    }
}

TEST (SoundDesign, PercussiveTypesTakeOnlyTheDrumRangesAndTheFusionOfAStyle)
{
    // Compared with no style, a drum design under a style may differ only in the IDs a drum
    // takes from a style; rate and gate pattern stay those of the energy band and base pass.
    const std::set<juce::String> styleable { "drive", "crush", "echo", "space", "tone", "tilt", "width", "movement", "fusion" };

    for (int type = kick; type <= tops; ++type)
    {
        for (int style = 1; style < 19; ++style)
        {
            const auto plain = designFromSeed (type, 0.6f, 0.5f, 4242, noSlots, 0);
            const auto styled = designFromSeed (type, 0.6f, 0.5f, 4242, noSlots, style);
            EXPECT_EQ (styled.gatePattern, plain.gatePattern);

            // Both designs use the same seed and list their IDs in the same order, so index i
            // means the same parameter in each. Exact equality also means that the draws made for
            // a style must not shift those behind the base values.
            for (size_t i = 0; i < plain.values.size(); ++i)
                if (styleable.count (plain.values[i].paramId) == 0)
                {
                    EXPECT_EQ (styled.values[i].value, plain.values[i].value) << type << " " << style << " " << plain.values[i].paramId;
                }

            const auto& fusions = getStyle (style).fusionChoices;
            if (! fusions.empty())
            {
                EXPECT_NE (std::find (fusions.begin(), fusions.end(), (int) valueOf (styled, "fusion")), fusions.end());
            }
        }
    }
}

// Unlike a drum, a melodic type takes the whole style row. Values must lie in each of the row's
// ranges, and rate, fusion and gate pattern must come from its lists; an empty list has nothing to
// match and is skipped.
TEST (SoundDesign, MelodicTypesTakeEveryRangeAndChoiceOfAStyle)
{
    for (int style = 1; style < 19; ++style)
    {
        const auto& row = getStyle (style);

        for (int64_t seed = 0; seed < 20; ++seed)
        {
            const auto design = designFromSeed (synth, 0.7f, 0.3f, seed, noSlots, style);

            for (const auto& range : row.ranges)
            {
                const float v = valueOf (design, range.paramId);
                EXPECT_GE (v, range.low - 1e-6f) << row.name << " " << range.paramId;
                EXPECT_LE (v, range.high + 1e-6f) << row.name << " " << range.paramId;
            }

            // Serves the int lists and the int16_t gate patterns alike. Pattern and list entries
            // are both sign-extended to int, so 0xB6DB is -18725 on either side and still matches.
            const auto contains = [] (const auto& list, int v) { return std::find (list.begin(), list.end(), v) != list.end(); };
            if (! row.rateChoices.empty())
            {
                EXPECT_TRUE (contains (row.rateChoices, (int) valueOf (design, "rate"))) << row.name;
            }
            if (! row.fusionChoices.empty())
            {
                EXPECT_TRUE (contains (row.fusionChoices, (int) valueOf (design, "fusion"))) << row.name;
            }
            if (! row.gatePatterns.empty())
            {
                EXPECT_TRUE (contains (row.gatePatterns, design.gatePattern)) << row.name;
            }
        }
    }
}

// Types and styles outside the table are moved to the nearest end, neither rejected nor wrapped:
// type -3 acts as bass, 40 as tops, style 25 as 18 and -1 as 0. The clamped call must match bit
// for bit.
TEST (SoundDesign, OutOfRangeTypesAndStylesAreLimited)
{
    struct Case { int type, style, sameType, sameStyle; };
    const Case cases[] = { { -3, 0, bass, 0 }, { 40, 0, tops, 0 }, { lead, 25, lead, 18 },
                           { lead, -1, lead, 0 }, { lead, -100, lead, 0 } };

    for (const auto& c : cases)
    {
        const auto a = designFromSeed (c.type, 0.6f, 0.6f, 555, { false, true, true, false }, c.style);
        const auto b = designFromSeed (c.sameType, 0.6f, 0.6f, 555, { false, true, true, false }, c.sameStyle);
        EXPECT_TRUE (sameDesign (a, b)) << c.type << " " << c.style;
    }
}

// Checks designs against the limits of the real parameter layout, so narrowing a parameter there
// without adapting the generator fails here. The host is declared before the tree because the tree
// refers to it and must be destroyed first.
TEST (SoundDesign, EveryValueFitsItsParameter)
{
    juce::AudioProcessorGraph host; // any processor will do to own a parameter tree
    juce::AudioProcessorValueTreeState tree (host, nullptr, "PARAMS", createParameterLayout());

    for (int type = 0; type < SoundType::count; ++type)
    {
        for (int style = 0; style < 19; ++style)
        {
            for (float energy : { 0.0f, 0.5f, 1.0f })
            {
                // Character runs against energy, giving the pairs (0, 1), (0.5, 0.5) and (1, 0),
                // and each type and style pair gets its own seed.
                const auto design = designFromSeed (type, energy, 1.0f - energy, type * 100 + style, { true, false, true, true }, style);

                for (const auto& entry : design.values)
                {
                    // The parameter is used without a null check, so each ID in a design must
                    // exist in the layout.
                    const auto range = tree.getParameter (entry.paramId)->getNormalisableRange();
                    EXPECT_GE (entry.value, range.start) << type << " " << style << " " << entry.paramId;
                    EXPECT_LE (entry.value, range.end) << type << " " << style << " " << entry.paramId;
                }
            }
        }
    }
}
