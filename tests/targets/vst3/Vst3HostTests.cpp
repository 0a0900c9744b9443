#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::File bundle()
{
    // The binary sits in <bundle>/Contents/x86_64-linux.
    return juce::File (PRISM_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format.findAllTypesForFile (descriptions, bundle().getFullPathName());
        ASSERT_EQ (descriptions.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace

TEST_F (Vst3Host, DescribesAStereoInstrumentWithMidiInAndOut)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Ostrel Prism Weld");
    EXPECT_EQ (d.manufacturerName, "Ostrel Works");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Ostrel Prism Weld");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 3.0);
}

TEST_F (Vst3Host, ShowsTheThirtyEightParametersAndTheBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const juce::StringArray names { "BPM", "Sync To Host Tempo", "Key", "Scale", "Snap To Key", "Ostrel Link",
                                    "Style", "Sound Type", "Energy", "Dark-Bright", "Blend X", "Blend Y", "Scan",
                                    "Motion", "Motion Rate", "Texture", "Grain Size", "Spray", "Tone", "Resonance",
                                    "Filter Env", "Drive", "Attack", "Decay", "Sustain", "Release", "Unison",
                                    "Detune", "Width", "Gate", "Octave", "Space", "Echo", "Crush", "Fusion Mode",
                                    "Tilt", "Sub", "Volume" };
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 39);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << i;

    EXPECT_NE (findParameter (*instance, "Bypass"), nullptr);
    EXPECT_EQ (findParameter (*instance, "Volume")->getCurrentValueAsText(), "-6.0 dB");
}

TEST_F (Vst3Host, RendersFiniteBlocks)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 50; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

        buffer.clear();
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block << " " << ch << " " << i;
    }
    instance->releaseResources();
}

TEST_F (Vst3Host, StateRoundTripsIntoASecondInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto* volume = findParameter (*first, "Volume");
    ASSERT_NE (volume, nullptr);
    volume->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findParameter (*second, "Volume")->getValue(), 0.25f, 1.0e-6f);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, state);
}
