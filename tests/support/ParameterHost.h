#pragma once

#include "core/processor/Parameters.h"
#include "support/StubProcessor.h"

/** A bare processor that owns nothing but the instrument's parameter tree, for tests of code that
    reads or follows the 38 parameters in their real order. */
struct ParameterHost : StubProcessor
{
    ParameterHost() : parameters (*this, nullptr, "PARAMS", createParameterLayout()) {}

    juce::RangedAudioParameter& get (const char* id) { return *parameters.getParameter (id); }

    juce::AudioProcessorValueTreeState parameters;
};
