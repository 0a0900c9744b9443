#pragma once

#include "core/generator/PatternEvent.h"
#include "core/processor/Parameters.h"
#include "core/samples/SampleSlots.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The offline renders behind the exports: each drives a fresh FusionEngine of its own, so the
    live sound plays on untouched and two renders of the same inputs give the same samples.
    Free functions without state; they run synchronously on the caller's thread (the message
    thread), with denormals flushed as in the audio callback, and allocate freely.

    A render that is refused (a sample rate the engine cannot play, a loop longer than ten minutes,
    a tempo that gives no finite loop, buffers that cannot be allocated) returns a buffer with no
    channels; every other result has two channels. */

/** How long a one-shot of the sound type holds its note, in seconds. */
double oneShotSeconds (int type) noexcept;

/** One note (MIDI channel 1, velocity 114) held for `seconds`, then its release and effect
    tails, at most 14 s in all; the silent end is trimmed in steps of 256 samples (never back to
    the note-off) and the last 10 ms fade out. */
juce::AudioBuffer<float> renderOneShotAudio (const SampleSlots& slots, const ParameterSnapshot& params, int note,
                                             double seconds, double sampleRate, double bpm);

/** The events looped over `loopBeats`, played pass after pass until the tails that reach into a
    pass have settled (two passes for most sounds, at most eight); the result is the last pass,
    whose start carries the tails of the one before and whose end meets that start, so the file
    loops without a gap or a click. */
juce::AudioBuffer<float> renderLoopAudio (const SampleSlots& slots, const ParameterSnapshot& params,
                                          const std::vector<PatternEvent>& events, double sampleRate, double bpm,
                                          double loopBeats);

/** The one-shot's ending: the silent tail (peak below 0.0003) is trimmed in steps of 256 samples
    as long as the end stays after `hold`, the note-off; then the last 10 ms fade out linearly
    (gains 1, 1 - 1/F, ..., 1/F). A buffer trimmed to nothing keeps one silent sample. */
void trimAndFadeOneShot (juce::AudioBuffer<float>& audio, int64_t hold, double sampleRate);

/** Scales the buffer so that its peak is `target`; a buffer whose peak is 1e-6 or less stays as it is. */
void normaliseToPeak (juce::AudioBuffer<float>& buffer, float target);
