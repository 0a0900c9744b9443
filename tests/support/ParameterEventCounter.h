/*
 * Registers itself as a listener on construction and removes itself on destruction, so the watched
 * parameter must outlive the counter, which tallies value changes, gesture starts and gesture ends
 * separately from zero.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Counts what one parameter reports to its listeners while the counter lives. */
struct ParameterEventCounter final : juce::AudioProcessorParameter::Listener
{
    explicit ParameterEventCounter (juce::AudioProcessorParameter& parameterToWatch)
        : watched (parameterToWatch)
    {
        watched.addListener (this);
    }

    ~ParameterEventCounter() override { watched.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& watched;
    int values = 0, begins = 0, ends = 0;
};
