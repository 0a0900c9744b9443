#pragma once

#include "support/StubProcessor.h"

#include <vector>

/** A stand-in processor for driving the wrapper's parts directly: it remembers every block
    it was given (length, the "gain" parameter, the MIDI, the play head's position), fills
    its output with the gain so each sample shows which value it was rendered with, and
    replaces the MIDI with the messages in `midiToSend`. Its records are reserved up front,
    so a block allocates nothing. Its editor opens at 1080 x 750 and resizes between
    810 x 562 and 2160 x 1500 at the fixed aspect ratio 1.44. */
class RecordingProcessor final : public StubProcessor
{
public:
    struct MidiRecord
    {
        int position;
        juce::uint8 bytes[3];
        int size;
    };

    struct Block
    {
        int numSamples;
        float gain;
        int firstMidi, numMidi; // range in `midiSeen`
        bool hasPosition;
        double ppq;
    };

    RecordingProcessor();

    juce::AudioParameterFloat* gain = nullptr; // 0 ... 10, default 1
    juce::AudioParameterChoice* mode = nullptr; // "Low", "Mid", "High", default "Mid"

    std::vector<Block> blocks;
    std::vector<MidiRecord> midiSeen;
    std::vector<MidiRecord> midiToSend;

    std::vector<MidiRecord> midiOf (const Block& block) const;

    const juce::String getName() const override { return "Recording"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};
