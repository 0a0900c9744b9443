#pragma once

#include "core/generator/PatternEvent.h"

#include <vector>

class SeededRandom;

/** The four-bar figures of the percussive sound types: Kick (8), Perc (9), Hi-Hat (10), Closed Hat (11)
    and Tops (12). `kind` is the chosen style's pattern kind (0 for "Free") and only picks the main kick.
    Continues the generator that generatePattern seeded. Runs on the message thread. */
std::vector<PatternEvent> generateDrumPattern (int type, int key, int scale, float energy, int kind, SeededRandom& random);
