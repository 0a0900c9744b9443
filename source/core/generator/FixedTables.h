#pragma once

#include <vector>

/** Musical and level tables shared by the generator, the engine, the key snapping and the
    exports. All are fixed data built once; after the first call nothing here allocates
    or locks, so the audio thread may call them. */

/** The "scale" choice indices, in the order of getScaleNames(). */
namespace Scale
{
inline constexpr int minor = 0, major = 1, minorPentatonic = 2, majorPentatonic = 3, chromatic = 4;
} // namespace Scale

/** Semitone offsets above the key for a "scale" index, ascending. Index 0 and any index
    outside 1 ... 4 give "Minor"; 4 is "Chromatic". */
const std::vector<int>& getScaleIntervals (int scale);

/** Moves a note to the nearest tone of the key and scale, limited to 0 ... 127.
    "Chromatic" returns the note untouched. Runs on the audio thread. */
int snapNoteToScale (int note, int key, int scale);

/** The MIDI note a one-shot of this sound type is rendered at in this key. */
int rootNoteForType (int type, int key);

/** Output trim in decibels for a sound type, plus the style's bonus for melodic types.
    Runs on the audio thread. */
float getLoudnessTrimDb (int type, int style);
