#pragma once

#include "core/generator/SoundDesign.h"

struct ParameterSnapshot;

/** A small seeded variation of the current sound, behind the Mutate button: fourteen
    values nudged around their current settings and, when the gate is in use, one gate
    step flipped. Parameters not in the design keep their values. Message thread only. */
SoundDesign mutateDesign (const ParameterSnapshot& current, int64_t seed);
