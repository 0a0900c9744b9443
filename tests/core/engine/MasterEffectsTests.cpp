/*
 * Checks the master chain stage by stage, then as a whole. The gate, crush and limiter tests
 * mostly call their stage directly on raw channel pointers, while the echo, output and reverb
 * tests go through applyEffects, which changes the buffer in place. MasterEffects keeps state
 * between calls (gate gain, held crush sample, echo lines, output ramp), so most cases build a new
 * chain, and those that need a steady output gain run settle first. The FusionEngineChain tests
 * reach the same effects through a complete engine with a note or a style.
 */
#include "core/engine/MasterEffects.h"
#include "core/generator/StyleTable.h"
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** Every effect at its zero, Lead type, 0 dB: what a neutral chain sees. */
ParameterSnapshot neutralParams()
{
    ParameterSnapshot p;
    p.type = SoundType::lead;
    p.gate = 0.0f;
    p.crush = 0.0f;
    p.echo = 0.0f;
    p.space = 0.0f;
    p.volume = 0.0f;
    return p;
}

// A stereo buffer with both channels set to one value. The fill is needed because
// juce::AudioBuffer leaves the samples of a new buffer undefined. The pointers from left() and
// right() are valid only while the block lives.
struct StereoBlock
{
    explicit StereoBlock (int length, float value = 0.0f) : buffer (2, length)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, length);
    }

    float* left() { return buffer.getWritePointer (0); }
    float* right() { return buffer.getWritePointer (1); }
    int size() const { return buffer.getNumSamples(); }

    juce::AudioBuffer<float> buffer;
};

/** Runs silence through the chain long enough for the output ramp and the reverb's own
    parameter ramps to settle. */
void settle (MasterEffects& fx, const ParameterSnapshot& p, float trimDb = 0.0f)
{
    // 200 blocks of 512 are 102400 samples, more than 2 s at 48000 Hz, against an output ramp of
    // 30 ms. As the input is silence, the echo lines hold nothing that could leak into the
    // measurement afterwards.
    for (int i = 0; i < 200; ++i)
    {
        StereoBlock block (512);
        fx.applyEffects (block.buffer, p, 120.0, trimDb);
    }
}

// The share of the remaining distance the gate gain covers per sample, for a time constant of 3
// ms. At 48000 Hz that is 144 samples and a coefficient of about 0.00692. The exponential is taken
// in double and rounded once, since the tests compare for equality.
float expectedGateCoefficient (double rate) { return (float) (1.0 - std::exp (-1.0 / (0.003 * rate))); }
} // namespace

TEST (MasterEffectsGate, CoefficientIsThreeMillisecondsAfterPrepareAndStartsAsOneHundredth)
{
    MasterEffects fx;
    EXPECT_EQ (fx.getGateCoefficient(), 0.01f);

    // The same chain goes through all three rates, so each prepare must also put the gate gain
    // back to 1. Otherwise the second rate would start from the gain the first one left behind.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        fx.prepare (rate);
        EXPECT_EQ (fx.getGateCoefficient(), expectedGateCoefficient (rate)) << rate;

        // One sample of a fully closed step moves the gain from 1 by exactly one coefficient.
        StereoBlock block (1, 1.0f);
        fx.applyGate (block.left(), block.right(), 1, 0.0, 0.0, 1.0f, 0);
        EXPECT_EQ (block.left()[0], 1.0f + (0.0f - 1.0f) * expectedGateCoefficient (rate));
        EXPECT_EQ (block.right()[0], block.left()[0]);
    }
}

TEST (MasterEffectsGate, ZeroAmountAtRestLeavesTheSignalUntouched)
{
    MasterEffects fx;
    fx.prepare (48000.0);
    StereoBlock block (64, 0.37f);
    // Pattern 0 closes all the steps, so a gate that ignored its amount of 0 would show here. Beat
    // 0.6 lies in the middle of a sixteenth, and the last argument but two is the beats per sample
    // at 120 bpm.
    fx.applyGate (block.left(), block.right(), 64, 0.6, 1.0 / 24000.0, 0.0f, 0);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (block.left()[i], 0.37f);
    EXPECT_EQ (fx.getGateGain(), 1.0f);
}

TEST (MasterEffectsGate, ClosedPatternSettlesAtSilence)
{
    MasterEffects fx;
    fx.prepare (48000.0);
    const double bps = 120.0 / 60.0 / 48000.0;
    StereoBlock block (4800, 1.0f);
    // 4800 samples are about 33 time constants of 144 samples, which leaves far less than the
    // 1.0e-6 allowed.
    fx.applyGate (block.left(), block.right(), block.size(), 0.0, bps, 1.0f, 0);
    EXPECT_LT (block.left()[block.size() - 1], 1.0e-6f);
    EXPECT_LT (fx.getGateGain(), 1.0e-6f);
}

TEST (MasterEffectsGate, OpenPatternDipsForTheLastThirtyPercentOfEachSixteenth)
{
    // 120 bpm at 48000 Hz: a sixteenth is 6000 samples, the open part 4200 of them.
    MasterEffects fx;
    fx.prepare (48000.0);
    const double bps = 120.0 / 60.0 / 48000.0;
    StereoBlock block (24000, 1.0f);
    fx.applyGate (block.left(), block.right(), block.size(), 0.0, bps, 1.0f, -1);

    // The pattern -1 has all 16 bits set. The first sixteenth is left out because its gain starts
    // at 1; the later ones must climb back from the dip of the one before, and have 4200 samples,
    // about 29 time constants, to do so.
    for (int sixteenth = 1; sixteenth < 4; ++sixteenth)
    {
        const int start = sixteenth * 6000;
        EXPECT_NEAR (block.left()[start + 4199], 1.0f, 1.0e-5f) << sixteenth;
        EXPECT_NEAR (block.left()[start + 5999], 0.3f, 1.0e-5f) << sixteenth;
        // 100 samples into the dip the gain is about 0.3 + 0.7 * exp (-100 / 144) = 0.65. On the
        // dip's first sample, checked next, it has barely left 1.
        EXPECT_LT (block.left()[start + 4300], 0.9f) << "the dip is smoothed, not a jump";
        EXPECT_GT (block.left()[start + 4200], 0.95f);
    }
}

TEST (MasterEffectsGate, StepsFollowTheirBitsIncludingTheTopOneAndNegativeBeats)
{
    struct Case
    {
        int16_t pattern;
        double beat;      // start of the observed sixteenth
        bool open;
    };
    // The step is the beat times 4, rounded down and wrapped to 0..15: 3.75 gives 15, 4.0 gives 16
    // and so 0, -0.25 gives -1 and so 15. At 4.0e12 the sixteenth count is far beyond a 32-bit
    // int, but 1.6e13 is a multiple of 16, so the row still means step 15.
    const Case cases[] = {
        { (int16_t) 0x8000, 3.75, true },   // step 15 is the sign bit of the signed mask
        { (int16_t) 0x8000, 3.5, false },   // step 14
        { (int16_t) 0x7fff, 3.75, false },
        { (int16_t) 0x0001, 4.0, true },    // the next bar starts again at step 0
        { (int16_t) 0x8000, -0.25, true },  // a negative beat wraps to step 15
        { (int16_t) 0x0002, 0.25, true },
        { (int16_t) 0x0002, 0.5, false },
        { (int16_t) 0x8000, 4.0e12 + 3.75, true },  // a very late beat still finds its step
        { (int16_t) 0x0001, std::numeric_limits<double>::quiet_NaN(), true }, // a broken tempo counts as step 0
    };

    for (const auto& c : cases)
    {
        MasterEffects fx;
        fx.prepare (48000.0);
        const double bps = 120.0 / 60.0 / 48000.0;
        // Observe the first 60 % of the sixteenth: long enough to settle, short of the dip.
        StereoBlock block (3600, 1.0f);
        fx.applyGate (block.left(), block.right(), block.size(), c.beat, bps, 1.0f, c.pattern);
        const float last = block.left()[block.size() - 1];
        // The gain starts at 1, so an open step must simply stay there, while a closed one has 25
        // time constants to fall.
        if (c.open)
            EXPECT_NEAR (last, 1.0f, 1.0e-6f) << c.pattern << " at " << c.beat;
        else
            EXPECT_LT (last, 1.0e-6f) << c.pattern << " at " << c.beat;
    }
}

TEST (MasterEffectsGate, TurningTheGateOffGlidesBackToOneBeforeSwitchingOff)
{
    MasterEffects fx;
    fx.prepare (48000.0);
    StereoBlock closed (4800, 1.0f);
    fx.applyGate (closed.left(), closed.right(), closed.size(), 0.0, 0.0, 1.0f, 0);

    StereoBlock glide (64, 1.0f);
    // The amount drops to 0 while the gain is almost 0. Switching off at once would jump to full
    // level; instead the first sample is only one coefficient, about 0.007, above silence.
    fx.applyGate (glide.left(), glide.right(), glide.size(), 0.0, 0.0, 0.0f, 0);
    EXPECT_LT (glide.left()[0], 0.01f);
    for (int i = 1; i < glide.size(); ++i)
        ASSERT_GT (glide.left()[i], glide.left()[i - 1]);

    StereoBlock rest (4800, 1.0f);
    fx.applyGate (rest.left(), rest.right(), rest.size(), 0.0, 0.0, 0.0f, 0);
    EXPECT_NEAR (fx.getGateGain(), 1.0f, 0.0001f);

    // Once the glide has arrived, the next step switches the stage off and snaps the gain to 1.
    StereoBlock after (64, 0.5f);
    // In float, an approach by a fixed share of the remaining distance can stall just short of 1.
    // Without the final snap the signal would stay slightly scaled, and the exact comparisons
    // below would fail.
    fx.applyGate (after.left(), after.right(), after.size(), 0.0, 0.0, 0.0f, 0);
    EXPECT_EQ (fx.getGateGain(), 1.0f);
    EXPECT_EQ (after.left()[0], 0.5f);
}

TEST (MasterEffectsCrush, FullCrushHoldsSixteenSamplesOnElevenLevels)
{
    MasterEffects fx;
    const int length = 64;
    StereoBlock block (length);
    std::vector<float> input ((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        input[(size_t) i] = 0.9f * std::sin (0.05f * (float) i);
        block.left()[i] = input[(size_t) i];
        block.right()[i] = -input[(size_t) i];
    }
    fx.applyCrush (block.left(), block.right(), length, 1.0f);

    // About 11.31 levels per unit. The first held input, sample 15, is 0.9 * sin (0.75) = 0.6135;
    // times 11.31 it is 6.94, rounds to 7 and comes out as 0.6187.
    const float levels = std::pow (2.0f, 3.5f);
    for (int i = 0; i < length; ++i)
    {
        // The phase steps by 1/16 and first reaches 1 on sample 15; before that the hold is 0.
        const int heldFrom = i < 15 ? -1 : 15 + 16 * ((i - 15) / 16);
        const float held = heldFrom < 0 ? 0.0f : std::round (levels * input[(size_t) heldFrom]) / levels;
        // Fully wet: the sample moves all the way onto the held value.
        const float x = input[(size_t) i];
        // Written out as a mix instead of just the held value, because x + (held - x) can differ
        // from held by a rounding step and the comparison is exact. The right channel is the
        // mirror image, as std::round is symmetric around zero.
        ASSERT_EQ (block.left()[i], x + (held - x) * 1.0f) << i;
        ASSERT_EQ (block.right()[i], -x + (-held + x) * 1.0f) << i;
    }
}

TEST (MasterEffectsCrush, BelowOneThousandthIsBypassed)
{
    MasterEffects fx;
    StereoBlock block (32, 0.123456f);
    fx.applyCrush (block.left(), block.right(), 32, 0.00099f);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (block.left()[i], 0.123456f);
}

TEST (MasterEffectsEcho, DelayIsADottedEighthInsideTheLine)
{
    struct Case
    {
        double rate, bpm;
        int delay;
    };
    // A dotted eighth is 0.75 of a beat: at 120 bpm 0.375 s, or 18000 samples at 48000 Hz. At 40
    // bpm the result is 49612.5 and the half is cut off. At 18 bpm it is exactly 2.5 s, 110250
    // samples, the first delay that has to be shortened.
    const Case cases[] = {
        { 48000.0, 120.0, 18000 },
        { 44100.0, 40.0, 49612 },
        { 44100.0, 18.0, 110249 },  // the line holds 2.5 s; longer delays stop one short of it
        { 44100.0, 1.5, 110249 },
    };
    for (const auto& c : cases)
    {
        MasterEffects fx;
        fx.prepare (c.rate);
        EXPECT_EQ (fx.getEchoDelaySamples (c.bpm), c.delay) << c.rate << " " << c.bpm;
    }
}

TEST (MasterEffectsEcho, LinesAreSizedBeforeAnyPrepare)
{
    MasterEffects fx;
    // 2.5 s at 44100 Hz, the length used until a prepare sets another rate.
    EXPECT_EQ (fx.getEchoLength(), 110250);

    ParameterSnapshot p = neutralParams();
    p.echo = 1.0f;
    StereoBlock block (512, 0.1f);
    fx.applyEffects (block.buffer, p, 120.0, 0.0f);
    EXPECT_TRUE (std::isfinite (block.left()[511]));
}

TEST (MasterEffectsEcho, FirstRepeatIsLeftAfterOneDelayThenRightAfterTwo)
{
    struct Case
    {
        int type;
        float echo;
        float wet;
    };
    // The wet level is 0.55 times the echo amount, for the lead and the kick alike. With echo 1
    // the feedback is 0.75, so the input of 0.3 returns as 0.165 on the left at sample 18000 and
    // as 0.12375 on the right at 36000. With echo 0 both repeats must be exactly silent.
    const Case cases[] = {
        { SoundType::lead, 1.0f, 0.55f },
        { SoundType::kick, 0.5f, 0.275f },
        { SoundType::lead, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        MasterEffects fx;
        fx.prepare (48000.0);
        ParameterSnapshot p = neutralParams();
        p.type = c.type;
        p.echo = c.echo;
        settle (fx, p);

        const int delay = 18000;
        const float feedback = std::min (0.88f, 0.3f + 0.45f * c.echo);
        StereoBlock block (2 * delay + 1);
        block.left()[0] = 0.6f; // enters the echo as the mono sum 0.3
        fx.applyEffects (block.buffer, p, 120.0, 0.0f);

        EXPECT_FLOAT_EQ (block.left()[0], 0.6f);
        EXPECT_FLOAT_EQ (block.left()[delay], c.wet * 0.3f) << c.type << " " << c.echo;
        EXPECT_EQ (block.right()[delay], 0.0f);
        EXPECT_EQ (block.left()[2 * delay], 0.0f);
        EXPECT_FLOAT_EQ (block.right()[2 * delay], c.wet * 0.3f * feedback);
        EXPECT_EQ (block.left()[delay - 1], 0.0f);
        EXPECT_EQ (block.left()[delay + 1], 0.0f);
    }
}

TEST (MasterEffectsOutput, GainIsHalfTheTrimPlusVolume)
{
    struct Case
    {
        float trimDb, volumeDb, gain;
    };
    // Trim and volume add up in dB before the conversion: 9 - 6 = 3 dB gives 0.5 * 1.4125, about
    // 0.706. A sum of -100 dB or less counts as silence, so the last two rows expect exactly 0,
    // not a tiny gain.
    const Case cases[] = {
        { 0.0f, -30.0f, 0.5f * std::pow (10.0f, -1.5f) },
        { 9.0f, -6.0f, 0.5f * std::pow (10.0f, 3.0f / 20.0f) },
        { 4.0f, 6.0f, 0.5f * std::pow (10.0f, 0.5f) },
        { -70.0f, -30.0f, 0.0f },
        { -90.0f, -30.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        MasterEffects fx;
        fx.prepare (48000.0);
        ParameterSnapshot p = neutralParams();
        p.volume = c.volumeDb;
        settle (fx, p, c.trimDb);
        EXPECT_FLOAT_EQ (fx.getOutputGain(), c.gain) << c.trimDb << " " << c.volumeDb;
    }
    EXPECT_NEAR (0.5f * std::pow (10.0f, -1.5f), 0.0158f, 0.0001f);
}

TEST (MasterEffectsOutput, NeutralChainIsExactlyUnityUpToPointEight)
{
    MasterEffects fx;
    fx.prepare (44100.0);
    const auto p = neutralParams();
    settle (fx, p);

    juce::Random random (7);
    for (int blockIndex = 0; blockIndex < 20; ++blockIndex)
    {
        StereoBlock block (480);
        std::vector<float> inLeft ((size_t) block.size()), inRight ((size_t) block.size());
        for (int i = 0; i < block.size(); ++i)
        {
            // The inputs stay within 0.8, where the limiter still passes samples unchanged, and
            // every seventh right sample sits exactly on that edge.
            inLeft[(size_t) i] = block.left()[i] = (random.nextFloat() * 2.0f - 1.0f) * 0.8f;
            inRight[(size_t) i] = block.right()[i] = i % 7 == 0 ? 0.8f : -0.8f * random.nextFloat();
        }
        fx.applyEffects (block.buffer, p, 120.0, 0.0f);
        for (int i = 0; i < block.size(); ++i)
        {
            ASSERT_EQ (block.left()[i], inLeft[(size_t) i]);
            ASSERT_EQ (block.right()[i], inRight[(size_t) i]);
        }
    }
}

TEST (MasterEffectsOutput, NewChainFadesInOverThirtyMilliseconds)
{
    struct Case
    {
        double rate;   // 0 = never prepared
        int rampSamples;
    };
    // The ramp is 0.03 s at the chain's rate, and an unprepared chain counts at 44100 Hz: 1323
    // samples.
    const Case cases[] = { { 0.0, 1323 }, { 48000.0, 1440 }, { 96000.0, 2880 } };

    for (const auto& c : cases)
    {
        MasterEffects fx;
        if (c.rate > 0.0)
            fx.prepare (c.rate);
        EXPECT_EQ (fx.getOutputGain(), 0.0f);

        StereoBlock block (c.rampSamples + 10, 0.25f);
        fx.applyEffects (block.buffer, neutralParams(), 120.0, 0.0f);
        EXPECT_LT (block.left()[0], 0.001f);
        for (int i = 1; i < c.rampSamples; ++i)
            ASSERT_GT (block.left()[i], block.left()[i - 1]) << i;
        EXPECT_FLOAT_EQ (block.left()[c.rampSamples - 1], 0.25f);
        // A gain of 0.5 is the neutral setting: as the line above shows, the input of 0.25 leaves
        // the chain at 0.25.
        EXPECT_EQ (fx.getOutputGain(), 0.5f);

        // A later prepare keeps the reached gain instead of fading in again.
        fx.prepare (44100.0);
        EXPECT_EQ (fx.getOutputGain(), 0.5f);
    }
}

TEST (MasterEffectsLimiter, CeilingAndInvalidSamples)
{
    struct Case
    {
        float in, out;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Above 0.8 the excess is bent into the remaining 0.2: for 0.9 it is tanh (0.1 / 0.2) * 0.2 =
    // 0.0924, giving 0.8924. NaN and both infinities become 0 instead of the ceiling.
    const Case cases[] = {
        { 0.8f, 0.8f },
        { -0.5f, -0.5f },
        { 0.9f, 0.8f + 0.2f * std::tanh (0.5f) },
        { -0.9f, -(0.8f + 0.2f * std::tanh (0.5f)) },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { inf, 0.0f },
        { -inf, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MasterEffects::softLimit (c.in), c.out) << c.in;

    EXPECT_NEAR (MasterEffects::softLimit (0.9f), 0.8924f, 0.0001f);
    for (float loud : { 5.0f, 1.0e30f, std::numeric_limits<float>::max() })
    {
        const float y = MasterEffects::softLimit (loud);
        EXPECT_TRUE (std::isfinite (y));
        EXPECT_LE (y, 1.0f);
        EXPECT_GT (y, 0.99f);
        EXPECT_EQ (MasterEffects::softLimit (-loud), -y);
    }
}

TEST (MasterEffectsLimiter, ChainTurnsInvalidInputIntoSilence)
{
    MasterEffects fx;
    fx.prepare (48000.0);
    settle (fx, neutralParams());
    StereoBlock block (4, 0.5f);
    block.left()[1] = std::numeric_limits<float>::quiet_NaN();
    block.right()[2] = std::numeric_limits<float>::infinity();
    fx.applyEffects (block.buffer, neutralParams(), 120.0, 0.0f);
    // The neighbours of the two invalid samples must stay finite too, so neither value may linger
    // in the chain and spoil what follows.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (std::isfinite (block.left()[i]));
        EXPECT_TRUE (std::isfinite (block.right()[i]));
        EXPECT_LE (std::abs (block.left()[i]), 1.0f);
    }
    EXPECT_EQ (block.left()[1], 0.0f);
    EXPECT_EQ (block.right()[2], 0.0f);
}

TEST (FusionEngineChain, OutputGainTakesTheLoudnessTrimOfTypeAndStyle)
{
    struct Case
    {
        int type;
        const char* style;
        float volume;
        float trimDb;
    };
    // trimDb is the expected sum of the type's and the style's trim. "Alien" appears twice to show
    // the difference: the kick keeps its own 9 dB, while the Bass gets 4 + 8 = 12 dB. With a
    // volume of -6 dB that makes 6 dB.
    const Case cases[] = {
        { SoundType::kick, "Alien", -6.0f, 9.0f },   // drums ignore the style
        { SoundType::lead, "Free", 0.0f, 0.0f },
        { 0, "Alien", -6.0f, 12.0f },         // Bass 4 dB plus the style's 8
        { 5, "Minimal", -30.0f, 2.0f },       // Keys
    };
    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (48000.0);
        auto p = enginetest::plainParameters();
        p.type = c.type;
        p.style = getStyleNames().indexOf (c.style);
        p.volume = c.volume;
        EXPECT_EQ (FusionEngineInspector (engine).effects().getOutputGain(), 0.0f) << "a new engine fades in";
        // 100 ms, well past the fade-in of 30 ms, so the gain read next is the final one.
        enginetest::renderLeft (engine, p, 4800);
        EXPECT_FLOAT_EQ (FusionEngineInspector (engine).effects().getOutputGain(),
                         0.5f * std::pow (10.0f, (c.trimDb + c.volume) / 20.0f))
            << c.type << " " << c.style;
    }
}

TEST (FusionEngineChain, ClosedGateSilencesARingingHit)
{
    auto render = [] (float gate)
    {
        FusionEngine engine;
        engine.prepare (48000.0);
        auto p = enginetest::plainParameters();
        p.type = SoundType::kick;
        p.decay = 2.0f;
        p.gate = gate;
        // Both runs use the closed pattern and differ only in the gate amount. The open run proves
        // that the hit is still ringing between 100 and 200 ms, so silence in the other run comes
        // from the gate.
        p.gatePattern = 0;
        enginetest::processBlock (engine, enginetest::noteOn (36), p);
        return enginetest::renderLeft (engine, p, 9600);
    };
    const auto open = render (0.0f);
    const auto closed = render (1.0f);
    EXPECT_GT (enginetest::rms (open, 4800, 4800), 0.01f);
    EXPECT_LT (enginetest::rms (closed, 4800, 4800), 1.0e-5f);
}

TEST (MasterEffectsCrush, HoldAndPhaseCarryAcrossBlocks)
{
    MasterEffects whole, split;
    StereoBlock one (40), parts (40);
    for (int i = 0; i < 40; ++i)
    {
        one.left()[i] = parts.left()[i] = 0.02f * (float) i - 0.4f;
        one.right()[i] = parts.right()[i] = 0.3f;
    }
    whole.applyCrush (one.left(), one.right(), 40, 0.7f);
    // The 40 samples are cut at 13, and the second call must go on with the held sample and phase
    // of the first. The rising left input makes a hold taken at another sample visible.
    split.applyCrush (parts.left(), parts.right(), 13, 0.7f);
    split.applyCrush (parts.left() + 13, parts.right() + 13, 27, 0.7f);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ (one.left()[i], parts.left()[i]) << i;
}

TEST (MasterEffectsReverb, OnlyARealMoveOfSpaceRetunesTheReverb)
{
    struct Case
    {
        float secondSpace;
        bool sameAsSteady;
    };
    // Moves of 0 and 0.0015 must leave the output identical to the last bit, while one of 0.003
    // must change it. The first row also shows that two runs with the same settings agree.
    const Case cases[] = { { 0.5f, true }, { 0.5015f, true }, { 0.503f, false } };
    // "space" also feeds the echo, but its first repeat (22050 samples) lies beyond these blocks.

    auto render = [] (float secondSpace)
    {
        MasterEffects fx;
        fx.prepare (44100.0);
        ParameterSnapshot p = neutralParams();
        p.space = 0.5f;
        StereoBlock first (2048);
        first.left()[0] = 0.5f;
        // The impulse in the first block starts a reverb tail. The second block has silent input,
        // so what it returns is that tail under the new setting.
        fx.applyEffects (first.buffer, p, 120.0, 0.0f);
        p.space = secondSpace;
        StereoBlock second (2048);
        fx.applyEffects (second.buffer, p, 120.0, 0.0f);
        return std::vector<float> (second.left(), second.left() + second.size());
    };

    const auto steady = render (0.5f);
    for (const auto& c : cases)
        EXPECT_EQ (render (c.secondSpace) == steady, c.sameAsSteady) << c.secondSpace;
}
