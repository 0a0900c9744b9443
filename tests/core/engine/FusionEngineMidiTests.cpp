/*
 * Sends MIDI to a FusionEngine in short blocks and reads the resulting voice and controller state
 * back, to check voice allocation, retriggering, bend, modulation, the pedal and the messages that
 * end notes. Each case builds its own engine and calls prepare before the first block, so nothing
 * carries over from one case to the next. The FusionEngineInspector may be made before the events
 * are played, because it shows the engine's current state at each call. Expected voice numbers
 * count from 0 in the order a new engine hands voices out, so an extra note-on early in a case
 * shifts them.
 */
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace enginetest;

namespace
{
/** A held-note parameter set whose releases last long enough to stay audible through a test. */
ParameterSnapshot longReleases()
{
    // With five seconds of release against a few short blocks of playing, a released voice still
    // counts as active when the expectations look at it.
    auto p = plainParameters();
    p.release = 5.0f;
    return p;
}

/** Plays each action in its own control step: a positive number is a note-on, a negative one a note-off. */
void play (FusionEngine& engine, const std::vector<int>& actions, const ParameterSnapshot& params)
{
    // The sign carries the event type: 60 starts note 60 and -60 ends it. Note 0 cannot be started
    // this way, since 0 takes the note-off branch. A block for each action keeps the order of
    // events definite.
    for (int a : actions)
        processBlock (engine, a > 0 ? noteOn (a) : noteOff (-a), params);
}

// Both ends are included: range (60, 71) fills all twelve voices exactly, and range (60, 72) asks
// for one more than there are. The result is empty when last lies below first.
std::vector<int> range (int first, int last)
{
    std::vector<int> notes;
    for (int n = first; n <= last; ++n)
        notes.push_back (n);
    return notes;
}

// Appends single actions to a run of notes. The left list is taken by value, so the caller's own
// stays as it was. The right side has to be spelled std::vector<int> { ... } at the call, because
// a bare braced list cannot be an operand of +.
std::vector<int> operator+ (std::vector<int> a, const std::vector<int>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// The expected numbers follow from the order of the note-ons. After range (60, 71) note n sits in
// voice n - 60, so releasing 65 frees voice 5 for note 80. When 67 is released before 63, voice 3
// is still the one taken: among releasing voices the age counts from the note-on, not from the
// release.
TEST (FusionEngineMidi, VoicesAreAllocatedAndStolenByTheRules)
{
    // The field note is looked up after all actions have been played, and expectedActive counts
    // releasing voices as well as held ones.
    struct Case { const char* name; std::vector<int> actions; int note; int expectedVoice; int expectedActive; };
    const Case cases[] = {
        { "a free voice first", { 60, 61 }, 61, 1, 2 },
        { "thirteenth note takes the oldest voice", range (60, 72), 72, 0, 12 },
        { "a releasing voice before an older held one", range (60, 71) + std::vector<int> { -65, 80 }, 80, 5, 12 },
        { "the oldest of the releasing voices", range (60, 71) + std::vector<int> { -67, -63, 80 }, 80, 3, 12 },
        { "fourteenth note takes the releasing voice", range (60, 72) + std::vector<int> { -66, 73 }, 73, 6, 12 },
        { "a held note retriggers its voice", { 60, 61, 60 }, 60, 0, 2 },
        { "a releasing note retriggers its voice", { 60, 61, -60, 60 }, 60, 0, 2 },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (44100.0);
        play (engine, c.actions, longReleases());
        const FusionEngineInspector inspect (engine);

        EXPECT_EQ (inspect.voiceOf (c.note), c.expectedVoice) << c.name;
        EXPECT_EQ (inspect.activeVoiceCount(), c.expectedActive) << c.name;
        // In several cases the voice was releasing just before the last note-on, so this checks
        // that taking it over or retriggering it clears that state.
        EXPECT_FALSE (inspect.voice (c.expectedVoice).releasing) << c.name;
    }
}

// Strikes the same note twice and compares the voice before and after. The oscillators must run on
// without a jump in phase, while each one gets a new detune.
TEST (FusionEngineMidi, ARetriggerKeepsThePhasesAndDrawsTheDetuneAnew)
{
    FusionEngine engine;
    engine.prepare (44100.0);
    auto params = longReleases();
    params.unison = 3;
    params.detune = 0.5f;
    const FusionEngineInspector inspect (engine);

    processBlock (engine, noteOn (60), params);
    // This has to be a copy, as the next block changes the same voice.
    const auto before = inspect.voice (0);
    processBlock (engine, noteOn (60), params);
    const auto& after = inspect.voice (0);

    for (int j = 0; j < 3; ++j)
    {
        const auto i = (std::size_t) j;
        EXPECT_NE (after.detuneCents[i], before.detuneCents[i]);
        // The second block advances each phase by 64 samples at the newly drawn increment,
        // wrapping at 2048. For example, a phase of 2000 with an increment of 2 ends at 2128 -
        // 2048 = 80. Using the old increment would miss the new detune.
        const double expected = std::fmod (before.phase[i] + 64.0 * after.increment[i], 2048.0);
        EXPECT_NEAR (after.phase[i], expected, 1e-6);
    }

    // Two note-ons have been played, and the retrigger counts as one of them for the voice's age.
    EXPECT_EQ (after.age, 2u);
}

// Detune is at its maximum of 1 here, yet a lone oscillator may stray by 1.5 cents at most and
// plays at full gain on both sides. A phase of exactly 64 increments after one block shows that it
// started from zero.
TEST (FusionEngineMidi, UnisonOfOneIsOneCentredOscillatorFromPhaseZero)
{
    FusionEngine engine;
    engine.prepare (44100.0);
    auto params = longReleases();
    params.unison = 1;
    params.detune = 1.0f;
    processBlock (engine, noteOn (60), params);
    const auto& v = FusionEngineInspector (engine).voice (0);

    EXPECT_EQ (v.unisonCount, 1);
    EXPECT_FLOAT_EQ (v.panLeft[0], 1.0f);
    EXPECT_FLOAT_EQ (v.panRight[0], 1.0f);
    EXPECT_LE (std::abs (v.detuneCents[0]), 1.5f);
    EXPECT_NEAR (v.phase[0], 64.0 * v.increment[0], 1e-9);
}

// The wheel is a 14-bit value centred on 8192, and the bend is in semitones: (value - 8192) / 8192
// * 2. The lowest value therefore gives exactly -2, but the highest, 16383, gives 8191 / 8192 * 2
// and stays just short of +2. The mod wheel is divided by 127, so 64 becomes about 0.504.
TEST (FusionEngineMidi, PitchWheelAndModWheelSetTheirControllers)
{
    struct Case { juce::MidiMessage message; float bend; float wheel; };
    const Case cases[] = {
        { juce::MidiMessage::pitchWheel (1, 16383), 8191.0f / 8192.0f * 2.0f, 0.0f },
        { juce::MidiMessage::pitchWheel (1, 8192), 0.0f, 0.0f },
        { juce::MidiMessage::pitchWheel (1, 0), -2.0f, 0.0f },
        { juce::MidiMessage::pitchWheel (5, 16383), 8191.0f / 8192.0f * 2.0f, 0.0f }, // channel ignored
        { juce::MidiMessage::controllerEvent (1, 1, 127), 0.0f, 1.0f },
        { juce::MidiMessage::controllerEvent (1, 1, 64), 0.0f, 64.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (44100.0);
        juce::MidiBuffer midi;
        midi.addEvent (c.message, 0);
        processBlock (engine, midi, longReleases());
        const FusionEngineInspector inspect (engine);

        EXPECT_FLOAT_EQ (inspect.pitchBend(), c.bend);
        EXPECT_FLOAT_EQ (inspect.modWheel(), c.wheel);
    }
}

// A full downward bend on a note that is already sounding must scale its increment by 2^(-2/12),
// about 0.891. Taking the ratio to the unbent value cancels the note's own pitch and detune.
TEST (FusionEngineMidi, PitchBendMovesTheNoteByUpToTwoSemitones)
{
    FusionEngine engine;
    engine.prepare (44100.0);
    const FusionEngineInspector inspect (engine);
    const auto params = longReleases();

    processBlock (engine, noteOn (60), params);
    const double straight = inspect.voice (0).increment[0];
    juce::MidiBuffer bend;
    bend.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
    processBlock (engine, bend, params);

    EXPECT_NEAR (inspect.voice (0).increment[0] / straight, std::pow (2.0, -2.0 / 12.0), 1e-12);
}

// Note 60 is let go while the pedal is down and note 62 is still held, so lifting the pedal must
// tell the two apart: voice 0 starts its release, voice 1 waits for its own note-off.
TEST (FusionEngineMidi, TheSustainPedalHoldsNotesReleasedWhileItIsDown)
{
    FusionEngine engine;
    engine.prepare (44100.0);
    const FusionEngineInspector inspect (engine);
    const auto params = longReleases();

    processBlock (engine, noteOn (60), params);
    processBlock (engine, controller (64, 127), params);
    processBlock (engine, noteOff (60), params);
    processBlock (engine, noteOn (62), params);

    EXPECT_TRUE (inspect.sustainPedal());
    EXPECT_TRUE (inspect.voice (0).sustained);
    EXPECT_FALSE (inspect.voice (0).releasing);

    // The value 10 is not zero, but it already counts as the pedal being up.
    processBlock (engine, controller (64, 10), params);
    EXPECT_FALSE (inspect.sustainPedal());
    EXPECT_TRUE (inspect.voice (0).releasing);
    EXPECT_FALSE (inspect.voice (0).sustained);
    EXPECT_FALSE (inspect.voice (1).releasing) << "a held note is not released by the pedal";

    processBlock (engine, noteOff (62), params);
    EXPECT_TRUE (inspect.voice (1).releasing);
}

// The pedal is down when the message arrives, so both controllers must override it and lift it
// too. Controller 123 leaves two releasing voices that can still be heard, while 120 removes them
// at once.
TEST (FusionEngineMidi, AllNotesOffReleasesAndAllSoundOffSilences)
{
    struct Case { int controllerNumber; int expectedActive; bool silentAfter; };
    const Case cases[] = { { 123, 2, false }, { 120, 0, true } };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (44100.0);
        const FusionEngineInspector inspect (engine);
        const auto params = longReleases();
        play (engine, { 60, 64 }, params);
        processBlock (engine, controller (64, 127), params);
        processBlock (engine, controller (c.controllerNumber, 0), params);

        EXPECT_EQ (inspect.activeVoiceCount(), c.expectedActive);
        EXPECT_FALSE (inspect.sustainPedal());

        for (int i = 0; i < c.expectedActive; ++i)
            EXPECT_TRUE (inspect.voice (i).releasing);

        const auto out = renderLeft (engine, params, 512);
        // The comparison with zero is exact: after 120 not even a faint tail may remain, and after
        // 123 there must be some signal left.
        EXPECT_EQ (rms (out, 0, 512) == 0.0f, c.silentAfter) << "controller " << c.controllerNumber;
    }
}

// Silencing voices is not moving the player's controllers: a choke, a clear and a prepare leave the pedal,
// the bend and the mod wheel where the player put them; a host's reset is a full reset and brings them
// back to rest.
TEST (FusionEngineMidi, OnlyAResetMovesTheControllersThatSilencingLeaves)
{
    // The list of survivors is in voice order. keepsControllers decides both the expected
    // controller values and how a later note-off behaves.
    struct Case { const char* name; std::function<void (FusionEngine&)> action; std::vector<int> survivors; bool keepsControllers; };
    const Case cases[] = {
        { "choke one note", [] (FusionEngine& e) { e.chokeNote (60); }, { 64 }, true },
        { "choke every note", [] (FusionEngine& e) { e.chokeNote (-1); }, {}, true },
        { "clear", [] (FusionEngine& e) { e.clear(); }, {}, true },
        { "prepare", [] (FusionEngine& e) { e.prepare (48000.0); }, {}, true },
        { "reset", [] (FusionEngine& e) { e.reset(); }, {}, false },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (44100.0);
        const FusionEngineInspector inspect (engine);
        const auto params = longReleases();
        juce::MidiBuffer controllers;
        // Each controller is moved away from rest, so that a value which was kept can be told from
        // one which was reset: pedal down, mod wheel at 1, bend at -2.
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
        controllers.addEvent (juce::MidiMessage::pitchWheel (1, 0), 0);
        processBlock (engine, chord ({ 60, 64 }), params);
        processBlock (engine, controllers, params);

        c.action (engine);

        std::vector<int> sounding;
        for (int v = 0; v < FusionEngine::numVoices; ++v)
            if (inspect.voice (v).active)
                sounding.push_back (inspect.voice (v).note);
        EXPECT_EQ (sounding, c.survivors) << c.name;
        EXPECT_EQ (inspect.sustainPedal(), c.keepsControllers) << c.name;
        EXPECT_FLOAT_EQ (inspect.pitchBend(), c.keepsControllers ? -2.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ (inspect.modWheel(), c.keepsControllers ? 1.0f : 0.0f) << c.name;

        // With the pedal still down, a note played and let go afterwards keeps sounding.
        processBlock (engine, noteOn (67), params);
        // This tests the pedal by its effect and not just by its flag. If the pedal is still down
        // the note is held after its note-off; after a reset it goes into release.
        processBlock (engine, noteOff (67), params);
        const int index = inspect.voiceOf (67);
        ASSERT_GE (index, 0) << c.name;
        EXPECT_EQ (inspect.voice (index).releasing, ! c.keepsControllers) << c.name;
    }
}

// Runs each way of ending a note through each unusual buffer shape. Blocks that cannot carry the
// output must still start and end voices, or a note would hang after a host sent an empty block.
// By the MIDI standard a note-on at velocity 0 is a note-off.
TEST (FusionEngineMidi, EveryEventReachesTheVoicesWhateverTheBlockShape)
{
    struct Shape { const char* name; int channels, samples; };
    const Shape shapes[] = { { "no samples", 2, 0 }, { "one channel", 1, 256 }, { "no channels", 0, 64 },
                             { "one sample", 2, 1 } };
    struct Ending { const char* name; juce::MidiMessage message; bool cuts; };
    const Ending endings[] = { { "note-off", juce::MidiMessage::noteOff (1, 60), false },
                               { "note-on at velocity 0", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), false },
                               { "all notes off", juce::MidiMessage::allNotesOff (1), false },
                               { "all sound off", juce::MidiMessage::allSoundOff (1), true } };
    const auto params = longReleases();

    for (const auto& shape : shapes)
    {
        for (const auto& ending : endings)
        {
            SCOPED_TRACE (juce::String (shape.name) + ", " + ending.name);
            FusionEngine engine;
            engine.prepare (44100.0);
            const FusionEngineInspector inspect (engine);
            juce::AudioBuffer<float> odd (shape.channels, shape.samples);

            const auto playOdd = [&] (const juce::MidiBuffer& midi)
            {
                // The buffer is filled with 0.5 before each call, so audio the engine failed to
                // clear shows up as a non-zero magnitude.
                for (int c = 0; c < shape.channels; ++c)
                    juce::FloatVectorOperations::fill (odd.getWritePointer (c), 0.5f, shape.samples);
                engine.process (odd, midi, params, {});
                // Only a stereo block with samples in it can carry the instrument's output.
                if (shape.channels < 2 || shape.samples == 0)
                {
                    for (int c = 0; c < shape.channels; ++c)
                        EXPECT_EQ (odd.getMagnitude (c, 0, shape.samples), 0.0f) << "left silent";
                }
            };

            playOdd (noteOn (60));
            const int index = inspect.voiceOf (60);
            // A negative index means that no voice holds the note, so the test stops here before
            // using it to look a voice up.
            ASSERT_GE (index, 0) << "the note-on started its voice";
            EXPECT_FALSE (inspect.voice (index).releasing);

            juce::MidiBuffer end;
            end.addEvent (ending.message, 0);
            playOdd (end);
            if (ending.cuts)
                EXPECT_EQ (inspect.activeVoiceCount(), 0);
            else
                EXPECT_TRUE (inspect.voice (index).releasing);
        }
    }
}
