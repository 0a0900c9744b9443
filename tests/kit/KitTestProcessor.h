/*
 * Gives the tests an instance made of real parameters and a link bound to them, with no sound
 * behind it. Changes are made on the parameters, so the link learns of them as it would in a host,
 * while the current key and scale are read back through the link. A listener that only counts
 * shows how often a parameter was written and whether its gestures were paired.
 */
#pragma once

#include "core/processor/Parameters.h"
#include "kit/KilnLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The smallest processor the kit can follow: the instrument's real parameter layout and nothing else. */
class KitTestProcessor final : public juce::AudioProcessor
{
public:
    KitTestProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          parameters (*this, nullptr, "PARAMS", createParameterLayout())
    {
    }

    /* The id must be one that createParameterLayout() defines: the lookup gives null for an
       unknown one, and the result is dereferenced unchecked. */
    juce::RangedAudioParameter& parameter (const char* id) { return *parameters.getParameter (id); }

    int indexOf (const char* id) { return parameter (id).getParameterIndex(); }

    /* The value is normalised, so 1 and 0 are the two ends of the switch. Listeners are notified,
       the link among them once it is bound. */
    void setSwitch (const char* id, bool on) { parameter (id).setValueNotifyingHost (on ? 1.0f : 0.0f); }

    void bindLink (kw::KilnLink& link)
    {
        link.bindParameters (&parameter ("key"), &parameter ("scale"), &parameter ("link"));
    }

    const juce::String getName() const override { return "Kit Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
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

    juce::AudioProcessorValueTreeState parameters;
};

/** A processor with its link bound, as the instrument sets them up; the link leaves first. */
struct LinkedInstance
{
    explicit LinkedInstance (const juce::String& name, bool linkOn = true)
        : link (name)
    {
        /* Set before the link is bound, so the link finds the switch in its starting position
           instead of seeing it move. */
        processor.setSwitch ("link", linkOn);
        processor.bindLink (link);
    }

    int key() const    { return link.getKeyIndex(); }
    int scale() const  { return link.getScaleIndex(); }

    void setKey (int index)   { kw::KilnLink::setChoiceIndex (processor.parameter ("key"), index); }
    void setScale (int index) { kw::KilnLink::setChoiceIndex (processor.parameter ("scale"), index); }

    /* Must be declared before the link. Members are destroyed in reverse order, so the parameters
       are still there while the link's destructor runs. */
    KitTestProcessor processor;
    kw::KilnLink link;
};

/** Counts what one parameter reports to its listeners. */
struct ParameterEventCounter final : juce::AudioProcessorParameter::Listener
{
    explicit ParameterEventCounter (juce::AudioProcessorParameter& parameterToWatch)
        : watched (parameterToWatch)
    {
        watched.addListener (this);
    }

    /* The parameter keeps a plain pointer to the counter, so it is taken back here. The counter
       must therefore go before the processor it watches. */
    ~ParameterEventCounter() override { watched.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    /* One callback reports both ends of a gesture, and the flag picks the counter to raise. */
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& watched;
    int values = 0, begins = 0, ends = 0;
};
