/*
 * Renders audio through FusionEngine::process and checks its output and internal clocks: silence
 * without notes, event timing, repeatable results, table building, motion, transport handling,
 * memory allocation and recovery from non-finite input. Each test prepares an engine, fills its
 * slots where samples are needed, and then passes a buffer, MIDI, parameters and a transport for
 * each block. The control step of 64 samples runs through many of the expected numbers, so a
 * 512-sample block holds eight steps. Tests that compare two renders rely on both engines being
 * new and receiving the same sequence of blocks.
 */
#include "support/AllocationCounter.h"
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace enginetest;

namespace
{
// Slots 0 and 2 are filled and 1 and 3 stay empty, so the engine has to cope with gaps between
// samples. In the second sample k = 0 falls into the first branch, which keeps k + f from being a
// zero divisor when both start at 0.
SampleSlots twoSlots()
{
    return { makeSawSample(), nullptr, makeSample ([] (int f, int k) { return k % 3 == 0 ? 1.0f : 0.2f / (float) (k + f); }), nullptr };
}

// Turns many features on at once, so that a difference in any of them can show in a comparison of
// whole renders.
ParameterSnapshot richParameters()
{
    ParameterSnapshot p;
    p.texture = 0.5f;
    p.unison = 5;
    p.detune = 0.4f;
    p.spray = 0.5f;
    p.movement = 0.6f;
    p.sub = 0.3f;
    p.drive = 0.4f;
    p.resonance = 0.7f;
    p.release = 0.05f;
    return p;
}

/** Plays a short phrase: a chord, a bend, a release and another note, and returns the left channel. */
std::vector<float> playPhrase (FusionEngine& engine, const ParameterSnapshot& params)
{
    // Each block adds its 480 left samples followed by its 480 right ones, so the 40 blocks give
    // 38400 values, and a difference in either channel shows up in a comparison.
    std::vector<float> out;
    // A block of 480 samples is seven and a half control steps, so the phrase also covers blocks
    // that end in the middle of a step.
    juce::AudioBuffer<float> buffer (2, 480);

    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (int n : { 48, 55, 60, 64 })
                midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) (80 + n)), n);
        // The events sit at uneven positions inside their blocks, so the phrase does not depend on
        // events arriving at sample 0.
        if (block == 10)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 100);
        if (block == 20)
            midi.addEvent (juce::MidiMessage::noteOff (1, 55), 7);
        if (block == 25)
            midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 90), 300);

        engine.process (buffer, midi, params, {});
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
    }

    return out;
}

// Finds the first sample at which either of the first two channels is non-zero. A silent buffer
// gives -1, which lies below each earliest position expected and so fails the timing test.
int firstNonZero (const juce::AudioBuffer<float>& buffer)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
            return i;
    return -1;
}
} // namespace

TEST (FusionEngine, WithoutNotesTheOutputIsExactlyZero)
{
    FusionEngine engine;
    engine.prepare (48000.0);
    engine.slots = twoSlots();
    const FusionEngineInspector inspect (engine);
    const auto tickBefore = inspect.controlTick();

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 20; ++block)
    {
        buffer.applyGain (0.0f);
        // A single stray input sample must not reach the output: the engine replaces what the
        // buffer held and does not add to it.
        buffer.setSample (0, 3, 1.0f);
        engine.process (buffer, {}, richParameters(), {});

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f);
    }

    // No voice sounds, so no table is needed, yet the control clock runs on: 512 / 64 = 8 steps in
    // each of the 20 blocks.
    EXPECT_EQ (engine.getTableBuildCount(), 0u);
    EXPECT_EQ (inspect.controlTick() - tickBefore, 20 * 8);
}

// An event is moved back to the start of the 64-sample step that contains it: position 100 belongs
// to the step from 64 to 127, so the sound begins at 64. The window of eight samples allows for a
// start whose first samples are still zero.
TEST (FusionEngine, EventsTakeEffectAtTheStartOfTheirControlStep)
{
    struct Case { int position; int earliest; int latest; };
    const Case cases[] = {
        { 0, 0, 7 }, { 63, 0, 7 }, { 64, 64, 71 }, { 100, 64, 71 }, { 511, 448, 455 },
        { 512, 448, 455 }, { 700, 448, 455 }, // at or after the block's end (a careless host): the last step
    };

    auto params = plainParameters();
    params.unison = 3;

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (44100.0);
        juce::AudioBuffer<float> buffer (2, 512);
        engine.process (buffer, noteOn (60, c.position), params, {});
        const int first = firstNonZero (buffer);
        EXPECT_GE (first, c.earliest) << "position " << c.position;
        EXPECT_LE (first, c.latest) << "position " << c.position;
    }
}

// Random draws such as the detune must come out the same in every new engine, or these renders
// would differ. Comparing bytes is stricter than comparing floats, as it also tells 0 from -0.
TEST (FusionEngine, TwoFreshEnginesRenderBitIdenticalAudio)
{
    const auto params = richParameters();
    const auto slots = twoSlots();
    std::vector<float> outputs[2];

    for (auto& out : outputs)
    {
        FusionEngine engine;
        engine.prepare (48000.0);
        engine.slots = slots;
        out = playPhrase (engine, params);
    }

    // The byte comparison reads the first render's length from both, so the sizes have to agree
    // before it runs.
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0);

    float peak = 0.0f;
    for (float v : outputs[0])
        peak = std::max (peak, std::abs (v));
    // Two silent renders would also be identical, so this makes sure that there was something to
    // compare.
    EXPECT_GT (peak, 0.01f);
}

// Renders the phrase with skipping off and then on. Skipping may save work but must not change a
// single bit. With a moving blend no saving is demanded, just that skipping does not cause more
// builds.
TEST (FusionEngine, SkippingUnchangedTablesKeepsTheOutputBitIdentical)
{
    struct Case { const char* name; float movement; bool expectFewerBuilds; };
    const Case cases[] = { { "static sound", 0.0f, true }, { "moving blend", 0.8f, false } };

    for (const auto& c : cases)
    {
        auto params = richParameters();
        params.movement = c.movement;
        std::vector<float> outputs[2];
        uint64_t builds[2] = {};

        for (int skip = 0; skip < 2; ++skip)
        {
            FusionEngine engine;
            engine.prepare (44100.0);
            engine.slots = twoSlots();
            engine.setSkipUnchangedTables (skip == 1);
            outputs[skip] = playPhrase (engine, params);
            builds[skip] = engine.getTableBuildCount();
        }

        EXPECT_EQ (std::memcmp (outputs[0].data(), outputs[1].data(), outputs[0].size() * sizeof (float)), 0) << c.name;
        EXPECT_LE (builds[1], builds[0]) << c.name;
        if (c.expectFewerBuilds)
        {
            // Fewer than a tenth of the builds may remain: if the render without skipping made
            // 1000, the other may make 99 at most.
            EXPECT_LT (builds[1] * 10, builds[0]) << c.name;
        }
    }
}

// Looks at the two tables a level fades between. In its first step a level has no earlier table,
// so both must be equal, or the crossfade would start from unrelated content.
TEST (FusionEngine, ANewlyNeededLevelStartsWithEqualBuffers)
{
    FusionEngine engine;
    engine.prepare (44100.0);
    engine.slots = twoSlots();
    const FusionEngineInspector inspect (engine);
    auto params = richParameters();
    // Full movement shifts the blend from one step to the next, which the second comparison needs
    // in order to find two different tables.
    params.movement = 1.0f;

    processBlock (engine, noteOn (60), params, 64);
    const int level = inspect.voice (inspect.voiceOf (60)).level;
    EXPECT_EQ (std::memcmp (inspect.newestTable (level), inspect.previousTable (level), sizeof (float) * SpectralWavetable::tableLength), 0);

    // One step later the blend has moved: the level keeps the previous table for the crossfade.
    processBlock (engine, {}, params, 64);
    EXPECT_NE (std::memcmp (inspect.newestTable (level), inspect.previousTable (level), sizeof (float) * SpectralWavetable::tableLength), 0);
}

// At full depth the blend circles with radius 0.3: X is 0.5 + 0.3 sin and Y is 0.5 + 0.3 cos of
// the cycle. The scan adds a triangle of height 0.5 over four beats to the position 0.2, so beat
// 0.25 is an eighth of the way up and gives 0.2 + 0.0625 = 0.2625.
TEST (FusionEngine, MotionMovesTheLiveValues)
{
    // The mod wheel adds to movement and the sum stops at 1, so 0.7 with a full wheel gives the
    // same result as 1.0. The blend is limited as well: 0.9 + 0.3 would be 1.2 and ends at 1.
    struct Case { const char* name; float movement; int modWheel; double beat; float morphX; float expectX, expectY, expectScan; };
    // Rate index 4 is a one-beat cycle: the blend circles once per beat, the scan rises and falls over four.
    const Case cases[] = {
        { "still", 0.0f, 0, 0.37, 0.5f, 0.5f, 0.5f, 0.2f },
        { "cycle start", 1.0f, 0, 0.0, 0.5f, 0.5f, 0.8f, 0.2f },
        { "quarter cycle", 1.0f, 0, 0.25, 0.5f, 0.8f, 0.5f, 0.2625f },
        { "scan peak", 1.0f, 0, 2.0, 0.5f, 0.5f, 0.8f, 0.7f },
        { "mod wheel adds depth", 0.0f, 127, 0.25, 0.5f, 0.8f, 0.5f, 0.2625f },
        { "depth is limited to 1", 0.7f, 127, 0.25, 0.5f, 0.8f, 0.5f, 0.2625f },
        { "position stays on the pad", 1.0f, 0, 0.25, 0.9f, 1.0f, 0.5f, 0.2625f },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (48000.0);
        auto params = plainParameters();
        params.rate = 4;
        params.movement = c.movement;
        params.morphX = c.morphX;
        params.position = 0.2f;
        FusionEngine::Transport transport { 120.0, true, c.beat };
        // One step is rendered, so the live values belong to the beat given here, and the wheel
        // event already counts in that same step.
        processBlock (engine, controller (1, c.modWheel), params, 64, transport);

        EXPECT_NEAR (engine.liveBlendX.load(), c.expectX, 1e-5f) << c.name;
        EXPECT_NEAR (engine.liveBlendY.load(), c.expectY, 1e-5f) << c.name;
        EXPECT_NEAR (engine.liveScan.load(), c.expectScan, 1e-5f) << c.name;
    }
}

TEST (FusionEngine, MotionBendsTheFilterCutoffByTheDepth)
{
    FusionEngine engine;
    engine.prepare (48000.0);
    auto params = plainParameters();
    params.rate = 4;
    params.movement = 0.5f;
    processBlock (engine, {}, params, 64, { 120.0, true, 0.25 });
    // Beat 0.25 is a quarter of the one-beat cycle, or half pi. The cutoff runs one radian ahead
    // of that, which gives 0.5 * sin (half pi + 1), about 0.27.
    EXPECT_NEAR (FusionEngineInspector (engine).cutoffMod(), 0.5f * std::sin (juce::MathConstants<float>::halfPi + 1.0f), 1e-5f);
}

TEST (FusionEngine, AStoppedTransportRunsOnItsOwnBeatAt120WithoutATempo)
{
    FusionEngine engine;
    engine.prepare (48000.0);
    const FusionEngineInspector inspect (engine);
    const auto params = plainParameters();

    juce::AudioBuffer<float> buffer (2, 512);
    // Each of these tempos is unusable, including 1.0, and falls back to 120, which is two beats a
    // second. Three blocks make 1536 samples, or 0.064 beats. The position 99 is ignored because
    // the transport is stopped.
    for (double bpm : { 0.0, 1.0, std::numeric_limits<double>::infinity() })
        engine.process (buffer, {}, params, { bpm, false, 99.0 });
    EXPECT_NEAR (inspect.freeBeats(), 1536.0 * 2.0 / 48000.0, 1e-12);

    // A non-finite host position counts as a stopped transport.
    engine.process (buffer, {}, params, { 120.0, true, std::numeric_limits<double>::quiet_NaN() });
    EXPECT_NEAR (inspect.freeBeats(), 2048.0 * 2.0 / 48000.0, 1e-12);

    // While the host plays the free beat follows it, and carries on from there when it stops.
    engine.process (buffer, {}, params, { 60.0, true, 10.0 });
    // At 60 beats per minute one block lasts 512 / 48000 beats. The free beat jumps to the host's
    // 10 and ends the block that much later.
    EXPECT_NEAR (inspect.freeBeats(), 10.0 + 512.0 / 48000.0, 1e-12);
    engine.process (buffer, {}, params, { 60.0, false, 0.0 });
    // A usable tempo is kept while stopped: the beat moves on at 60, not 120, and the host's
    // position of 0 does not pull it back.
    EXPECT_NEAR (inspect.freeBeats(), 10.0 + 1024.0 / 48000.0, 1e-12);
}

// Drives the engine hard while counting allocations: four filled slots, seven oscillators per
// note, and fourteen notes for twelve voices, so that stealing happens as well. Pedal, bend, mod
// wheel and both kinds of note cut follow.
TEST (FusionEngine, TheAudioPathAllocatesNothingAfterPrepare)
{
    FusionEngine engine;
    engine.prepare (48000.0);
    const auto longSample = makeSawSample (96000, 48000.0);
    engine.slots = { longSample, twoSlots()[2], longSample, makeSawSample (1000) };
    auto params = richParameters();
    params.unison = 7;
    params.texture = 0.8f;
    params.grainSize = 0.0f;

    // The events are collected up front because adding to a MidiBuffer can allocate, which must
    // not be counted against the engine.
    std::vector<juce::MidiBuffer> events (60);
    for (int n = 0; n < 14; ++n)
        events[(std::size_t) n].addEvent (juce::MidiMessage::noteOn (1, 40 + 4 * n, (juce::uint8) 100), 5 * n);
    events[20].addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    events[21].addEvent (juce::MidiMessage::noteOff (1, 44), 10);
    events[22].addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 10);
    events[23].addEvent (juce::MidiMessage::pitchWheel (1, 0), 10);
    events[24].addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 10);
    const juce::uint8 sysex[200] = {};
    // A message this long does not fit in the small inline storage of a juce::MidiMessage, so an
    // engine that turned it into one would allocate.
    events[25].addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 3);
    events[30].addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 10);
    events[40].addEvent (juce::MidiMessage::controllerEvent (1, 120, 0), 10);
    juce::AudioBuffer<float> buffer (2, 512);

    // Counting starts here, after the samples, events and buffer exist. Anything that allocates
    // has to be set up above this line.
    const AllocationCounter counter;
    for (const auto& midi : events)
        engine.process (buffer, midi, params, { 128.0, true, 3.0 });

    EXPECT_EQ (counter.count(), 0u);
}

namespace
{
// Pairs a name for the failure trace with a pointer to a float field, so that one loop can
// overwrite any listed field through p.*member.
struct FloatMember
{
    const char* name;
    float ParameterSnapshot::* member;
};

using S = ParameterSnapshot;
// The list is kept by hand: a float field of ParameterSnapshot is covered by the test below once
// it has an entry here.
const FloatMember floatMembers[] = {
    { "bpm", &S::bpm }, { "energy", &S::energy }, { "character", &S::character }, { "morphX", &S::morphX },
    { "morphY", &S::morphY }, { "position", &S::position }, { "movement", &S::movement }, { "texture", &S::texture },
    { "grainSize", &S::grainSize }, { "spray", &S::spray }, { "tone", &S::tone }, { "resonance", &S::resonance },
    { "envAmount", &S::envAmount }, { "drive", &S::drive }, { "attack", &S::attack }, { "decay", &S::decay },
    { "sustain", &S::sustain }, { "release", &S::release }, { "detune", &S::detune }, { "width", &S::width },
    { "gate", &S::gate }, { "space", &S::space }, { "tilt", &S::tilt }, { "sub", &S::sub }, { "volume", &S::volume },
    { "echo", &S::echo }, { "crush", &S::crush },
};

const float nonFiniteValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() };

/** Both channels of `blocks` blocks of 512 with a chord struck in the first; `disturb` may change the
    parameters of one block. */
std::vector<float> renderChord (FusionEngine& engine, const ParameterSnapshot& params, int blocks,
                                const std::function<void (int block, ParameterSnapshot&)>& disturb = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 512);

    for (int block = 0; block < blocks; ++block)
    {
        // A new copy for each block limits a disturbance to that block; the next one starts from
        // the original parameters again.
        auto p = params;
        if (disturb)
            disturb (block, p);
        // The transport reports beat 0 for each block, so tempo-linked motion restarts with every
        // block, in the same way in all renders that are compared.
        engine.process (buffer, block == 0 ? chord ({ 48, 60, 67 }) : juce::MidiBuffer(), p, { 120.0, true, 0.0 });
        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + 512);
    }

    return out;
}

// An empty vector counts as finite, so callers need to know that something was rendered.
bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

// Tries 27 fields with three values each, 81 renders in all, against one undisturbed reference.
// The effects are turned up so that their parameters can influence the output; with an effect at
// zero, a wrongly handled value might go unnoticed.
TEST (FusionEngine, OneBlockOfANonFiniteParameterChangesNothing)
{
    auto params = richParameters();
    params.gate = 0.5f;
    params.crush = 0.3f;
    params.echo = 0.4f;
    params.space = 0.6f;
    params.tilt = 0.3f;
    params.release = 2.0f; // the chord rings through the whole render

    FusionEngine reference;
    reference.prepare (48000.0);
    reference.slots = twoSlots();
    const auto expected = renderChord (reference, params, 24);

    for (const auto& m : floatMembers)
    {
        for (float bad : nonFiniteValues)
        {
            SCOPED_TRACE (juce::String (m.name) + " = " + juce::String (bad));
            FusionEngine engine;
            engine.prepare (48000.0);
            engine.slots = twoSlots();
            const auto out = renderChord (engine, params, 24, [&] (int block, ParameterSnapshot& p)
            {
                // By block 6 the engine has already seen good values for each field, so there is
                // something to fall back on.
                if (block == 6)
                    p.*m.member = bad;
            });

            EXPECT_TRUE (allFinite (out));
            // The block counts as if the value had stayed where it was: the output is the undisturbed one.
            EXPECT_EQ (out, expected);
        }
    }
}

// Replaces a damaged sample with a good one in the middle of a render. The output must be finite
// throughout, and the level must return afterwards, so no stage may hold on to a non-finite value
// from the earlier blocks.
TEST (FusionEngine, NonFiniteAudioInASlotSilencesOnlyWhileItPlays)
{
    // Sample files are checked for such values when they load; the engine must survive one all the same.
    auto poisoned = std::make_shared<pk::AnalyzedSample> (*makeSawSample());
    // The stride is odd, so the index alternates between even and odd and both kinds of value are
    // written: NaN at 0, infinity at 97, NaN at 194.
    for (size_t i = 0; i < poisoned->audio.size(); i += 97)
        poisoned->audio[i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    struct Case { const char* name; int type; };
    const Case cases[] = { { "Lead", SoundType::lead }, { "Kick", SoundType::kick }, { "Tops", SoundType::tops } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto params = richParameters();
        params.type = c.type;
        params.texture = 1.0f;
        params.space = 0.6f;
        params.echo = 0.5f;

        const auto sound = makeSawSample();
        // Both renders get the same notes and differ just in the sample used for blocks 0 to 9.
        // Notes fall on blocks 0, 10, 20 and 30, so a fresh note starts in the very block that
        // brings in the good sample.
        const auto render = [&] (bool poisonFirst)
        {
            FusionEngine engine;
            engine.prepare (48000.0);
            std::vector<float> out;
            juce::AudioBuffer<float> buffer (2, 512);

            for (int block = 0; block < 40; ++block)
            {
                // The poisoned sample plays for the first ten blocks, then a sound one takes its slot.
                engine.slots = { poisonFirst && block < 10 ? poisoned : sound, nullptr, nullptr, nullptr };
                engine.process (buffer, block % 10 == 0 ? noteOn (60) : juce::MidiBuffer(), params, {});
                for (int ch = 0; ch < 2; ++ch)
                    out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 512);
            }
            return out;
        };

        const auto clean = render (false);
        const auto recovered = render (true);
        EXPECT_TRUE (allFinite (recovered));

        // From the fresh note after the slot was replaced, the level is the clean render's again.
        const float cleanLevel = rms (clean, 10 * 1024, 30 * 1024);
        // Each block adds 1024 values, 512 per channel, so the offset 10 * 1024 skips the ten
        // blocks with the damaged sample.
        const float recoveredLevel = rms (recovered, 10 * 1024, 30 * 1024);
        // Guards the ratio below: with a silent clean render it would divide by zero or compare
        // noise.
        EXPECT_GT (cleanLevel, 0.005f);
        // The levels are compared with a tolerance of a quarter, not sample by sample, since the
        // two engines have different histories by this point.
        EXPECT_NEAR (recoveredLevel / cleanLevel, 1.0f, 0.25f) << cleanLevel << " " << recoveredLevel;
    }
}
