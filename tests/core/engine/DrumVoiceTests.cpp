/*
 * Tests the drum voices of FusionEngine by playing note-ons through its public process call and
 * then reading the voice's internal state through an inspector. One helper fixes the parameters,
 * another turns a time constant into a per-sample decay factor, and a small fixture pairs an
 * engine with its inspector. Tests build a fresh engine for each case, because voice indices and
 * random draws depend on the notes that engine has already played. Expected values are worked out
 * from the set-up formulas at 44100 Hz, and many checks count in control steps of 64 samples, the
 * length of one processBlock call.
 */
#include "support/AllocationCounter.h"
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace enginetest;

namespace
{
using namespace SoundType;
// Expected sample counts depend on this rate: 34 ms of hold is 0.034 × 44100 = 1499.4, truncated
// to 1499. A different rate means new numbers in the tables below.
constexpr double rate = 44100.0;

// Baseline for the tests, which copy it and change single fields. The tabled constants rest on
// these values: with decay at 0.5, a kick's time constant is 0.45 × 0.5 + 0.04 = 0.265 s, so
// changing a value here shifts expectations in several tests.
ParameterSnapshot drumParameters (int type)
{
    ParameterSnapshot p = plainParameters();
    p.type = type;
    p.attack = 0.001f;
    p.decay = 0.5f;
    p.envAmount = 0.0f;
    p.grainSize = 0.0f;
    p.width = 1.0f;
    p.detune = 0.0f;
    p.volume = 0.0f;
    return p;
}

// Factor applied once per sample so that a level falls to 1/e after the given time. The argument
// must be above zero, which is why callers handle "no envelope" separately and expect a
// coefficient of 0 there.
float decayFactorOf (double seconds) { return (float) std::exp (-1.0 / (seconds * rate)); }

// A prepared engine with a view into its voices. The accessors return references into the engine,
// so a test can keep one and watch the hit change from block to block, as long as the fixture
// lives.
struct DrumEngine
{
    DrumEngine() { engine.prepare (rate); }

    const FusionEngine::Voice& voice (int index) const { return inspector.voice (index); }
    const DrumHit& hit (int index) const { return voice (index).drum; }

    FusionEngine engine;
    // Declared after the engine because members are initialised in declaration order and the
    // inspector is built from the engine.
    FusionEngineInspector inspector { engine };
};
} // namespace

TEST (DrumVoice, SetUpFollowsTheType)
{
    // Attack 1 ms, Decay 0.5 s, Filter Env 0, Grain Size 0, Width 1, note 60, 44100 Hz.
    struct Case
    {
        int type;
        int attackSamples, holdSamples;
        double tau;           // decay time constant
        float sweepOctaves;
        double sweepTau;      // 0: no sweep
        double clickTau;      // 0: no click envelope
        // A zero in one of these time constants stands for a missing envelope, for which the voice
        // must hold a coefficient of exactly 0; the checks below translate it, since decayFactorOf
        // would divide by zero.
        double noiseTau;      // 0: no second-partial envelope
        float pan;
    };
    const Case cases[] = {
        { kick, 22, 1499, 0.265, 0.8f, 0.003, 0.006, 0.0, 0.0f },
        { perc, 22, 0, 0.125, 0.1f, 0.002, 0.008, 0.048, -0.3f },
        { hiHat, 22, 0, 0.275, 0.0f, 0.0, 0.0, 0.0, 0.25f },
        { closedHat, 22, 0, 0.043, 0.0f, 0.0, 0.0, 0.0, -0.2f },
    };

    for (const auto& c : cases)
    {
        DrumEngine d;
        processBlock (d.engine, noteOn (60), drumParameters (c.type));
        const auto& v = d.voice (0);
        const auto& h = v.drum;
        SCOPED_TRACE (c.type);

        EXPECT_TRUE (v.active);
        // A hit counts as releasing from its first block: it runs through its envelope without
        // waiting for a note-off, and voice stealing treats it like a released note.
        EXPECT_TRUE (v.releasing);
        EXPECT_EQ (v.drumType, c.type);
        EXPECT_EQ (h.attackSamples, c.attackSamples);
        EXPECT_EQ (h.holdSamples, c.holdSamples);
        EXPECT_FLOAT_EQ (h.ampCoeff, decayFactorOf (c.tau));
        EXPECT_FLOAT_EQ (h.sweepOctaves, c.sweepOctaves);
        EXPECT_FLOAT_EQ (h.sweepCoeff, c.sweepTau > 0.0 ? decayFactorOf (c.sweepTau) : 0.0f);
        EXPECT_FLOAT_EQ (h.clickCoeff, c.clickTau > 0.0 ? decayFactorOf (c.clickTau) : 0.0f);
        EXPECT_FLOAT_EQ (h.noiseCoeff, c.noiseTau > 0.0 ? decayFactorOf (c.noiseTau) : 0.0f);

        float left = 0.0f, right = 0.0f;
        // The expected gains come from the engine's own pan law, so this checks which pan position
        // was chosen and not the law itself. Perc's -0.3 belongs to note 60; other notes give
        // other positions.
        FusionEngine::equalPowerPan (c.pan, left, right);
        EXPECT_FLOAT_EQ (v.panLeft[0], left);
        EXPECT_FLOAT_EQ (v.panRight[0], right);
    }
}

TEST (DrumVoice, KickHoldsThirtyFourMillisecondsAfterHalfAMillisecondAttack)
{
    DrumEngine d;
    processBlock (d.engine, noteOn (36), drumParameters (kick));
    // 0.5 ms attack and 0.06 × 0.5 + 0.004 = 34 ms hold at 44100 Hz.
    EXPECT_EQ (d.hit (0).attackSamples, 22);
    // Attack and hold end at sample 22 + 1499 = 1521. The first block and the 1408 samples after
    // it reach 1472, still inside the hold; another 128 reach 1600, past its end, so the level
    // must have begun to fall.
    EXPECT_EQ (d.hit (0).holdSamples, 1499);

    // Through the hold the decay envelope has not moved.
    renderLeft (d.engine, drumParameters (kick), 1408, 64);
    // Exact equality is meant: the level must still be the untouched starting value, not one that
    // has decayed by a tiny amount.
    EXPECT_EQ (d.hit (0).ampLevel, 1.0f);
    renderLeft (d.engine, drumParameters (kick), 128, 64);
    EXPECT_LT (d.hit (0).ampLevel, 1.0f);
}

TEST (DrumVoice, TopsAttackFollowsTheAttackParameterWithinItsLimits)
{
    struct Case
    {
        float attack;
        int samples;
    };
    // The ramp is a float in seconds, truncated to samples: 0.01f and 0.03f lie just below their decimals.
    const Case cases[] = { { 0.0001f, 17 }, { 0.001f, 44 }, { 0.01f, 440 }, { 0.5f, 1322 } };
    for (const auto& c : cases)
    {
        DrumEngine d;
        auto p = drumParameters (tops);
        p.attack = c.attack;
        processBlock (d.engine, noteOn (60), p);
        EXPECT_EQ (d.hit (0).attackSamples, c.samples) << c.attack;
        EXPECT_FLOAT_EQ (d.hit (0).ampCoeff, decayFactorOf (0.112));

        // Tops pan is drawn within ±0.8 × width; the gains stay equal-power.
        const auto& v = d.voice (0);
        // The squared gains add up to 2 and not 1, since equal-power panning here gives each side
        // a gain of 1 at the centre.
        EXPECT_NEAR (v.panLeft[0] * v.panLeft[0] + v.panRight[0] * v.panRight[0], 2.0f, 1.0e-5f);
        float left = 0.0f, right = 0.0f;
        FusionEngine::equalPowerPan (-0.8f, left, right);
        // The position is random, so only its bounds can be tested. At pan -0.8 the left gain is
        // the largest allowed, and by symmetry the same number limits the right gain at +0.8,
        // hence `left` in both checks.
        EXPECT_LE (v.panLeft[0], left);
        EXPECT_LE (v.panRight[0], left);
    }
}

TEST (DrumVoice, PercPansByNote)
{
    // Pan moves in steps of 0.15 with the note modulo 5: 60 gives remainder 0 and -0.3, 62 gives 2
    // and the centre, 64 gives 4 and 0.3, and 65 wraps round to -0.3.
    const std::pair<int, float> cases[] = { { 60, -0.3f }, { 61, -0.15f }, { 62, 0.0f }, { 63, 0.15f }, { 64, 0.3f }, { 65, -0.3f } };
    for (const auto& [note, pan] : cases)
    {
        DrumEngine d;
        processBlock (d.engine, noteOn (note), drumParameters (perc));
        float left = 0.0f, right = 0.0f;
        FusionEngine::equalPowerPan (pan, left, right);
        EXPECT_FLOAT_EQ (d.voice (0).panLeft[0], left) << note;
        EXPECT_FLOAT_EQ (d.voice (0).panRight[0], right) << note;
    }
}

TEST (DrumVoice, PitchFollowsTheNoteAndTheBendButNotTheOctave)
{
    struct Case
    {
        int type;
        int octave;
        int bendValue;         // 14-bit wheel position, 8192 = centre
        double base;           // expected frequency of partial 0 for note 69
        // Highest frequency the hit is set up for: the start of the sweep for a kick, the highest
        // partial for a hat or Tops. The wavetable level has to be chosen from this one and not
        // from the base.
        double top;
    };
    // The wheel spans two semitones each way. Its top value 16383 lies 8191 above the centre, so
    // it falls just short of the full two semitones, while 0 lies 8192 below and reaches exactly
    // -2.
    const double fullBend = std::pow (2.0, (8191.0 / 8192.0 * 2.0) / 12.0);
    const double hatTop = 1.0 + 1.6637 * 0.55;
    const Case cases[] = {
        { kick, 0, 8192, 440.0, 440.0 * std::pow (2.0, 0.8) },
        { kick, 2, 8192, 440.0, 440.0 * std::pow (2.0, 0.8) },
        { kick, -3, 16383, 440.0 * fullBend, 440.0 * fullBend * std::pow (2.0, 0.8) },
        { hiHat, 1, 8192, 660.0, 660.0 * hatTop },
        { tops, 0, 0, 550.0 * std::pow (2.0, -2.0 / 12.0), 550.0 * std::pow (2.0, -2.0 / 12.0) * hatTop },
    };

    for (const auto& c : cases)
    {
        DrumEngine d;
        auto p = drumParameters (c.type);
        p.octave = c.octave;
        juce::MidiBuffer midi;
        // Added before the note at the same position; MidiBuffer keeps insertion order for equal
        // positions, so the wheel is already bent when the hit is set up.
        midi.addEvent (juce::MidiMessage::pitchWheel (1, c.bendValue), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        processBlock (d.engine, midi, p);
        EXPECT_NEAR (d.hit (0).baseFrequency, c.base, c.base * 1.0e-6) << c.type << " octave " << c.octave;
        EXPECT_NEAR (d.hit (0).topFrequency, c.top, c.top * 1.0e-6) << c.type << " octave " << c.octave;
        EXPECT_EQ (d.voice (0).level, chooseWavetableLevel (d.hit (0).topFrequency, rate));
    }
}

TEST (DrumVoice, SweptBodiesStartAtPhaseZeroAndPartialsAtDrawnPhases)
{
    for (int type : { kick, perc, hiHat, closedHat, tops })
    {
        DrumEngine d;
        // With no samples to render, this block only starts the note. The one-sample block after
        // it then shows phases that have moved by a single step at most.
        juce::AudioBuffer<float> empty (2, 0);
        d.engine.process (empty, noteOn (60), drumParameters (type), {});
        EXPECT_TRUE (d.voice (0).active) << "a zero-length block still starts its notes";

        juce::AudioBuffer<float> one (2, 1);
        d.engine.process (one, {}, drumParameters (type), {});
        const auto& h = d.hit (0);
        // One sample at these pitches moves a phase by less than 40 table samples.
        int nearZero = 0;
        for (double phase : h.partialPhase)
        {
            EXPECT_GE (phase, 0.0);
            EXPECT_LT (phase, 2048.0);
            nearZero += phase < 40.0 ? 1 : 0;
        }
        // Only the first two partials are tested for the swept types. The third keeps its drawn
        // phase there, which may be anywhere in the table. For the other types a drawn phase can
        // land near zero by chance, so only three such phases together would fail.
        if (type == kick || type == perc)
            EXPECT_TRUE (h.partialPhase[0] < 40.0 && h.partialPhase[1] < 40.0) << type;
        else
            EXPECT_LT (nearZero, 3) << type;
    }
}

TEST (DrumVoice, ChokedHitFadesInThreeMillisecondsWhileTheNewHitTakesAnotherVoice)
{
    DrumEngine d;
    const auto p = drumParameters (kick);
    processBlock (d.engine, noteOn (36), p);
    // The first hit must still be sounding when the same note comes again, otherwise there would
    // be nothing to choke and its voice would be free for the new hit.
    renderLeft (d.engine, p, 320, 64);   // 384 samples, nearly 9 ms in
    processBlock (d.engine, noteOn (36), p);

    EXPECT_TRUE (d.hit (0).choked);
    EXPECT_TRUE (d.voice (1).active);
    EXPECT_EQ (d.voice (1).note, 36);
    EXPECT_FALSE (d.hit (1).choked);

    // 3 ms to 0.0001 takes ln(10^4) × 132.3 = 1218.5 samples: 20 steps of 64 after the choke.
    renderLeft (d.engine, p, 18 * 64, 64);
    // The block that brought the choke was the first step of the fade. With these 18 it has run 19
    // × 64 = 1216 samples, just short of 1218.5; the next step reaches 1280 and ends the voice.
    EXPECT_TRUE (d.voice (0).active);
    renderLeft (d.engine, p, 64, 64);
    EXPECT_FALSE (d.voice (0).active);
    EXPECT_LT (d.hit (0).chokeEnv, 0.0001f);
    EXPECT_TRUE (d.voice (1).active);
}

TEST (DrumVoice, AllocationPrefersFreeThenChokedThenOldestVoices)
{
    struct Case
    {
        std::vector<std::vector<int>> blocks;  // note-ons, one block of 64 samples each
        int note;                              // the last hit
        int expectedVoice;
    };
    // Twelve voices, filled in order, so note 40 + n first lands on voice n. In the last row, 45
    // chokes voice 5 and takes the free voice 11; 40 then chokes voice 0 and takes it over as the
    // oldest choked one. Voice 5 is left choked, and 60 must take it although voice 1 is an older
    // hit.
    const Case cases[] = {
        { { { 40, 41, 42 } }, 43, 3 },                                                      // a free voice
        { { { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 } }, 60, 0 },                 // the oldest
        { { { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51 } }, 45, 5 },                 // the choked one
        { { { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50 }, { 45 } }, 46, 5 },             // the oldest choked
        { { { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50 }, { 45 }, { 40 } }, 60, 5 },     // choked before older unchoked
    };

    for (const auto& c : cases)
    {
        DrumEngine d;
        auto p = drumParameters (hiHat);
        // A long decay keeps every hit sounding through all the blocks, so no voice becomes free
        // by itself and changes the outcome.
        p.decay = 5.0f;
        for (const auto& block : c.blocks)
        {
            juce::MidiBuffer midi;
            for (int note : block)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            processBlock (d.engine, midi, p);
        }
        processBlock (d.engine, noteOn (c.note), p);
        EXPECT_EQ (d.voice (c.expectedVoice).note, c.note) << "last note " << c.note;
        // The reused voice must not inherit the choke of the hit it replaces, or the new hit would
        // fade out within milliseconds.
        EXPECT_FALSE (d.hit (c.expectedVoice).choked);
    }
}

TEST (DrumVoice, HitEndsWhenItsDecayFallsBelowOneTenThousandth)
{
    for (int type : { kick, closedHat })
    {
        DrumEngine d;
        auto p = drumParameters (type);
        p.decay = 0.01f;
        processBlock (d.engine, noteOn (50), p);
        // Stays valid after the voice goes inactive, and the checks after the loop rely on the
        // envelope and sample count being left as they were at the end of the hit.
        const auto& h = d.hit (0);
        int steps = 1;
        // The step limit ends the loop if a hit never dies; the level check below would then fail
        // instead of the test hanging.
        while (d.voice (0).active && steps < 10000)
        {
            // A sounding hit past its hold has not yet decayed below the threshold.
            if (h.hitSample > h.attackSamples + h.holdSamples)
            {
                ASSERT_GE (h.ampLevel, 0.0001f);
            }
            processBlock (d.engine, {}, p);
            ++steps;
        }
        EXPECT_LT (h.ampLevel, 0.0001f);
        EXPECT_GT (h.hitSample, h.attackSamples + h.holdSamples);

        // The envelope needs ln(10^4) time constants after the attack and the hold.
        const double tau = type == kick ? 0.45 * 0.01 + 0.04 : 0.07 * 0.01 + 0.008;
        const double expected = h.attackSamples + h.holdSamples + std::log (1.0e4) * tau * rate;
        // Worked for the closed hat: the time constant is 0.0087 s, so the end is expected near 22
        // + 9.21 × 0.0087 × 44100 = 3556 samples. The tolerance is one control step.
        EXPECT_NEAR ((double) h.hitSample, expected, 64.0) << type;
    }
}

TEST (DrumVoice, ReleasesLeaveHitsRingingButAllSoundOffCutsThem)
{
    struct Case
    {
        const char* name;
        juce::MidiBuffer midi;
        bool stillActive;
    };
    // Pedal down, note-off and pedal up in one block, in this order. A melodic note would be held
    // by the pedal and released when it lifts; a hit must ignore all three and never be marked as
    // sustained.
    juce::MidiBuffer pedal;
    pedal.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    pedal.addEvent (juce::MidiMessage::noteOff (1, 38), 0);
    pedal.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    const Case cases[] = {
        { "note-off", noteOff (38), true },
        { "pedal", pedal, true },
        { "all notes off", controller (123, 0), true },
        { "all sound off", controller (120, 0), false },
    };

    for (const auto& c : cases)
    {
        DrumEngine d;
        const auto p = drumParameters (perc);
        processBlock (d.engine, noteOn (38), p);
        processBlock (d.engine, c.midi, p);
        EXPECT_EQ (d.voice (0).active, c.stillActive) << c.name;
        EXPECT_FALSE (d.voice (0).sustained) << c.name;
    }

    DrumEngine d;
    processBlock (d.engine, noteOn (38), drumParameters (perc));
    // The argument chooses between the two behaviours of the controllers above: false lets hits
    // ring on, even after another block, and true silences them at once, before any further block
    // is processed.
    d.engine.allNotesOff (false);
    processBlock (d.engine, {}, drumParameters (perc));
    EXPECT_TRUE (d.voice (0).active);
    d.engine.allNotesOff (true);
    EXPECT_FALSE (d.voice (0).active);
}

TEST (DrumVoice, SameNotesOnFreshEnginesGiveIdenticalAudio)
{
    auto render = []
    {
        FusionEngine engine;
        engine.prepare (rate);
        engine.slots[0] = makeSawSample();
        engine.slots[3] = makeSample ([] (int f, int k) { return k % 2 == 1 ? 1.0f / (float) (k + f) : 0.0f; });
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 40; ++block)
        {
            // The five drum types have consecutive values starting at kick. Notes fall on every
            // third block, so blocks 0, 3, 6, 9 and 12 start types at offsets 0, 3, 1, 4 and 2:
            // each type gets hits, while earlier ones ring on under changed parameters.
            auto p = drumParameters (kick + block % 5);
            p.texture = 0.7f;
            p.morphX = 0.4f;
            p.movement = 0.5f;
            juce::MidiBuffer midi;
            if (block % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block, (juce::uint8) (60 + block)), block % 256);
            engine.process (buffer, midi, p, {});
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + 256);
        }
        return out;
    };

    const auto first = render();
    const auto second = render();
    ASSERT_EQ (first.size(), second.size());
    EXPECT_EQ (first, second);
    // Two silent renders would be identical as well, so the output must also be loud enough to
    // prove something.
    EXPECT_GT (rms (first, 0, (int) first.size()), 0.001f);
}

TEST (DrumVoice, HitAtTheFirstSampleOfAFreshEnginePlaysTheSampleLayer)
{
    // Two samples with the same spectrum, one of them silent: any difference is the layer.
    auto loud = makeSawSample();
    // A full copy, so the analysis stays the same and the synthesised part of the hit is
    // unchanged; only the audio that the layer plays back is cleared.
    auto silent = std::make_shared<pk::AnalyzedSample> (*loud);
    std::fill (silent->audio.begin(), silent->audio.end(), 0.0f);

    struct FirstStep
    {
        std::vector<float> left;
        int slot;
        double position;
    };
    auto render = [] (std::shared_ptr<const pk::AnalyzedSample> sample)
    {
        FusionEngine engine;
        engine.prepare (rate);
        engine.slots[1] = sample;
        auto p = drumParameters (kick);
        p.texture = 1.0f;
        juce::AudioBuffer<float> buffer (2, 64);
        engine.process (buffer, noteOn (48, 0), p, {});
        // The reference points into the engine, not into the temporary inspector. Slot and
        // position are copied into the result before the engine is destroyed at the end of the
        // lambda.
        const auto& hit = FusionEngineInspector (engine).voice (0).drum;
        return FirstStep { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + 64),
                           hit.sampleSlot, hit.samplePosition };
    };

    const auto withLayer = render (loud);
    const auto withSilentLayer = render (silent);
    EXPECT_EQ (withLayer.slot, 1);
    EXPECT_EQ (withSilentLayer.slot, 1);
    EXPECT_DOUBLE_EQ (withLayer.position, 64.0) << "the layer has played through the first step";

    double difference = 0.0;
    for (int i = 0; i < 64; ++i)
        difference += std::abs (withLayer.left[(std::size_t) i] - withSilentLayer.left[(std::size_t) i]);
    EXPECT_GT (difference, 1.0e-4);
}

TEST (DrumVoice, WithoutSamplesThereIsNoLayerAndTheHitStillSounds)
{
    DrumEngine d;
    auto p = drumParameters (hiHat);
    p.texture = 1.0f;
    juce::AudioBuffer<float> buffer (2, 512);
    d.engine.process (buffer, noteOn (60), p, {});
    // -1 marks a hit without a sample layer; full texture must not silence such a hit.
    EXPECT_EQ (d.hit (0).sampleSlot, -1);
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.001f);
}

TEST (DrumVoice, HitsAndTheFullChainAllocateNothingAfterPrepare)
{
    FusionEngine engine;
    engine.prepare (48000.0);
    engine.slots[0] = makeSawSample (48000, 48000.0);
    engine.slots[2] = makeSawSample (500, 48000.0);
    juce::AudioBuffer<float> buffer (2, 480);

    std::vector<ParameterSnapshot> settings;
    for (int type = kick; type <= tops; ++type)
    {
        auto p = drumParameters (type);
        p.texture = 0.6f;
        p.gate = 0.8f;
        p.gatePattern = (int16_t) 0xA5A5;
        p.crush = 0.4f;
        p.echo = 0.5f;
        p.space = 0.1f * (float) type;
        p.style = type;
        settings.push_back (p);
    }

    // The MIDI is made before counting: filling a MidiBuffer is the host's allocation, not the engine's.
    std::vector<juce::MidiBuffer> events (50);
    // The stride of 37 moves the note to a different place in each block, for example 37 in block
    // 1 and 481 % 480 = 1 in block 13. Seven notes against five settings pair every drum type with
    // every note within 35 blocks.
    for (int block = 0; block < 50; ++block)
        events[(std::size_t) block].addEvent (juce::MidiMessage::noteOn (1, 36 + block % 7, (juce::uint8) 100), (block * 37) % 480);

    // Created last, so that the samples, settings and events made above are not counted.
    const AllocationCounter counter;
    // The position advances by 0.25 beats per block, although 480 samples at 124 BPM last only
    // about 0.02 beats, so the gate and echo also have to cope with a transport that jumps.
    for (int block = 0; block < 50; ++block)
        engine.process (buffer, events[(std::size_t) block], settings[(std::size_t) block % settings.size()], { 124.0, true, 0.25 * block });
    EXPECT_EQ (counter.count(), 0u);
}

// Pins the number and order of a hit's random draws. An extra draw, or two swapped ones, would
// change how every later random value of the voice comes out, so changing the set-up code can fail
// here even when it sounds right.
TEST (DrumVoice, DrawsComeInTheirOrder)
{
    // The voice's own xorshift32, seeded as for the first note of a fresh engine.
    struct Draws
    {
        explicit Draws (int note)
        {
            // The 1 is the count for the engine's first note. For note 64 the two large constants
            // cancel except for one bit, leaving 64 × 40503 = 2592192 with 8 added: 2592200.
            // Xorshift needs a state other than zero, as it would stay at zero for ever.
            const uint32_t x = (1u * 0x9E3779B1u) ^ ((uint32_t) note * 40503u);
            state = x ^ 0x9E3779B9u;
        }
        float next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The low 24 bits fit a float exactly, so the result lies in [0, 1) and never rounds
            // up to 1.
            return (float) (state & 0xFFFFFFu) / 16777216.0f;
        }
        uint32_t state;
    };

    struct Case
    {
        int type;
        bool slotLoaded;
        int drawsBeforePhases;  // Tops draws its pan first
        // Total draws after the first rendered sample. A loaded slot costs one more, and the pan
        // of Tops adds one at the front.
        int drawsAfterOneSample;
    };
    const Case cases[] = {
        { hiHat, false, 0, 6 + 1 },
        { hiHat, true, 0, 6 + 1 + 1 },
        { tops, false, 1, 1 + 6 + 1 },
        { tops, true, 1, 1 + 6 + 1 + 1 },
        { kick, true, 0, 6 + 1 + 1 },
    };

    for (const auto& c : cases)
    {
        DrumEngine d;
        if (c.slotLoaded)
            d.engine.slots[2] = makeSawSample();
        juce::AudioBuffer<float> one (2, 1);
        d.engine.process (one, noteOn (64), drumParameters (c.type), {});
        const auto& v = d.voice (0);

        Draws draws (64);
        for (int i = 0; i < c.drawsBeforePhases; ++i)
            draws.next();
        // Runs at once and advances the generator by three: the first two phases are thrown away
        // and the third is scaled to the 2048-sample table. It has to stay between the two loops,
        // since each draw depends on those before it.
        const double thirdPhase = [&]
        {
            draws.next();
            draws.next();
            return (double) draws.next() * 2048.0;
        }();
        // Catches up with the voice: for Tops with a loaded slot, 9 draws in all less the 4
        // already made leaves 5. The states match only if both sides made the same number.
        for (int i = c.drawsBeforePhases + 3; i < c.drawsAfterOneSample; ++i)
            draws.next();

        EXPECT_EQ (v.rngState, draws.state) << c.type << " slot " << c.slotLoaded;
        // A swept body never moves its third partial; the others have moved by one sample.
        const double step = c.type == kick ? 0.0 : v.drum.partialRatio[2] * v.drum.baseFrequency * 2048.0 / rate;
        EXPECT_NEAR (v.drum.partialPhase[2], std::fmod (thirdPhase + step, 2048.0), 1.0e-9) << c.type;
        EXPECT_EQ (v.drum.sampleSlot, c.slotLoaded ? 2 : -1);
    }
}

TEST (DrumVoice, HitsRingOnAfterTheTypeChangesAndMelodicNotesMayStealThem)
{
    DrumEngine d;
    auto drums = drumParameters (kick);
    // Keeps all twelve hits sounding until the melodic note arrives, so that it has to steal a
    // voice instead of finding a free one.
    drums.decay = 5.0f;
    juce::MidiBuffer twelve;
    for (int n = 0; n < FusionEngine::numVoices; ++n)
        twelve.addEvent (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8) 100), 0);
    processBlock (d.engine, twelve, drums);

    // The qualified name is needed: inside its own initialiser, a plain `lead` would mean the
    // variable being declared.
    auto lead = drumParameters (SoundType::lead);
    processBlock (d.engine, {}, lead);
    EXPECT_EQ (d.inspector.activeVoiceCount(), FusionEngine::numVoices);
    EXPECT_EQ (d.voice (0).drumType, kick);

    // Every hit counts as releasing: the new note takes the oldest of them.
    processBlock (d.engine, noteOn (80), lead);
    EXPECT_EQ (d.voice (0).note, 80);
    // -1 marks a melodic voice. The stolen voice must drop its drum type or it would go on as a
    // hit, while its neighbour, checked next, stays a kick.
    EXPECT_EQ (d.voice (0).drumType, -1);
    EXPECT_EQ (d.voice (1).drumType, kick);
}
