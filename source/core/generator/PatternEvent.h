#pragma once

/** One note of a sixteen-beat pattern. Patterns keep their events in the order the
    generator made them, which is not always the order of their start times. */
struct PatternEvent
{
    double startBeats = 0.0;
    double lengthBeats = 1.0;
    int note = 60;
    float velocity = 0.8f;
};
