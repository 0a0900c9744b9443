/*
 * Checks how generatePattern turns type, key, scale, energy, seed and style into four bars of note
 * events. The dispatch test calls the melodic, drum and style rules directly and expects
 * generatePattern to return the same events. Later tests cover the shared helpers, then the
 * counts, shapes, bounds and repeatability of whole patterns. The rules take their random
 * generator by reference and advance it, so the number and order of draws are part of the expected
 * result, and each comparison starts from a freshly seeded generator.
 */
#include "core/generator/DrumPatterns.h"
#include "core/generator/FixedTables.h"
#include "core/generator/PatternGenerator.h"
#include "core/generator/StylePatterns.h"
#include "core/processor/Parameters.h"
#include "support/PatternTestSupport.h"

#include <algorithm>
#include <set>

using namespace pattern_test;

namespace
{
// The generator uses only the low 48 bits of a seed, so the set mixes small values with a negative
// one beyond 48 bits and one with 47 bits set.
constexpr int64_t someSeeds[] { 1, 20240611, -987654321012345LL, 0x7fffffffffffLL };

// Selects which of the three rule functions the dispatch test calls to build its expected events.
enum class Rule
{
    melodic,
    drum,
    style
};

// Counts up from the first bound, so that bound must itself be a multiple of 4. The upper bound is
// included: 4 to 16 gives 4, 8, 12 and 16.
std::set<int> multiplesOf4 (int from, int to)
{
    std::set<int> result;

    for (int n = from; n <= to; n += 4)
        result.insert (n);

    return result;
}
} // namespace

TEST (PatternGenerator, DispatchesEachTypeAndStyleToItsRule)
{
    // Holds the raw inputs next to what the rule should receive. Type -3 must arrive as 0 and type
    // 40 as 12, while a melodic row leaves kind at 0 because that rule takes none.
    struct Case
    {
        int type;
        int style;
        Rule rule;
        int ruleType; // the type the rule receives (after limiting)
        int kind;     // style pattern kind, or the kind handed to the drums
    };
    const Case cases[] {
        { 0, 0, Rule::melodic, 0, 0 },      // Bass, "Free"
        { 1, 10, Rule::melodic, 1, 0 },     // "Melodic" has no figure of its own
        { 3, 17, Rule::melodic, 3, 0 },     // "Glass"
        { 6, 18, Rule::melodic, 6, 0 },     // "Warm"
        { 7, 14, Rule::melodic, 7, 0 },     // Synth under "Dark" plays its stabs
        { 2, 25, Rule::melodic, 2, 0 },     // beyond the table counts as "Warm"
        { -3, 0, Rule::melodic, 0, 0 },     // below the types counts as Bass
        { 7, 0, Rule::style, 7, 5 },        // Synth with "Free": the peak-time riff
        { 7, -4, Rule::style, 7, 5 },       // a negative style is "Free"
        { 7, 9, Rule::style, 7, 5 },        // "Detroit"
        { 4, 0, Rule::style, 4, 8 },        // Bleep without a style: the bleep sequence
        { 4, 17, Rule::style, 4, 8 },       // Bleep under a style without a figure
        { 4, 15, Rule::style, 4, 11 },      // Bleep under "Demonic" takes the style's figure
        { 5, 5, Rule::style, 5, 4 },        // Keys under "Dub Techno"
        { 0, 7, Rule::style, 0, 6 },        // "Acid"
        { 1, 1, Rule::style, 1, 1 },        // "Hypnotic"
        { 0, 3, Rule::style, 0, 2 },        // "Raw"
        { 2, 11, Rule::style, 2, 10 },      // "Ambient Techno"
        { 6, 16, Rule::style, 6, 9 },       // "Alien"
        { 8, 0, Rule::drum, 8, 0 },         // Kick, "Free"
        { 8, 5, Rule::drum, 8, 4 },         // Kick under "Dub Techno"
        { 9, 16, Rule::drum, 9, 9 },        // Perc never reaches the style figures
        { 12, 13, Rule::drum, 12, 10 },     // Tops under "Airy"
        { 11, -1, Rule::drum, 11, 0 },
        { 40, 0, Rule::drum, 12, 0 },       // beyond the types counts as Tops
    };

    for (const auto& c : cases)
    {
        for (const int64_t seed : someSeeds)
        {
            // One energy from each band: 0.1 is in band 0, 0.5 in band 1 and 0.9 in band 2.
            for (const float energy : { 0.1f, 0.5f, 0.9f })
            {
                SCOPED_TRACE (testing::Message() << "type " << c.type << " style " << c.style << " seed " << seed
                                                 << " energy " << energy);
                // Seeded anew for each combination, since the rule advances it. The match below
                // holds only if generatePattern seeds its generator the same way and makes no draw
                // of its own before calling the rule.
                auto random = randomFor (seed);
                std::vector<PatternEvent> expected;

                if (c.rule == Rule::melodic)
                    expected = generateMelodicPattern (c.ruleType, 9, 0, energy, random);
                else if (c.rule == Rule::drum)
                    expected = generateDrumPattern (c.ruleType, 9, 0, energy, c.kind, random);
                else
                    expected = generateStylePattern (c.kind, c.ruleType, 9, 0, energy, random);

                // Without this, two empty patterns would compare equal and hide a wrong dispatch.
                ASSERT_FALSE (expected.empty());
                EXPECT_EQ (generatePattern (c.type, 9, 0, energy, seed, c.style), expected);
            }
        }
    }
}

TEST (PatternGenerator, SynthSharesTheKeysStabRule)
{
    for (const int64_t seed : someSeeds)
    {
        // Two generators with one seed are needed: with a shared one, the second call would
        // continue from where the first stopped and see other draws.
        auto keysRandom = randomFor (seed);
        auto synthRandom = randomFor (seed);
        EXPECT_EQ (generateMelodicPattern (7, 2, 1, 0.8f, synthRandom), generateMelodicPattern (5, 2, 1, 0.8f, keysRandom));
    }
}

TEST (PatternGenerator, BleepAndDrumTypesHaveNoMelodicRule)
{
    // Type 4 is the Bleep, 8 and 12 are the first and last drum types, and -1 and 13 lie just
    // outside the range. The melodic rule does not limit its type as generatePattern does, so -1
    // gives no events here instead of counting as Bass.
    for (const int type : { 4, 8, 12, -1, 13 })
    {
        auto random = randomFor (5);
        EXPECT_TRUE (generateMelodicPattern (type, 0, 0, 0.5f, random).empty()) << "type " << type;
    }
}

TEST (PatternGenerator, SharedQuantities)
{
    struct KeyCase
    {
        int key;
        int offset;
    };
    // Keys up to 7 keep their number and keys from 8 drop an octave, so key 8 gives 8 - 12 = -4.
    // This keeps the offset between -4 and 7.
    for (const auto& c : { KeyCase { 0, 0 }, KeyCase { 7, 7 }, KeyCase { 8, -4 }, KeyCase { 9, -3 }, KeyCase { 11, -1 } })
        EXPECT_EQ (patterns::keyOffset (c.key), c.offset) << "key " << c.key;

    struct BandCase
    {
        float energy;
        int band;
    };
    // A band includes its lower edge: 0.33 already belongs to band 1 and 0.66 to band 2.
    for (const auto& c : { BandCase { 0.0f, 0 }, BandCase { 0.3299f, 0 }, BandCase { 0.33f, 1 }, BandCase { 0.6599f, 1 },
                           BandCase { 0.66f, 2 }, BandCase { 1.0f, 2 } })
        EXPECT_EQ (patterns::energyBand (c.energy), c.band) << "energy " << c.energy;

    struct DegreeCase
    {
        int degree;
        int note;
    };
    const auto& minor = getScaleIntervals (0);
    // Degrees wrap every seven tones, and negative ones round down to the octave below. Degree 9
    // is one octave plus tone 2: 60 + 12 + 3 = 75. Degree -8 is two octaves down plus tone 6: 60 -
    // 24 + 10 = 46, which plain C++ division, truncating towards zero, would miss.
    for (const auto& c : { DegreeCase { 0, 60 }, DegreeCase { 6, 70 }, DegreeCase { 7, 72 }, DegreeCase { 9, 75 },
                           DegreeCase { -1, 58 }, DegreeCase { -7, 48 }, DegreeCase { -8, 46 } })
        EXPECT_EQ (patterns::degreeNote (minor, c.degree, 60), c.note) << "degree " << c.degree;

    // Comparing addresses proves that the shared table itself comes back, not an equal copy. Scale
    // 7 is unknown and falls back to minor.
    for (const int scale : { 0, 2, 4, 7 })
        EXPECT_EQ (&patterns::heptatonicScale (scale), &getScaleIntervals (0)) << "scale " << scale;
    for (const int scale : { 1, 3 })
        EXPECT_EQ (&patterns::heptatonicScale (scale), &getScaleIntervals (1)) << "scale " << scale;
}

TEST (PatternGenerator, EventAddersLimitTheirValues)
{
    struct Case
    {
        bool percussive;
        double length;
        int note;
        float velocity;
        PatternEvent expected;
    };
    // Both adders raise short lengths to 0.05 and hold notes within 0 to 127. Only the percussive
    // one also limits velocity, to between 0.05 and 1.
    const Case cases[] {
        { false, 0.01, 60, 0.5f, { 2.0, 0.05, 60, 0.5f } },
        { false, 0.05, 60, 0.5f, { 2.0, 0.05, 60, 0.5f } },
        { false, 0.0500001, 200, 1.5f, { 2.0, 0.0500001, 127, 1.5f } }, // melodic velocities pass unchanged
        { false, 1.0, -5, 0.0f, { 2.0, 1.0, 0, 0.0f } },
        { true, -1.0, 128, 1.5f, { 2.0, 0.05, 127, 1.0f } },
        { true, 0.2, -1, 0.01f, { 2.0, 0.2, 0, 0.05f } },
        { true, 0.2, 64, 0.05f, { 2.0, 0.2, 64, 0.05f } },
    };

    for (const auto& c : cases)
    {
        std::vector<PatternEvent> events;

        if (c.percussive)
            patterns::addPercussiveEvent (events, 2.0, c.length, c.note, c.velocity);
        else
            patterns::addMelodicEvent (events, 2.0, c.length, c.note, c.velocity);

        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0], c.expected);
    }
}

TEST (PatternGenerator, MelodicEventCountsFollowTheEnergyBand)
{
    struct Case
    {
        int type;
        float energy;
        std::set<int> counts;
    };
    // Counts cover four bars, so a figure repeated in each bar gives a multiple of 4: a triad a
    // bar is 3 * 4 = 12 events. The quiet Bell decides its rest bar by bar, so any total from 12
    // to 16 can occur.
    const Case cases[] {
        { 0, 0.0f, { 4, 8, 12 } },   // Bass: 1, 2 or 3 notes a bar
        { 0, 0.5f, { 20, 24 } },
        { 0, 0.9f, { 16, 32, 40 } },
        { 1, 0.0f, multiplesOf4 (4, 16) }, // Lead: one rhythm repeated in four bars
        { 1, 0.5f, multiplesOf4 (4, 32) },
        { 1, 0.9f, multiplesOf4 (4, 64) },
        { 3, 0.0f, { 12, 13, 14, 15, 16 } }, // Bell: only the fourth note of a bar may rest
        { 3, 0.5f, { 16 } },
        { 3, 0.9f, { 32 } },
        { 5, 0.0f, { 12 } },         // Keys: one triad a bar
        { 5, 0.5f, { 48 } },
        { 5, 0.9f, { 112 } },
        { 7, 0.9f, { 112 } },        // Synth under a style without a figure
        { 2, 0.0f, { 12 } },         // Pad: triad, plus the low root, plus the late ninth
        { 2, 0.5f, { 16 } },
        { 2, 0.9f, { 20 } },
        { 6, 0.0f, { 12 } },         // Texture: always three tones a bar
        { 6, 0.9f, { 12 } },
    };

    for (const auto& c : cases)
    {
        // The Synth reaches the melodic rule only under a style such as 14; with style 0 it would
        // play the peak-time riff instead.
        const int style = c.type == SoundType::synth ? 14 : 0;

        for (int64_t seed = 1; seed <= 40; ++seed)
        {
            const auto count = static_cast<int> (generatePattern (c.type, 4, 0, c.energy, seed, style).size());
            // Checks that the count is an allowed one, not that each allowed count turns up among
            // the 40 seeds.
            EXPECT_TRUE (c.counts.count (count) == 1) << "type " << c.type << " energy " << c.energy << " seed " << seed
                                                      << " gave " << count << " events";
        }
    }
}

TEST (PatternGenerator, BassStartsOnTheRootOfTheKey)
{
    // The expected root is 36 plus the key offset: 36 - 3 = 33 for key 9, and 36 + 7 = 43 for key
    // 7.
    struct Case
    {
        int key;
        int root;
    };
    // Band 0: every rhythm starts on the first sixteenth and plays the root without octave jumps.
    for (const auto& c : { Case { 9, 33 }, Case { 7, 43 }, Case { 0, 36 }, Case { 8, 32 }, Case { 11, 35 } })
    {
        for (const int64_t seed : someSeeds)
        {
            const auto events = generatePattern (0, c.key, 0, 0.2f, seed, 0);
            ASSERT_FALSE (events.empty());
            EXPECT_EQ (events[0].startBeats, 0.0);
            EXPECT_EQ (events[0].note, c.root) << "key " << c.key;
            EXPECT_EQ (events[0].velocity, 0.95f);
        }
    }
}

TEST (PatternGenerator, QuietBassStillDrawsForTheOctave)
{
    int checked = 0;

    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        // Repeats by hand the draws the Bass rule makes, in the same order. The first result is
        // not needed here, but it must still be drawn, or the variant and everything after it
        // would come from the wrong draw.
        auto replay = randomFor (seed);
        replay.nextInt (4);
        const int variant = replay.nextInt (3);

        if (variant == 1) // a single note a bar: the second event is bar 2's first step
            continue;

        replay.nextFloat(); // first note: octave draw, fixed velocity
        replay.nextFloat(); // second note: octave draw ...
        // The range is 0.68 up to just below 0.85; a draw of 0.5 gives 0.765. If the rule skipped
        // the octave draw because quiet notes never jump, this velocity would come from an earlier
        // draw and differ.
        const float expected = 0.68f + 0.17f * replay.nextFloat(); // ... then its velocity

        const auto events = generatePattern (0, 9, 0, 0.0f, seed, 0);
        ASSERT_GE (events.size(), 2u);
        EXPECT_EQ (events[1].velocity, expected) << "seed " << seed;
        ++checked;
    }

    // Seeds with a single note a bar are skipped, so this makes sure that enough of the 20 were
    // really compared.
    EXPECT_GT (checked, 5);
}

TEST (PatternGenerator, QuietLeadRepeatsOneRhythmOfQuarterNotes)
{
    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        const auto events = generatePattern (1, 9, 0, 0.1f, seed, 0);
        // The string has one character per sixteenth, 'x' where a note starts and '.' where none
        // does, so bars can be compared as text.
        const auto firstBar = stepsOfBar (events, 0);
        EXPECT_EQ (firstBar[0], 'x');

        for (int bar = 1; bar < 4; ++bar)
            EXPECT_EQ (stepsOfBar (events, bar), firstBar) << "seed " << seed;

        // A beat is four sixteenths, so a step divisible by 4 lies on a quarter note.
        for (const auto& e : events)
            EXPECT_EQ (stepOf (e) % 4, 0) << "seed " << seed;
    }
}

TEST (PatternGenerator, QuietBellRestsOnlyOnTheLastBeatOfABar)
{
    // Records that at least one rest occurred; otherwise a Bell that always played all four beats
    // would pass.
    bool sawRest = false;

    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        const auto events = generatePattern (3, 0, 1, 0.0f, seed, 0);

        for (int bar = 0; bar < 4; ++bar)
        {
            const auto steps = stepsOfBar (events, bar);
            // The first three beats must sound with nothing between them. Step 12, the fourth
            // beat, is left out because it may be either.
            EXPECT_EQ (steps.substr (0, 12), "x...x...x...") << "seed " << seed;
            sawRest = sawRest || steps[12] == '.';
        }
    }

    EXPECT_TRUE (sawRest);
}

TEST (PatternGenerator, HeldChordsHaveTheirShape)
{
    for (int64_t seed = 1; seed <= 10; ++seed)
    {
        const auto texture = generatePattern (6, 2, 0, 0.7f, seed, 0);
        const auto pad = generatePattern (2, 2, 0, 0.9f, seed, 0);
        // The loop below reads fixed positions, up to 11 in the texture and 19 in the pad, so the
        // sizes are asserted first.
        ASSERT_EQ (texture.size(), 12u);
        ASSERT_EQ (pad.size(), 20u);

        for (int bar = 0; bar < 4; ++bar)
        {
            const auto* t = &texture[static_cast<size_t> (3 * bar)];
            EXPECT_EQ (t[2].note - t[0].note, 12); // root, fifth degree, octave
            EXPECT_TRUE (t[0].note < t[1].note && t[1].note < t[2].note);

            // Each bar of the pad takes five events in a fixed order: three chord tones, the low
            // root, then the late ninth. Adding events in another order would break these
            // positions.
            const auto* p = &pad[static_cast<size_t> (5 * bar)];
            for (int i = 0; i < 4; ++i)
            {
                EXPECT_EQ (p[i].startBeats, 4.0 * bar);
                EXPECT_EQ (p[i].lengthBeats, 3.95);
            }
            EXPECT_EQ (p[3].note, p[0].note - 12); // the root an octave down
            // The late tone enters on the third beat and ends at 2.0 + 1.9 = 3.9 beats, shortly
            // before the held tones end at 3.95.
            EXPECT_EQ (p[4].startBeats, 4.0 * bar + 2.0);
            EXPECT_EQ (p[4].lengthBeats, 1.9);
            EXPECT_EQ (p[3].velocity, p[0].velocity * 0.85f);
            EXPECT_EQ (p[4].velocity, p[0].velocity * 0.7f);
        }
    }
}

TEST (PatternGenerator, ScalesShareTheirFiguresWhereTheRulesSaySo)
{
    struct Case
    {
        int type;
        int style;
        int scaleA;
        int scaleB;
        bool same;
    };
    const Case cases[] {
        { 0, 0, 4, 0, true },   // chord rules read Chromatic and the pentatonics as their heptatonic parent
        { 0, 0, 2, 0, true },
        { 5, 0, 3, 1, true },
        { 2, 0, 4, 0, true },
        { 3, 0, 1, 0, false },
        { 1, 0, 4, 0, true },   // the Lead walks the scale itself, with Chromatic as Minor
        { 1, 0, 2, 0, false },
        { 4, 0, 4, 2, true },   // sequences use Minor Pent for Chromatic
        { 4, 0, 4, 0, false },
        { 1, 16, 4, 2, true },
        { 9, 0, 4, 2, true },   // so does the Perc
        { 5, 5, 4, 0, true },   // style figures take the minor colours for Chromatic
        { 5, 5, 1, 0, false },
        { 0, 7, 4, 0, true },
        { 1, 6, 4, 0, true },
        { 1, 6, 3, 1, true },
        { 2, 11, 4, 0, true },
    };

    // Each row is tested with every seed, so a row marked false requires the two patterns to
    // differ for all four, not just for one.
    for (const auto& c : cases)
        for (const int64_t seed : someSeeds)
            EXPECT_EQ (generatePattern (c.type, 3, c.scaleA, 0.7f, seed, c.style) == generatePattern (c.type, 3, c.scaleB, 0.7f, seed, c.style),
                       c.same)
                << "type " << c.type << " style " << c.style << " scales " << c.scaleA << "/" << c.scaleB << " seed " << seed;
}

TEST (PatternGenerator, EveryPatternStaysWithinItsBounds)
{
    // Runs 3800 combinations per type. The energies include both band edges, and keys 7 and 8 lie
    // on either side of the octave drop, where notes reach their highest and lowest offsets.
    for (int type = 0; type < SoundType::count; ++type)
        for (int style = 0; style <= 18; ++style)
            for (const float energy : { 0.0f, 0.33f, 0.5f, 0.66f, 1.0f })
                for (const int key : { 0, 7, 8, 11 })
                    for (int scale = 0; scale <= 4; ++scale)
                        for (const int64_t seed : { 3LL, 20240611LL })
                        {
                            const auto events = generatePattern (type, key, scale, energy, seed, style);
                            ASSERT_LE (events.size(), static_cast<size_t> (patterns::maxEvents));
                            ASSERT_FALSE (events.empty());

                            for (const auto& e : events)
                            {
                                // Only the start must fall inside the four bars, 16 beats; a
                                // note's length has no upper limit here.
                                ASSERT_TRUE (e.startBeats >= 0.0 && e.startBeats < 16.0) << e.startBeats;
                                ASSERT_GE (e.lengthBeats, 0.05);
                                ASSERT_TRUE (e.note >= 0 && e.note <= 127) << e.note;
                                // The melodic adder passes velocities unchanged, so for melodic
                                // events this shows that the rules themselves stay within the
                                // range.
                                ASSERT_TRUE (e.velocity >= 0.05f && e.velocity <= 1.0f) << e.velocity;
                            }
                        }
}

TEST (PatternGenerator, SameInputsSamePatternOtherSeedsOtherPatterns)
{
    for (int type = 0; type < SoundType::count; ++type)
    {
        for (int style = 0; style <= 18; ++style)
        {
            SCOPED_TRACE (testing::Message() << "type " << type << " style " << style);
            const auto first = generatePattern (type, 5, 1, 0.7f, 1234, style);
            EXPECT_EQ (generatePattern (type, 5, 1, 0.7f, 1234, style), first);

            // The Kick and the demonic drones make no draws: the same for every seed.
            const bool fixed = type == SoundType::kick || (! isPercussiveType (type) && style == 15);
            // The comparison works both ways: fixed patterns must match under the second seed, and
            // all others must change. Drum types are excluded from the style 15 exception because,
            // apart from the Kick, they still draw under that style.
            EXPECT_EQ (generatePattern (type, 5, 1, 0.7f, 98765, style) == first, fixed);
        }
    }
}
