/*
 * Drives the processor as a host would and looks inside its engine to see whether reset, choke and
 * state loading take effect at once. The audio tests prepare the processor, set parameters, play
 * notes through processBlock and then make the call under test. What remains is judged by the
 * engine's active voices and, for reset, also by the peak of the next block. The state test needs
 * no audio and compares the returned answer for good and bad data.
 */
#include "core/generator/FixedTables.h"
#include "support/AllocationCounter.h"
#include "support/FusionEngineInspector.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// What a host asks of the processor beyond its blocks: a full reset, a choke, a state load that
// answers whether it took the state.
namespace
{
constexpr int blockSize = 512;

/** The peak of one block, rendered with the given MIDI. */
float renderBlock (PrismKilnAudioProcessor& processor, const juce::MidiBuffer& input = {})
{
    // The new buffer is not cleared, so a peak of exactly zero means that processBlock itself
    // wrote silence over the whole block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    // A copy, because processBlock takes a buffer it may change while the caller's is const.
    juce::MidiBuffer midi (input);
    processor.processBlock (buffer, midi);
    return std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
}

// The notes all start at sample 0 of the block, on channel 1.
juce::MidiBuffer notesOn (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (const int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
    return midi;
}
} // namespace

TEST (HostControl, ResetSilencesHeldNotesAndEveryTailAtOnceAtEveryRate)
{
    struct Case { double rate; int type; };
    const Case cases[] = { { 44100.0, 1 }, { 48000.0, 3 }, { 96000.0, 1 }, { 192000.0, 5 }, { 48000.0, 9 } };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->prepareToPlay (c.rate, blockSize);
        setRealParameter (*processor, ParameterIDs::type, (float) c.type);
        setRealParameter (*processor, ParameterIDs::space, 0.9f); // long reverb, echo and crush: tails that outlive the notes
        setRealParameter (*processor, ParameterIDs::echo, 0.8f);
        setRealParameter (*processor, ParameterIDs::crush, 0.6f);
        setRealParameter (*processor, ParameterIDs::release, 8.0f);

        auto notesAndPedal = notesOn ({ 48, 55, 60, 64, 67 });
        // Controller 64 is the sustain pedal and 127 presses it down, so both the keys and the
        // pedal are holding voices when the reset comes.
        notesAndPedal.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        // The loudest block is kept over 31 blocks, or 15872 samples: about 0.36 seconds at 44100
        // Hz and 0.08 at 192000. This gives the effects time to fill with sound.
        float held = renderBlock (*processor, notesAndPedal);
        for (int i = 0; i < 30; ++i)
            held = std::max (held, renderBlock (*processor));

        {
            // The braces keep the counter to the reset alone, so allocations made by rendering and
            // by the test's own checks stay out of the count.
            const AllocationCounter counter; // a host resets on its audio thread
            processor->reset();
            EXPECT_EQ (counter.count(), 0u);
        }

        // Shows that there was something to silence. Without it, a processor that never sounded
        // would pass the checks that follow.
        EXPECT_GT (held, 0.01f) << c.rate << " type " << c.type;
        EXPECT_EQ (FusionEngineInspector (processor->engine).activeVoiceCount(), 0) << c.rate;
        EXPECT_FALSE (FusionEngineInspector (processor->engine).sustainPedal()) << "a reset lifts the pedal";
        // Compared with exactly zero and no tolerance, so even a faint remainder in a delay or
        // reverb line would be noticed.
        EXPECT_EQ (renderBlock (*processor), 0.0f) << c.rate << " type " << c.type;

        // The instrument plays on afterwards.
        EXPECT_GT (std::max (renderBlock (*processor, notesOn ({ 60 })), renderBlock (*processor)), 0.0f) << c.rate;
    }
}

TEST (HostControl, AChokeEndsTheVoicesOfItsNoteAtOnceWhereANoteOffWouldRelease)
{
    // Choke and survivors are given as the keys pressed, not as the notes that sound; the snapped
    // case translates them further down. A choke of -1 stands for every key.
    struct Case { const char* name; bool snap; int choke; std::vector<int> survivors; };
    const Case cases[] = {
        { "one key", false, 64, { 60, 67, 70 } },
        { "a key that sounds nowhere", false, 65, { 60, 64, 67, 70 } },
        { "every key", false, -1, {} },
        { "a snapped key: 70 plays as 69 in A minor", true, 70, { 60, 64, 67 } },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->prepareToPlay (48000.0, blockSize);
        // Key lock, key and scale are set before the notes are played, so that the chord is
        // already snapped when its voices start.
        setRealParameter (*processor, ParameterIDs::keyLock, c.snap ? 1.0f : 0.0f);
        setRealParameter (*processor, ParameterIDs::key, 9.0f);
        setRealParameter (*processor, ParameterIDs::scale, 0.0f);
        renderBlock (*processor, notesOn ({ 60, 64, 67, 70 }));

        // No block is rendered between this call and the inspection, so the voices must end inside
        // the call itself.
        processor->chokeNotes (c.choke);

        const FusionEngineInspector engine (processor->engine);
        std::vector<int> sounding;
        for (int v = 0; v < FusionEngine::numVoices; ++v)
            if (engine.voice (v).active)
                sounding.push_back (engine.voice (v).note);
        // Which voice plays which note does not matter here, so both lists are sorted before they
        // are compared.
        std::sort (sounding.begin(), sounding.end());

        std::vector<int> expected;
        // With snapping on, 60, 64 and 67 belong to A minor and stay as they are. Key 70 sounded
        // as 69, so choking 70 has to find the voice by its snapped note.
        for (const int note : c.survivors)
            expected.push_back (c.snap ? snapNoteToScale (note, 9, 0) : note);
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (sounding, expected) << c.name;
    }

    // A note-off, by contrast, leaves the voice releasing.
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, blockSize);
    renderBlock (*processor, notesOn ({ 64 }));
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    renderBlock (*processor, off);
    // The voice is still found after the block that carried the note-off, so the empty places
    // after a choke come from the choke and not from an ordinary release.
    EXPECT_GE (FusionEngineInspector (processor->engine).voiceOf (64), 0);
}

TEST (HostControl, AStateLoadSaysWhetherItRestoredTheState)
{
    auto source = makeProcessor();
    setRealParameter (*source, ParameterIDs::energy, 0.8f);
    const auto good = saveState (*source);

    juce::MemoryBlock foreign;
    // Well-formed XML in the binary form JUCE uses, so it can be refused only for its root tag and
    // not for being unreadable.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), foreign);
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    juce::Random random (18);
    juce::MemoryBlock noise (400);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    struct Case { const char* name; const juce::MemoryBlock* state; bool restored; };
    const juce::MemoryBlock empty;
    const Case cases[] = {
        { "random bytes", &noise, false },
        { "foreign root", &foreign, false },
        { "empty", &empty, false },
        { "good", &good, true },
    };

    for (const auto& c : cases)
    {
        // A new target for each case, so one load cannot affect the answer to the next.
        auto target = makeProcessor();
        EXPECT_EQ (target->loadStateInformation (c.state->getData(), (int) c.state->getSize()), c.restored) << c.name;
    }

    // A null pointer with a size of 10 has to be refused before a byte is read, whatever the size
    // claims.
    EXPECT_FALSE (makeProcessor()->loadStateInformation (nullptr, 10));
}
