/*
 * Builds a sound design by moving each value in a table a small random distance from its current
 * setting and limiting the result. The table supplies the target id, the snapshot field to read,
 * the reach and the limits, so one loop serves all of them. The gate step is drawn last, so
 * whether the gate is in use does not affect the nudges.
 */
#include "core/generator/Mutation.h"

#include "core/generator/SeededRandom.h"
#include "core/processor/Parameters.h"

#include <algorithm>

namespace
{
struct Nudge
{
    const char* paramId;
    // A pointer to member, so the loop can read a different snapshot field for each row.
    float ParameterSnapshot::*current;
    float amount;
    float low;
    float high;
};

// In draw order. Tone keeps a floor of 0.1 so a mutation never closes the filter completely.
const std::array<Nudge, 14> nudges { {
    { "morphX", &ParameterSnapshot::morphX, 0.15f, 0.0f, 1.0f },
    { "morphY", &ParameterSnapshot::morphY, 0.15f, 0.0f, 1.0f },
    { "position", &ParameterSnapshot::position, 0.12f, 0.0f, 1.0f },
    { "tone", &ParameterSnapshot::tone, 0.08f, 0.1f, 1.0f },
    { "texture", &ParameterSnapshot::texture, 0.1f, 0.0f, 1.0f },
    { "movement", &ParameterSnapshot::movement, 0.1f, 0.0f, 1.0f },
    { "detune", &ParameterSnapshot::detune, 0.06f, 0.0f, 1.0f },
    { "tilt", &ParameterSnapshot::tilt, 0.15f, -1.0f, 1.0f },
    { "drive", &ParameterSnapshot::drive, 0.08f, 0.0f, 1.0f },
    { "space", &ParameterSnapshot::space, 0.06f, 0.0f, 1.0f },
    { "resonance", &ParameterSnapshot::resonance, 0.06f, 0.0f, 0.85f },
    { "grainSize", &ParameterSnapshot::grainSize, 0.08f, 0.0f, 1.0f },
    { "spray", &ParameterSnapshot::spray, 0.08f, 0.0f, 1.0f },
    { "echo", &ParameterSnapshot::echo, 0.06f, 0.0f, 1.0f },
} };
} // namespace

SoundDesign mutateDesign (const ParameterSnapshot& current, int64_t seed)
{
    SeededRandom random (seed);
    SoundDesign design;

    for (const auto& nudge : nudges)
    {
        // One draw per row, spread evenly to both sides of the current value. Reordering rows
        // gives different results for the same seed.
        const float v = (2.0f * random.nextFloat() - 1.0f) * nudge.amount + current.*(nudge.current);
        // The limits also pull in a current value that lies outside them: resonance at 0.95 comes
        // out as 0.85 whatever the draw.
        addDesignValue (design, nudge.paramId, v < nudge.low ? nudge.low : std::min (v, nudge.high));
    }

    design.gatePattern = current.gatePattern;

    // Only a gate that is in use gets a new step; the first sixteenth stays open.
    if (current.gate > 0.0f)
    {
        auto pattern = static_cast<uint16_t> (current.gatePattern);
        // Picks bit 1 to 15 and toggles it, so a step may open or close. A draw of 3 turns pattern
        // 0x0001 into 0x0011.
        pattern ^= (uint16_t) (1u << (1 + random.nextInt (15)));
        pattern |= 1u;
        design.gatePattern = (int16_t) pattern;
    }

    return design;
}
