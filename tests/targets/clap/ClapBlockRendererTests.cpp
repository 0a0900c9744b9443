/*
 * Checks how the CLAP block renderer turns one host call into one or more processor blocks. Event
 * lists go in through the fixture, a recording processor notes each block's length, gain, position
 * and MIDI, and the tests compare those records with the audio and events handed back. The cuts
 * come from parameter changes, chokes and the prepared maximum length, and event times are then
 * counted from the start of their piece. The renderer has to be prepared before it processes, and
 * the records pile up across calls until a test clears them.
 */
#include "ClapBlockRenderer.h"
#include "ClapTestEvents.h"
#include "ClapTestHost.h"
#include "RecordingProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<int>;

// Copies just the recorded length, so a two-byte message compares as two bytes and not with a
// stray third.
Bytes bytesOf (const RecordingProcessor::MidiRecord& record)
{
    return Bytes (record.bytes, record.bytes + record.size);
}

// Wires a renderer to a recording processor but leaves it unprepared, so that each test picks its
// own block limit and one can check the refusal before activation.
class ClapBlockRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor has to ask the same play head that the renderer is given, otherwise the
        // position recorded for each piece would not come from the renderer.
        processor.setPlayHead (&playHead);
        parameters.attach (*host.get());
    }

    // Runs one host call and keeps its audio. The channel vectors are moved out because the call
    // object ends with this function; output events go to the fixture's list.
    clap_process_status run (uint32_t frames, const InputEventList& in, const clap_event_transport_t* transport = nullptr)
    {
        ProcessCall call (frames, in, out, transport);
        const auto status = renderer.process (*call.get());
        left = std::move (call.left);
        right = std::move (call.right);
        return status;
    }

    // Lists the lengths of all recorded pieces in the order they ran, including those of earlier
    // calls unless the test has cleared the blocks.
    std::vector<int> blockLengths() const
    {
        std::vector<int> lengths;

        for (const auto& block : processor.blocks)
            lengths.push_back (block.numSamples);

        return lengths;
    }

    // The order matters: members are constructed from top to bottom, and the renderer is built
    // from the processor, parameters and play head above it.
    ClapTestHost host;
    RecordingProcessor processor;
    clapwrap::ClapParameters parameters { processor };
    clapwrap::ClapPlayHead playHead;
    clapwrap::ClapBlockRenderer renderer { processor, parameters, playHead };
    OutputEventList out;
    std::vector<float> left, right;
};
} // namespace

// The change at sample 100 splits 256 samples into 100 and 156. The output equals the gain in
// force, so sample 99 must still hold the old value and sample 100 the new one.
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

    // Two values at time 50 share one cut, giving 50 + 206 = 256. A value at time 0 applies before
    // the first sample and must not produce an empty piece, and time 999 lies beyond the block, so
    // there is nowhere to cut.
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

// Positions restart with each piece: after the cut at 100, the note-off at 150 lands on 50 and the
// controller at 200 on 100. The note-on at 10 lies in the first piece and keeps its time.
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

    // Velocity 0.5 scales to 63.5 and is expected as 64. Velocity 0 must become 1, since MIDI
    // reads a note-on with velocity 0 as a note-off. The channel goes into the low four bits of
    // the status byte, so channel 3 gives 0x93. Keys above 127, channels above 15 and a first byte
    // without its high bit yield no message.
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
        // The block must run even when its event is dropped; at() throws if none was recorded.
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

// The processor sends its message in each block it renders, so the cut at 100 makes two. Their
// times are counted from the start of the host's block: 0 + 5 and 100 + 5.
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

// The limit of 256 splits 600 samples into 256, 256 and 88. A note at time 256 belongs to the
// second piece at position 0, not to the end of the first, and the last sample shows that the
// output is filled to its end.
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
    // CLAP carries beats as fixed-point integers, so the factor turns 4 beats into that form.
    transport.song_pos_beats = 4 * CLAP_BEATTIME_FACTOR;

    renderer.prepare (48000.0, 24000);
    run (24000, InputEventList().paramValue (12000, 0, 2.0), &transport);

    ASSERT_EQ (processor.blocks.size(), 2u);
    EXPECT_TRUE (processor.blocks[0].hasPosition);
    EXPECT_DOUBLE_EQ (processor.blocks[0].ppq, 4.0);
    EXPECT_DOUBLE_EQ (processor.blocks[1].ppq, 4.5); // 12000 samples at 48 kHz and 2 beats per second

    processor.blocks.clear();
    // The call before this one had a transport; its position must not linger into a call without
    // one.
    run (256, InputEventList());
    EXPECT_FALSE (processor.blocks.at (0).hasPosition); // no transport, no position
}

// The fixture does not prepare the renderer, so the call must report an error and leave the
// processor untouched.
TEST_F (ClapBlockRendererTest, ABlockBeforeActivationIsRefused)
{
    EXPECT_EQ (run (256, InputEventList().noteOn (0, 60, 1.0)), CLAP_PROCESS_ERROR);
    EXPECT_TRUE (processor.blocks.empty());
}

TEST_F (ClapBlockRendererTest, WithoutAnOutputBufferTheBlockStillRuns)
{
    renderer.prepare (48000.0, 256);
    InputEventList in;
    // Zero initialisation leaves the audio pointers and counts empty, so the call carries event
    // lists and a length but nowhere to write sound.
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
    // Both calls are built before counting starts, so their own buffers are not charged to the
    // renderer.
    ProcessCall first (512, warmUp, warmUpOut), second (512, measured, measuredOut);
    renderer.process (*first.get());
    // Clearing a vector keeps its capacity, so recording the second call, which has as many pieces
    // and messages, needs no new memory.
    processor.blocks.clear();
    processor.midiSeen.clear();

    const AllocationCounter counter;
    renderer.process (*second.get());
    EXPECT_EQ (counter.count(), 0u);
    // Shows that the measured call really applied its events and did not pass by doing nothing.
    EXPECT_EQ (processor.gain->get(), 6.0f);
}

namespace
{
/** A renderer whose chokes are recorded, with the number of MIDI messages the processor had seen
    by then, so the tests see which keys a choke ends and what reached the voices before it. */
class ClapChokeTest : public ClapBlockRendererTest
{
protected:
    void SetUp() override
    {
        ClapBlockRendererTest::SetUp();
        // The size of the MIDI record at this moment tells which messages the processor had
        // received before the choke.
        renderer.setChokeHandler ([this] (int key) { choked.emplace_back (key, processor.midiSeen.size()); });
        renderer.prepare (48000.0, 256);
    }

    std::vector<int> chokedKeys() const
    {
        std::vector<int> keys;
        for (const auto& c : choked)
            keys.push_back (c.first);
        return keys;
    }

    std::vector<std::pair<int, size_t>> choked;
};

// Alters only the size the header declares. The bytes behind it stay intact, so a renderer that
// ignored the size would still find a valid event.
AnyClapEvent shortened (InputEventList events, uint32_t size)
{
    auto event = events.last();
    event.header.size = size;
    return event;
}
} // namespace

TEST_F (ClapChokeTest, AChokeEndsTheKeysItNamesByKeyChannelAndNoteId)
{
    // Struck earlier: 60 on channel 0 as note 1, 64 on channel 1 as note 2, 67 on channel 0 as note 3
    // (already released, but still ringing and so still to be choked), 70 on channel 2 as raw MIDI.
    run (256, InputEventList().noteOn (0, 60, 0.8, 0, 1).noteOn (0, 64, 0.8, 1, 2).noteOn (0, 67, 0.8, 0, 3).noteOff (10, 67)
                  .midi (20, 0x92, 70, 90));

    struct Case { const char* name; InputEventList choke; std::vector<int> keys; };
    // A -1 matches anything, and all the named fields must match together: note id 2 belongs to
    // key 64, so asking for it on key 60 ends nothing. A choke of everything arrives as the single
    // key -1, while one by channel or id is resolved to the notes struck earlier. The cases share
    // one renderer, and key 60 is still found for channel 0 after two earlier cases choked it, so
    // a choke must not forget the notes.
    const Case cases[] = {
        { "one key, any channel", InputEventList().choke (0, 64), { 64 } },
        { "one key, named channel", InputEventList().choke (0, 60, 0), { 60 } },
        { "every key and channel", InputEventList().choke (0, -1, -1), { -1 } },
        { "every key of channel 0", InputEventList().choke (0, -1, 0), { 60, 67 } },
        { "every key of channel 1", InputEventList().choke (0, -1, 1), { 64 } },
        { "every key of a silent channel", InputEventList().choke (0, -1, 9), {} },
        { "every key of the raw MIDI channel", InputEventList().choke (0, -1, 2), { 70 } },
        { "note id 3", InputEventList().choke (0, -1, -1, 3), { 67 } },
        { "note id 2 on another key", InputEventList().choke (0, 60, -1, 2), {} },
        { "an unknown note id", InputEventList().choke (0, -1, -1, 9), {} },
        { "any port", InputEventList().choke (0, 60, -1, -1, -1), { 60 } },
        { "another port", InputEventList().choke (0, 60, -1, -1, 1), {} },
        { "a key outside MIDI", InputEventList().choke (0, 128), {} },
        { "a channel outside MIDI", InputEventList().choke (0, 60, 16), {} },
        { "a note id below -1", InputEventList().choke (0, -1, -1, -5), {} },
    };

    for (const auto& c : cases)
    {
        choked.clear();
        run (256, c.choke);
        EXPECT_EQ (chokedKeys(), c.keys) << c.name;
    }

    // After a reset there is nothing left to choke by channel or id.
    renderer.forgetNotes();
    choked.clear();
    run (256, InputEventList().choke (0, -1, 0).choke (0, -1, -1, 3));
    EXPECT_TRUE (choked.empty());
}

TEST_F (ClapChokeTest, NotesBeforeAChokeReachTheProcessorFirstAndTheBlockIsCutThere)
{
    // The second pair comes where a piece has just ended: its note reaches the voices in a piece
    // without samples before the choke.
    run (256, InputEventList().noteOn (40, 72, 0.8).choke (40, 72).noteOn (40, 74, 0.8).choke (40, 74).choke (90, 60));

    // Key 60 was not struck in this test, yet its choke is passed on: a choke that names a key for
    // any channel needs no remembered note.
    ASSERT_EQ (choked.size(), 3u);
    EXPECT_EQ (choked[0], (std::pair<int, size_t> { 72, 1 })); // the note-on at the same time came first
    EXPECT_EQ (choked[1], (std::pair<int, size_t> { 74, 2 }));
    EXPECT_EQ (choked[2], (std::pair<int, size_t> { 60, 2 }));
    // Cuts at 40 and 90 give 40, 90 - 40 = 50 and 256 - 90 = 166. The 0 is the piece that delivers
    // note 74 between the two chokes at time 40.
    EXPECT_EQ (blockLengths(), (std::vector<int> { 40, 0, 50, 166 }));
}

TEST_F (ClapBlockRendererTest, EventsShorterThanTheirStructOrOfAnotherSpaceAreSkipped)
{
    std::vector<std::pair<int, size_t>> choked;
    renderer.setChokeHandler ([&] (int key) { choked.emplace_back (key, 0); });
    renderer.prepare (48000.0, 256);

    // One event of each kind the renderer acts on, each with a visible effect if it were accepted:
    // a gain of 7, a MIDI message or a choke.
    const InputEventList whole[] = {
        InputEventList().paramValue (10, 0, 7.0),
        InputEventList().noteOn (10, 60, 0.9),
        InputEventList().noteOff (10, 60),
        InputEventList().midi (10, 0x90, 62, 100),
        InputEventList().choke (10, -1),
    };

    for (const auto& events : whole)
    {
        const auto full = events.get()->get (events.get(), 0)->size;
        // Covers a size one byte short, a bare header without its payload, and zero.
        for (const uint32_t size : { full - 1, (uint32_t) sizeof (clap_event_header_t), 0u })
        {
            processor.blocks.clear();
            processor.midiSeen.clear();
            run (256, InputEventList().event (shortened (events, size)));
            EXPECT_EQ (processor.gain->get(), 1.0f) << size;
            EXPECT_TRUE (processor.midiSeen.empty()) << size;
            EXPECT_TRUE (choked.empty()) << size;
            // A skipped event must not cut the block either, which a parameter value or a choke at
            // time 10 would otherwise do.
            EXPECT_EQ (blockLengths(), (std::vector<int> { 256 })) << size;
        }

        auto foreign = events.get()->get (events.get(), 0);
        AnyClapEvent other {};
        std::memcpy (&other, foreign, foreign->size);
        // The size is right this time and only the space differs. Event type numbers have meaning
        // within their space, so a familiar number from another one must not be acted on.
        other.header.space_id = 7;
        processor.midiSeen.clear();
        run (256, InputEventList().event (other));
        EXPECT_EQ (processor.gain->get(), 1.0f);
        EXPECT_TRUE (processor.midiSeen.empty());
        EXPECT_TRUE (choked.empty());
    }
}

TEST_F (ClapBlockRendererTest, AFloodOfNotesNeverAllocatesAndKeepsEveryNoteOff)
{
    // 10 000 events in one block: 50 notes struck, a flood of controllers, then the 50 note-offs and
    // the sound-ending controllers, at the end where a first-come cut would drop them.
    constexpr int total = 10000, struck = 50;
    InputEventList flood;
    for (int n = 0; n < struck; ++n)
        flood.noteOn (0, 30 + n, 0.8, n % 16);
    // 10000 - 100 - 3 leaves 9897 controllers. Their times run from 1 to 500, which keeps the list
    // in time order between the note-ons at 0 and the endings at 511.
    const int fillers = total - 2 * struck - 3;
    for (int i = 0; i < fillers; ++i)
        flood.midi (1 + (uint32_t) (i * 500 / fillers), 0xb0, 1, (uint8_t) (i % 128));
    // Uses the same key and channel formula as the note-ons, so each note-off matches one struck
    // note.
    for (int n = 0; n < struck; ++n)
        flood.noteOff (511, 30 + n, n % 16);
    flood.midi (511, 0xb0, 64, 0).midi (511, 0xb0, 123, 0).midi (511, 0xb0, 120, 0);
    ASSERT_EQ (flood.get()->size (flood.get()), (uint32_t) total);

    renderer.prepare (48000.0, 512);
    // An ordinary block first: warmed up with the flood, a buffer reserved too small would grow
    // there and the counted block would not show it.
    run (512, InputEventList().noteOn (0, 30, 0.8).noteOff (100, 30));
    processor.blocks.clear();
    processor.midiSeen.clear();
    processor.midiSeen.reserve (total); // the recording is the test's allocation, not the wrapper's

    // Built before the counter starts, so that its buffers are not counted.
    ProcessCall call (512, flood, out);
    const AllocationCounter counter;
    renderer.process (*call.get());
    EXPECT_EQ (counter.count(), 0u);

    const auto& seen = processor.midiSeen;
    // The limit is filled exactly, and the counts below show that what gave way were controllers
    // from the flood.
    EXPECT_EQ ((int) seen.size(), clapwrap::ClapBlockRenderer::maxMidiEventsPerBlock);
    const auto count = [&seen] (auto&& matches) { return std::count_if (seen.begin(), seen.end(), matches); };
    EXPECT_EQ (count ([] (const auto& r) { return (r.bytes[0] & 0xf0) == 0x80; }), struck);
    EXPECT_EQ (count ([] (const auto& r) { return (r.bytes[0] & 0xf0) == 0x90; }), struck);
    // The flood uses controller 1, so any other number on this status is one of the three closing
    // messages: 64, 123 and 120.
    EXPECT_EQ (count ([] (const auto& r) { return r.bytes[0] == 0xb0 && r.bytes[1] != 1; }), 3);
}
