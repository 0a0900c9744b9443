/*
 * Plays notes through a FusionEngine and checks what its voices do: envelope fades and edits,
 * oscillator phases, grains, soft clipping and panning. An engine test calls prepare, fills slots
 * if it needs grains, sends a note with processBlock, then measures the left channel by rms or
 * reads voice state through FusionEngineInspector. The parameters go in with each block, so an
 * edit reaches the engine with the next block rendered. The VoiceFilter tests at the end need no
 * engine and compare the filter with std::tan and with its own single-float result.
 */
#include "core/engine/FloatLanes.h"
#include "core/engine/VoiceFilter.h"
#include "support/EngineTestFixtures.h"
#include "support/FusionEngineInspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace enginetest;

namespace
{
constexpr double rate = 44100.0;
constexpr int window = 441; // 10 ms

int samples (double seconds) { return (int) (seconds * rate); }

bool allFinite (const std::vector<float>& x)
{
    return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
}
} // namespace

// The release should fall in a straight line from the level at the note-off, so half of it is left
// after 0.15 s of the 0.3 s. Sustain must not matter: a rate derived from it would be zero for
// sustain 0, and the note would never end.
TEST (FusionEngineVoice, AReleasedNoteFadesOverTheReleaseTimeWithoutACut)
{
    struct Case { const char* name; float sustain; float decay; float sustainWhileReleasing; };
    // In the second row the 2 s decay has covered only about a tenth of its way when the note is
    // released after 0.2 s, so the note is still loud although its sustain is 0.
    const Case cases[] = {
        { "sustain 0.5", 0.5f, 0.05f, 0.5f },
        { "sustain 0, released during the decay", 0.0f, 2.0f, 0.0f },
        { "sustain edited to 0 while releasing", 0.5f, 0.05f, 0.0f },
        { "sustain edited upwards while releasing", 0.2f, 0.05f, 1.0f },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (rate);
        auto params = plainParameters();
        params.sustain = c.sustain;
        params.decay = c.decay;
        params.release = 0.3f;

        processBlock (engine, noteOn (69), params);
        const auto held = renderLeft (engine, params, samples (0.2), 64);
        processBlock (engine, noteOff (69), params);
        params.sustain = c.sustainWhileReleasing;
        const auto released = renderLeft (engine, params, samples (0.5), 64);

        const float before = rms (held, (int) held.size() - window, window);
        ASSERT_GT (before, 0.01f) << c.name;
        EXPECT_GT (rms (released, 0, window), 0.8f * before) << c.name << ": cut at the note-off";
        // The window is centred on half the release and holds about 4.4 cycles of note 69 (440
        // Hz). The limits around 0.5 leave room for where it falls in the waveform.
        const float halfway = rms (released, samples (0.15) - window / 2, window);
        EXPECT_GT (halfway, 0.35f * before) << c.name;
        EXPECT_LT (halfway, 0.65f * before) << c.name;
        EXPECT_GT (rms (released, samples (0.27), window), 0.0f) << c.name << ": ended before the release time";
        EXPECT_EQ (rms (released, samples (0.33), window), 0.0f) << c.name << ": still sounding after the release";
        EXPECT_EQ (FusionEngineInspector (engine).activeVoiceCount(), 0) << c.name;
    }
}

TEST (FusionEngineVoice, EnvelopeEditsReachAHeldNote)
{
    FusionEngine engine;
    engine.prepare (rate);
    auto params = plainParameters();
    params.decay = 0.01f;
    params.sustain = 1.0f;

    processBlock (engine, noteOn (69), params);
    const auto loud = renderLeft (engine, params, samples (0.1), 64);
    params.sustain = 0.25f;
    const auto quiet = renderLeft (engine, params, samples (0.1), 64);

    // Dividing the two levels cancels the oscillator's own loudness and leaves the ratio of the
    // sustains, 0.25 / 1. The windows start 50 ms in, five times the decay, when the move to the
    // new sustain is over.
    EXPECT_NEAR (rms (quiet, samples (0.05), window) / rms (loud, samples (0.05), window), 0.25f, 0.03f);
}

TEST (FusionEngineVoice, AReleaseEditReachesAReleasingNoteFromItsLevel)
{
    // The note is released, and 0.25 s later the release time changes: from the level the note has
    // reached, it now fades over the new time.
    struct Case { const char* name; float release, newRelease, sustain; double soundingAt, silentBy; };
    // Times count from the edit. In the "longer" row only 0.25 s of the old release was left, so
    // sound at 1.5 s can only come from the new time of 4 s, and silence is checked just after
    // that, at 4.1 s.
    const Case cases[] = {
        { "shorter", 4.0f, 0.1f, 0.5f, 0.08, 0.12 },
        { "longer", 0.5f, 4.0f, 0.5f, 1.5, 4.1 },
        { "shorter with sustain 0", 4.0f, 0.1f, 0.0f, 0.08, 0.12 },
    };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (rate);
        auto params = plainParameters();
        params.sustain = c.sustain;
        params.decay = 2.0f;
        params.release = c.release;

        processBlock (engine, noteOn (69), params);
        renderLeft (engine, params, samples (0.2), 64);
        processBlock (engine, noteOff (69), params);
        const auto before = renderLeft (engine, params, samples (0.25), 64);
        params.release = c.newRelease;
        const auto after = renderLeft (engine, params, samples (4.5), 64);

        const float level = rms (before, (int) before.size() - window, window);
        ASSERT_GT (level, 0.01f) << c.name;
        // With the new release of 0.1 s the level already falls by a tenth inside this 10 ms
        // window, about 5 % on average, which still fits the 10 % allowed.
        EXPECT_GT (rms (after, 0, window), 0.9f * level) << c.name << ": the level jumped at the edit";
        EXPECT_LT (rms (after, 0, window), 1.1f * level) << c.name << ": the level jumped at the edit";
        EXPECT_GT (rms (after, samples (c.soundingAt) - window, window), 0.0f) << c.name << ": ended too soon";
        EXPECT_EQ (rms (after, samples (c.silentBy), window), 0.0f) << c.name << ": still sounding";
    }
}

TEST (FusionEngineVoice, ARetriggeredReleasingNoteContinuesFromItsLevel)
{
    struct Case { const char* name; float sustainAtRetrigger; float releaseAtRetrigger; };
    const Case cases[] = { { "same settings", 0.5f, 1.0f }, { "sustain now 0", 0.0f, 1.0f },
                           { "release now 0", 0.5f, 0.0f }, { "longer release", 0.5f, 3.0f } };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (rate);
        auto params = plainParameters();
        params.attack = 0.2f;
        params.sustain = 0.5f;
        params.decay = 0.05f;
        params.release = 1.0f;
        const FusionEngineInspector inspect (engine);

        processBlock (engine, noteOn (69), params);
        renderLeft (engine, params, samples (0.5), 64);
        processBlock (engine, noteOff (69), params);
        renderLeft (engine, params, samples (0.1), 64);
        // getNextSample moves an envelope on, so it is called on a copy and the voice's own
        // envelope stays where it was. After 0.1 s of a 1 s release from 0.5 the level is about
        // 0.45.
        juce::ADSR releasing = inspect.voice (0).ampEnv;
        const float levelBefore = releasing.getNextSample();
        ASSERT_GT (levelBefore, 0.1f) << c.name;

        params.sustain = c.sustainAtRetrigger;
        params.release = c.releaseAtRetrigger;
        // Only one sample is rendered: an attack of 0.2 s climbs about 0.0001 per sample, so an
        // envelope restarted from silence would still be near 0 in the check below.
        processBlock (engine, noteOn (69), params, 1);

        // The attack restarts from where the release had got to, not from silence.
        juce::ADSR retriggered = inspect.voice (0).ampEnv;
        EXPECT_GT (retriggered.getNextSample(), 0.9f * levelBefore) << c.name;
        EXPECT_FALSE (inspect.voice (0).releasing) << c.name;
    }
}

TEST (FusionEngineVoice, AVeryHighNoteKeepsItsPhasesInTheTable)
{
    struct Case { const char* name; float detune; };
    const Case cases[] = { { "octave +2, note 127, full bend", 0.0f },
                           { "a non-finite detune", std::numeric_limits<float>::quiet_NaN() } };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (rate);
        auto params = plainParameters();
        // Note 127 is about 12544 Hz, two octaves up 50175 Hz. At 44100 Hz that is a step of 2330
        // places in a table of 2048, even before the bend. Taking off one table length is then not
        // enough to wrap: 2000 + 2330 - 2048 = 2282 is still outside.
        params.octave = 2;
        params.unison = 3;
        params.detune = c.detune;
        params.sub = 1.0f;
        const FusionEngineInspector inspect (engine);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 100), 0);
        processBlock (engine, midi, params, 512);
        const auto out = renderLeft (engine, params, 2048);

        const auto& v = inspect.voice (0);
        // A NaN detune has no increment worth checking. The range checks below still apply and
        // also catch a NaN phase, because comparisons with NaN are false.
        if (std::isfinite (c.detune))
        {
            EXPECT_GT (v.increment[0], 2048.0) << c.name;
        }
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_GE (v.phase[(std::size_t) j], 0.0) << c.name;
            EXPECT_LT (v.phase[(std::size_t) j], 2048.0) << c.name;
        }
        EXPECT_GE (v.subPhase, 0.0) << c.name;
        EXPECT_LT (v.subPhase, 1.0) << c.name;
        EXPECT_TRUE (allFinite (out)) << c.name;
    }
}

TEST (FusionEngineVoice, WithoutTextureTheVoiceDrawsNoRandomNumbers)
{
    struct Case { const char* name; float texture; bool loaded; bool draws; };
    const Case cases[] = { { "texture 0", 0.0f, true, false }, { "no slot loaded", 1.0f, false, false },
                           { "texture with a slot", 0.5f, true, true } };

    for (const auto& c : cases)
    {
        FusionEngine engine;
        engine.prepare (rate);
        if (c.loaded)
            engine.slots[1] = makeSawSample();
        auto params = plainParameters();
        params.texture = c.texture;
        const FusionEngineInspector inspect (engine);

        processBlock (engine, noteOn (60), params, 1);
        // Read after the note's first sample, so numbers drawn while the note starts do not count,
        // only those of the 4096 samples that follow.
        const auto state = inspect.voice (0).rngState;
        renderLeft (engine, params, 4096);
        EXPECT_EQ (inspect.voice (0).rngState != state, c.draws) << c.name;
    }
}

TEST (FusionEngineVoice, FullTextureIsGrainsAndSubOnly)
{
    FusionEngine engine;
    engine.prepare (rate);
    auto silent = makeSample ([] (int, int k) { return 1.0f / (float) k; }, 0.0f, 44100);
    // Only the audio of the copy is zeroed, and the rest of the analysis of the 1/k harmonics
    // stays. Oscillators still playing at full texture would therefore be heard, while grains read
    // exact zeros.
    auto quiet = std::make_shared<pk::AnalyzedSample> (*silent);
    std::fill (quiet->audio.begin(), quiet->audio.end(), 0.0f);
    engine.slots[0] = quiet;
    auto params = plainParameters();
    params.texture = 1.0f;
    params.unison = 3;

    processBlock (engine, noteOn (60), params);
    const auto out = renderLeft (engine, params, 8192);
    EXPECT_EQ (rms (out, 0, 8192), 0.0f) << "the oscillators must be silent and the grains read silence";
}

TEST (FusionEngineVoice, GrainsLastTheGrainSizeAtTheSampleRate)
{
    // From 20 ms at Grain Size 0 to 400 ms at Grain Size 1, whole samples cut toward zero.
    struct Case { double rate; float grainSize; int length; };
    // The length is the grain time multiplied by the engine's rate: 0.02 s at 22050 Hz is 441, 0.4
    // s at 44100 Hz is 17640. These products are whole, so a calculation landing slightly below
    // one would lose a sample and fail.
    const Case cases[] = { { 44100.0, 0.0f, 882 }, { 22050.0, 0.0f, 441 }, { 48000.0, 0.0f, 960 },
                           { 44100.0, 1.0f, 17640 }, { 8000.0, 0.0f, 160 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        FusionEngine engine;
        engine.prepare (c.rate);
        engine.slots[0] = makeSawSample (44100, c.rate);
        auto params = plainParameters();
        params.texture = 1.0f;
        params.grainSize = c.grainSize;

        processBlock (engine, noteOn (60), params, 1); // the first grain starts on the note's first sample
        const auto& grain = FusionEngineInspector (engine).voice (0).grains[0];
        ASSERT_TRUE (grain.active);
        EXPECT_EQ (grain.length, c.length) << c.grainSize;
    }
}

TEST (FusionEngineVoice, GrainsStopWhenTheirSlotIsEmptiedOrShortened)
{
    FusionEngine engine;
    engine.prepare (rate);
    engine.slots[0] = makeSawSample (88200);
    auto params = plainParameters();
    params.texture = 1.0f;
    params.grainSize = 1.0f;
    params.position = 0.9f;
    const FusionEngineInspector inspect (engine);

    processBlock (engine, noteOn (60), params);
    renderLeft (engine, params, 8192);
    int active = 0;
    for (const auto& g : inspect.voice (0).grains)
        active += g.active ? 1 : 0;
    // With no grain running, the loops below would pass without checking anything.
    ASSERT_GT (active, 0);

    // A shorter sample in the slot: the grains reading beyond its end stop without reading on.
    engine.slots[0] = makeSawSample (100);
    processBlock (engine, {}, params, 1);
    for (const auto& g : inspect.voice (0).grains)
        if (g.active)
        {
            // A grain that read just below the end and then moved on by its rate may stand up to
            // one rate past sample 100, hence the allowance.
            EXPECT_LT (g.position, 100.0 + g.rate);
        }

    engine.slots[0] = nullptr;
    processBlock (engine, {}, params, 1);
    for (const auto& g : inspect.voice (0).grains)
        EXPECT_FALSE (g.active);
}

TEST (FusionEngineVoice, SoftClipAndPanKeepTheirShapes)
{
    struct ClipCase { float x; float y; };
    const ClipCase clips[] = { { 0.0f, 0.0f }, { 4.5f, 1.0161f }, { -4.5f, -1.0161f }, { 100.0f, 1.0161f }, { 0.001f, 0.001f } };
    for (const auto& c : clips)
        EXPECT_NEAR (FusionEngine::softClip (c.x), c.y, 1e-4f) << c.x;

    struct PanCase { float pan; float left; float right; };
    // The squares of the two gains add up to 2 at each position, so the centre leaves both
    // channels at 1 and a hard side gets sqrt (2). A pan outside -1 to 1 is held at the edge, as
    // -3 shows.
    const PanCase pans[] = { { 0.0f, 1.0f, 1.0f }, { -1.0f, std::sqrt (2.0f), 0.0f }, { 1.0f, 0.0f, std::sqrt (2.0f) }, { -3.0f, std::sqrt (2.0f), 0.0f } };
    for (const auto& c : pans)
    {
        float l = 0, r = 0;
        FusionEngine::equalPowerPan (c.pan, l, r);
        EXPECT_NEAR (l, c.left, 1e-6f) << c.pan;
        EXPECT_NEAR (r, c.right, 1e-6f) << c.pan;
        EXPECT_NEAR (l * l + r * r, 2.0f, 1e-5f) << c.pan;
    }
}

// The filter's own tangent stands in for std::tan: over every cutoff at every rate it may differ by at most
// one float rounding step, so the coefficients, and the sound, stay as they were.
TEST (VoiceFilter, TangentStaysWithinOneRoundingStepOfStdTan)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 768000.0 })
    {
        // Steps of 0.1 % give about 6900 cutoffs at 44100 Hz. Stopping at 0.45 of the rate keeps
        // the angle at or below 0.45 pi, short of the tangent's pole at 0.5 pi.
        for (float cutoff = 20.0f; cutoff <= 0.45f * (float) rate; cutoff *= 1.001f)
        {
            const float angle = juce::MathConstants<float>::pi * cutoff / (float) rate;
            const float expected = std::tan (angle);
            const float actual = VoiceFilter::tanBelowQuarterTurn (angle);
            // nextafter gives the next larger float, so the tolerance is the rounding step at this
            // size and grows with the tangent, as a fixed one would not.
            ASSERT_LE (std::abs (actual - expected), std::nextafter (expected, 2.0f * expected) - expected)
                << "angle " << angle << " at " << rate << " Hz";
        }
    }
}

// The voices filter both channels side by side in lanes (vector registers where the compiler has them, the
// portable lanes elsewhere): every lane must give exactly what a single float gives.
TEST (VoiceFilter, LanesFilterExactlyAsSingleSamples)
{
    // Runs four signals through one lane filter and through four single filters that keep their
    // own ic1 and ic2. The states carry over all 2000 samples, so a small difference in one step
    // can also show in later ones. ASSERT_EQ needs a function returning void, and a failure ends
    // only this run, not the one for the other lane type.
    const auto filterInLanes = [] (auto lanes, auto makeLanesOf)
    {
        juce::Random random (7);
        const auto coefficients = VoiceFilter::makeCoefficients (1234.5f, 0.3f, 48000.0);
        float ic1[4] = {}, ic2[4] = {};
        auto laneIc1 = makeLanesOf (0.0f, 0.0f, 0.0f, 0.0f), laneIc2 = laneIc1;

        for (int i = 0; i < 2000; ++i)
        {
            float x[4];
            for (auto& v : x)
                v = random.nextFloat() * 8.0f - 4.0f;

            // The division, the scaling and the sum put the lane operators under test along with
            // the filter. Lane 1, for example, gets x / 1.5 - 0.5.
            const auto low = VoiceFilter::process (makeLanesOf (x[0], x[1], x[2], x[3]) / 1.5f + 0.25f * lanes, laneIc1,
                                                   laneIc2, coefficients).low;
            for (std::size_t c = 0; c < 4; ++c)
            {
                const float expected = VoiceFilter::process (x[c] / 1.5f + 0.25f * lanes[c], ic1[c], ic2[c], coefficients).low;
                ASSERT_EQ (low[c], expected) << "lane " << c << ", sample " << i;
            }
        }
    };

    filterInLanes (makeLanes (1.0f, -2.0f, 0.5f, 0.0f), makeLanes);
    filterInLanes (PortableLanes { { 1.0f, -2.0f, 0.5f, 0.0f } },
                   [] (float a, float b, float c, float d) { return PortableLanes { { a, b, c, d } }; });
}
