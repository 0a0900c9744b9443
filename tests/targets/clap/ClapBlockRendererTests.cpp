#include "ClapBlockRenderer.h"
#include "ClapTestEvents.h"
#include "ClapTestHost.h"
#include "RecordingProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<int>;

Bytes bytesOf (const RecordingProcessor::MidiRecord& record)
{
    return Bytes (record.bytes, record.bytes + record.size);
}

class ClapBlockRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        parameters.attach (*host.get());
    }

    clap_process_status run (uint32_t frames, const InputEventList& in, const clap_event_transport_t* transport = nullptr)
    {
        ProcessCall call (frames, in, out, transport);
        const auto status = renderer.process (*call.get());
        left = std::move (call.left);
        right = std::move (call.right);
        return status;
    }

    std::vector<int> blockLengths() const
    {
        std::vector<int> lengths;

        for (const auto& block : processor.blocks)
            lengths.push_back (block.numSamples);

        return lengths;
    }

    ClapTestHost host;
    RecordingProcessor processor;
    clapwrap::ClapParameters parameters { processor };
    clapwrap::ClapPlayHead playHead;
    clapwrap::ClapBlockRenderer renderer { processor, parameters, playHead };
    OutputEventList out;
    std::vector<float> left, right;
};
} // namespace

TEST_F (ClapBlockRendererTest, AParameterValueTakesEffectAtItsOwnSample)
{
    renderer.prepare (48000.0, 256);
    ASSERT_EQ (run (256, InputEventList().paramValue (100, 0, 5.0)), CLAP_PROCESS_CONTINUE);

    EXPECT_EQ (blockLengths(), (std::vector<int> { 100, 156 }));
    EXPECT_EQ (processor.blocks[0].gain, 1.0f);
    EXPECT_EQ (processor.blocks[1].gain, 5.0f);
    EXPECT_EQ (left[99], 1.0f);
    EXPECT_EQ (left[100], 5.0f);
    EXPECT_EQ (right[255], 5.0f);
}

TEST_F (ClapBlockRendererTest, CutsOnlyWhereAValueChangesTime)
{
    struct Case
    {
        const char* name;
        InputEventList events;
        std::vector<int> lengths;
    };

    const Case cases[] = {
        { "two values at one time", InputEventList().paramValue (50, 0, 3.0).paramValue (50, 1, 2.0), { 50, 206 } },
        { "a value at the first sample", InputEventList().paramValue (0, 0, 3.0), { 256 } },
        { "notes only", InputEventList().noteOn (10, 60, 1.0).noteOff (200, 60), { 256 } },
        { "a value past the end", InputEventList().paramValue (999, 0, 3.0), { 256 } },
    };

    for (const auto& c : cases)
    {
        processor.blocks.clear();
        renderer.prepare (48000.0, 256);
        run (256, c.events);
        EXPECT_EQ (blockLengths(), c.lengths) << c.name;
    }
}

TEST_F (ClapBlockRendererTest, NotesAndMidiArriveAtTheirOffsetsInThePieceThatHoldsThem)
{
    renderer.prepare (48000.0, 256);
    run (256, InputEventList().noteOn (10, 60, 1.0).paramValue (100, 0, 2.0).noteOff (150, 60).midi (200, 0xb0, 1, 64));

    ASSERT_EQ (processor.blocks.size(), 2u);
    const auto first = processor.midiOf (processor.blocks[0]);
    const auto second = processor.midiOf (processor.blocks[1]);
    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first[0].position, 10);
    EXPECT_EQ (bytesOf (first[0]), (Bytes { 0x90, 60, 127 }));
    ASSERT_EQ (second.size(), 2u);
    EXPECT_EQ (second[0].position, 50);
    EXPECT_EQ (bytesOf (second[0]), (Bytes { 0x80, 60, 0 }));
    EXPECT_EQ (second[1].position, 100);
    EXPECT_EQ (bytesOf (second[1]), (Bytes { 0xb0, 1, 64 }));
}

TEST_F (ClapBlockRendererTest, ClapNotesAndRawMidiBecomeTheProcessorsMidi)
{
    struct Case
    {
        const char* name;
        InputEventList events;
        Bytes expected; // empty: nothing reaches the processor
    };

    const Case cases[] = {
        { "note-on", InputEventList().noteOn (0, 64, 0.5), { 0x90, 64, 64 } },
        { "note-on at velocity 0 stays a note-on", InputEventList().noteOn (0, 64, 0.0), { 0x90, 64, 1 } },
        { "channel", InputEventList().noteOn (0, 64, 1.0, 3), { 0x93, 64, 127 } },
        { "note-off", InputEventList().noteOff (0, 64, 15), { 0x8f, 64, 0 } },
        { "pitch bend", InputEventList().midi (0, 0xe0, 0, 64), { 0xe0, 0, 64 } },
        { "program change is two bytes", InputEventList().midi (0, 0xc2, 5, 0), { 0xc2, 5 } },
        { "key out of range", InputEventList().noteOn (0, 128, 1.0), {} },
        { "channel out of range", InputEventList().noteOn (0, 60, 1.0, 16), {} },
        { "no status byte", InputEventList().midi (0, 0x40, 1, 2), {} },
    };

    renderer.prepare (48000.0, 256);

    for (const auto& c : cases)
    {
        processor.blocks.clear();
        processor.midiSeen.clear();
        run (64, c.events);
        const auto midi = processor.midiOf (processor.blocks.at (0));

        if (c.expected.empty())
        {
            EXPECT_TRUE (midi.empty()) << c.name;
            continue;
        }

        ASSERT_EQ (midi.size(), 1u) << c.name;
        EXPECT_EQ (bytesOf (midi[0]), c.expected) << c.name;
    }
}

TEST_F (ClapBlockRendererTest, TheProcessorsMidiReachesTheHostAtItsTimeInTheBlock)
{
    processor.midiToSend = { { 5, { 0x90, 64, 100 }, 3 } };
    renderer.prepare (48000.0, 256);
    run (256, InputEventList().paramValue (100, 0, 2.0));

    const auto midi = out.midi();
    ASSERT_EQ (midi.size(), 2u);
    EXPECT_EQ (midi[0].header.time, 5u);
    EXPECT_EQ (midi[1].header.time, 105u);
    EXPECT_EQ (midi[1].port_index, 0);
    EXPECT_EQ (Bytes (midi[1].data, midi[1].data + 3), (Bytes { 0x90, 64, 100 }));
}

TEST_F (ClapBlockRendererTest, ABlockLongerThanPreparedIsRenderedInPreparedPieces)
{
    renderer.prepare (48000.0, 256);
    run (600, InputEventList().noteOn (256, 60, 1.0));

    EXPECT_EQ (blockLengths(), (std::vector<int> { 256, 256, 88 }));
    ASSERT_EQ (processor.blocks[1].numMidi, 1);
    EXPECT_EQ (processor.midiOf (processor.blocks[1])[0].position, 0);
    EXPECT_EQ (left[599], 1.0f);
}

TEST_F (ClapBlockRendererTest, EachPieceSeesThePositionOfItsFirstSample)
{
    clap_event_transport_t transport {};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 120.0;
    transport.song_pos_beats = 4 * CLAP_BEATTIME_FACTOR;

    renderer.prepare (48000.0, 24000);
    run (24000, InputEventList().paramValue (12000, 0, 2.0), &transport);

    ASSERT_EQ (processor.blocks.size(), 2u);
    EXPECT_TRUE (processor.blocks[0].hasPosition);
    EXPECT_DOUBLE_EQ (processor.blocks[0].ppq, 4.0);
    EXPECT_DOUBLE_EQ (processor.blocks[1].ppq, 4.5); // 12000 samples at 48 kHz and 2 beats per second

    processor.blocks.clear();
    run (256, InputEventList());
    EXPECT_FALSE (processor.blocks.at (0).hasPosition); // no transport, no position
}

TEST_F (ClapBlockRendererTest, ABlockBeforeActivationIsRefused)
{
    EXPECT_EQ (run (256, InputEventList().noteOn (0, 60, 1.0)), CLAP_PROCESS_ERROR);
    EXPECT_TRUE (processor.blocks.empty());
}

TEST_F (ClapBlockRendererTest, WithoutAnOutputBufferTheBlockStillRuns)
{
    renderer.prepare (48000.0, 256);
    InputEventList in;
    clap_process_t process {};
    process.frames_count = 256;
    process.in_events = in.get();
    process.out_events = out.get();

    EXPECT_EQ (renderer.process (process), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (blockLengths(), (std::vector<int> { 256 }));
}

TEST_F (ClapBlockRendererTest, ProcessingAllocatesNothing)
{
    processor.midiToSend = { { 5, { 0x90, 64, 100 }, 3 } };
    renderer.prepare (48000.0, 512);

    // The first call touches every path once; the second, with new values, is the one counted.
    const auto warmUp = InputEventList().noteOn (3, 60, 0.8).paramValue (100, 0, 4.0).midi (300, 0xb0, 7, 99).paramValue (400, 1, 2.0);
    const auto measured = InputEventList().noteOn (3, 62, 0.8).paramValue (100, 0, 6.0).midi (300, 0xb0, 7, 9).paramValue (400, 1, 0.0);
    OutputEventList warmUpOut, measuredOut;
    measuredOut.reserve (64); // collecting the output is the host's allocation, not the plug-in's
    ProcessCall first (512, warmUp, warmUpOut), second (512, measured, measuredOut);
    renderer.process (*first.get());
    processor.blocks.clear();
    processor.midiSeen.clear();

    const AllocationCounter counter;
    renderer.process (*second.get());
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (processor.gain->get(), 6.0f);
}
