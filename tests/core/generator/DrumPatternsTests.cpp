/*
 * Pins down the drum patterns: four bars of sixteen steps whose figures depend on type, energy,
 * style and seed. Most tests go through drums, which calls the drum generator with a fresh random
 * stream for the seed, while the kick figure test enters through generatePattern with a style
 * number. Bars are compared as strings with an x for a hit and a dot for a rest, and notes,
 * lengths, velocities and start times are then checked event by event. The last test replays the
 * random draws of the tops, so it depends on their exact order as well as on the result.
 */
#include "core/generator/DrumPatterns.h"
#include "core/generator/PatternGenerator.h"
#include "core/processor/Parameters.h"
#include "support/PatternTestSupport.h"

#include <algorithm>
#include <set>

using namespace pattern_test;

namespace
{
using namespace SoundType;

// Scale comes last here so that it can be left out, but third in generateDrumPattern. Each call
// starts its own random stream, so two calls with equal arguments can be compared directly.
std::vector<PatternEvent> drums (int type, int key, float energy, int64_t seed, int kind = 0, int scale = 0)
{
    auto random = randomFor (seed);
    return generateDrumPattern (type, key, scale, energy, kind, random);
}
} // namespace

// The note is 36 plus the key for keys 0 and 1, and an octave lower for the higher keys tested:
// key 2 gives 36 + 2 - 12 = 26. This keeps the notes between 26 and 37. The energy of 0.5 brings
// in the fill, which must stay on the same note.
TEST (DrumPatterns, KickSitsOnTheKeysPitchClass)
{
    struct Case
    {
        int key;
        int note;
    };
    for (const auto& c : { Case { 0, 36 }, Case { 1, 37 }, Case { 2, 26 }, Case { 7, 31 }, Case { 9, 33 }, Case { 11, 35 } })
        for (const auto& e : drums (kick, c.key, 0.5f, 11))
            EXPECT_EQ (e.note, c.note) << "key " << c.key;
}

// Only the last bar of the straight kick changes with energy: no fill at 0.1, an extra hit on step
// 14 at 0.5, and extra hits on steps 11 and 15 at 0.9. The styles with a broken kick repeat one
// bar four times.
TEST (DrumPatterns, KickFigureByStyleAndBand)
{
    const std::string four = "x...x...x...x...";
    const std::string broken = "x.....x...x.....";
    struct Case
    {
        int style;
        float energy;
        std::string mainBars;
        std::string lastBar;
    };
    const Case cases[] {
        { 0, 0.1f, four, "x...x...x...x..." },
        { 0, 0.5f, four, "x...x...x...x.x." },
        { 7, 0.9f, four, "x...x...x..xx..x" },
        { 5, 0.9f, broken, broken }, // "Dub Techno": a broken kick has no fill
        { 8, 0.1f, broken, broken }, // "Minimal"
        { 11, 0.5f, broken, broken }, // "Ambient Techno"
        { 13, 0.9f, broken, broken }, // "Airy"
    };

    for (const auto& c : cases)
    {
        const auto events = generatePattern (kick, 0, 0, c.energy, 77, c.style);

        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ (stepsOfBar (events, bar), bar == 3 ? c.lastBar : c.mainBars) << "style " << c.style << " bar " << bar;

        for (const auto& e : events)
        {
            const int step = stepOf (e);
            // Steps 11 and 15 of the loud fill are odd, where the other drums swing: step 11 of
            // the last bar must start at 12 + 2.75 = 14.75 beats exactly.
            EXPECT_EQ (e.startBeats, 4.0 * barOf (e) + 0.25 * step); // never swung
            EXPECT_EQ (e.lengthBeats, 0.2);
            // Hits on the beat are loud and the rest softer, so in the broken figure steps 6 and
            // 10 get 0.7.
            EXPECT_EQ (e.velocity, step % 4 == 0 ? 0.95f : 0.7f);
        }
    }
}

TEST (DrumPatterns, KickIgnoresTheSeed)
{
    for (const int kind : { 0, 4 })
        for (const float energy : { 0.0f, 0.5f, 1.0f })
            EXPECT_EQ (drums (kick, 3, energy, 1, kind), drums (kick, 3, energy, 424242, kind));
}

// The energies sit on the band edges: 0.3299 is still the quiet band, while 0.33 and 0.66 already
// belong to the next one.
TEST (DrumPatterns, HatFiguresByBand)
{
    struct Case
    {
        int type;
        float energy;
        std::string steps;
    };
    const Case cases[] {
        { hiHat, 0.0f, "..x...x...x...x." },
        { hiHat, 0.33f, "..x...x...x...xx" },
        { hiHat, 0.66f, "..x..xx...x..xx." },
        { closedHat, 0.3299f, "..x...x...x...x." },
        { closedHat, 0.5f, "x.x.x.x.x.x.x.x." },
        { closedHat, 1.0f, "xxxxxxxxxxxxxxxx" },
    };

    for (const auto& c : cases)
    {
        const auto events = drums (c.type, 4, c.energy, 9);
        const auto hitsPerBar = std::count (c.steps.begin(), c.steps.end(), 'x');
        // The event count also catches two hits on one step, which a string with one mark per step
        // cannot show.
        EXPECT_EQ (static_cast<long> (events.size()), 4 * hitsPerBar);

        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ (stepsOfBar (events, bar), c.steps) << "type " << c.type << " energy " << c.energy;

        for (const auto& e : events)
        {
            const bool offbeat = stepOf (e) % 4 == 2;
            EXPECT_TRUE (offbeat ? e.velocity >= 0.9f : (e.velocity >= 0.45f && e.velocity <= 0.7f)) << e.velocity;
            EXPECT_EQ (e.lengthBeats, 0.1);
        }
    }
}

// Below 0.33 both types share the figure, and whole events are compared, so they must also make
// the same random draws in the same order.
TEST (DrumPatterns, QuietHatsAreTheSameForBothTypes)
{
    for (const int64_t seed : { 1LL, 99LL, 20240611LL })
        EXPECT_EQ (drums (hiHat, 6, 0.2f, seed), drums (closedHat, 6, 0.2f, seed));
}

TEST (DrumPatterns, LoudClosedHatLiftsTheNotesBetweenOffbeats)
{
    for (const int key : { 0, 9 })
    {
        const int k = patterns::keyOffset (key);
        const auto events = drums (closedHat, key, 0.9f, 5);
        // At this energy each of the 16 steps plays, giving 64 events in four bars. Four offbeats
        // a bar make the 16 low notes, and the other 48 lie two semitones higher.
        ASSERT_EQ (events.size(), 64u);
        int low = 0, high = 0;

        for (const auto& e : events)
        {
            const bool offbeat = stepOf (e) % 4 == 2;
            EXPECT_EQ (e.note, (offbeat ? 60 : 62) + k);
            (offbeat ? low : high)++;
        }

        EXPECT_EQ (low, 16);
        EXPECT_EQ (high, 48);
    }
}

TEST (DrumPatterns, PercHitsAroundTheBeatOnItsThreeTones)
{
    struct Case
    {
        int scale;
        std::set<int> intervals; // above 48 + k
    };
    const Case cases[] {
        { 0, { 0, 3, 7 } },
        { 1, { 0, 4, 7 } },
        { 2, { 0, 5, 10 } },
        { 3, { 0, 4, 9 } },
        { 4, { 0, 5, 10 } },
    };

    for (const auto& c : cases)
    {
        std::set<int> heard;

        // Steps and velocities are partly random, so one seed proves little. Twenty seeds are
        // enough for all three tones to turn up in each scale.
        for (int64_t seed = 1; seed <= 20; ++seed)
        {
            const auto events = drums (perc, 9, 0.6f, seed, 0, c.scale);

            for (int bar = 0; bar < 4; ++bar)
            {
                const auto steps = stepsOfBar (events, bar);
                EXPECT_EQ (steps[0], '.');
                EXPECT_EQ (steps[4], '.');
                EXPECT_EQ (steps[8], '.');
                EXPECT_EQ (steps[12], '.');
                EXPECT_EQ (steps[3], 'x');
                EXPECT_EQ (steps[10], 'x');
            }

            for (const auto& e : events)
            {
                const int step = stepOf (e);
                EXPECT_EQ (e.lengthBeats, 0.15);

                if (step == 3 || step == 10)
                    EXPECT_EQ (e.velocity, 0.9f);
                else
                    EXPECT_TRUE (e.velocity >= 0.55f && e.velocity <= 0.85f) << e.velocity;

                // Key 9 has an offset of -3, so the lowest tone is 48 - 3 = 45.
                const int interval = e.note - 45;
                // Only the last bar may raise a tone by an octave: note 57 is interval 12, which
                // passes there because 12 - 12 = 0 is one of the tones.
                const bool lifted = barOf (e) == 3 && c.intervals.count (interval - 12) == 1;
                EXPECT_TRUE (c.intervals.count (interval) == 1 || lifted) << "scale " << c.scale << " note " << e.note;

                // The last bar is left out because its raised notes would add intervals that are
                // not in the set.
                if (barOf (e) < 3)
                    heard.insert (interval);
            }
        }

        EXPECT_EQ (heard, c.intervals) << "scale " << c.scale;
    }
}

// Bars 1 to 3 are identical. The last bar may lose hits on steps 13 to 15, even the offbeat on 14,
// but never gains one.
TEST (DrumPatternsTops, KeepsItsOffbeatsAndThinsTheLastBar)
{
    bool sawDrop = false;

    for (int64_t seed = 1; seed <= 30; ++seed)
    {
        const auto events = drums (tops, 0, 0.5f, seed);

        for (int bar = 0; bar < 4; ++bar)
        {
            const auto steps = stepsOfBar (events, bar);

            for (const int offbeat : { 2, 6, 10 })
                EXPECT_EQ (steps[static_cast<size_t> (offbeat)], 'x');

            if (bar < 3)
            {
                EXPECT_EQ (steps[14], 'x');
                EXPECT_EQ (steps, stepsOfBar (events, 0));
            }
            else
            {
                const auto first = stepsOfBar (events, 0);
                EXPECT_EQ (steps.substr (0, 13), first.substr (0, 13));

                for (size_t j = 13; j < 16; ++j)
                {
                    EXPECT_FALSE (steps[j] == 'x' && first[j] == '.');
                    sawDrop = sawDrop || (steps[j] == '.' && first[j] == 'x');
                }
            }
        }

        for (const auto& e : events)
        {
            const int step = stepOf (e);
            const int interval = e.note - 60;
            EXPECT_TRUE (interval == 0 || interval == 7 || interval == 12) << e.note;
            EXPECT_EQ (e.lengthBeats, 0.1);

            if (step % 4 == 2)
                EXPECT_EQ (e.velocity, 0.95f);
            else if (step % 4 == 0)
                EXPECT_EQ (e.velocity, 0.6f);
            else
                EXPECT_TRUE (e.velocity >= 0.4f && e.velocity <= 0.6f) << e.velocity;
        }
    }

    // Without this the test would also pass if nothing were ever dropped; over 30 seeds at least
    // one drop has to occur.
    EXPECT_TRUE (sawDrop);
}

// Odd steps start 0.03 beats late: step 3 of the second bar starts at 4 + 0.75 + 0.03 = 4.78. Even
// steps stay exactly on the grid.
TEST (DrumPatterns, OddSixteenthsSwingExceptOnTheKick)
{
    for (const int type : { perc, hiHat, closedHat, tops })
    {
        for (const int64_t seed : { 2LL, 31LL })
        {
            for (const auto& e : drums (type, 2, 0.9f, seed))
            {
                const int step = stepOf (e);
                const double straight = 4.0 * barOf (e) + 0.25 * step;
                EXPECT_EQ (e.startBeats, step % 2 == 1 ? straight + 0.03 : straight) << "type " << type;
            }
        }
    }
}

// Repeats the generator's draws from the same seed and compares the last bar. One draw too many or
// too few earlier on would shift all later values, so the last bar vouches for the whole order.
TEST (DrumPatternsTops, DrawsAnIntervalOnEveryStepAndNoVelocityForADroppedHit)
{
    for (int64_t seed = 1; seed <= 30; ++seed)
    {
        auto replay = randomFor (seed);
        const float density = 0.55f + 0.35f * 0.5f;
        bool hits[16];
        int intervals[16];

        for (int j = 0; j < 16; ++j)
        {
            // At energy 0.5 the density is 0.725. An offbeat is a sure hit and, through the short
            // circuit, uses no draw.
            hits[j] = j % 4 == 2 || replay.nextFloat() < density;
            // Drawn for rests too. The first draw gives the fifth; only if it fails does a second
            // one decide between the octave and the base note, so a step uses one or two draws
            // here.
            intervals[j] = replay.nextFloat() < 0.25f ? 7 : (replay.nextFloat() < 0.15f ? 12 : 0);
        }

        // The first three bars reuse the figure and draw only a velocity for each odd hit. The
        // values do not matter here, but the stream has to move past them.
        for (int bar = 0; bar < 3; ++bar)
            for (int j = 1; j < 16; j += 2)
                if (hits[j])
                    replay.nextFloat();

        std::vector<PatternEvent> lastBar;

        for (int j = 0; j < 16; ++j)
        {
            // The order of these conditions matters: a rest draws nothing, and only hits from step
            // 13 on draw for a drop. A dropped hit leaves before the velocity line, so it uses no
            // velocity draw.
            if (! hits[j] || (j >= 13 && replay.nextFloat() < 0.3f))
                continue;

            const bool odd = j % 2 == 1;
            const float velocity = j % 4 == 2 ? 0.95f : (odd ? 0.4f + 0.2f * replay.nextFloat() : 0.6f);
            lastBar.push_back ({ 12.0 + 0.25 * j + (odd ? 0.03 : 0.0), 0.1, 60 + intervals[j], velocity });
        }

        EXPECT_EQ (eventsOfBar (drums (tops, 0, 0.5f, seed), 3), lastBar) << "seed " << seed;
    }
}
