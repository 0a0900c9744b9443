/*
 * Drives the processor's audio callback one block at a time on the test's own thread and checks
 * what comes out. Parameters, a hand-set host transport and preview flags go in before a block;
 * afterwards the tests read the audio, the MIDI left for the host, and the engine's own MIDI and
 * transport. The fixture rebuilds the processor for each test, so voices and held keys don't leak
 * between tests. The later tests also model the preview: they rebuild the block timing from the
 * tempo actually used, derive the expected note-ons and note-offs from it, and compare per key.
 */
#include "core/generator/PatternGenerator.h"
#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <tuple>

/** Reads what the audio callback handed the engine in its last block. */
struct ProcessorInspector
{
    // Both accessors return references into the processor, so what they show changes with the next
    // processBlock. Copy the messages out before running another block.
    static const juce::MidiBuffer& engineMidi (const PrismKilnAudioProcessor& p) { return p.engineMidi; }
    static const FusionEngine::Transport& engineTransport (const PrismKilnAudioProcessor& p) { return p.engineTransport; }
};

namespace
{
/** A host transport the test sets by hand. */
struct TestPlayHead : juce::AudioPlayHead
{
    // An empty result stands for a host that reports no position at all, which is a different case
    // from a position without a tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        // A bpm of 0.0 leaves the tempo unset rather than setting it to zero, so a test can play a
        // host that knows its position but not its tempo.
        if (bpm > 0.0)
            info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    // The defaults describe a stopped host at beat 0 that reports a position but no tempo; a test
    // changes just the fields it needs.
    bool hasPosition = true;
    double bpm = 0.0;
    double ppq = 0.0;
    bool playing = false;
};

/** A processor whose parameters the test sets, with the message thread's requests on hold. */
class AudioCallback : public ::testing::Test
{
protected:
    void SetUp() override { freshProcessor(); }

    // Besides SetUp, tests with several cases call this between them, so that voices, tails and
    // held notes of one case can't colour the next. Parameters go back to their defaults too and
    // must be set again.
    void freshProcessor()
    {
        processor = makeProcessor();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** Runs one block with the given input and returns the MIDI the processor left for the host. */
    juce::MidiBuffer runBlock (const juce::MidiBuffer& input = {}, int channels = 2)
    {
        // A new AudioBuffer of this kind has undefined contents, so whatever a test reads from
        // lastBuffer afterwards must have been written by the processor.
        juce::AudioBuffer<float> buffer (channels, blockSize);
        // processBlock uses the same buffer for input and output, so the caller's events are
        // copied first and stay intact for comparison.
        juce::MidiBuffer midi (input);
        processor->processBlock (buffer, midi);
        // Keeps a copy of the audio, since the local buffer ends with this call; tests read levels
        // and samples from it until the next runBlock.
        lastBuffer = buffer;
        return midi;
    }

    /** The engine's copy of the last block's MIDI: what the input became. */
    std::vector<juce::MidiMessage> engineMessagesAfter (const juce::MidiBuffer& input)
    {
        // The messages are copied out at once. Each carries its sample position within the block
        // as its timestamp, and the MIDI meant for the host is ignored here.
        runBlock (input);
        std::vector<juce::MidiMessage> messages;
        for (const auto event : ProcessorInspector::engineMidi (*processor))
            messages.push_back (event.getMessage());
        return messages;
    }

    void commitPattern (std::vector<PatternEvent> events, double loopBeats = 16.0)
    {
        // The events are handed over first and the flags raised directly afterwards, without going
        // through setPreviewPlaying, so the pattern that plays is the one given here and not a
        // generated one. The next block picks it up and starts at beat 0.
        processor->getHandoff().commitEvents (events, loopBeats);
        processor->previewPlaying = true;
        processor->previewRestartRequested = true;
    }

    // Changing the rate or block size here doesn't reach a processor that already exists:
    // prepareToPlay must be called again with the new values.
    double sampleRate = 44100.0;
    int blockSize = 512;
    // The processor holds a pointer to this play head. Members are destroyed in reverse order, so
    // declaring it before the processor keeps that pointer valid until the processor is gone.
    TestPlayHead playHead;
    std::unique_ptr<PrismKilnAudioProcessor> processor;
    juce::AudioBuffer<float> lastBuffer;
};

juce::MidiBuffer single (const juce::MidiMessage& m, int position = 0)
{
    juce::MidiBuffer buffer;
    buffer.addEvent (m, position);
    return buffer;
}
} // namespace

TEST_F (AudioCallback, TempoFollowsTheHostOnlyWhenSyncedAndAboveOneBpm)
{
    // expected is the tempo the block must use, and synced says whether it came from the host.
    struct Case { bool sync; double hostBpm; float expected; bool synced; };
    // Only the first case has both sync on and a host tempo above one, so it takes 128. The others
    // fall back to the parameter's 97: the host's 0.5 is too slow, sync is off, or, with 0.0, the
    // host reports no tempo.
    const Case cases[] = { { true, 128.0, 128.0f, true }, { true, 0.5, 97.0f, false }, { false, 128.0, 97.0f, false },
                           { true, 0.0, 97.0f, false } };
    setRealParameter (*processor, "bpm", 97.0f);
    for (const auto& c : cases)
    {
        setRealParameter (*processor, "sync", c.sync ? 1.0f : 0.0f);
        playHead.bpm = c.hostBpm;
        runBlock();
        EXPECT_FLOAT_EQ (processor->currentBpm.load(), c.expected) << c.sync << " " << c.hostBpm;
        EXPECT_EQ (processor->hostTempoSynced.load(), c.synced);
    }

    // With no position there is no host tempo to follow, so even with sync on the parameter
    // decides.
    playHead.hasPosition = false;
    setRealParameter (*processor, "sync", 1.0f);
    runBlock();
    EXPECT_FLOAT_EQ (processor->currentBpm.load(), 97.0f);
    EXPECT_FALSE (processor->hostTempoSynced.load());
}

TEST_F (AudioCallback, NotesSnapToTheKeyAndTheirNoteOffsFollow)
{
    // in is the note the host sends and out the one the engine must receive.
    struct Case { int key, scale, in, out; };
    // A note one semitone below the key goes up to it, as 68 goes to 69 in key 9. In key 8 the
    // note 127 would have to go to 128, which MIDI can't express, so it stays at 127. The last
    // case shows a note that already fits its scale: 70 stays 70.
    const Case cases[] = { { 9, 0, 70, 69 }, { 9, 0, 68, 69 }, { 9, 0, 69, 69 }, { 0, 2, 64, 63 }, { 0, 2, 71, 72 },
                           { 8, 0, 127, 127 }, { 9, 4, 70, 70 } };

    setRealParameter (*processor, "keyLock", 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.scale) + " " + juce::String (c.in));
        setRealParameter (*processor, "key", (float) c.key);
        setRealParameter (*processor, "scale", (float) c.scale);
        // The note-on and its release go in separate blocks, so the processor has to remember
        // between blocks which note it really started.
        auto on = engineMessagesAfter (single (juce::MidiMessage::noteOn (1, c.in, (juce::uint8) 100)));
        ASSERT_EQ (on.size(), 1u);
        EXPECT_EQ (on[0].getNoteNumber(), c.out);

        // The note-off releases what the note-on started, even after the snap was switched off.
        setRealParameter (*processor, "keyLock", 0.0f);
        // A note-on with velocity 0 counts as a note-off in MIDI. With the snap off, a fresh
        // calculation would give 70 for the first case and leave 69 sounding, so the expected 69
        // can only come from the remembered mapping.
        auto off = engineMessagesAfter (single (juce::MidiMessage::noteOn (1, c.in, (juce::uint8) 0)));
        ASSERT_EQ (off.size(), 1u);
        EXPECT_EQ (off[0].getNoteNumber(), c.out);
        // Switched on again for the next case, which needs the snap at its note-on.
        setRealParameter (*processor, "keyLock", 1.0f);
    }
}

TEST_F (AudioCallback, OtherMessagesReachTheEngineUnchangedAndNoInputReachesTheOutput)
{
    juce::MidiBuffer input;
    // Aftertouch carries a note number as well. With the default parameters a note-on at 70 would
    // be moved to 69, but this message must keep its 70.
    input.addEvent (juce::MidiMessage::aftertouchChange (2, 70, 33), 5);
    input.addEvent (juce::MidiMessage::controllerEvent (3, 1, 90), 17);
    input.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 300);

    juce::MidiBuffer output;
    std::vector<juce::MidiMessage> atEngine;
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        // The buffer is overwritten in place, so input stays untouched as the reference for the
        // comparison below.
        output = input;
        processor->processBlock (buffer, output);
        for (const auto event : ProcessorInspector::engineMidi (*processor))
            atEngine.push_back (event.getMessage());
    }

    ASSERT_EQ (atEngine.size(), 3u);
    int i = 0;
    for (const auto event : input)
    {
        const auto original = event.getMessage();
        // Compares the raw bytes instead of decoded fields, so a changed status, channel or data
        // byte shows up for any kind of message.
        EXPECT_EQ (juce::MemoryBlock (atEngine[(size_t) i].getRawData(), (size_t) atEngine[(size_t) i].getRawDataSize()),
                   juce::MemoryBlock (original.getRawData(), (size_t) original.getRawDataSize()));
        // The timestamp holds the sample position, so this proves that the events weren't moved
        // within the block.
        EXPECT_EQ (atEngine[(size_t) i].getTimeStamp(), original.getTimeStamp());
        ++i;
    }
    // The preview isn't playing, so nothing may be left for the host; an event here would be input
    // passed through.
    EXPECT_TRUE (output.isEmpty());
}

TEST_F (AudioCallback, NoteBytesAboveTheMidiRangeNeverIndexOutsideTheNoteMap)
{
    // A data byte in MIDI goes up to 0x7f. The second byte here is 0xff, or 255, which would reach
    // past a table of 128 notes if used as it stands.
    const juce::uint8 careless[] = { 0x90, 0xff, 0x64 };
    juce::MidiBuffer input;
    input.addEvent (careless, 3, 0);
    // A status byte without its data bytes: there is no note number to read, and looking for one
    // would read past the event. The check below expects it to arrive still one byte long.
    const juce::uint8 shortNote[] = { 0x90 };
    input.addEvent (shortNote, 1, 1);

    auto messages = engineMessagesAfter (input);
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_LE (messages[0].getNoteNumber(), 127);
    EXPECT_EQ (messages[1].getRawDataSize(), 1);
}

TEST_F (AudioCallback, SequencerPlacesEventsOnTheirSamples)
{
    // 60 BPM at 32768 Hz in blocks of 512: each block covers exactly 1/64 beat.
    sampleRate = 32768.0;
    // SetUp prepared the processor at the default rate, so it is prepared again. The new rate is a
    // power of two, which keeps the beat arithmetic of this test exact.
    processor->prepareToPlay (sampleRate, blockSize);
    setRealParameter (*processor, "sync", 0.0f);
    setRealParameter (*processor, "bpm", 60.0f);
    commitPattern ({ { 0.0, 0.5, 60, 0.8f }, { 0.01, 0.5, 62, 0.5f }, { 1.5, 0.25, 64, 1.0f } });

    std::vector<std::tuple<int, int, int>> ons; // block, offset, note
    // 100 blocks cover 1.5625 beats, just enough to include the event at beat 1.5 and far from the
    // loop's end at 16, so each event strikes once.
    for (int block = 0; block < 100; ++block)
        for (const auto event : runBlock())
            if (event.getMessage().isNoteOn())
                ons.emplace_back (block, event.samplePosition, event.getMessage().getNoteNumber());

    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[0], std::make_tuple (0, 0, 60));
    // At 60 BPM a beat is 32768 samples, so beat 0.01 lies at 327.68. The offset is truncated, not
    // rounded, which gives 327.
    EXPECT_EQ (ons[1], std::make_tuple (0, 327, 62));
    // Beat 1.5 is 1.5 * 64 = 96 whole blocks, so the note falls on the first sample of block 96.
    // Rounding errors in the beat count would push it to the end of block 95.
    EXPECT_EQ (ons[2], std::make_tuple (96, 0, 64));
}

TEST_F (AudioCallback, SequencerSendsOffsBeforeOnsWithTheirVelocities)
{
    setRealParameter (*processor, "sync", 0.0f);
    setRealParameter (*processor, "bpm", 120.0f);
    // The second note starts exactly where the first ends: off first, then on, at one sample.
    commitPattern ({ { 0.0, 1.0, 60, 0.8f }, { 1.0, 1.0, 60, 0.0f } }, 4.0);

    std::vector<juce::MidiMessage> out;
    // A beat is 22050 samples at this tempo, so 60 blocks (30720 samples) reach beat 1.39: past
    // the change of notes at beat 1, but before the second note ends at beat 2.
    for (int block = 0; block < 60; ++block)
        for (const auto event : runBlock())
            out.push_back (event.getMessage());

    ASSERT_GE (out.size(), 3u);
    EXPECT_TRUE (out[0].isNoteOn());
    // The pattern's velocity runs from 0 to 1: 0.8 * 127 = 101.6, rounded to 102.
    EXPECT_EQ (out[0].getVelocity(), 102);
    EXPECT_TRUE (out[1].isNoteOff());
    EXPECT_EQ (out[1].getChannel(), 1);
    // Checks the bytes, because isNoteOn() answers false for a note-on with velocity 0 and
    // isNoteOff() answers true, which would hide the difference tested here.
    EXPECT_EQ (out[2].getRawData()[0], 0x90);
    EXPECT_EQ (out[2].getRawData()[2], 0) << "velocity 0 stays a note-on with velocity 0";
    // Timestamps count from the start of a block, so equal values place the off and the on at the
    // same offset, and their order in the buffer decides which the receiver handles first.
    EXPECT_EQ (out[1].getTimeStamp(), out[2].getTimeStamp());
}

TEST_F (AudioCallback, NoteEndingPastTheLoopIsReleasedInTheNextPass)
{
    setRealParameter (*processor, "sync", 0.0f);
    setRealParameter (*processor, "bpm", 120.0f);
    commitPattern ({ { 3.5, 1.0, 67, 0.8f } }, 4.0); // ends at 4.5, half a beat into the next pass

    // Collect the beats of every note-on and note-off over the first pass and a half.
    std::vector<double> ons, offs;
    // Beats per second divided by samples per second, which turns a sample count into beats.
    const double beatsPerSample = 120.0 / 60.0 / sampleRate;
    // Stops at beat 6: late enough for the release at 4.5, but before the note is struck again at
    // 7.5, so exactly one note-on is expected.
    for (int block = 0; block * blockSize * beatsPerSample < 6.0; ++block)
        for (const auto event : runBlock())
        {
            const double beat = (block * blockSize + event.samplePosition) * beatsPerSample;
            (event.getMessage().isNoteOn() ? ons : offs).push_back (beat);
        }

    ASSERT_EQ (ons.size(), 1u);
    EXPECT_NEAR (ons[0], 3.5, 1.5 * beatsPerSample); // offsets truncate to the sample at or before the beat
    // Checked before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE (offs.empty());
    EXPECT_NEAR (offs.back(), 4.5, 1.5 * beatsPerSample) << "released half a beat into the second pass";
}

TEST_F (AudioCallback, PreviewStopSendsOneAllNotesOffAndReleasesTheVoices)
{
    setRealParameter (*processor, "sync", 0.0f);
    // The note lasts eight beats, so it is still held when the preview stops after four blocks.
    commitPattern ({ { 0.0, 8.0, 57, 0.9f } });
    for (int block = 0; block < 4; ++block)
        runBlock();

    // A stop takes two steps: clearing the playing flag and raising the request that makes the
    // next block send All Notes Off.
    processor->previewPlaying = false;
    processor->previewStopRequested = true;
    const auto out = runBlock();

    ASSERT_EQ (out.getNumEvents(), 1);
    const auto stop = out.begin().operator*().getMessage();
    EXPECT_TRUE (stop.isAllNotesOff());
    EXPECT_EQ (stop.getChannel(), 1);
    EXPECT_EQ (out.begin().operator*().samplePosition, 0);
    // lastBuffer is the block that carried the stop, so sound in it means the voice is still
    // fading.
    EXPECT_GT (lastBuffer.getMagnitude (0, blockSize), 0.0f) << "released through its envelope, not cut";
    // The request is used up by one block; if it stayed raised, each later block would send
    // another All Notes Off.
    EXPECT_TRUE (runBlock().isEmpty());
}

TEST_F (AudioCallback, ExtraChannelsAreClearedAndAMonoBufferCarriesTheMid)
{
    setRealParameter (*processor, "sync", 0.0f);
    commitPattern ({ { 0.0, 8.0, 57, 0.9f } });

    juce::AudioBuffer<float> four (4, blockSize);
    for (int block = 0; block < 4; ++block)
    {
        // Refilled before each block, because a channel the processor merely left alone would
        // still hold 0.5 and fail the check for silence.
        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill (four.getWritePointer (ch), 0.5f, blockSize);
        juce::MidiBuffer midi;
        processor->processBlock (four, midi);
    }
    EXPECT_EQ (four.getMagnitude (2, 0, blockSize), 0.0f);
    EXPECT_EQ (four.getMagnitude (3, 0, blockSize), 0.0f);

    // A host that hands one channel hears the mid of what a stereo twin plays, also over blocks longer
    // than the scratch the engine renders a narrow block into.
    for (int length : { blockSize, 5000 })
    {
        SCOPED_TRACE (length);
        // Both processors start from the same state, and both are prepared for this length, so
        // with the same notes their output can be compared sample by sample.
        freshProcessor();
        auto twin = makeProcessor();
        twin->setPlayHead (&playHead);
        twin->prepareToPlay (sampleRate, length);
        processor->prepareToPlay (sampleRate, length);

        for (int block = 0; block < 4; ++block)
        {
            juce::AudioBuffer<float> mono (1, length), stereo (2, length);
            // The mono input is filled with 0.5 so that any of it mixed into the output would show
            // as a difference from the twin.
            juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.5f, length);
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 3);
            // The first processor overwrites midi, so the twin gets a copy made before that call.
            auto twinMidi = midi;
            {
                // The inner scope keeps the twin and the assertions out of the count. There is no
                // warm-up block here, so even the first block must run without allocating.
                const AllocationCounter counter;
                processor->processBlock (mono, midi);
                EXPECT_EQ (counter.count(), 0u);
            }
            twin->processBlock (stereo, twinMidi);

            if (block == 0)
            {
                const auto& engineMidi = ProcessorInspector::engineMidi (*processor);
                ASSERT_EQ (engineMidi.getNumEvents(), 1) << "the MIDI work still runs";
                // The note went in as 70 and the default parameters snap it to 69, which shows
                // that note handling runs for a one-channel buffer too.
                EXPECT_EQ (engineMidi.begin().operator*().getMessage().getNoteNumber(), 69);
            }

            // The mid is half the sum of left and right; the tolerance leaves room for float
            // rounding.
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (mono.getSample (0, i), 0.5f * (stereo.getSample (0, i) + stereo.getSample (1, i)), 1.0e-5f) << i;
            // Silence on both sides would pass the comparison, so later blocks must be audible.
            // The block in which the note starts is exempt.
            if (block > 0)
            {
                EXPECT_GT (mono.getMagnitude (0, 0, length), 0.01f);
            }
        }
    }
}

TEST_F (AudioCallback, NeverAllocatesNorWaitsWhileAWriterHoldsTheLock)
{
    setRealParameter (*processor, "sync", 0.0f);
    // A loop of one beat makes the preview wrap repeatedly during the counted blocks, so starts,
    // ends and loop passes all run while the lock is held.
    commitPattern ({ { 0.0, 0.5, 60, 0.8f }, { 0.5, 0.5, 64, 0.8f } }, 1.0);
    juce::MidiBuffer input;
    input.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 3);
    input.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 9);
    input.addEvent (juce::MidiMessage::noteOff (1, 57), 400);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The preview writes its notes into this buffer, so room is reserved in advance; growth of the
    // test's own buffer would otherwise be counted as an allocation.
    midi.ensureSize (4096);
    // Runs once with the lock free and before counting starts, so taking over the new pattern
    // falls outside the measured blocks.
    processor->processBlock (buffer, midi);

    {
        // juce::SpinLock isn't re-entrant: the callback runs on this same thread, so entering the
        // lock would spin for ever. It can only try for it and carry on without it.
        const juce::SpinLock::ScopedLockType writer (processor->getHandoff().getLock());
        AllocationCounter counter;
        for (int block = 0; block < 200; ++block)
        {
            // clear() keeps the storage, so refilling the buffer inside the counted section needs
            // no new memory.
            midi.clear();
            midi.addEvents (input, 0, -1, 0);
            processor->processBlock (buffer, midi); // would hang here if it waited for the lock
        }
        EXPECT_EQ (counter.count(), 0u);
    }
}

TEST_F (AudioCallback, EngineFollowsThePreviewWhileTheHostIsStopped)
{
    setRealParameter (*processor, "sync", 1.0f);
    playHead.bpm = 120.0;
    playHead.playing = false;
    // An empty pattern is enough, since this test is about the transport handed to the engine and
    // not about notes.
    commitPattern ({});
    runBlock();
    EXPECT_TRUE (ProcessorInspector::engineTransport (*processor).playing);
    EXPECT_DOUBLE_EQ (ProcessorInspector::engineTransport (*processor).positionBeats, 0.0);

    // Once the host plays, its position wins over the preview's, although the preview is still
    // running: the engine goes to beat 33.
    playHead.playing = true;
    playHead.ppq = 33.0;
    runBlock();
    EXPECT_DOUBLE_EQ (ProcessorInspector::engineTransport (*processor).positionBeats, 33.0);

    // With neither the host nor the preview playing, the engine must see a stopped transport.
    processor->previewPlaying = false;
    playHead.playing = false;
    runBlock();
    EXPECT_FALSE (ProcessorInspector::engineTransport (*processor).playing);
}

TEST_F (AudioCallback, PreviewPlaysTheFirstPatternInTheHostsTempo)
{
    setRealParameter (*processor, "sync", 1.0f);
    playHead.bpm = 128.0;
    // Uses the public call instead of the flags, because this test is about which pattern a user's
    // start produces.
    processor->setPreviewPlaying (true);

    // The same settings and seed must give the same pattern again, so the expected notes are
    // generated here from the processor's own snapshot.
    const auto s = processor->getParameterSnapshot();
    auto expected = generatePattern (s.type, s.key, s.scale, s.energy, processor->getCurrentSeed(), s.style);
    std::vector<std::pair<double, int>> expectedOns;
    for (const auto& e : expected)
        expectedOns.emplace_back (e.startBeats, e.note);
    std::sort (expectedOns.begin(), expectedOns.end());

    const double beatsPerSample = 128.0 / 60.0 / sampleRate;
    std::vector<std::pair<double, int>> ons;
    // Runs only blocks that end within the 16-beat loop, so no note of the second pass is
    // collected. At 128 BPM the loop is 330750 samples: 645 blocks fit, and the last 510 samples,
    // about 0.025 beat, are left out.
    for (int block = 0; (block + 1) * blockSize * beatsPerSample <= 16.0; ++block)
        for (const auto event : runBlock())
            if (event.getMessage().isNoteOn())
                ons.emplace_back ((block * blockSize + event.samplePosition) * beatsPerSample, event.getMessage().getNoteNumber());

    // Both lists are sorted by beat and then by note, so the order in which simultaneous notes
    // were sent doesn't matter.
    std::sort (ons.begin(), ons.end());
    ASSERT_FALSE (expectedOns.empty());
    ASSERT_EQ (ons.size(), expectedOns.size());
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].second, expectedOns[i].second) << i;
        // Offsets are truncated to whole samples, so a note may come up to one sample early.
        EXPECT_NEAR (ons[i].first, expectedOns[i].first, beatsPerSample) << i;
    }
}

TEST_F (AudioCallback, NoteEventsReachTheVoicesWhateverTheBlockShape)
{
    // position is the sample at which the event is placed in the odd block.
    struct Shape { const char* name; int channels, samples, position; };
    // With no samples, or at position 512 in a block of 512, the event lies at or past the block's
    // end. It must still take effect: a lost note-off would leave the note sounding.
    const Shape shapes[] = { { "no samples", 2, 0, 0 }, { "one sample", 2, 1, 0 }, { "one channel", 1, 512, 100 },
                             { "four channels", 4, 512, 100 }, { "one channel, no samples", 1, 0, 0 },
                             { "no channels", 0, 512, 0 }, { "placed past the block's end", 2, 512, 512 } };
    // startsTheNote is false for the events that end a note; those need a note already sounding
    // before the odd block.
    struct Event { const char* name; juce::MidiMessage message; bool startsTheNote; };
    const Event events[] = { { "note-on", juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), true },
                             { "note-off", juce::MidiMessage::noteOff (1, 57), false },
                             { "note-on at velocity 0", juce::MidiMessage::noteOn (1, 57, (juce::uint8) 0), false },
                             { "all notes off", juce::MidiMessage::allNotesOff (1), false },
                             { "all sound off", juce::MidiMessage::allSoundOff (1), false } };

    for (const auto& shape : shapes)
    {
        for (const auto& event : events)
        {
            SCOPED_TRACE (juce::String (shape.name) + ", " + event.name);
            freshProcessor();
            setRealParameter (*processor, "sync", 0.0f);
            setRealParameter (*processor, "release", 0.05f);
            setRealParameter (*processor, "space", 0.0f); // no tail outlives the release
            setRealParameter (*processor, "echo", 0.0f);

            // A failed ASSERT inside a lambda leaves only the lambda, so the test itself carries
            // on; ASSERT also requires the lambda to return void.
            const auto runNormalBlocks = [this] (int count)
            {
                for (int block = 0; block < count; ++block)
                {
                    runBlock();
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            ASSERT_TRUE (std::isfinite (lastBuffer.getSample (c, i)));
                }
            };

            // The note is started in an ordinary block and checked to sound, so the silence at the
            // end proves that the odd block released it and not that it never played.
            if (! event.startsTheNote)
            {
                runBlock (single (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100)));
                runNormalBlocks (10);
                ASSERT_GT (lastBuffer.getMagnitude (0, blockSize), 0.01f) << "the note sounds";
            }

            // The odd block is filled with 0.5 as leftover input. The checks after it demand
            // finite values in the first two channels and exact zero in the rest.
            juce::AudioBuffer<float> odd (shape.channels, shape.samples);
            for (int c = 0; c < shape.channels; ++c)
                juce::FloatVectorOperations::fill (odd.getWritePointer (c), 0.5f, shape.samples);
            auto midi = single (event.message, shape.position);
            processor->processBlock (odd, midi);

            for (int c = 0; c < shape.channels; ++c)
                for (int i = 0; i < shape.samples; ++i)
                    ASSERT_TRUE (c < 2 ? std::isfinite (odd.getSample (c, i)) : odd.getSample (c, i) == 0.0f) << c << " " << i;

            // For a note-on, the sound must appear in the ordinary blocks that follow. The note is
            // then ended normally, so both kinds of event share the final check for silence.
            if (event.startsTheNote)
            {
                runNormalBlocks (10);
                EXPECT_GT (lastBuffer.getMagnitude (0, blockSize), 0.01f) << "the note sounds";
                runBlock (single (juce::MidiMessage::noteOff (1, 57)));
            }

            // Half a second later a released note (50 ms release) has died away; a stuck one sustains.
            runNormalBlocks (43);
            EXPECT_LT (lastBuffer.getMagnitude (0, blockSize), 1.0e-4f) << "released";
        }
    }
}

TEST_F (AudioCallback, ANonFiniteParameterForOneBlockLeavesTheSoundUndisturbed)
{
    // host goes through the parameter's own setter, which takes a normalised value. raw writes
    // straight into the atomic the processor reads, in real units, and so skips whatever the
    // setter does.
    enum class Route { host, raw };
    struct Disturbance { const char* name; float value; Route route; };
    const Disturbance disturbances[] = {
        { "NaN from the host", std::numeric_limits<float>::quiet_NaN(), Route::host },
        { "NaN in the tree", std::numeric_limits<float>::quiet_NaN(), Route::raw },
        { "+inf in the tree", std::numeric_limits<float>::infinity(), Route::raw },
        { "-inf in the tree", -std::numeric_limits<float>::infinity(), Route::raw },
    };

    // Both channels of 30 blocks with a chord held from the first; block 8 carries the disturbance.
    const auto render = [this] (const char* id, const Disturbance* d)
    {
        // Each rendering starts from a new processor, so two of them can differ only through the
        // disturbance. The parameter pointers below belong to this processor and are looked up
        // after it is made.
        freshProcessor();
        setRealParameter (*processor, "sync", 0.0f);
        std::vector<float> out;
        for (int block = 0; block < 30; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                for (int note : { 45, 57, 64 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            auto* parameter = id != nullptr ? processor->parameters.getParameter (id) : nullptr;
            auto* raw = id != nullptr ? processor->parameters.getRawParameterValue (id) : nullptr;
            // The value is saved in both scales, since each route has to be restored in the units
            // it writes.
            const float normalised = parameter != nullptr ? parameter->getValue() : 0.0f;
            const float real = raw != nullptr ? raw->load() : 0.0f;
            const bool disturbed = d != nullptr && block == 8;
            if (disturbed)
                d->route == Route::host ? parameter->setValueNotifyingHost (d->value) : raw->store (d->value);

            runBlock (midi);

            // Restored right after the one block, so blocks 9 to 29 run with proper settings. They
            // are still compared, which reveals a bad value that lingers in a filter, smoother or
            // delay.
            if (disturbed)
                d->route == Route::host ? parameter->setValueNotifyingHost (normalised) : raw->store (real);
            for (int c = 0; c < 2; ++c)
                out.insert (out.end(), lastBuffer.getReadPointer (c), lastBuffer.getReadPointer (c) + blockSize);
        }
        return out;
    };

    // Rendered once without a disturbance. The exact comparison below relies on the same notes and
    // settings giving identical samples each time.
    const auto expected = render (nullptr, nullptr);
    // Makes sure the reference is audible; otherwise silence would match silence.
    ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.01f);

    for (const auto* id : ParameterIDs::all())
    {
        // Only float parameters are tried; choices, switches and other kinds are skipped.
        if (dynamic_cast<juce::AudioParameterFloat*> (processor->parameters.getParameter (id)) == nullptr)
            continue;

        for (const auto& d : disturbances)
        {
            SCOPED_TRACE (juce::String (id) + ": " + d.name);
            // The block plays with the value the parameter had: nothing of the sound changes, now or later.
            EXPECT_EQ (render (id, &d), expected);
        }
    }
}

namespace
{
/** One note message of the preview, at its sample counted from the first block. */
struct Sent
{
    enum Kind { on, off, allNotesOff };
    int64_t sample;
    // The MIDI note number, or -1 for All Notes Off, which belongs to no single key.
    int key;
    Kind kind;

    // Lets whole vectors of messages be compared; the stream operator below makes a mismatch
    // readable in the test output.
    bool operator== (const Sent& o) const { return sample == o.sample && key == o.key && kind == o.kind; }
};

std::ostream& operator<< (std::ostream& out, const Sent& s)
{
    return out << (s.kind == Sent::on ? "on " : s.kind == Sent::off ? "off " : "all-off ") << s.key << " @" << s.sample;
}

// blockStart turns the offset within the block into a sample counted over the whole run. A note-on
// with velocity 0 is recorded as off, as JUCE's isNoteOff() sees it, and messages of other kinds
// are dropped.
void collect (const juce::MidiBuffer& midi, int64_t blockStart, std::vector<Sent>& into)
{
    for (const auto event : midi)
    {
        const auto m = event.getMessage();
        const int64_t sample = blockStart + event.samplePosition;
        if (m.isNoteOn())
            into.push_back ({ sample, m.getNoteNumber(), Sent::on });
        else if (m.isNoteOff())
            into.push_back ({ sample, m.getNoteNumber(), Sent::off });
        else if (m.isAllNotesOff())
            into.push_back ({ sample, -1, Sent::allNotesOff });
    }
}

/** Per key, note-ons and note-offs strictly alternate, beginning with a note-on; All Notes Off ends every key. */
::testing::AssertionResult alternatePerKey (const std::vector<Sent>& sent)
{
    std::array<bool, 128> held {};
    for (const auto& s : sent)
    {
        if (s.kind == Sent::allNotesOff)
        {
            held.fill (false);
            continue;
        }
        // Both errors show as equality: a strike (true) on a held key (true), or a release (false)
        // of a key not held (false). A key still held when the list ends is accepted, since a run
        // may stop in the middle of a note.
        if ((s.kind == Sent::on) == held[(size_t) s.key])
            return ::testing::AssertionFailure() << (s.kind == Sent::on ? "struck while held: " : "released while not held: ") << s;
        held[(size_t) s.key] = s.kind == Sent::on;
    }
    return ::testing::AssertionSuccess();
}

// Keeps the sending order within a key but drops the order between keys, so lists can be compared
// without fixing which of two keys comes first at one sample.
std::map<int, std::vector<Sent>> byKey (const std::vector<Sent>& sent)
{
    std::map<int, std::vector<Sent>> keys;
    for (const auto& s : sent)
        keys[s.key].push_back (s);
    return keys;
}

/** The blocks as the preview sequencer sees them: each block's first beat and beats per sample. */
struct BlockGrid
{
    int blockSize = 512;
    std::vector<double> firstBeat, beatsPerSample;

    /** The sample a beat falls on, by the sequencer's rule: the block that holds it, then the offset truncated. */
    int64_t sampleOf (double beat) const
    {
        // The tempo may differ between blocks, so the beat is looked up block by block. At 120 BPM
        // and 44100 Hz, beat 0.25 is 5512.5 samples: block 10 starts at 5120, the offset 392.5
        // becomes 392, and the result is 5512. The limit stops rounding from pushing an offset out
        // of its block.
        for (size_t k = 0; k < firstBeat.size(); ++k)
            if (beat < firstBeat[k] + blockSize * beatsPerSample[k])
                return (int64_t) k * blockSize + juce::jlimit (0, blockSize - 1, (int) ((beat - firstBeat[k]) / beatsPerSample[k]));
        // A beat after the last block gets the largest value, which callers recognise by comparing
        // it with totalSamples().
        return std::numeric_limits<int64_t>::max();
    }

    int64_t totalSamples() const { return (int64_t) firstBeat.size() * blockSize; }
};

/** What the preview must send for a pattern looped over the grid, per key: each note on at its start and
    off at its end (its full length, to the sample), or where its key is struck again if that comes first. */
std::map<int, std::vector<Sent>> expectedNotes (const std::vector<PatternEvent>& events, double loop, const BlockGrid& grid)
{
    // order is the event's index in the pattern and settles the sequence of strikes that fall on
    // the same sample.
    struct Note { int64_t on, end; int order, key; };
    std::vector<Note> notes;
    // Adds pass * loop to each event's beat instead of wrapping, so a note that runs past the loop
    // simply ends in the next pass. The grid must hold at least one block, because back() is used.
    for (int pass = 0; pass * loop < grid.firstBeat.back(); ++pass)
    {
        for (size_t i = 0; i < events.size(); ++i)
        {
            const double start = pass * loop + events[i].startBeats;
            // A note without length ends where it starts, which gives an on and an off at one
            // sample.
            const double end = events[i].lengthBeats > 0.0 ? start + events[i].lengthBeats : start;
            if (const auto on = grid.sampleOf (start); on < grid.totalSamples())
                notes.push_back ({ on, grid.sampleOf (end), (int) i, events[i].note });
        }
    }
    // Strikes at one sample go out in the pattern's order.
    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return std::tie (a.on, a.order) < std::tie (b.on, b.order); });

    std::map<int, std::vector<Note>> perKey;
    for (const auto& n : notes)
        perKey[n.key].push_back (n);

    std::map<int, std::vector<Sent>> expected;
    for (const auto& [key, list] : perKey)
    {
        for (size_t j = 0; j < list.size(); ++j)
        {
            expected[key].push_back ({ list[j].on, key, Sent::on });
            // A note ends at its own end or at the next strike of its key, whichever comes first.
            // Notes on key 60 at 0.0 and 0.25, each 0.45 long, give on 0.0, off 0.25, on 0.25, off
            // 0.70. For two strikes at one sample the first is released at that very sample.
            const int64_t off = j + 1 < list.size() ? std::min (list[j].end, list[j + 1].on) : list[j].end;
            // A release after the last block isn't expected, since the run ended before it could
            // be sent.
            if (off < grid.totalSamples())
                expected[key].push_back ({ off, key, Sent::off });
        }
    }
    return expected;
}

/** True when some key is struck again before its note has ended, also across the loop's end. */
bool repeatsAHeldKey (const std::vector<PatternEvent>& events, double loop)
{
    // The shift compares each note with the next pass as well: a note from 3.8 to 4.25 in a loop
    // of 4 overlaps one at 0.1, which returns at 4.1. A note is compared with itself only when
    // shifted, which catches notes longer than the loop.
    for (const auto& a : events)
        for (const auto& b : events)
            for (double shift : { 0.0, loop })
                if (&a != &b || shift > 0.0)
                    if (a.note == b.note && b.startBeats + shift >= a.startBeats && b.startBeats + shift < a.startBeats + a.lengthBeats)
                        return true;
    return false;
}
} // namespace

/** Runs the preview over a pattern, block by block, recording what it sends to the host and to the engine. */
class PreviewNotes : public AudioCallback
{
protected:
    // output is what went to the host and engine what the voices received, both in sending order.
    // grid records the timing needed to work out what was expected.
    struct Run
    {
        std::vector<Sent> output, engine;
        BlockGrid grid;
        size_t allocations = 0;
    };

    Run play (const std::vector<PatternEvent>& events, double loop, int blocks, const std::function<float (int)>& bpmOfBlock)
    {
        setRealParameter (*processor, "sync", 0.0f);
        commitPattern (events, loop);
        Run run;
        run.grid.blockSize = blockSize;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        double beat = 0.0;

        for (int block = 0; block < blocks; ++block)
        {
            // The parameter is set only when the tempo changes, and outside the counted scope, so
            // work done by the setter isn't charged to the callback.
            if (const float bpm = bpmOfBlock (block); bpm != processor->getParameterSnapshot().bpm)
                setRealParameter (*processor, "bpm", bpm);

            midi.clear();
            {
                const AllocationCounter counter;
                processor->processBlock (buffer, midi);
                run.allocations += counter.count();
            }

            // Read after the block, because processBlock sets currentBpm. The grid therefore uses
            // the tempo the processor played, not the one the test asked for.
            const double beatsPerSample = (double) processor->currentBpm.load() / 60.0 / sampleRate;
            run.grid.firstBeat.push_back (beat);
            run.grid.beatsPerSample.push_back (beatsPerSample);
            // The start of each block is a running sum, since blocks before and after a tempo
            // change cover different numbers of beats.
            beat += blockSize * beatsPerSample;
            collect (midi, (int64_t) block * blockSize, run.output);
            collect (ProcessorInspector::engineMidi (*processor), (int64_t) block * blockSize, run.engine);
        }
        return run;
    }

    void expectFullLengths (const std::vector<PatternEvent>& events, double loop, const Run& run)
    {
        EXPECT_TRUE (alternatePerKey (run.output));
        // This comparison includes the order of simultaneous messages; the one after it compares
        // per key and leaves the order between keys open.
        EXPECT_EQ (run.engine, run.output) << "the engine plays what the host receives";
        EXPECT_EQ (byKey (run.output), expectedNotes (events, loop, run.grid));
        EXPECT_EQ (run.allocations, 0u);
    }
};

TEST_F (PreviewNotes, AKeyStruckAgainWhileHeldEndsJustBeforeTheNewNote)
{
    // Out of time order on purpose; the loop is four beats.
    const std::vector<PatternEvent> events = {
        { 0.25, 0.45, 60, 0.8f }, { 0.0, 0.45, 60, 0.7f },  // struck again while held
        { 1.0, 1.0, 62, 0.8f }, { 1.25, 0.25, 62, 0.9f },   // a shorter note inside a longer one ends on its own
        { 2.0, 0.5, 64, 0.8f }, { 2.0, 0.25, 64, 0.6f },    // two strikes at one sample
        { 3.0, 0.0, 65, 0.8f },                             // no length at all
        { 3.8, 0.45, 67, 0.8f }, { 0.1, 0.2, 67, 0.8f },    // held over the loop's end, struck again after it
        { 3.5, 1.0, 69, 0.8f },                             // ends in the next pass
    };
    // Confirms that the pattern contains the case under test, should someone edit the notes.
    ASSERT_TRUE (repeatsAHeldKey (events, 4.0));

    // Three passes and more, with a tempo change half way.
    const auto run = play (events, 4.0, 700, [] (int block) { return block < 250 ? 120.0f : 97.3f; });
    // The first 250 blocks reach beat 5.8 and the other 450 bring it to about 14.3, so the tempo
    // changes within the second pass and the run ends in the fourth.
    expectFullLengths (events, 4.0, run);

    // The 0.45-beat note struck at 0.25 plays its full 0.45 beats, not the 0.2 left by the first note's end.
    const auto keys = byKey (run.output);
    const auto& c = keys.at (60);
    // The first four messages of key 60 are on at 0.0, off and on at 0.25, and off at 0.70, so
    // c[2] and c[3] are the start and end of the second strike.
    ASSERT_GE (c.size(), 4u);
    EXPECT_EQ (c[3].sample - c[2].sample, run.grid.sampleOf (0.7) - run.grid.sampleOf (0.25));
}

TEST_F (PreviewNotes, GeneratedHypnoticAndAcidPatternsPlayEveryNoteAtItsLength)
{
    struct Style { const char* name; int index; };
    for (const Style style : { Style { "Hypnotic", 1 }, Style { "Acid", 7 } })
    {
        // examined counts the generated patterns, overlapping those that strike a held key again,
        // and played those run through the processor, at most two for each style.
        int overlapping = 0, examined = 0, played = 0;
        for (int64_t seed = 1; seed <= 40; ++seed)
        {
            for (int type : { SoundType::bass, SoundType::lead, SoundType::synth })
            {
                const auto events = generatePattern (type, 9, 0, 0.5f, seed, style.index);
                ++examined;
                if (! repeatsAHeldKey (events, 16.0))
                    continue;
                ++overlapping;
                // Further patterns are still generated and counted for the ratio below, but not
                // played.
                if (played == 2)
                    continue;
                ++played;

                SCOPED_TRACE (juce::String (style.name) + " seed " + juce::String (seed) + " type " + juce::String (type));
                freshProcessor();
                for (const auto& e : events)
                {
                    // A velocity of zero would be recorded as a release by collect, and the
                    // expected notes would no longer match.
                    ASSERT_GT (e.velocity, 0.0f);
                    ASSERT_TRUE (e.startBeats >= 0.0 && e.startBeats < 16.0);
                }
                // Two passes and the start of a third, at 128 bpm (1292 blocks make 32 beats).
                const auto run = play (events, 16.0, 1400, [] (int) { return 128.0f; });
                expectFullLengths (events, 16.0, run);
            }
        }
        EXPECT_EQ (played, 2) << style.name;
        // Each style gives 40 seeds * 3 types = 120 patterns, so more than 30 must overlap. If the
        // generator stopped producing overlaps, this test would no longer exercise them.
        EXPECT_GT (overlapping, examined / 4) << style.name << ": the fault hit about half of these patterns";
    }
}

TEST_F (PreviewNotes, RestartAndStopLeaveNoKeyHeldAndNoneReleasedTwice)
{
    setRealParameter (*processor, "sync", 0.0f);
    commitPattern ({ { 0.0, 3.0, 60, 0.8f }, { 2.0, 3.0, 62, 0.8f }, { 3.9, 0.2, 64, 0.8f } }, 4.0);
    std::vector<Sent> output;
    int64_t sample = 0;
    const auto runBlocks = [&] (int count)
    {
        for (int block = 0; block < count; ++block, sample += blockSize)
            collect (runBlock(), sample, output);
    };

    runBlocks (100); // beat 2.3: 60 and 62 held
    processor->previewRestartRequested = true;
    // Taken before the restart block, so the messages from this index on are the ones the restart
    // caused.
    const size_t restartAt = output.size();
    runBlocks (1);
    ASSERT_GE (output.size(), restartAt + 3);
    const std::vector<Sent> restart (output.begin() + (long) restartAt, output.begin() + (long) restartAt + 3);
    // runBlocks has already moved sample past the block, so one block is subtracted to get the
    // sample where the restart began.
    const int64_t first = sample - blockSize;
    EXPECT_EQ (restart, (std::vector<Sent> { { first, 60, Sent::off }, { first, 62, Sent::off }, { first, 60, Sent::on } }))
        << "the held notes end at the start, before the pattern begins again";

    // About 3.5 beats after the restart key 60 has ended and key 62 is held, so the stop has
    // something to release.
    runBlocks (150);
    processor->previewPlaying = false;
    processor->previewStopRequested = true;
    runBlocks (20);
    // All Notes Off has already ended key 62. The restart must not send another off for it, which
    // alternatePerKey would report as released while not held.
    processor->previewPlaying = true;
    processor->previewRestartRequested = true;
    runBlocks (400); // past the loop's end

    EXPECT_TRUE (alternatePerKey (output));
    EXPECT_EQ (std::count_if (output.begin(), output.end(), [] (const Sent& s) { return s.kind == Sent::allNotesOff; }), 1);
}

TEST_F (AudioCallback, AFloodOfMidiNeverAllocatesAndKeepsEveryEventThatEndsSound)
{
    // 10 000 events in one block: twenty notes struck, a long sysex, a flood of controllers and
    // aftertouch, then everything that ends sound, last of all where a careless cut would drop it.
    constexpr int total = 10000, struck = 20;
    // With the snap on, some of the struck notes could arrive under another number, and the byte
    // comparison below would miss them.
    setRealParameter (*processor, ParameterIDs::keyLock, 0.0f); // the engine gets the very bytes
    juce::MidiBuffer input;
    for (int n = 0; n < struck; ++n)
        input.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100), 0);

    const std::vector<juce::uint8> sysex (32 * 1024, 0x11);
    input.addEvent (juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size()), 1);

    std::vector<juce::MidiMessage> ending;
    // Uses both ways of ending a note in turn, so keeping only real note-offs would lose half of
    // the releases.
    for (int n = 0; n < struck; ++n)
        ending.push_back (n % 2 == 0 ? juce::MidiMessage::noteOff (1, 40 + n) : juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 0));
    ending.push_back (juce::MidiMessage::controllerEvent (1, 64, 0));
    ending.push_back (juce::MidiMessage::allNotesOff (1));
    ending.push_back (juce::MidiMessage::allSoundOff (1));

    // 10000 - 20 strikes - 1 sysex - 23 ending messages leaves 9956 fillers.
    const int fillers = total - struck - 1 - (int) ending.size();
    // The fillers spread evenly from sample 2 to 509, after the strikes and the sysex and before
    // the ending messages at 511, so the buffer stays in time order.
    for (int i = 0; i < fillers; ++i)
        input.addEvent (i % 2 == 0 ? juce::MidiMessage::controllerEvent (1, 1, i % 128)
                                   : juce::MidiMessage::aftertouchChange (1, 60, i % 128),
                        2 + i * (blockSize - 4) / fillers);
    // Events at the same position keep the order in which they were added, so these stand at the
    // very end of the flood.
    for (const auto& m : ending)
        input.addEvent (m, blockSize - 1);
    ASSERT_EQ (input.getNumEvents(), total);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves the full byte size of the flood, so copying it in and processing it needn't enlarge
    // the test's own buffer.
    midi.ensureSize ((size_t) input.data.size());
    // The warm-up is an ordinary block of one note: warmed up with the flood, a buffer that was
    // reserved too small would grow there and the counted block would not show it.
    midi.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    midi.clear();
    midi.addEvents (input, 0, -1, 0);
    AllocationCounter counter;
    processor->processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);

    std::vector<juce::MidiMessage> kept;
    for (const auto event : ProcessorInspector::engineMidi (*processor))
        kept.push_back (event.getMessage());

    // The engine's list is filled exactly to its limit: surplus events are dropped, but no more
    // than needed.
    EXPECT_EQ ((int) kept.size(), PrismKilnAudioProcessor::maxInputMidiEventsPerBlock);
    // Compares bytes and ignores the time, so it answers whether a message survived, not where it
    // was placed.
    const auto holds = [&kept] (const juce::MidiMessage& m) {
        return std::any_of (kept.begin(), kept.end(), [&m] (const juce::MidiMessage& k) {
            return k.getRawDataSize() == m.getRawDataSize() && std::memcmp (k.getRawData(), m.getRawData(), (size_t) m.getRawDataSize()) == 0;
        });
    };
    for (const auto& m : ending)
        EXPECT_TRUE (holds (m)) << m.getDescription();
    for (int n = 0; n < struck; ++n)
        EXPECT_TRUE (holds (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100))) << n; // they came first
    // The long sysex is left out of the engine's MIDI.
    EXPECT_TRUE (std::none_of (kept.begin(), kept.end(), [] (const juce::MidiMessage& m) { return m.isSysEx(); }));
    // Events picked from different parts of the flood must still be in time order; equal times are
    // allowed.
    EXPECT_TRUE (std::is_sorted (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.getTimeStamp() < b.getTimeStamp(); }));
}
