/*
 * Generates four-bar patterns for each pattern kind and checks their rhythm, notes, lengths and
 * velocities. The figure helper makes a new generator from a seed for each call, so a pattern
 * depends only on its arguments. Two tests go further and repeat the generator's calls in the same
 * order to predict a pattern, which ties them to the exact sequence of draws. The remaining tests
 * check properties that must hold for whichever seeds they use.
 */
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
using namespace SoundType;

// The scale comes last here so that it can default to 0, although generateStylePattern takes it
// before the energy.
std::vector<PatternEvent> figure (int kind, int type, int key, float energy, int64_t seed, int scale = 0)
{
    auto random = randomFor (seed);
    return generateStylePattern (kind, type, key, scale, energy, random);
}

/** A bar's events with their starts taken relative to the bar and the velocity left out. */
std::vector<PatternEvent> shapeOfBar (const std::vector<PatternEvent>& events, int bar)
{
    auto shape = eventsOfBar (events, bar);

    for (auto& e : shape)
    {
        // A bar is four beats, so a start at beat 9.5 in bar 2 becomes 1.5. Sixteenth steps are
        // multiples of 0.25, which a double holds exactly, so shapes of different bars can be
        // compared with ==.
        e.startBeats -= 4.0 * bar;
        e.velocity = 0.0f;
    }

    return shape;
}
} // namespace

// Valid kinds run from 1 to 11, and 0 and 12 are the values just outside. Kind 0 is also what
// style rows without a pattern of their own carry, so an empty result is a normal answer.
TEST (StylePatterns, KindsOutsideTheTableGiveNothing)
{
    for (const int kind : { -1, 0, 12, 99 })
        EXPECT_TRUE (figure (kind, lead, 0, 0.5f, 1).empty()) << "kind " << kind;
}

TEST (StylePatterns, MotifsRepeatOutsideTheirVariedBars)
{
    struct Case
    {
        int kind;
        int type;
        int base; // in C minor
        std::set<int> offsets;
        std::set<int> repeatedBars;
    };
    const Case cases[] {
        { 1, bass, 36, { 0, 3, 7, 10, 12 }, { 0, 1, 2 } },
        { 1, lead, 48, { 0, 3, 7, 10, 12 }, { 0, 1, 2 } },
        { 6, lead, 36, { 0, 3, 7, 10, 12 }, { 0, 2 } }, // the acid line stays low on any type
        { 6, bass, 36, { 0, 3, 7, 10, 12 }, { 0, 2 } },
        { 7, bass, 36, { 0, 7, 10, 12 }, { 0, 1, 2 } },
        { 7, keys, 48, { 0, 7, 10, 12 }, { 0, 1, 2 } },
    };

    for (const auto& c : cases)
    {
        for (int64_t seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "kind " << c.kind << " type " << c.type << " seed " << seed);
            const auto events = figure (c.kind, c.type, 0, 0.5f, seed);
            // The set is sorted and each case includes bar 0, so the reference motif is the one
            // from the first bar.
            const auto motif = shapeOfBar (events, *c.repeatedBars.begin());

            for (int bar = 0; bar < 4; ++bar)
            {
                EXPECT_EQ (stepsOfBar (events, bar)[0], 'x');

                // Kinds 1 and 7 vary only the last bar, kind 6 bars 1 and 3. A varied bar may
                // change notes but must hit the same steps.
                if (c.repeatedBars.count (bar) == 1)
                    EXPECT_EQ (shapeOfBar (events, bar), motif);
                else
                    EXPECT_EQ (stepsOfBar (events, bar), stepsOfBar (events, 0)); // varied notes, same rhythm
            }

            for (const auto& e : events)
            {
                EXPECT_EQ (c.offsets.count (e.note - c.base), 1u) << e.note;
                // Kind 7 uses one length, 0.15. The others use 0.2 or 0.45, and the longer one
                // runs past the next sixteenth at 0.25.
                EXPECT_TRUE (e.lengthBeats == (c.kind == 7 ? 0.15 : 0.2) || (c.kind != 7 && e.lengthBeats == 0.45));
                EXPECT_TRUE (e.velocity >= 0.6f && e.velocity <= 1.0f);
            }
        }
    }
}

TEST (StylePatterns, MotifVelocitiesAreDrawnAnewInEveryBar)
{
    const auto events = figure (1, lead, 0, 0.5f, 8);
    const auto first = eventsOfBar (events, 0);
    const auto second = eventsOfBar (events, 1);
    // The loop below indexes both bars with the same i, so their sizes must agree first.
    ASSERT_EQ (first.size(), second.size());

    bool differs = false;
    for (size_t i = 0; i < first.size(); ++i)
        differs = differs || first[i].velocity != second[i].velocity;

    EXPECT_TRUE (differs);
}

// Each threshold belongs to the busier rhythm: kind 2 changes at exactly 0.4 and 0.75, kind 3 at
// exactly 0.6. The four bars share one rhythm, and the type has no influence.
TEST (StylePatterns, BassRhythmsFollowTheEnergy)
{
    struct Case
    {
        int kind;
        float energy;
        std::string steps;
    };
    const Case cases[] {
        { 2, 0.39f, "..xx..xx..xx..xx" },
        { 2, 0.4f, "x.xx.xx.x.xx.xx." },
        { 2, 0.75f, "x.xxx.xxx.xxx.xx" },
        { 3, 0.59f, "x...x...x...x..." },
        { 3, 0.6f, "x..xx..xx..xx.x." },
    };

    for (const auto& c : cases)
    {
        for (const int type : { bass, lead, keys })
        {
            const auto events = figure (c.kind, type, 9, c.energy, 13);

            for (int bar = 0; bar < 4; ++bar)
                EXPECT_EQ (stepsOfBar (events, bar), c.steps) << "kind " << c.kind << " energy " << c.energy;

            for (const auto& e : events)
            {
                // Key 9 gives 36 + 9 = 45, and 33 is the same note an octave lower.
                EXPECT_TRUE (e.note == 33 || e.note == 45) << e.note; // 36 + k in A, whatever the type
                EXPECT_EQ (e.lengthBeats, 0.2);

                // Accents fall on the third sixteenth of a beat, steps 2, 6, 10 and 14. In the
                // busier kind 3 rhythm that is step 14 alone; the sparser one has no accent.
                if (stepOf (e) % 4 == 2)
                    EXPECT_GE (e.velocity, 0.9f);
                else
                    EXPECT_LE (e.velocity, 0.8f);
            }
        }
    }
}

// Replays the draws up to the one that decides on the extra stab: one integer for the rhythm, then
// a velocity for each stab played so far. For the second rhythm, with hits at 2, 6 and 14, that is
// 3 * 3 + 2 = 11 velocities, because step 14 comes after the decision at step 13.
TEST (StylePatterns, DubStabsAddTheLateStabExactlyWhenItsDrawSaysSo)
{
    static const std::string rhythms[] { "...x......x.....", "..x...x.......x.", "...x....x..x...." };
    std::set<bool> outcomes;

    for (int64_t seed = 1; seed <= 30; ++seed)
    {
        const auto events = figure (4, keys, 0, 0.3f, seed);

        auto replay = randomFor (seed);
        const auto& rhythm = rhythms[replay.nextInt (3)];
        const auto hitsBefore13 = std::count (rhythm.begin(), rhythm.begin() + 13, 'x');
        const auto hitsPerBar = std::count (rhythm.begin(), rhythm.end(), 'x');

        for (long draw = 0; draw < 3 * hitsPerBar + hitsBefore13; ++draw)
            replay.nextFloat(); // one velocity draw per stab before step 13 of the last bar

        const bool added = replay.nextFloat() < 0.5f;
        outcomes.insert (added);

        for (int bar = 0; bar < 3; ++bar)
            EXPECT_EQ (stepsOfBar (events, bar), rhythm) << "seed " << seed;

        auto lastBar = rhythm;
        if (added)
            lastBar[13] = 'x';
        EXPECT_EQ (stepsOfBar (events, 3), lastBar) << "seed " << seed;
        // Energy 0.3 gives four-note chords, so each stab counts as four events. Two hits per bar
        // plus the extra stab make 4 * (8 + 1) = 36.
        EXPECT_EQ (static_cast<long> (events.size()), 4 * (4 * hitsPerBar + (added ? 1 : 0)));
    }

    // Both outcomes must occur among the seeds, otherwise one branch would go unchecked.
    EXPECT_EQ (outcomes.size(), 2u);
}

TEST (StylePatterns, DubChordGainsANinthAboveEnergy04)
{
    struct Case
    {
        float energy;
        int scale;
        std::vector<int> chord; // above 48 + k
    };
    const Case cases[] {
        { 0.4f, 0, { 0, 3, 7, 10 } },
        { 0.41f, 0, { 0, 3, 7, 10, 14 } },
        { 0.9f, 1, { 0, 4, 7, 11, 14 } },
        { 0.1f, 4, { 0, 3, 7, 10 } },
    };

    for (const auto& c : cases)
    {
        const auto events = figure (4, keys, 2, c.energy, 21, c.scale);
        const size_t tones = c.chord.size();
        ASSERT_EQ (events.size() % tones, 0u);

        // Chord tones are stored one after another, so i - i % tones is the first tone of the
        // chord: with five tones, event 7 belongs to the chord starting at event 5. Start and
        // velocity must match that tone, since they are set per stab, not per note.
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ (events[i].note, 50 + c.chord[i % tones]);
            EXPECT_EQ (events[i].startBeats, events[i - i % tones].startBeats);
            EXPECT_EQ (events[i].velocity, events[i - i % tones].velocity);
        }
    }
}

TEST (StylePatterns, PeakTimeRiffPlaysSeventhChordsOnItsBarDegrees)
{
    struct Case
    {
        int scale;
        int chords[4][4]; // semitones above 48 + k, bar by bar
    };
    // Each chord takes every other note of the scale from its bar's degree. In scale 0 the third
    // bar starts on 8 and skips 10, 14 and 17, which gives 8, 12, 15, 19.
    const Case cases[] {
        { 0, { { 0, 3, 7, 10 }, { 0, 3, 7, 10 }, { 8, 12, 15, 19 }, { 10, 14, 17, 20 } } },
        { 1, { { 0, 4, 7, 11 }, { 0, 4, 7, 11 }, { 5, 9, 12, 16 }, { 7, 11, 14, 17 } } },
    };

    for (const auto& c : cases)
    {
        for (int64_t seed = 1; seed <= 6; ++seed)
        {
            const auto events = figure (5, lead, 0, 0.5f, seed, c.scale);
            ASSERT_EQ (events.size() % 4, 0u);

            for (size_t i = 0; i < events.size(); ++i)
            {
                const auto& e = events[i];
                const auto& stab = events[i - i % 4];
                EXPECT_EQ (e.note - 48, c.chords[barOf (e)][i % 4]) << "scale " << c.scale << " seed " << seed;
                EXPECT_EQ (e.startBeats, stab.startBeats);
                EXPECT_EQ (e.velocity, stab.velocity);
                EXPECT_EQ (e.lengthBeats, 0.35);
                // Holds in both directions: a stab on the first step is accented, and no other
                // stab may reach 0.9.
                EXPECT_EQ (stepOf (e) == 0, e.velocity >= 0.9f);
            }
        }
    }
}

TEST (StylePatterns, SequencesPlayTheirFirstHalfTwice)
{
    struct Case
    {
        int kind;
        float energy;
        double step;
        int maxNotes;
    };
    // A half lasts 8 beats, so the largest note count is 8 divided by the step: 16, 32 or 24. Kind
    // 8 halves its step from energy 0.5 on, while kind 9 keeps its triplet step.
    const Case cases[] {
        { 8, 0.49f, 0.5, 16 },
        { 8, 0.5f, 0.25, 32 },
        { 9, 0.2f, 1.0 / 3.0, 24 },
        { 9, 0.9f, 1.0 / 3.0, 24 },
    };

    for (const auto& c : cases)
    {
        for (int64_t seed = 1; seed <= 10; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "kind " << c.kind << " energy " << c.energy << " seed " << seed);
            const auto events = figure (c.kind, lead, 0, c.energy, seed);
            ASSERT_EQ (events.size() % 2, 0u);
            ASSERT_LE (events.size(), static_cast<size_t> (2 * c.maxNotes));
            EXPECT_EQ (events[0].startBeats, 0.0); // the first note always sounds

            // Each note is followed directly by its copy 8 beats later, equal in pitch, length and
            // velocity. The list is therefore in pairs, not sorted by start.
            for (size_t i = 0; i < events.size(); i += 2)
            {
                const auto& first = events[i];
                auto copy = first;
                copy.startBeats = 8.0 + first.startBeats;
                EXPECT_EQ (events[i + 1], copy);

                const double slot = first.startBeats / c.step;
                // A third of a beat has no exact binary form, so the slot number is compared with
                // a tolerance and rounded before the accent test. Every fourth slot is accented,
                // which in triplets means every 4/3 beats.
                EXPECT_NEAR (slot, std::round (slot), 1.0e-9);
                EXPECT_LT (first.startBeats, 8.0);
                EXPECT_EQ (static_cast<int> (std::lround (slot)) % 4 == 0, first.velocity >= 0.9f);
            }
        }
    }
}

TEST (StylePatterns, SequencesDrawTheirTonesFromTheScale)
{
    struct Case
    {
        int kind;
        int base;
        std::set<int> octaves;
    };
    for (const auto& c : { Case { 8, 60, { 0, 12 } }, Case { 9, 48, { 0, 12, 24 } } })
    {
        for (const int scale : { 0, 2, 3 })
        {
            const auto& tones = getScaleIntervals (scale);
            for (const auto& e : figure (c.kind, lead, 0, 0.7f, 17, scale))
            {
                // Splits a note into octave and scale tone: note 75 in kind 8 is 15 above the
                // base, so octave 12 and tone 3. A note too high for its kind fails the octave
                // check, and one below the base leaves a negative tone that is not in the scale.
                const int above = e.note - c.base;
                const int octave = above >= 24 ? 24 : (above >= 12 ? 12 : 0);
                EXPECT_EQ (c.octaves.count (octave), 1u);
                EXPECT_NE (std::find (tones.begin(), tones.end(), above - octave), tones.end()) << "note " << e.note;
            }
        }
    }
}

TEST (StylePatterns, AmbientChordsAreTwoLongNinthChords)
{
    struct Case
    {
        int scale;
        std::vector<int> notes; // above 48 + k
    };
    const Case cases[] {
        { 0, { 0, 3, 7, 10, 14, 8, 12, 15, 19, 22 } },
        { 1, { 0, 4, 7, 11, 14, 5, 9, 12, 16, 19 } },
    };

    for (const auto& c : cases)
    {
        const auto events = figure (10, keys, 9, 0.5f, 3, c.scale);
        ASSERT_EQ (events.size(), 10u);

        for (size_t i = 0; i < events.size(); ++i)
        {
            // Key 9 would put the root at 48 + 9 = 57, but these chords expect 45, an octave
            // lower.
            EXPECT_EQ (events[i].note, 45 + c.notes[i]);
            EXPECT_EQ (events[i].startBeats, i < 5 ? 0.0 : 8.0);
            // Ends 0.1 beats before the next chord, or before the end of the fourth bar, so
            // repeated notes do not touch.
            EXPECT_EQ (events[i].lengthBeats, 7.9);
            EXPECT_EQ (events[i].velocity, events[i < 5 ? 0 : 5].velocity);
            EXPECT_TRUE (events[i].velocity >= 0.75f && events[i].velocity <= 0.85f);
        }
    }
}

// Nothing here is random: two different seeds must give identical events. The hits join only above
// energy 0.6, not at it, and are listed after the drones although some start earlier than the
// third drone.
TEST (StylePatterns, DemonicDronesAreFixed)
{
    const std::vector<PatternEvent> drones { { 0.0, 15.9, 40, 0.85f }, { 0.0, 15.9, 47, 0.75f }, { 8.0, 7.9, 53, 0.6f } };
    auto withHits = drones;
    for (const double start : { 2.5, 6.5, 10.5, 14.5 })
        withHits.push_back ({ start, 0.4, 52, 0.7f });

    struct Case
    {
        float energy;
        const std::vector<PatternEvent>& expected;
    };
    for (const auto& c : { Case { 0.0f, drones }, Case { 0.6f, drones }, Case { 0.61f, withHits }, Case { 1.0f, withHits } })
        for (const int64_t seed : { 1LL, 555LL })
            EXPECT_EQ (figure (11, keys, 4, c.energy, seed), c.expected) << "energy " << c.energy; // key E: k = 4
}

// Each of the 16 steps draws its offset and accent whether it sounds or not, and velocities follow
// only once the whole motif is decided. Drawing offsets for sounding steps alone would shift all
// later results.
TEST (StylePatterns, MotifStepsDrawTheirOffsetAndAccentEvenWhenSilent)
{
    constexpr int pool[] { 0, 7, 12, 10, 0 }; // the minimal motif's offsets in a minor key

    for (int64_t seed = 1; seed <= 20; ++seed)
    {
        auto replay = randomFor (seed);
        const float density = 0.2f + 0.2f * 0.5f;
        bool sounds[16], accented[16];
        int offsets[16];

        for (int i = 0; i < 16; ++i)
        {
            // Step 0 always sounds, and the || skips its density draw. At energy 0.5 the density
            // is 0.3 for the other steps.
            sounds[i] = i == 0 || replay.nextFloat() < density;
            offsets[i] = pool[replay.nextInt (5)];
            // The draw stands before the || so that it is made on every step. With the operands
            // swapped, steps 2, 6, 10 and 14 would skip it and the replay would lose its place.
            accented[i] = replay.nextFloat() < 0.3f || i % 4 == 2;
        }

        std::vector<PatternEvent> firstBar;

        for (int i = 0; i < 16; ++i)
        {
            if (! sounds[i])
                continue;

            const float u = replay.nextFloat();
            // With u = 0.5 an accented step gets 0.95 and a plain one 0.7.
            firstBar.push_back ({ 0.25 * i, 0.15, 48 + offsets[i], accented[i] ? 0.9f + 0.1f * u : 0.6f + 0.2f * u });
        }

        EXPECT_EQ (eventsOfBar (figure (7, lead, 0, 0.5f, seed), 0), firstBar) << "seed " << seed;
    }
}
