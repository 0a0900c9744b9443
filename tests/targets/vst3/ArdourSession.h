#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Renders the VST3 bundle in Ardour 7, headless, through the shared render script
    (ardour-render.sh: a fresh session with one MIDI track whose instrument is the bundle, a held
    note as a MIDI region, ardour7-export on the dummy backend, a check of the WAV).

    Ardour now and then corrupts its own heap, with any plug-in (its export when several run side by
    side, and once its session maker): a render whose export or session maker crashed is run once
    more before it counts as failed, and so is one that outlived its watchdog (Ardour's export can
    also deadlock in malloc after such damage).
    A chord renders the script's session again after its region's MIDI file has been replaced by
    one that holds every note of the chord (the script itself plays a single note).

    Runs the script and Ardour as child processes and waits for them; any thread. */
class ArdourSession
{
public:
    struct Result
    {
        bool rendered = false;
        juce::String log; // everything the script and the export printed, every attempt
    };

    /** A render, export or session maker that runs longer than `watchdogSeconds` is killed with
        every process it started (a render takes 5 to 20 s). */
    ArdourSession (juce::File renderScript, juce::File bundle, int watchdogSeconds = 120);

    /** The notes held together from 0 to `holdSeconds` at velocity 100, the session rendered
        from 0 to `endSeconds` into `wav` (32-bit float, 48 kHz, stereo). */
    Result render (const std::vector<int>& notes, double holdSeconds, double endSeconds, const juce::File& wav) const;

private:
    Result runScript (int note, double holdSeconds, double endSeconds, const juce::File& wav, const juce::File& work) const;
    Result exportAgain (const juce::File& work, const juce::File& wav) const;

    juce::File script, bundle;
    int watchdogSeconds;
};
