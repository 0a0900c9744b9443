#pragma once

#include "core/generator/PatternEvent.h"

#include <vector>

class SeededRandom;

/** The four-bar figures that give the styles their character, for any melodic sound type:
    1 hypnotic motif, 2 raw bass, 3 industrial bass, 4 dub stabs, 5 peak-time riff, 6 acid line,
    7 minimal motif, 8 bleep sequence, 9 alien sequence, 10 ambient chords, 11 demonic drones.
    The type only matters to the motifs of kinds 1 and 7, which a Bass plays an octave lower.
    A kind outside 1 ... 11 gives an empty pattern. Continues the generator that generatePattern
    seeded. Runs on the message thread. */
std::vector<PatternEvent> generateStylePattern (int kind, int type, int key, int scale, float energy, SeededRandom& random);
