#include "core/processor/OfflineRender.h"
#include "support/ProcessorTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
constexpr int blockSize = 512;
constexpr int blocksPerPhase = 24;
constexpr double saneRate = 48000.0;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** What a run of blocks gave: the output's peak, whether every sample was finite, and how many
    note-ons the preview sent to the host. */
struct Outcome
{
    float peak = 0.0f;
    bool finite = true;
    int previewNoteOns = 0;
};

/** A held note from the host's first block and the preview playing a short loop, so that both the
    engine's voices and the preview's timing are exercised. */
Outcome play (PrismKilnAudioProcessor& processor)
{
    Outcome outcome;
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int block = 0; block < blocksPerPhase; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 10);
        if (block == blocksPerPhase - 1)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                outcome.finite = outcome.finite && std::isfinite (buffer.getSample (ch, i));
        outcome.peak = std::max (outcome.peak, std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize)));
        for (const auto event : midi)
            outcome.previewNoteOns += event.getMessage().isNoteOn() ? 1 : 0;
    }

    return outcome;
}

std::unique_ptr<PrismKilnAudioProcessor> makePlayingProcessor()
{
    auto processor = makeProcessor();
    // A loop of 1/64 beat: at 120 bpm a note starts every 375 samples at 48 kHz, and several times
    // within the run even at 768 kHz.
    processor->getHandoff().commitEvents ({ { 0.0, 1.0 / 256.0, 60, 0.8f } }, 1.0 / 64.0);
    processor->setPreviewPlaying (true);
    return processor;
}

struct RateCase
{
    double rate;
    bool plays;
};

// From zero up to where the reverb first has room, the playable range with both its bounds, and
// beyond it; a host may hand over anything.
const RateCase rateCases[] = {
    { 0.0, false }, { 1.0, false }, { 100.0, false }, { 195.0, false }, { 196.0, false },
    { 7999.0, false }, { 8000.0, true }, { 22050.0, true }, { 44100.0, true }, { 192000.0, true },
    { 768000.0, true }, { 768001.0, false }, { 1.0e6, false }, { 1.0e12, false }, { notANumber, false },
    { infinity, false }, { -infinity, false }, { -44100.0, false },
};
} // namespace

TEST (SampleRates, AnyRateIsSafeAndOnlyPlayableOnesSound)
{
    // One processor through the whole table, so that every rate also follows the sane one before it.
    auto processor = makePlayingProcessor();

    for (const auto& c : rateCases)
    {
        processor->prepareToPlay (c.rate, blockSize);
        const auto atRate = play (*processor);
        EXPECT_TRUE (atRate.finite) << c.rate << " Hz";

        if (c.plays)
        {
            EXPECT_GT (atRate.peak, 0.001f) << c.rate << " Hz";
            EXPECT_GT (atRate.previewNoteOns, 0) << c.rate << " Hz";
        }
        else
        {
            EXPECT_EQ (atRate.peak, 0.0f) << "silence at " << c.rate << " Hz";
            EXPECT_EQ (atRate.previewNoteOns, 0) << "no MIDI out at " << c.rate << " Hz";
        }

        processor->prepareToPlay (saneRate, blockSize);
        const auto after = play (*processor);
        EXPECT_TRUE (after.finite) << "after " << c.rate << " Hz";
        EXPECT_GT (after.peak, 0.001f) << "plays again after " << c.rate << " Hz";
        EXPECT_GT (after.previewNoteOns, 0) << "the preview runs again after " << c.rate << " Hz";
    }
}

TEST (SampleRates, AfterARateTheEngineCannotPlayTheExportsRenderAt44100)
{
    auto processor = makeProcessor();
    juce::WavAudioFormat wav;

    for (const double rate : { 100.0, 1.0e6, notANumber })
    {
        processor->prepareToPlay (rate, blockSize);

        for (const auto& file : { processor->exportOneShot(), processor->exportLoop() })
        {
            ASSERT_TRUE (file.existsAsFile()) << rate << " Hz";
            const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr) << file.getFileName();
            EXPECT_EQ (reader->sampleRate, 44100.0) << rate << " Hz";

            juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            EXPECT_NEAR (audio.getMagnitude (0, audio.getNumSamples()), 0.89f, 1.0e-4f) << file.getFileName();
            file.deleteFile();
        }
    }
}

TEST (SampleRates, OfflineRendersRefuseARateTheEngineCannotPlay)
{
    const ParameterSnapshot params;
    for (const auto& c : rateCases)
    {
        const auto oneShot = renderOneShotAudio ({}, params, 60, 0.1, c.rate, 120.0);
        const auto loop = renderLoopAudio ({}, params, { { 0.0, 0.5, 60, 0.8f } }, c.rate, 120.0, 1.0);
        EXPECT_EQ (oneShot.getNumChannels(), c.plays ? 2 : 0) << c.rate << " Hz";
        EXPECT_EQ (loop.getNumChannels(), c.plays ? 2 : 0) << c.rate << " Hz";
    }
}
