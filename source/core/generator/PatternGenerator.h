#pragma once

#include "core/generator/FixedTables.h"
#include "core/generator/PatternEvent.h"

#include <cstdint>
#include <vector>

class SeededRandom;

/** Builds the sixteen-beat (four-bar) pattern for a sound type, key, scale, Energy, seed and style.

    Pure: the same inputs give the same events in the same order, bit for bit, which is what lets the
    seed history and saved projects recreate earlier patterns. The percussive types go to
    generateDrumPattern, style figures to generateStylePattern, everything else to the melodic rules.
    The generator is seeded with seed ^ 0x5DEECE66D and handed on, so the callee continues its sequence.
    Runs on the message thread; allocates only the result. */
std::vector<PatternEvent> generatePattern (int type, int key, int scale, float energy, int64_t seed, int style);

/** The melodic rule of one non-percussive sound type (Bass; Lead; Bell; Keys and Synth; Pad and Texture),
    continuing the given generator. Bleep has no rule of its own and is sequenced by generatePattern. */
std::vector<PatternEvent> generateMelodicPattern (int type, int key, int scale, float energy, SeededRandom& random);

/** Quantities and rules shared by the melodic, drum and style patterns. */
namespace patterns
{
/** The largest pattern any rule makes (Keys or Synth in the top Energy band). */
inline constexpr int maxEvents = 112;

/** Semitones of the key above C, folded so that G# to B sit below C (-4 ... +7). */
constexpr int keyOffset (int key) noexcept { return key < 8 ? key : key - 12; }

/** 0 below 0.33, 1 below 0.66, else 2. */
constexpr int energyBand (float energy) noexcept { return energy < 0.33f ? 0 : (energy < 0.66f ? 1 : 2); }

/** "Major" and "Major Pent" count as major; the other scales (Chromatic included) as minor. */
constexpr bool isMajorScale (int scale) noexcept { return scale == Scale::major || scale == Scale::majorPentatonic; }

/** The seven-tone scale chords are built on: the Major or the Minor intervals. */
const std::vector<int>& heptatonicScale (int scale);

/** The scale with "Chromatic" replaced by `chromaticStandIn`, for rules that walk a scale's tones. */
const std::vector<int>& scaleWithoutChromatic (int scale, int chromaticStandIn);

/** Degree d of a scale above base, continuing into lower and higher octaves (floor division, so
    degree -7 of a seven-tone scale is the root an octave down). */
int degreeNote (const std::vector<int>& intervals, int degree, int base) noexcept;

/** True where a sixteen-step string marks a note ('x') at step i. */
constexpr bool isStepOn (const char* steps, int i) noexcept { return steps[i] == 'x'; }

/** Start of sixteenth `step` of bar `bar` (four beats a bar), in beats. */
constexpr double stepStart (int bar, int step) noexcept { return 4.0 * bar + 0.25 * step; }

/** Steps from i to the next marked step of the string, or to the end of the bar when none follows. */
int gapToNextStep (const char* steps, int i) noexcept;

/** 0.95 on the first step of a bar or sequence without a draw, else 0.68 + 0.17u (one draw). */
float melodicVelocity (SeededRandom& random, int step);

/** Appends a melodic event: the length raised to at least 0.05 beat, the note clamped to 0 ... 127. */
void addMelodicEvent (std::vector<PatternEvent>& events, double start, double length, int note, float velocity);

/** As addMelodicEvent, and the velocity also clamped to 0.05 ... 1 (drum and style patterns). */
void addPercussiveEvent (std::vector<PatternEvent>& events, double start, double length, int note, float velocity);
} // namespace patterns
