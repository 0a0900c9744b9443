/*
 * Writes a style's four-bar figure as a list of events. The entry function turns the key into a
 * semitone offset and passes one generator to the helper for the requested kind, which appends to
 * the result. The order and number of draws are part of the outcome: adding, removing or moving
 * one can change everything drawn after it for the same seed. Motifs and eight-beat sequences
 * settle their material first and repeat it; the other helpers follow a fixed rhythm or fixed
 * start beats.
 */
#include "core/generator/StylePatterns.h"

#include "core/generator/PatternGenerator.h"
#include "core/generator/SeededRandom.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <array>
#include <cstddef>

namespace
{
using namespace patterns;

/** Intervals that set a figure's colour, taken from the minor or the major side of the scale. */
struct ScaleColour
{
    int third;
    int seventh;
    // Zero-based degrees of the seven-tone scale, to be resolved by degreeNote, unlike the
    // semitone intervals above.
    int degreeA;
    int degreeB;
};

ScaleColour scaleColour (int scale) noexcept
{
    return isMajorScale (scale) ? ScaleColour { 4, 11, 3, 4 } : ScaleColour { 3, 10, 5, 6 };
}

/** One draw either way, so accented and plain steps keep the draw sequence aligned. */
float accentVelocity (SeededRandom& random, bool accented)
{
    const float u = random.nextFloat();
    return accented ? 0.9f + 0.1f * u : 0.6f + 0.2f * u;
}

// Semitone offsets to draw from. Only the first `size` entries count; shorter lists leave the rest
// of the array at zero, and drawing over all ten would add extra roots.
struct OffsetPool
{
    std::array<int, 10> offsets;
    int size;
};

// One motif step, decided once and replayed in each bar. A silent step still carries an offset.
struct MotifStep
{
    bool sounds;
    int offset;
    bool accented;
    double length;
};

void addMotif (std::vector<PatternEvent>& events, int kind, int type, int k, int scale, float energy, SeededRandom& random)
{
    const auto colour = scaleColour (scale);
    const int t = colour.third;
    const int s = colour.seventh;
    // Repeated entries weight the draw towards the root.
    const OffsetPool pool = kind == PatternKind::hypnoticMotif ? OffsetPool { { 0, 0, 0, 0, 12, 7, t, s, 0 }, 9 }
                            : kind == PatternKind::acidLine    ? OffsetPool { { 0, 0, 0, 12, 0, t, 7, s, 12, 0 }, 10 }
                                                               : OffsetPool { { 0, 7, 12, s, 0 }, 5 };
    // At energy 0.5 a step after the first sounds with a chance of 0.625 (hypnotic), 0.8 (acid) or
    // 0.3 (minimal).
    const float density = kind == PatternKind::hypnoticMotif ? 0.45f + 0.35f * energy
                        : (kind == PatternKind::acidLine ? 0.7f + 0.2f * energy : 0.2f + 0.2f * energy);
    const int base = (kind == PatternKind::acidLine || type == SoundType::bass) ? 36 + k : 48 + k;
    const bool beatAccents = kind != PatternKind::acidLine;
    const auto drawOffset = [&] { return pool.offsets[static_cast<std::size_t> (random.nextInt (pool.size))]; };

    std::array<MotifStep, 16> motif {};

    for (int i = 0; i < 16; ++i)
    {
        MotifStep& step = motif[static_cast<std::size_t> (i)];
        // Step 0 sounds without a density draw, so each bar begins with a note. Silent steps still
        // spend the draws below, so in this loop the energy changes which steps sound but not
        // their offsets or accents.
        step.sounds = i == 0 || random.nextFloat() < density;
        step.offset = drawOffset();
        // The draw stands left of the ||, so it is also spent on steps 2, 6, 10 and 14, which the
        // beat rule may accent anyway.
        step.accented = random.nextFloat() < 0.3f || (beatAccents && i % 4 == 2);

        if (kind == PatternKind::minimalMotif)
            step.length = 0.15;
        else
            step.length = random.nextFloat() < 0.2f ? 0.45 : 0.2;
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        // Bars count from 0: the acid line varies in its second and fourth bars, the other motifs
        // only in the fourth.
        const bool varied = kind == PatternKind::acidLine ? bar % 2 == 1 : bar == 3;

        for (int i = 0; i < 16; ++i)
        {
            const MotifStep& step = motif[static_cast<std::size_t> (i)];

            if (! step.sounds)
                continue;

            // A copy, so a redrawn offset lasts for this one note and later bars start from the
            // original motif again.
            int offset = step.offset;

            if (varied && random.nextFloat() < 0.2f)
                offset = drawOffset();

            const float velocity = accentVelocity (random, step.accented);
            addPercussiveEvent (events, stepStart (bar, i), step.length, base + offset, velocity);
        }
    }
}

// Kind and energy alone choose the rhythm; the draws only set the velocity and lift about one note
// in ten by an octave.
void addBassRhythm (std::vector<PatternEvent>& events, int kind, int k, float energy, SeededRandom& random)
{
    const char* rhythm = nullptr;

    if (kind == PatternKind::rawBass)
        rhythm = energy < 0.4f ? "..xx..xx..xx..xx" : (energy < 0.75f ? "x.xx.xx.x.xx.xx." : "x.xxx.xxx.xxx.xx");
    else
        rhythm = energy < 0.6f ? "x...x...x...x..." : "x..xx..xx..xx.x.";

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (! isStepOn (rhythm, i))
                continue;

            const float velocity = accentVelocity (random, i % 4 == 2);
            const int octave = random.nextFloat() < 0.1f ? 12 : 0;
            addPercussiveEvent (events, stepStart (bar, i), 0.2, 36 + k + octave, velocity);
        }
    }
}

void addDubStabs (std::vector<PatternEvent>& events, int k, int scale, float energy, SeededRandom& random)
{
    static constexpr const char* rhythms[3] { "...x......x.....", "..x...x.......x.", "...x....x..x...." };
    const char* rhythm = rhythms[random.nextInt (3)];
    const auto colour = scaleColour (scale);
    // Semitones above the root; 14 is the ninth, an octave plus two.
    const std::array<int, 5> chord { 0, colour.third, 7, colour.seventh, 14 };
    // The ninth joins the chord only as the energy rises.
    const std::size_t tones = energy > 0.4f ? 5 : 4;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int j = 0; j < 16; ++j)
        {
            // None of the three rhythms marks step 13, so this is an extra stab, heard half the
            // time in the last bar. The bar and step tests come first, so a whole pattern spends
            // exactly one draw on it.
            const bool added = bar == 3 && j == 13 && random.nextFloat() < 0.5f;

            if (! isStepOn (rhythm, j) && ! added)
                continue;

            // Drawn once per stab and shared by its tones, so the chord sounds at one level.
            const float velocity = accentVelocity (random, j == 2 || j == 3);

            for (std::size_t tone = 0; tone < tones; ++tone)
                addPercussiveEvent (events, stepStart (bar, j), 0.2, 48 + k + chord[tone], velocity);
        }
    }
}

void addPeakTimeRiff (std::vector<PatternEvent>& events, int k, int scale, SeededRandom& random)
{
    static constexpr const char* rhythms[3] { "x..x..x...x..x..", "x.....x..x......", "..x..x....x..x.." };
    const char* rhythm = rhythms[random.nextInt (3)];
    const auto colour = scaleColour (scale);
    // One chord root per bar: two bars on the root, then two moves away from it.
    const std::array<int, 4> degrees { 0, 0, colour.degreeA, colour.degreeB };
    const auto& chords = heptatonicScale (scale);
    const int base = 48 + k;

    for (int bar = 0; bar < 4; ++bar)
    {
        const int root = degrees[static_cast<std::size_t> (bar)];

        for (int i = 0; i < 16; ++i)
        {
            if (! isStepOn (rhythm, i))
                continue;

            const float velocity = accentVelocity (random, i == 0);

            // Every second degree makes stacked thirds: from root 3 the degrees are 3, 5, 7 and 9,
            // the last two reaching into the next octave.
            for (int offset : { 0, 2, 4, 6 })
                addPercussiveEvent (events, stepStart (bar, i), 0.35, degreeNote (chords, root + offset, base), velocity);
        }
    }
}

/** Kinds 8 and 9: an eight-beat sequence written twice, the copy following each note eight beats later. */
void addSequence (std::vector<PatternEvent>& events, int kind, int k, int scale, float energy, SeededRandom& random)
{
    const bool bleep = kind == PatternKind::bleepSequence;
    const bool fast = energy >= 0.5f;
    // Count and step length belong together, as each pair must fill eight beats: 16 x 0.5, 32 x
    // 0.25 or 24 x 1/3. Otherwise the copy would overlap the original or follow a hole.
    const int notes = bleep ? (fast ? 32 : 16) : 24;
    const double step = bleep ? (fast ? 0.25 : 0.5) : 1.0 / 3.0;
    const float density = bleep ? 0.35f + 0.25f * energy : 0.3f + 0.3f * energy;
    const int base = bleep ? 60 + k : 48 + k;
    const auto& tones = scaleWithoutChromatic (scale, Scale::minorPentatonic);
    const int size = static_cast<int> (tones.size());

    for (int i = 0; i < notes; ++i)
    {
        if (i > 0 && random.nextFloat() >= density)
            continue;

        int octave = 0;
        int index = 0;
        double length = 0.15;

        if (bleep)
        {
            octave = random.nextFloat() < 0.3f ? 12 : 0;
            index = random.nextInt (size);
        }
        else
        {
            octave = 12 * random.nextInt (3);
            index = random.nextInt (size);
            length = 0.1 + 0.3 * static_cast<double> (random.nextFloat());
        }

        // Every fourth note is one beat apart in the fast bleep and two in the slow one, but 4/3
        // beats on the triplet grid, so alien accents shift against the beat.
        const float velocity = accentVelocity (random, i % 4 == 0);
        const int note = tones[static_cast<std::size_t> (index)] + base + octave;
        addPercussiveEvent (events, i * step, length, note, velocity);
        // Added right after its original, so the list is not sorted by start: an event at beat 8
        // comes before one at beat 0.25.
        addPercussiveEvent (events, 8.0 + i * step, length, note, velocity);
    }
}

void addAmbientChords (std::vector<PatternEvent>& events, int k, int scale, SeededRandom& random)
{
    const auto& chords = heptatonicScale (scale);
    const int base = 48 + k;
    const std::array<int, 2> roots { 0, scaleColour (scale).degreeA };

    for (std::size_t chord = 0; chord < roots.size(); ++chord)
    {
        const float velocity = 0.75f + 0.1f * random.nextFloat();

        // Offset 8 puts a ninth on top of the seventh chord. The length of 7.9 leaves a gap of 0.1
        // beat before the next chord starts.
        for (int offset : { 0, 2, 4, 6, 8 })
            addPercussiveEvent (events, 8.0 * static_cast<double> (chord), 7.9, degreeNote (chords, roots[chord] + offset, base),
                                velocity);
    }
}

// Takes no generator, so only the key and the energy threshold change the result.
void addDemonicDrones (std::vector<PatternEvent>& events, int k, float energy)
{
    addPercussiveEvent (events, 0.0, 15.9, 36 + k, 0.85f);
    addPercussiveEvent (events, 0.0, 15.9, 43 + k, 0.75f);
    addPercussiveEvent (events, 8.0, 7.9, 49 + k, 0.6f); // a minor ninth over the root, a tritone over the fifth

    // Adds a short note halfway through the third beat of each bar, an octave above the low root.
    if (energy > 0.6f)
        for (double start : { 2.5, 6.5, 10.5, 14.5 })
            addPercussiveEvent (events, start, 0.4, 48 + k, 0.7f);
}
} // namespace

std::vector<PatternEvent> generateStylePattern (int kind, int type, int key, int scale, float energy, SeededRandom& random)
{
    std::vector<PatternEvent> events;

    // With other kinds turned away here, the default case below can only mean the drones.
    if (kind < PatternKind::hypnoticMotif || kind > PatternKind::demonicDrones)
        return events;

    // Enough for each figure: the fullest, the peak-time riff, makes at most 4 bars x 5 steps x 4
    // tones = 80 events.
    events.reserve (maxEvents);
    // Key 9 gives -3, so a bass root of 36 becomes 33.
    const int k = keyOffset (key);

    switch (kind)
    {
        case PatternKind::hypnoticMotif:
        case PatternKind::acidLine:
        case PatternKind::minimalMotif: addMotif (events, kind, type, k, scale, energy, random); break;
        case PatternKind::rawBass:
        case PatternKind::industrialBass: addBassRhythm (events, kind, k, energy, random); break;
        case PatternKind::dubStabs: addDubStabs (events, k, scale, energy, random); break;
        case PatternKind::peakTimeRiff: addPeakTimeRiff (events, k, scale, random); break;
        case PatternKind::bleepSequence:
        case PatternKind::alienSequence: addSequence (events, kind, k, scale, energy, random); break;
        case PatternKind::ambientChords: addAmbientChords (events, k, scale, random); break;
        default: addDemonicDrones (events, k, energy); break;
    }

    return events;
}
