/*
 * Turns a percussive sound type, key, energy and kind into four bars of events on a sixteen-step
 * grid. The entry function reduces key and energy to an offset and a band, then hands the event
 * list to one figure function. The kick reads fixed step strings and draws nothing, the hats draw
 * only velocities, and tops and perc draw a one-bar figure first and then repeat it with small
 * changes. All draws share the caller's generator, so adding, removing or reordering one changes
 * the later results for the same seed.
 */
#include "core/generator/DrumPatterns.h"

#include "core/generator/PatternGenerator.h"
#include "core/generator/SeededRandom.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <array>
#include <cstddef>

namespace
{
using namespace patterns;

/** Start of step i of a bar; odd sixteenths of the swung figures come 0.03 beat late. */
double swungStart (int bar, int i) noexcept
{
    const double start = stepStart (bar, i);
    // Even steps keep the plain grid that the kick uses, so hats and percussion on those steps
    // stay aligned with it.
    return i % 2 == 1 ? start + 0.03 : start;
}

// Key 0 gives note 36, key 1 gives 37 and key 2 wraps to 26. The second modulo keeps a negative
// key inside the same twelve notes.
void addKick (std::vector<PatternEvent>& events, int key, int band, int kind)
{
    static constexpr const char* fills[3] { "x...x...x...x...", "x...x...x...x.x.", "x...x...x..xx..x" };
    // The dub, minimal and ambient figures leave the floor open with a broken kick.
    const bool broken = kind == PatternKind::dubStabs || kind == PatternKind::minimalMotif || kind == PatternKind::ambientChords;
    const char* mainKick = broken ? "x.....x...x....." : "x...x...x...x...";
    // The kick sits on the key's own pitch class from D (26) up to C# (37), not on the folded key offset.
    const int note = ((key + 10) % 12 + 12) % 12 + 26;

    for (int bar = 0; bar < 4; ++bar)
    {
        // Only the last bar takes the band's fill, and a broken kick repeats unchanged. In band 2
        // the fill adds steps 11 and 15, which get the weaker 0.7 velocity because they are off
        // the beat.
        const char* steps = (bar == 3 && ! broken) ? fills[band] : mainKick;

        for (int i = 0; i < 16; ++i)
            if (isStepOn (steps, i))
                addPercussiveEvent (events, stepStart (bar, i), 0.2, note, i % 4 == 0 ? 0.95f : 0.7f);
    }
}

void addHats (std::vector<PatternEvent>& events, int type, int k, int band, SeededRandom& random)
{
    static constexpr const char* hiHat[3] { "..x...x...x...x.", "..x...x...x...xx", "..x..xx...x..xx." };
    static constexpr const char* closed[3] { "..x...x...x...x.", "x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx" };
    const char* steps = type == SoundType::closedHat ? closed[band] : hiHat[band];
    // The busiest closed hat sounds on all sixteen steps, so its offbeats stay at 60 + k while the
    // other steps move up two semitones.
    const bool splitNotes = type == SoundType::closedHat && band == 2;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (! isStepOn (steps, i))
                continue;

            // Drawn after the step test, so silent steps use up no random values. A draw of 0.5
            // gives 0.95 on an offbeat and 0.575 elsewhere.
            const float u = random.nextFloat();
            const bool offbeat = i % 4 == 2;
            const float velocity = offbeat ? 0.9f + 0.1f * u : 0.45f + 0.25f * u;
            const int note = (splitNotes && ! offbeat ? 62 : 60) + k;
            addPercussiveEvent (events, swungStart (bar, i), 0.1, note, velocity);
        }
    }
}

void addTops (std::vector<PatternEvent>& events, int k, float energy, SeededRandom& random)
{
    const float density = 0.55f + 0.35f * energy;
    std::array<bool, 16> hits {};
    std::array<int, 16> intervals {};

    for (std::size_t j = 0; j < 16; ++j)
    {
        // Steps 2, 6, 10 and 14 sound without a density draw because the left side short-circuits.
        hits[j] = j % 4 == 2 || random.nextFloat() < density;

        // Intervals are drawn for silent steps too. The octave needs a second draw after the fifth
        // has failed, so its real chance is 0.75 * 0.15, about 11 percent.
        if (random.nextFloat() < 0.25f)
            intervals[j] = 7;
        else
            intervals[j] = random.nextFloat() < 0.15f ? 12 : 0;
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int j = 0; j < 16; ++j)
        {
            if (! hits[static_cast<std::size_t> (j)])
                continue;

            // The end of the last bar thins out so the loop breathes before it repeats.
            if (bar == 3 && j >= 13 && random.nextFloat() < 0.3f)
                continue;

            float velocity = 0.6f;

            if (j % 4 == 2)
                velocity = 0.95f;
            else if (j % 2 == 1)
                velocity = 0.4f + 0.2f * random.nextFloat();

            addPercussiveEvent (events, swungStart (bar, j), 0.1, 60 + k + intervals[static_cast<std::size_t> (j)], velocity);
        }
    }
}

void addPerc (std::vector<PatternEvent>& events, int k, int scale, float energy, SeededRandom& random)
{
    // Chromatic is replaced by the minor pentatonic. With that scale and k = 0 the three tones are
    // 48, 53 and 58.
    const auto& tonesOfScale = scaleWithoutChromatic (scale, Scale::minorPentatonic);
    const std::size_t size = tonesOfScale.size();
    const std::array<int, 3> tones { 48 + k, tonesOfScale[2 % size] + 48 + k, tonesOfScale[4 % size] + 48 + k };
    const float density = 0.2f + 0.3f * energy;
    std::array<bool, 16> hits {};
    std::array<int, 16> choices {};

    for (std::size_t j = 0; j < 16; ++j)
    {
        const bool fixedHit = j == 3 || j == 10;
        // Beats stay empty, steps 3 and 10 are certain, and only the remaining steps spend a
        // density draw.
        hits[j] = j % 4 != 0 && (fixedHit || random.nextFloat() < density);
        choices[j] = random.nextInt (3);
    }

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int j = 0; j < 16; ++j)
        {
            const auto step = static_cast<std::size_t> (j);

            if (! hits[step])
                continue;

            int note = tones[static_cast<std::size_t> (choices[step])];

            // About a quarter of the last bar's hits pick a fresh tone an octave up. This changes
            // the local note only, so the stored figure is untouched.
            if (bar == 3 && random.nextFloat() < 0.25f)
                note = tones[static_cast<std::size_t> (random.nextInt (3))] + 12;

            const float velocity = (j == 3 || j == 10) ? 0.9f : 0.55f + 0.3f * random.nextFloat();
            addPercussiveEvent (events, swungStart (bar, j), 0.15, note, velocity);
        }
    }
}
} // namespace

std::vector<PatternEvent> generateDrumPattern (int type, int key, int scale, float energy, int kind, SeededRandom& random)
{
    std::vector<PatternEvent> events;
    events.reserve (maxEvents);
    const int k = keyOffset (key);
    const int band = energyBand (energy);

    // The kick takes the raw key because it does its own wrapping; the others take the folded
    // offset. A type without a case returns an empty list.
    switch (type)
    {
        case SoundType::kick: addKick (events, key, band, kind); break;
        case SoundType::perc: addPerc (events, k, scale, energy, random); break;
        case SoundType::hiHat:
        case SoundType::closedHat: addHats (events, type, k, band, random); break;
        case SoundType::tops: addTops (events, k, energy, random); break;
        default: break;
    }

    return events;
}
