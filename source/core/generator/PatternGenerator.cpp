/*
 * Chooses and builds a four-bar pattern from type, key, scale, energy, seed and style.
 * generatePattern seeds one generator and passes it to the drum, style or melodic rules. The
 * melodic path draws four chord degrees first, then one rule per sound type turns each bar's
 * degree into notes through degreeNote and appends them through addMelodicEvent. Since every rule
 * continues the same generator, the order and number of draws are part of the result: changing
 * either alters the patterns that existing seeds give.
 */
#include "core/generator/PatternGenerator.h"

#include "core/generator/DrumPatterns.h"
#include "core/generator/FixedTables.h"
#include "core/generator/SeededRandom.h"
#include "core/generator/StylePatterns.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>

namespace patterns
{
namespace
{
// Rounds down instead of towards zero, for a positive divisor: -1 / 7 gives -1, not 0, and -7 / 7
// stays -1. degreeNote needs this to get a valid index from negative degrees.
int floorDiv (int value, int divisor) noexcept
{
    const int quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}
} // namespace

// Chords count in seven-tone degrees, so a pentatonic or chromatic choice is replaced by full
// minor or major here. That makes +2 a third, +4 a fifth and +7 an octave.
const std::vector<int>& heptatonicScale (int scale)
{
    return getScaleIntervals (isMajorScale (scale) ? Scale::major : Scale::minor);
}

const std::vector<int>& scaleWithoutChromatic (int scale, int chromaticStandIn)
{
    return getScaleIntervals (scale == Scale::chromatic ? chromaticStandIn : scale);
}

// Degrees run past the table in both directions, changing octave as they go. In minor, degree 7
// gives base + 12 and degree -1 takes index 6 an octave down, base - 2. The table must not be
// empty, since its size is the divisor.
int degreeNote (const std::vector<int>& intervals, int degree, int base) noexcept
{
    const int size = static_cast<int> (intervals.size());
    const int octave = floorDiv (degree, size);
    return intervals[static_cast<std::size_t> (degree - size * octave)] + base + 12 * octave;
}

// Looks only inside the bar, so the last hit is measured to the bar line even when the next bar
// opens with a rest. In "x.....x...x....." step 0 gives 6 and step 10 gives 6.
int gapToNextStep (const char* steps, int i) noexcept
{
    for (int next = i + 1; next < 16; ++next)
        if (isStepOn (steps, next))
            return next - i;

    return 16 - i;
}

float melodicVelocity (SeededRandom& random, int step)
{
    // The accented first step returns before drawing, so it uses up no random value.
    if (step == 0)
        return 0.95f;

    return 0.68f + 0.17f * random.nextFloat();
}

void addMelodicEvent (std::vector<PatternEvent>& events, double start, double length, int note, float velocity)
{
    // Keeps a minimum length and a valid MIDI note for every caller. Velocity passes through
    // unchanged here; the percussive variant limits it first.
    events.push_back ({ start, length > 0.05 ? length : 0.05, std::clamp (note, 0, 127), velocity });
}

void addPercussiveEvent (std::vector<PatternEvent>& events, double start, double length, int note, float velocity)
{
    addMelodicEvent (events, start, length, note, velocity < 0.05f ? 0.05f : std::min (velocity, 1.0f));
}
} // namespace patterns

namespace
{
using namespace patterns;

using Progression = std::array<int, 4>;

/** What every melodic rule knows before it draws its own figure: one chord degree per bar. */
struct MelodicSetting
{
    int k;
    int band;
    int scale;
    // A reference to one of the static scale tables, which outlive the setting.
    const std::vector<int>& chords;
    Progression progression;
};

Progression drawProgression (SeededRandom& random, int scale)
{
    static constexpr Progression minorRows[] { { { 0, 5, 2, 6 } }, { { 0, 3, 4, 0 } }, { { 0, 6, 5, 6 } }, { { 0, 5, 3, 4 } } };
    static constexpr Progression majorRows[] { { { 0, 4, 5, 3 } }, { { 0, 5, 3, 4 } }, { { 3, 4, 0, 5 } }, { { 0, 3, 4, 3 } } };

    // A single draw picks the row before the scale is checked, so major and minor consume the same
    // amount of randomness.
    const int row = random.nextInt (4);
    return isMajorScale (scale) ? majorRows[row] : minorRows[row];
}

double barStart (int bar) noexcept { return 4.0 * bar; }

void addBassLine (std::vector<PatternEvent>& events, const MelodicSetting& s, SeededRandom& random)
{
    static constexpr const char* rhythms[3][3] {
        { "x.......x.......", "x...............", "x.......x...x..." },
        { "x..x..x...x.x...", "x.x...x.x..x..x.", "x..x..x.x..x...." },
        { "..x...x...x...x.", "x.xx.xx.x.xx.xx.", "x..xx.x.x..xx.x." },
    };
    // Drawn once, so all four bars share the rhythm and only the root follows the progression.
    const char* rhythm = rhythms[s.band][random.nextInt (3)];
    const int base = 36 + s.k;
    // The cap applies before the 0.9 shortening. A gap of 4 steps is 1 beat, which in band 2 is
    // cut to 0.5 and sounds for 0.45.
    const double longest = s.band == 2 ? 0.5 : 2.0;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int degree = s.progression[static_cast<std::size_t> (bar)];
        const int root = degreeNote (s.chords, degree, base);

        for (int i = 0; i < 16; ++i)
        {
            if (! isStepOn (rhythm, i))
                continue;

            const int gap = gapToNextStep (rhythm, i);
            // The octave draw is made in every band so that band 0 keeps the same draw sequence.
            const float u = random.nextFloat();
            int note = root;

            // Band 0 stays on the root. Above it, about 18 percent of hits jump an octave and 10
            // percent take the fifth of the chord.
            if (s.band > 0)
            {
                if (u < 0.18f)
                    note = root + 12;
                else if (u < 0.28f)
                    note = degreeNote (s.chords, degree + 4, base);
            }

            const float velocity = melodicVelocity (random, i);
            addMelodicEvent (events, stepStart (bar, i), std::min (longest, 0.25 * gap) * 0.9, note, velocity);
        }
    }
}

/** The walk position nearest the bar's chord root, preferring positions close to the current one. */
int landingPosition (const std::vector<int>& walk, int target, int current)
{
    // Searches three octaves of positions. The integer division makes moves of up to two positions
    // free. With minor pentatonic, target 8 and current 0, position 3 (7 semitones) costs 1 + 1 =
    // 2 and beats position 2 (5 semitones) at 3. Ties keep the lower position.
    const int size = static_cast<int> (walk.size());
    int best = -size;
    int bestCost = INT_MAX;

    for (int i = -size; i < 2 * size; ++i)
    {
        const int cost = std::abs (degreeNote (walk, i, 0) - target) + std::abs (i - current) / 3;

        if (cost < bestCost)
        {
            best = i;
            bestCost = cost;
        }
    }

    return best;
}

// Up and down are equally likely, so the line has no drift: 35 percent each for one position, 15
// percent each for two.
int walkStep (float u) noexcept
{
    if (u < 0.35f) return 1;
    if (u < 0.70f) return -1;
    if (u < 0.85f) return 2;
    return -2;
}

void addLeadLine (std::vector<PatternEvent>& events, const MelodicSetting& s, SeededRandom& random)
{
    struct Grid
    {
        int steps;
        double stepBeats;
        float restChance;
    };
    // Each row must fill exactly four beats, and steps may not exceed the sixteen entries of the
    // sounds array.
    static constexpr Grid grids[] { { 4, 1.0, 0.15f }, { 8, 0.5, 0.25f }, { 16, 0.25, 0.30f } };
    const Grid& grid = grids[s.band];

    std::array<bool, 16> sounds {};
    // The first step always sounds, so each bar opens on its landing note.
    sounds[0] = true;

    for (int j = 1; j < grid.steps; ++j)
        sounds[static_cast<std::size_t> (j)] = random.nextFloat() > grid.restChance;

    // The melody keeps a pentatonic choice while the chords use seven tones, so a chord root may
    // be missing from the walk. landingPosition therefore looks for the nearest tone rather than
    // an exact match.
    const auto& walk = scaleWithoutChromatic (s.scale, 0);
    const int highest = 2 * static_cast<int> (walk.size());
    const int base = 60 + s.k;
    int position = 0;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int degree = s.progression[static_cast<std::size_t> (bar)];
        // The position carries over from the previous bar, which keeps the move across the bar
        // line small where the new root allows it.
        position = landingPosition (walk, degreeNote (s.chords, degree, 0), position);

        for (int j = 0; j < grid.steps; ++j)
        {
            if (! sounds[static_cast<std::size_t> (j)])
                continue;

            // The landing note is played as it is. Later notes walk on from it, held between two
            // positions below the base and two octaves above.
            if (j > 0)
                position = std::clamp (position + walkStep (random.nextFloat()), -2, highest);

            // A note stretches over one following rest at most; further rests stay silent. In band
            // 1 a held note lasts 2 * 0.5 * 0.85 = 0.85 beats.
            const bool held = j + 1 < grid.steps && ! sounds[static_cast<std::size_t> (j + 1)];
            const int steps = held ? 2 : 1;
            const float velocity = melodicVelocity (random, j);
            addMelodicEvent (events, barStart (bar) + j * grid.stepBeats, steps * grid.stepBeats * 0.85,
                             degreeNote (walk, position, base), velocity);
        }
    }
}

int arpeggioIndex (int mode, int i, SeededRandom& random)
{
    if (mode == 0)
        return i % 4;

    if (mode == 1)
    {
        // Runs up and back without repeating the ends: 0 1 2 3 2 1. In a four-note bar this equals
        // mode 0, so the two differ only with eight notes.
        const int l = i % 6;
        return l > 3 ? 6 - l : l;
    }

    return random.nextInt (4);
}

void addBellArpeggio (std::vector<PatternEvent>& events, const MelodicSetting& s, SeededRandom& random)
{
    const double spacing = s.band == 2 ? 0.5 : 1.0;
    const int notes = s.band == 2 ? 8 : 4;
    const int mode = random.nextInt (3);
    const int base = 60 + s.k;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int degree = s.progression[static_cast<std::size_t> (bar)];
        // Root, third, fifth and octave of the bar's chord. In minor with degree 0 and k = 0 these
        // are 60, 63, 67 and 72.
        const std::array<int, 4> tones { degreeNote (s.chords, degree, base), degreeNote (s.chords, degree + 2, base),
                                         degreeNote (s.chords, degree + 4, base), degreeNote (s.chords, degree + 7, base) };

        for (int i = 0; i < notes; ++i)
        {
            // Only the sparsest band may drop its fourth note. The other bands stop at the first
            // test and make no draw.
            if (s.band == 0 && i % 4 == 3 && random.nextFloat() < 0.5f)
                continue;

            const int index = arpeggioIndex (mode, i, random);
            const float velocity = melodicVelocity (random, i);
            addMelodicEvent (events, barStart (bar) + i * spacing, 0.9 * spacing, tones[static_cast<std::size_t> (index)], velocity);
        }
    }
}

void addChordStabs (std::vector<PatternEvent>& events, const MelodicSetting& s, SeededRandom& random)
{
    static constexpr const char* rhythms[3] { "x...............", "x.....x...x.....", "x.x..x.x..x.x.x." };
    const char* rhythm = rhythms[s.band];
    const int base = 48 + s.k;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int degree = s.progression[static_cast<std::size_t> (bar)];

        for (int i = 0; i < 16; ++i)
        {
            if (! isStepOn (rhythm, i))
                continue;

            const double start = stepStart (bar, i);
            // Each stab fills 92 percent of the space to the next one, so repeated notes do not
            // overlap. A gap of 6 steps gives 1.38 beats.
            const double length = 0.25 * gapToNextStep (rhythm, i) * 0.92;
            // One draw serves the whole chord, so its notes keep equal weight.
            const float velocity = melodicVelocity (random, i);

            for (int offset : { 0, 2, 4 })
                addMelodicEvent (events, start, length, degreeNote (s.chords, degree + offset, base), velocity);

            // The busier bands add the seventh, softer than the triad.
            if (s.band > 0)
                addMelodicEvent (events, start, length, degreeNote (s.chords, degree + 6, base), velocity * 0.8f);
        }
    }
}

void addHeldChords (std::vector<PatternEvent>& events, const MelodicSetting& s, SeededRandom& random, bool texture)
{
    const int base = 48 + s.k;
    // Slightly under four beats, so a chord ends before the next bar may strike the same note
    // again.
    constexpr double held = 3.95;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int degree = s.progression[static_cast<std::size_t> (bar)];
        const float w = 0.8f + 0.1f * random.nextFloat();
        const double start = barStart (bar);
        const auto add = [&] (int degreeOffset, float velocity)
        { addMelodicEvent (events, start, held, degreeNote (s.chords, degree + degreeOffset, base), velocity); };

        if (texture)
        {
            // Root, fifth and octave leave out the third, which keeps the texture open.
            for (int offset : { 0, 4, 7 })
                add (offset, w);

            continue;
        }

        for (int offset : { 0, 2, 4 })
            add (offset, w);

        // Seven degrees down is the root an octave lower.
        if (s.band > 0)
            add (-7, w * 0.85f);

        // Degree + 9 is the third an octave up. It enters halfway through the bar and ends at beat
        // 3.9, also before the bar line.
        if (s.band == 2)
            addMelodicEvent (events, start + 2.0, 1.9, degreeNote (s.chords, degree + 9, base), w * 0.7f);
    }
}
} // namespace

std::vector<PatternEvent> generateMelodicPattern (int type, int key, int scale, float energy, SeededRandom& random)
{
    std::vector<PatternEvent> events;

    // Bleep and the percussive types have no rule here and return before anything is drawn. The
    // range test relies on the order of the type constants.
    if (type < SoundType::bass || type > SoundType::synth || type == SoundType::bleep)
        return events;

    events.reserve (maxEvents);
    // The progression is the first draw, ahead of the rules' own draws.
    const MelodicSetting setting { keyOffset (key), energyBand (energy), scale, heptatonicScale (scale),
                                   drawProgression (random, scale) };

    switch (type)
    {
        case SoundType::bass: addBassLine (events, setting, random); break;
        case SoundType::lead: addLeadLine (events, setting, random); break;
        case SoundType::pad: addHeldChords (events, setting, random, false); break;
        case SoundType::bell: addBellArpeggio (events, setting, random); break;
        case SoundType::texture: addHeldChords (events, setting, random, true); break;
        default: addChordStabs (events, setting, random); break; // Keys and Synth
    }

    return events;
}

std::vector<PatternEvent> generatePattern (int type, int key, int scale, float energy, int64_t seed, int style)
{
    // An out-of-range type becomes the nearest valid one, so a valid sound type reaches the rules
    // below.
    const int t = std::clamp (type, SoundType::bass, SoundType::tops);
    const int styleKind = style >= 1 ? getStyle (style).patternKind : PatternKind::ownPattern;
    // XOR with a constant is reversible, so different seeds stay different after mixing.
    SeededRandom random (seed ^ 0x5DEECE66DLL);

    // The order of these tests matters. Drums come first because a style only affects their kick,
    // and Synth without a style gets its riff before the general style test.
    if (isPercussiveType (t))
        return generateDrumPattern (t, key, scale, energy, styleKind, random);

    if (t == SoundType::synth && style <= 0)
        return generateStylePattern (PatternKind::peakTimeRiff, t, key, scale, energy, random);

    if (styleKind != PatternKind::ownPattern)
        return generateStylePattern (styleKind, t, key, scale, energy, random);

    // Reached only when no style supplies a figure, because generateMelodicPattern would return an
    // empty list for Bleep.
    if (t == SoundType::bleep)
        return generateStylePattern (PatternKind::bleepSequence, t, key, scale, energy, random);

    return generateMelodicPattern (t, key, scale, energy, random);
}
