/*
 * Turns each processed block into evidence a test can read afterwards. processBlock appends all
 * MIDI to one flat list and stores only the start and count in the Block, from which midiOf cuts
 * the events out again. Clearing midiSeen therefore invalidates the blocks recorded before.
 */
#include "RecordingProcessor.h"

namespace
{
class FixedRatioEditor final : public juce::AudioProcessorEditor
{
public:
    explicit FixedRatioEditor (juce::AudioProcessor& owner) : juce::AudioProcessorEditor (owner)
    {
        setResizable (true, false);
        // The limits follow the ratio as far as whole pixels allow: 810 / 1.44 is 562.5, cut to
        // 562.
        setResizeLimits (810, 562, 2160, 1500);
        getConstrainer()->setFixedAspectRatio (1.44);
        setSize (1080, 750);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

RecordingProcessor::RecordingProcessor()
    : StubProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    auto gainParameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                      juce::NormalisableRange<float> (0.0f, 10.0f), 1.0f);
    auto modeParameter = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                       juce::StringArray { "Low", "Mid", "High" }, 1);
    // The pointers are taken before release hands ownership to the processor, which keeps the
    // parameters alive as long as itself.
    gain = gainParameter.get();
    mode = modeParameter.get();
    addParameter (gainParameter.release());
    addParameter (modeParameter.release());

    blocks.reserve (256);
    midiSeen.reserve (1024);
}

std::vector<RecordingProcessor::MidiRecord> RecordingProcessor::midiOf (const Block& block) const
{
    return { midiSeen.begin() + block.firstMidi, midiSeen.begin() + block.firstMidi + block.numMidi };
}

void RecordingProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    Block block { buffer.getNumSamples(), gain->get(), (int) midiSeen.size(), 0, false, 0.0 };

    for (const auto metadata : midi)
    {
        MidiRecord record { metadata.samplePosition, {}, metadata.numBytes };
        // Longer messages keep their first three bytes but their full size: a 6-byte SysEx is
        // stored as 3 bytes with size 6.
        std::copy (metadata.data, metadata.data + juce::jmin (3, metadata.numBytes), record.bytes);
        midiSeen.push_back (record);
        ++block.numMidi;
    }

    // A missing play head, position or PPQ value leaves hasPosition false and ppq at 0.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto ppq = position->getPpqPosition())
            {
                block.hasPosition = true;
                block.ppq = *ppq;
            }

    blocks.push_back (block);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), block.gain, buffer.getNumSamples());

    // Input is already recorded, so clearing keeps it from passing through as output. The same
    // midiToSend goes out with every block until the test changes it.
    midi.clear();

    for (const auto& message : midiToSend)
        midi.addEvent (message.bytes, message.size, message.position);
}

juce::AudioProcessorEditor* RecordingProcessor::createEditor()
{
    return new FixedRatioEditor (*this);
}
