/*
 * Turns a seed, a sound type, two controls (energy and character) and the loaded slots into a
 * complete set of parameter values plus a gate pattern. One random generator is passed by
 * reference through the stages: blend position, type values, then mix, motion and gate. After
 * these, percussive types overwrite many of the values, and an optional style overwrites some
 * again, so the last writer wins. Some draws are made only under a condition, so a changed input
 * can also shift the draws that follow it. Nothing is kept between calls.
 */
#include "core/generator/SoundDesign.h"

#include "core/generator/SeededRandom.h"
#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/* Every draw below is part of the sound a seed stands for: the order of the draws, the
   float literals and the left-to-right evaluation are what make an old seed sound the
   same after a project reload. A draw whose value ends up unused is still made. */

namespace
{
/** The starting point of each sound type; times in seconds, unison bounds in voices. */
struct SoundTypeBase
{
    // The rows of baseTable fill these fields by position, so a field added or moved here must be
    // moved in every row too.
    float attack, decay, sustain, release, tone, resonance, envAmount, detune, width, texture, space, movement, sub,
        grainSize, spray;
    int unisonLow, unisonHigh;
};

// designFromSeed indexes this with the type number, so the rows must stay in the order of the
// SoundType values.
constexpr std::array<SoundTypeBase, SoundType::count> baseTable { {
    { 0.003f, 0.35f, 0.75f, 0.08f, 0.42f, 0.25f, 0.35f, 0.08f, 0.15f, 0.3f, 0.04f, 0.2f, 0.55f, 0.35f, 0.1f, 1, 2 },  // Bass
    { 0.006f, 0.4f, 0.8f, 0.25f, 0.68f, 0.2f, 0.25f, 0.25f, 0.6f, 0.35f, 0.22f, 0.3f, 0.1f, 0.3f, 0.2f, 3, 5 },      // Lead
    { 0.8f, 1.5f, 0.85f, 2.2f, 0.55f, 0.15f, 0.12f, 0.38f, 0.9f, 0.55f, 0.55f, 0.5f, 0.0f, 0.6f, 0.45f, 5, 7 },       // Pad
    { 0.001f, 1.6f, 0.05f, 1.2f, 0.75f, 0.1f, 0.25f, 0.08f, 0.5f, 0.3f, 0.4f, 0.2f, 0.0f, 0.4f, 0.2f, 1, 2 },        // Bell
    { 0.001f, 0.1f, 0.0f, 0.08f, 0.8f, 0.1f, 0.15f, 0.03f, 0.3f, 0.2f, 0.22f, 0.15f, 0.0f, 0.2f, 0.1f, 1, 1 },       // Bleep
    { 0.002f, 1.2f, 0.35f, 0.45f, 0.5f, 0.1f, 0.35f, 0.1f, 0.4f, 0.35f, 0.28f, 0.15f, 0.05f, 0.35f, 0.15f, 1, 2 },   // Keys
    { 0.5f, 2.0f, 1.0f, 2.5f, 0.6f, 0.2f, 0.1f, 0.4f, 1.0f, 0.85f, 0.6f, 0.7f, 0.0f, 0.55f, 0.65f, 3, 5 },           // Texture
    { 0.004f, 0.55f, 0.55f, 0.3f, 0.58f, 0.3f, 0.5f, 0.3f, 0.75f, 0.3f, 0.25f, 0.3f, 0.05f, 0.3f, 0.2f, 4, 6 },      // Synth
    { 0.03f, 0.55f, 0.0f, 0.1f, 0.32f, 0.1f, 0.55f, 0.3f, 0.0f, 0.3f, 0.03f, 0.05f, 0.6f, 0.4f, 0.0f, 1, 1 },        // Kick
    { 0.012f, 0.35f, 0.0f, 0.1f, 0.55f, 0.35f, 0.35f, 0.3f, 0.5f, 0.4f, 0.12f, 0.15f, 0.0f, 0.4f, 0.0f, 1, 1 },      // Perc
    { 0.001f, 0.6f, 0.0f, 0.1f, 0.55f, 0.2f, 0.0f, 0.4f, 0.4f, 0.4f, 0.12f, 0.12f, 0.0f, 0.4f, 0.0f, 1, 1 },         // Hi-Hat
    { 0.001f, 0.35f, 0.0f, 0.05f, 0.6f, 0.2f, 0.0f, 0.4f, 0.4f, 0.35f, 0.08f, 0.12f, 0.0f, 0.4f, 0.0f, 1, 1 },       // Closed Hat
    { 0.003f, 0.35f, 0.0f, 0.1f, 0.55f, 0.3f, 0.0f, 0.4f, 0.8f, 0.55f, 0.12f, 0.2f, 0.0f, 0.4f, 0.0f, 1, 1 },        // Tops
} };

// Motion-rate indices by Energy band: calmer sounds move slower.
constexpr std::array<std::array<int, 3>, 3> rateChoicesByBand { { { 1, 2, 3 }, { 3, 4, 7 }, { 5, 6, 8 } } };

// One bit per sixteenth, bit 0 being the first. Some entries, such as 0xAAAA, leave bit 0 clear;
// drawGatePattern sets it after the toggles. Reordering the list changes what an existing seed
// picks.
constexpr std::array<uint16_t, 9> basicGatePatterns { 0xFFFF, 0xDDDD, 0xB6DB, 0xAAAA, 0xEEEE,
                                                      0x6DB6, 0xF5F5, 0xBBBB, 0x7777 };

// Which style ranges a drum sound takes, and which ranges lean on Energy or Dark-Bright.
constexpr std::array<const char*, 9> percussionStyleIds { "drive", "crush", "echo", "space", "tone",
                                                          "tilt", "width", "movement", "fusion" };
// styleWeight tests these three lists in turn and the first match decides, so an id belongs in one
// of them at most.
constexpr std::array<const char*, 8> energyFollowingIds { "drive", "gate", "movement", "crush",
                                                          "resonance", "envAmount", "detune", "unison" };
// More energy pulls these towards the low end of their style range, for instance a shorter attack
// and less space.
constexpr std::array<const char*, 4> energyOpposingIds { "attack", "release", "decay", "space" };
constexpr std::array<const char*, 2> characterFollowingIds { "tone", "tilt" };

// Compares the text, because two equal literals need not share an address.
template <size_t N>
bool contains (const std::array<const char*, N>& ids, const char* id)
{
    return std::any_of (ids.begin(), ids.end(), [id] (const char* listed) { return std::strcmp (listed, id) == 0; });
}

float clampValue (float v, float lo, float hi)
{
    return v < lo ? lo : std::min (v, hi);
}

/** The inputs every stage reads, with the type already limited. */
struct DesignInputs
{
    // Already limited to a row of baseTable; base refers to that row, which has static storage and
    // outlives each design.
    int type;
    float energy;
    float character;
    const SoundTypeBase& base;
    bool percussive;
};

// Uses two draws with no slot loaded, four with one and at least seven with more. The same seed
// therefore gives different values in all later stages when the number of loaded slots changes.
void addBlendPosition (SoundDesign& design, SeededRandom& random, const std::array<bool, 4>& loadedSlots)
{
    // The position that stands when no slot is loaded: the middle 0.2 to 0.8 of the pad.
    float x = 0.2f + 0.6f * random.nextFloat();
    float y = 0.2f + 0.6f * random.nextFloat();

    std::vector<int> loaded;
    for (int slot = 0; slot < 4; ++slot)
        if (loadedSlots[(size_t) slot])
            loaded.push_back (slot);

    // Slot corners on the pad: slot index bit 0 is the x corner, bit 1 the y corner.
    const auto cornerX = [] (int slot) { return (float) (slot & 1); };
    const auto cornerY = [] (int slot) { return (float) (slot >> 1); };

    if (loaded.size() == 1)
    {
        // Stays near the slot's own corner: corner 1 gives 0.9 ± 0.1, corner 0 gives 0.1 ± 0.1.
        x = 0.8f * cornerX (loaded[0]) + 0.1f + randomBetween (random, -0.1f, 0.1f);
        y = 0.8f * cornerY (loaded[0]) + 0.1f + randomBetween (random, -0.1f, 0.1f);
    }
    else if (loaded.size() >= 2)
    {
        const int n = (int) loaded.size();
        const int first = loaded[(size_t) random.nextInt (n)];
        int second = first;

        // Ends because the list holds at least two different slots. Each repeat uses up a draw, so
        // the number of draws depends on the seed as well.
        while (second == first)
            second = loaded[(size_t) random.nextInt (n)];

        // A point in the middle half of the line between the two corners. Slots 1 at (1, 0) and 2
        // at (0, 1) with f = 0.25 give (0.75, 0.25) before the offsets.
        const float f = randomBetween (random, 0.25f, 0.75f);
        const float x1 = cornerX (first), y1 = cornerY (first);
        const float x2 = cornerX (second), y2 = cornerY (second);
        x = x1 + (x2 - x1) * f + randomBetween (random, -0.12f, 0.12f);
        y = y1 + (y2 - y1) * f + randomBetween (random, -0.12f, 0.12f);
    }

    // The clamp matters when both slots share an edge: with x1 = x2 = 0 the offset alone can take
    // x down to -0.12.
    addDesignValue (design, "morphX", clampValue (x, 0.0f, 1.0f));
    addDesignValue (design, "morphY", clampValue (y, 0.0f, 1.0f));
}

void addTypeValues (SoundDesign& design, SeededRandom& random, const DesignInputs& in)
{
    const auto& R = in.base;
    const float E = in.energy;
    const float C = in.character;
    const auto add = [&design] (const char* id, float v, float lo, float hi) { addDesignValue (design, id, clampValue (v, lo, hi)); };

    // Energy shortens the attack most: a Pad's 0.8 s becomes 0.2 s at energy 1, jitter aside.
    // Decay and release lose at most 30 and 35 percent.
    add ("attack", jitter (random, R.attack, 0.3f) * (1.0f - 0.75f * E), 0.001f, 5.0f);
    add ("decay", jitter (random, R.decay, 0.3f) * (1.0f - 0.3f * E), 0.01f, 5.0f);
    add ("sustain", randomBetween (random, -0.1f, 0.1f) + R.sustain, 0.0f, 1.0f);
    add ("release", jitter (random, R.release, 0.3f) * (1.0f - 0.35f * E), 0.01f, 8.0f);
    // A character of 0.5 is neutral. A Bass at character 1 and energy 1 gets 0.225 + 0.42 + 0.12 =
    // 0.765 before the random offset.
    add ("tone", (C - 0.5f) * 0.45f + R.tone + 0.12f * E + randomBetween (random, -0.05f, 0.05f), 0.15f, 1.0f);
    add ("resonance", randomBetween (random, -0.08f, 0.12f) + R.resonance + 0.1f * E, 0.0f, 0.85f);
    add ("envAmount", 0.25f * E + R.envAmount + randomBetween (random, -0.1f, 0.1f), 0.0f, 1.0f);

    const float bassDrive = in.type == SoundType::bass ? 0.1f : 0.0f;
    // At energy 0 the draw is multiplied away and only the floor remains: 0.15 for Bass, 0.05 for
    // the others.
    add ("drive", randomBetween (random, 0.7f, 1.1f) * 0.55f * E + 0.05f + bassDrive, 0.0f, 1.0f);

    const float tiltBias = in.type == SoundType::bell ? 0.3f : (in.type == SoundType::bleep ? -0.75f : 0.0f);
    // The clamp is reached in practice: a Bleep at character 0 starts from -0.55 - 0.75 = -1.3 and
    // ends at -1.
    add ("tilt", 1.1f * (C - 0.5f) + tiltBias + randomBetween (random, -0.15f, 0.15f), -1.0f, 1.0f);

    const float unisonSpan = (float) (R.unisonHigh - R.unisonLow);
    // Rounded to whole voices after energy is added. A Lead at energy 1 spans 4.2 to 6.2, so 4 to
    // 6 voices; a Pad could reach 8.2 and is held at 7.
    add ("unison", std::round (unisonSpan * random.nextFloat() + (float) R.unisonLow + 1.2f * E), 1.0f, 7.0f);

    add ("detune", randomBetween (random, 0.8f, 1.2f) * R.detune + 0.08f * E, 0.0f, 1.0f);
    add ("width", randomBetween (random, -0.1f, 0.1f) + R.width, 0.0f, 1.0f);
    add ("texture", randomBetween (random, -0.08f, 0.12f) + R.texture, 0.0f, 1.0f);
    add ("grainSize", randomBetween (random, -0.1f, 0.1f) + R.grainSize - 0.1f * E, 0.0f, 1.0f);
    add ("spray", randomBetween (random, -0.1f, 0.1f) + R.spray, 0.0f, 1.0f);
    add ("sub", randomBetween (random, -0.1f, 0.1f) + R.sub, 0.0f, 1.0f);
    add ("space", randomBetween (random, -0.08f, 0.08f) + R.space - 0.12f * E, 0.0f, 1.0f);
    add ("echo", randomBetween (random, -0.05f, 0.1f) + 0.35f * R.space, 0.0f, 1.0f);
}

int pickFusionMode (float u, float character)
{
    // The thresholds are cumulative: (0.65, 0.9) gives mode 0 for 65 percent of u, mode 1 for 25
    // and mode 2 for 10. The modes are those of fuseSpectrum: Blend, Multiply, Max.
    const auto pick = [u] (float blendBelow, float multiplyBelow) { return u < blendBelow ? 0 : (u < multiplyBelow ? 1 : 2); };

    if (character < 0.35f)
        return pick (0.65f, 0.9f);

    if (character > 0.65f)
        return pick (0.25f, 0.5f);

    return pick (0.45f, 0.75f);
}

/** One motion-rate step slower. "1/4T" (index 7) sits after the faster "1/16" in the
    list, so the next slower length there is "1/4"; elsewhere it is the previous index. */
int slowerRate (int rate)
{
    return rate == 7 ? 4 : std::max (0, rate - 1);
}

// The amount grows from 0 at the energy threshold, so there is no jump there: at energy 1
// sustained types get 0.54 to 0.9 and Bass 0.3 to 0.6. When the result is a plain 0 no draw is
// made, which shifts the pattern draws that follow.
float drawGateAmount (SeededRandom& random, const DesignInputs& in)
{
    const float E = in.energy;
    const bool sustainedType = in.type == SoundType::lead || in.type == SoundType::pad || in.type == SoundType::texture || in.type == SoundType::synth;

    if (sustainedType && E > 0.55f)
        return randomBetween (random, 0.6f, 1.0f) * 2.0f * (E - 0.55f);

    if (in.type == SoundType::bass && E > 0.75f)
        return randomBetween (random, 0.5f, 1.0f) * 2.4f * (E - 0.75f);

    return 0.0f;
}

int16_t drawGatePattern (SeededRandom& random)
{
    auto pattern = basicGatePatterns[(size_t) random.nextInt (9)];
    const int toggles = random.nextInt (3);

    // Flips up to two steps among bits 1 to 15; two flips of the same bit cancel out.
    for (int i = 0; i < toggles; ++i)
        pattern ^= (uint16_t) (1u << (1 + random.nextInt (15)));

    pattern |= 1u; // the first sixteenth always sounds
    // Keeps all 16 bits, so a pattern with the last step on is negative: 0xFFFF becomes -1.
    return (int16_t) pattern;
}

void addMixMotionAndGate (SoundDesign& design, SeededRandom& random, const DesignInputs& in)
{
    const float E = in.energy;

    // Draws only above the threshold, so crossing energy 0.85 moves every later draw by one.
    addDesignValue (design, "crush", E > 0.85f ? randomBetween (random, 0.0f, 0.15f) : 0.0f);
    addDesignValue (design, "movement",
                    clampValue ((0.6f + 0.8f * E) * in.base.movement + randomBetween (random, -0.1f, 0.1f), 0.0f, 1.0f));
    addDesignValue (design, "fusion", (float) pickFusionMode (random.nextFloat(), in.character));

    const size_t band = E < 0.33f ? 0 : (E < 0.66f ? 1 : 2);
    // A Pad at energy 0.5 picks from 3, 4 and 7, which slowerRate turns into 2, 3 and 4.
    int rate = rateChoicesByBand[band][(size_t) random.nextInt (3)];
    if (in.type == SoundType::pad || in.type == SoundType::texture)
        rate = slowerRate (rate);
    addDesignValue (design, "rate", (float) rate);

    addDesignValue (design, "gate", clampValue (drawGateAmount (random, in), 0.0f, 1.0f));
    // Drawn even when the gate amount is 0, as a style may raise the gate later without bringing
    // patterns of its own.
    design.gatePattern = drawGatePattern (random);
}

// Runs after the general stages, whose draws have already been made, and overwrites values they
// added. Sustain, release, tilt, detune, texture, grain size, spray, fusion, rate and blend
// position keep their earlier values.
void replacePercussiveValues (SoundDesign& design, SeededRandom& random, const DesignInputs& in)
{
    const auto& R = in.base;
    const float E = in.energy;
    const float C = in.character;
    const auto set = [&design] (const char* id, float v) { setDesignValue (design, id, v); };

    set ("gate", 0.0f);
    set ("unison", 1.0f);
    set ("attack", clampValue (jitter (random, R.attack, 0.35f) * (1.2f - 0.6f * E), 0.001f, 0.15f));
    // Darker sounds ring longer, by up to 0.08 s at character 0.
    set ("decay", clampValue (jitter (random, R.decay, 0.3f) * (1.15f - 0.4f * E) + 0.08f * (1.0f - C), 0.05f, 1.0f));

    // Kick and Perc read near the start of the sample range; the hats and Tops may start anywhere
    // up to 0.7.
    const float positionRange = (in.type == SoundType::kick || in.type == SoundType::perc) ? 0.15f : 0.7f;
    set ("position", randomBetween (random, 0.0f, positionRange));
    set ("movement", clampValue (randomBetween (random, -0.05f, 0.1f) + R.movement, 0.0f, 1.0f));
    set ("space", clampValue (randomBetween (random, -0.03f, 0.05f) + R.space, 0.0f, 1.0f));
    set ("echo", 0.0f);

    const float driveBase = in.type == SoundType::kick ? 0.15f : 0.05f;
    set ("drive", clampValue (randomBetween (random, 0.7f, 1.1f) * 0.5f * E + driveBase, 0.0f, 1.0f));
    set ("crush", E > 0.8f ? randomBetween (random, 0.0f, 0.12f) : 0.0f);
    set ("tone", clampValue ((C - 0.5f) * 0.5f + R.tone + randomBetween (random, -0.06f, 0.06f), 0.05f, 1.0f));
    set ("resonance", clampValue (randomBetween (random, -0.1f, 0.15f) + R.resonance, 0.0f, 0.8f));
    set ("envAmount", clampValue (0.2f * E + R.envAmount + randomBetween (random, -0.12f, 0.12f), 0.0f, 1.0f));
    // Here a dark character adds weight: at character 0 a Kick's 0.6 becomes 0.8 before the random
    // offset.
    set ("sub", clampValue ((0.5f - C) * 0.4f + R.sub + randomBetween (random, -0.1f, 0.1f), 0.0f, 1.0f));
    set ("width", clampValue (randomBetween (random, -0.1f, 0.1f) + R.width, 0.0f, 1.0f));
}

/** Where in a style range a value lands: ranges tied to Energy or Dark-Bright lean
    towards the matching end. */
float styleWeight (const char* id, float u, const DesignInputs& in)
{
    // The control shifts the window but leaves room for chance: energy 1 gives weights of 0.4 to
    // 1, energy 0 gives 0 to 0.6.
    if (contains (energyFollowingIds, id))
        return 0.6f * u + 0.4f * in.energy;

    if (contains (energyOpposingIds, id))
        return 0.6f * u + 0.4f * (1.0f - in.energy);

    if (contains (characterFollowingIds, id))
        return 0.6f * u + 0.4f * in.character;

    return u;
}

// Needs a list that is not empty; the callers test this first, and an empty list then costs no
// draw.
template <typename Choices>
auto pickChoice (SeededRandom& random, const Choices& choices)
{
    return choices[(size_t) random.nextInt ((int) choices.size())];
}

void applyStyle (SoundDesign& design, SeededRandom& random, const DesignInputs& in, const StyleDefinition& style)
{
    for (const auto& range : style.ranges)
    {
        // Skipped before the draw, so a range that does not apply uses no random number. As "gate"
        // and "unison" are not in the list, drum sounds keep the 0 and 1 set earlier.
        if (in.percussive && ! contains (percussionStyleIds, range.paramId))
            continue;

        // One draw per applied range, in the style's own order, so reordering a style's ranges
        // changes its sounds.
        const float w = styleWeight (range.paramId, random.nextFloat(), in);
        float value = (range.high - range.low) * w + range.low;

        // Voices are whole: a range of 2 to 5 at weight 0.5 gives 3.5, stored as 4.
        if (std::strcmp (range.paramId, "unison") == 0)
            value = std::round (value);

        setDesignValue (design, range.paramId, value);
    }

    if (! style.rateChoices.empty() && ! in.percussive)
        setDesignValue (design, "rate", (float) pickChoice (random, style.rateChoices));

    if (! style.fusionChoices.empty())
        setDesignValue (design, "fusion", (float) pickChoice (random, style.fusionChoices));

    // A kick's echo smears the downbeat, whatever the style asks for.
    if (in.type == SoundType::kick)
        setDesignValue (design, "echo", 0.0f);

    if (! style.gatePatterns.empty() && ! in.percussive)
        design.gatePattern = pickChoice (random, style.gatePatterns);
}
} // namespace

SoundDesign designFromSeed (int type, float energy, float character, int64_t seed,
                            const std::array<bool, 4>& loadedSlots, int style)
{
    // Must come before the table lookup: a type outside the range takes the nearest valid row
    // instead of reading past the table.
    const int t = juce::jlimit (SoundType::bass, SoundType::tops, type);
    const DesignInputs in { t, energy, character, baseTable[(size_t) t], isPercussiveType (t) };

    SeededRandom random (seed);
    SoundDesign design;

    // The first three stages add the values that the later two replace, so they must run first.
    addBlendPosition (design, random, loadedSlots);
    addDesignValue (design, "position", randomBetween (random, 0.0f, t == SoundType::texture ? 0.8f : 0.5f));
    addTypeValues (design, random, in);
    addMixMotionAndGate (design, random, in);

    if (in.percussive)
        replacePercussiveValues (design, random, in);

    // A style below 1 means none: no draw is made and the values stay as they are.
    if (style >= 1)
        applyStyle (design, random, in, getStyle (style));

    return design;
}
