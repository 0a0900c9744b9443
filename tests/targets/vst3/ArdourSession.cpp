#include "ArdourSession.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int velocity = 100;
constexpr int ticksPerBeat = 1920;     // the script's Standard MIDI File resolution
constexpr double sessionTempo = 120.0; // the tempo of the script's sessions
constexpr int attempts = 2;
/** The command in a process group of its own, killed whole when it outlives the watchdog: Ardour's export
    can deadlock in malloc after corrupting its heap, and would otherwise hold the output pipe for good. */
juce::StringArray underWatchdog (const juce::StringArray& command, int watchdogSeconds)
{
    juce::StringArray wrapped { "/bin/bash", "-c",
                                "set -m; \"$@\" & pid=$!; "
                                "( sleep " + juce::String (watchdogSeconds) + " >/dev/null; echo \"ardour run timed out\"; "
                                "kill -KILL -- -$pid ) 2>/dev/null & watchdog=$!; "
                                "wait $pid; rc=$?; kill $watchdog 2>/dev/null; exit $rc",
                                "watchdog" };
    wrapped.addArray (command);
    return wrapped;
}

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runAndWait (const juce::StringArray& command, int watchdogSeconds)
{
    juce::ChildProcess process;
    if (! process.start (underWatchdog (command, watchdogSeconds), juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start " + command.joinIntoString (" ") };

    Run run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60 * 1000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

/** The script says so when Ardour itself failed: ardour7-export (whether or not its WAV passed the
    check), or ardour7-lua while it made the session, where Ardour's heap corrupts itself now and then
    in the same way; or the watchdog ended a run that hung. */
bool ardourCrashed (const Run& run)
{
    return run.output.contains ("ardour7-export exited with rc=") || run.output.contains ("ardour run timed out")
           || (run.output.contains ("export produced no file (rc=") && ! run.output.contains ("export produced no file (rc=0)"))
           || run.output.contains ("session creation failed");
}

/** A format-0 Standard MIDI File holding every note from 0 to holdSeconds at the session's tempo. */
bool writeChordFile (const juce::File& file, const std::vector<int>& notes, double holdSeconds)
{
    juce::MidiMessageSequence track;
    const double offTick = std::round (holdSeconds * sessionTempo / 60.0 * ticksPerBeat);

    for (int note : notes)
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0.0);
    for (int note : notes)
        track.addEvent (juce::MidiMessage::noteOff (1, note), offTick);
    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (track);

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && midi.writeTo (out, 0);
}
} // namespace

ArdourSession::ArdourSession (juce::File renderScript, juce::File pluginBundle, int watchdogSecondsToUse)
    : script (std::move (renderScript)), bundle (std::move (pluginBundle)), watchdogSeconds (watchdogSecondsToUse)
{
}

ArdourSession::Result ArdourSession::render (const std::vector<int>& notes, double holdSeconds, double endSeconds,
                                             const juce::File& wav) const
{
    if (notes.empty())
        return { false, "no notes" };

    const auto work = juce::File::createTempFile ("ardour-session");
    auto result = runScript (notes.front(), holdSeconds, endSeconds, wav, work);

    if (result.rendered && notes.size() > 1)
    {
        // The kept session plays the region's MIDI file as it finds it on disk.
        const auto regions = work.getChildFile ("session").findChildFiles (juce::File::findFiles, true, "pw-notes.mid");

        if (regions.size() != 1 || ! writeChordFile (regions[0], notes, holdSeconds))
            result = { false, result.log + "\nno region MIDI file to replace in " + work.getFullPathName() };
        else
        {
            const auto again = exportAgain (work, wav);
            result = { again.rendered, result.log + again.log };
        }
    }

    work.deleteRecursively();
    return result;
}

ArdourSession::Result ArdourSession::runScript (int note, double holdSeconds, double endSeconds, const juce::File& wav,
                                                const juce::File& work) const
{
    Result result;

    for (int attempt = 0; attempt < attempts && ! result.rendered; ++attempt)
    {
        work.deleteRecursively();
        const auto run = runAndWait ({ "/usr/bin/env", "PW_WORK=" + work.getFullPathName(), "PW_KEEP=1", "/bin/bash",
                                       script.getFullPathName(), bundle.getFullPathName(), wav.getFullPathName(),
                                       juce::String (note), juce::String (velocity), juce::String (holdSeconds),
                                       juce::String (endSeconds) },
                                     watchdogSeconds);
        result.log << "--- ardour-render.sh, attempt " << (attempt + 1) << ", exit " << run.exitCode << "\n" << run.output;
        result.rendered = run.exitCode == 0;

        if (! ardourCrashed (run))
            break;
    }

    return result;
}

ArdourSession::Result ArdourSession::exportAgain (const juce::File& work, const juce::File& wav) const
{
    Result result;

    // As the script runs it: its own HOME (the plug-in scan), Ardour's libraries, no display.
    for (int attempt = 0; attempt < attempts && ! result.rendered; ++attempt)
    {
        wav.deleteFile();
        const auto run = runAndWait ({ "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                       "HOME=" + work.getChildFile ("home").getFullPathName(),
                                       "LD_LIBRARY_PATH=/usr/lib/ardour7", "/usr/bin/ardour7-export", "-b", "float", "-o",
                                       wav.getFullPathName(), work.getChildFile ("session").getFullPathName(), "pwrender" },
                                     watchdogSeconds);
        result.log << "--- ardour7-export, attempt " << (attempt + 1) << ", exit " << run.exitCode << "\n" << run.output;
        result.rendered = run.exitCode == 0 && wav.getSize() > 0;
    }

    return result;
}
