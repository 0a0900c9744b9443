#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** Where the exports go and how they are written. Free functions without state; the folder is
    shared by every running instance. */

/** The current export folder "Ostrel Prism Weld Exports" under the user's Music folder, or the
    older "PrismKiln Exports" while only that one exists. */
juce::File getExportFolder();

/** `legacyName` under the Music folder when that is a folder and `currentName` is not one yet;
    otherwise `currentName` (created by the first write). The user's home stands in for a Music
    folder the system does not report. */
juce::File resolveExportFolder (const juce::String& currentName, const juce::String& legacyName);

/** Writes the buffer as PCM WAV at 24 bits (stereo for two channels), without metadata,
    replacing `file` and creating its folders. True only when every byte, the final header and
    the flush to disk succeeded; on failure no partial file is left behind. */
bool writeWavFile (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file);
