#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What one render of a held chord cost and what came out of it. */
struct HeldChordRender
{
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    double threadCpuSeconds = 0.0;   // the rendering thread alone
    double processCpuSeconds = 0.0;  // every thread, so a plug-in's helper threads count too
    double rmsDb = -200.0;           // over the whole render, all output channels
    double peak = 0.0;

    /** Audio seconds per CPU second of the whole process. */
    double realTimeFactor() const { return audioSeconds / processCpuSeconds; }
};

/** The settings every instrument renders with. */
struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 10.0;
    int velocity = 100;
};

/** Plays the notes as a host would: prepareToPlay, one note-on each at the first sample on MIDI
    channel 1, then processBlock with silent input until the time is up; the notes are held to
    the end. Only the processBlock loop is timed. */
HeldChordRender renderHeldChord (juce::AudioProcessor& instrument, const std::vector<int>& notes,
                                 const RenderSettings& settings);
