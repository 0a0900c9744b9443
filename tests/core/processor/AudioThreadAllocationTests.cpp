#include "support/AllocationCounter.h"
#include "support/EngineTestFixtures.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The rates and block sizes hosts actually use, and the awkward ones: a single sample, blocks that
// are not a multiple of the 64-sample control step, and blocks longer than any control step.
constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr int blockSizes[] = { 1, 16, 64, 100, 512, 1024, 4096 };
constexpr double secondsPerCase = 0.15;

/** Four different spectra, so that the fusion has real work at every blend position. */
SampleSlots fourSlots()
{
    SampleSlots slots;
    for (int s = 0; s < 4; ++s)
        slots[(size_t) s] = enginetest::makeSample ([s] (int frame, int k) { return (1.0f + (float) ((frame + k * (s + 1)) % 5)) / (float) k; },
                                                    0.7f * (float) s, 48000, 48000.0, 110.0f * (float) (s + 1));
    return slots;
}

/** Twelve notes a half octave apart (one band-limit level each) at the first sample, then, spread over
    the run, a retrigger, the pedal down and up with a note-off in between, pitch bend and mod wheel. */
std::vector<juce::MidiBuffer> performance (int blocks)
{
    std::vector<juce::MidiBuffer> midi ((size_t) blocks);
    for (int n = 0; n < 12; ++n)
        midi[0].addEvent (juce::MidiMessage::noteOn (1, 24 + 6 * n, (juce::uint8) 100), 0);

    const auto at = [&midi, blocks] (double share) -> juce::MidiBuffer& { return midi[(size_t) (share * (blocks - 1))]; };
    at (0.2).addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 80), 0);
    at (0.3).addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    at (0.4).addEvent (juce::MidiMessage::noteOff (1, 54), 0);
    at (0.5).addEvent (juce::MidiMessage::pitchWheel (1, 12000), 0);
    at (0.6).addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 0);
    at (0.7).addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    return midi;
}
} // namespace

TEST (AudioThread, FourSlotsTwelveNotesAndMotionNeverTouchTheHeap)
{
    auto processor = makeProcessor();
    processor->setParameterValue (ParameterIDs::type, (float) SoundType::pad);
    processor->setParameterValue (ParameterIDs::movement, 0.8f);
    processor->setParameterValue (ParameterIDs::texture, 0.6f);
    processor->setParameterValue (ParameterIDs::unison, 3.0f);
    processor->setParameterValue (ParameterIDs::detune, 0.4f);
    const auto slots = fourSlots();
    processor->slots = slots;
    processor->publishSlots();
    processor->setPreviewPlaying (true); // the preview's notes and MIDI output join in

    for (const double rate : sampleRates)
    {
        for (const int blockSize : blockSizes)
        {
            processor->prepareToPlay (rate, blockSize);
            const int blocks = juce::jlimit (24, 400, (int) (secondsPerCase * rate / blockSize));
            const auto input = performance (blocks);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (8192); // the host's buffer, which the preview's notes are written into
            float peak = 0.0f;
            bool finite = true;

            const AllocationCounter counter;
            for (const auto& events : input)
            {
                midi.clear();
                midi.addEvents (events, 0, -1, 0);
                processor->processBlock (buffer, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
                peak = std::max (peak, buffer.getMagnitude (0, blockSize));
            }

            EXPECT_EQ (counter.count(), 0u) << rate << " Hz, blocks of " << blockSize;
            EXPECT_TRUE (finite) << rate << " Hz, blocks of " << blockSize;
            EXPECT_GT (peak, 0.0f) << "the notes sound at " << rate << " Hz, blocks of " << blockSize;
        }
    }
}
