#pragma once

#include "core/processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** A bare processor that owns nothing but the instrument's parameter tree, for tests of code that
    reads or follows the 38 parameters in their real order. */
struct ParameterHost : juce::AudioProcessor
{
    ParameterHost() : parameters (*this, nullptr, "PARAMS", createParameterLayout()) {}

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::RangedAudioParameter& get (const char* id) { return *parameters.getParameter (id); }

    juce::AudioProcessorValueTreeState parameters;
};
