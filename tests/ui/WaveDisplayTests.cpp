#include "ui/WaveDisplay.h"

#include "ControlTestSupport.h"
#include "WaveDisplayInspector.h"
#include "support/FusionEngineInspector.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace controls;

namespace
{
constexpr int tableLength = SpectralWavetable::tableLength;
using Table = std::vector<float>;

struct WaveDisplayTest : ::testing::Test
{
    void SetUp() override
    {
        processor = makeProcessor();
        processor->prepareToPlay (44100.0, 512);
    }

    /** Blocks of audio with one held note, so that the engine fuses, moves and builds its tables. */
    void playNote (int note, int blocks)
    {
        juce::AudioBuffer<float> audio (2, 512);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            processor->processBlock (audio, midi);
        }
    }

    /** Every table of the engine, both buffers of every level. */
    Table engineTables() const
    {
        FusionEngineInspector engine (processor->engine);
        Table all;
        for (int level = 0; level < SpectralWavetable::numLevels; ++level)
            for (auto* table : { engine.newestTable (level), engine.previousTable (level) })
                all.insert (all.end(), table, table + tableLength);
        return all;
    }

    /** What a wavetable of its own builds from the slots at the engine's live values. */
    Table buildFromLiveValues (int harmonics) const
    {
        const auto params = readParameterSnapshot (processor->parameters);
        auto& engine = processor->engine;
        float weights[4] = {}, tilt[SpectralWavetable::maxHarmonics + 1] = {};
        float spectrum[SpectralWavetable::spectrumSize] = {};
        computeBlendWeights (processor->slots, engine.liveBlendX.load(), engine.liveBlendY.load(), weights);
        computeTiltWeights (params.tilt, tilt);
        fuseSpectrum (processor->slots, weights, engine.liveScan.load(), params.fusion, tilt, spectrum);

        SpectralWavetable wavetable;
        Table table ((size_t) tableLength);
        wavetable.build (spectrum, harmonics, table.data());
        return table;
    }

    std::unique_ptr<PrismKilnAudioProcessor> processor;
};

Table cycleOf (const ui::WaveDisplay& display)
{
    const auto* cycle = WaveDisplayInspector (display).cycle();
    return { cycle, cycle + tableLength };
}
} // namespace

TEST_F (WaveDisplayTest, DrawsTheCycleTheEngineBuildsForAKnownSample)
{
    // Harmonics 1 to 3 only, so the display's 72 harmonics and the engine's band limit keep the same sound.
    loadTone (*processor, 0, 220.0, 3);
    setRealValue (*processor, ParameterIDs::tilt, 0.4f);
    setRealValue (*processor, ParameterIDs::fusion, 2.0f);
    setRealValue (*processor, ParameterIDs::movement, 0.8f); // the motion moves blend and scan
    playNote (57, 40);

    FusionEngineInspector engine (processor->engine);
    const int voice = engine.voiceOf (57);
    ASSERT_GE (voice, 0);
    const int level = engine.voice (voice).level;
    ASSERT_GT (processor->engine.liveScan.load(), 0.0f);

    ui::WaveDisplay display (*processor);
    display.refresh();
    const auto shown = cycleOf (display);

    // The very table the engine plays, rebuilt from the live values the display reads...
    const auto* played = engine.newestTable (level);
    EXPECT_EQ (buildFromLiveValues (levelHarmonics (level)), Table (played, played + tableLength));
    // ... and the display's cycle is the same spectrum cut at 72 harmonics.
    EXPECT_EQ (shown, buildFromLiveValues (ui::WaveDisplay::drawnHarmonics));

    float peak = 0.0f, largestDifference = 0.0f;
    for (int i = 0; i < tableLength; ++i)
    {
        peak = std::max (peak, std::abs (played[i]));
        largestDifference = std::max (largestDifference, std::abs (shown[(size_t) i] - played[i]));
    }
    EXPECT_GT (peak, 0.1f);
    EXPECT_LT (largestDifference, 1e-3f * peak);
}

TEST_F (WaveDisplayTest, RefreshingNeverTouchesTheEnginesTables)
{
    loadTone (*processor, 0, 220.0, 6);
    loadTone (*processor, 3, 110.0, 12);
    playNote (60, 8);

    const auto before = engineTables();
    const auto builds = processor->engine.getTableBuildCount();
    const auto liveX = processor->engine.liveBlendX.load(), scan = processor->engine.liveScan.load();

    ui::WaveDisplay display (*processor);
    for (int i = 0; i < 5; ++i)
        display.refresh();

    EXPECT_EQ (engineTables(), before);
    EXPECT_EQ (processor->engine.getTableBuildCount(), builds);
    EXPECT_EQ (processor->engine.liveBlendX.load(), liveX);
    EXPECT_EQ (processor->engine.liveScan.load(), scan);
}

TEST_F (WaveDisplayTest, WithNoSampleItShowsTheFallingSawtooth)
{
    setRealValue (*processor, ParameterIDs::tilt, 0.0f);
    ui::WaveDisplay display (*processor);
    display.refresh();
    WaveDisplayInspector inspector (display);
    const auto* re = inspector.spectrum();
    const auto* im = re + SpectralWavetable::maxHarmonics + 1;

    // Tilt 0: harmonic k at 1 / k of the first, so the bars fall as the square root of 1 / k.
    for (int k = 1; k <= ui::WaveDisplay::barCount; ++k)
    {
        EXPECT_FLOAT_EQ (re[k], 0.0f);
        EXPECT_NEAR (im[k] / im[1], 1.0f / (float) k, 1e-6f);
    }
    EXPECT_LT (im[1], 0.0f);

    // A falling ramp: the cycle starts at its centre and falls to its lowest just before the wrap.
    const auto cycle = cycleOf (display);
    EXPECT_GT (cycle[512], 0.0f);
    EXPECT_LT (cycle[1536], 0.0f);
}

TEST_F (WaveDisplayTest, PaintsThePanelWaveAndBars)
{
    loadTone (*processor, 0, 220.0, 8);
    loadTone (*processor, 1, 165.0, 5);
    playNote (57, 10);

    ui::WaveDisplay display (*processor);
    display.setSize (372, 88);
    display.refresh();
    const auto image = render (display);
    keepArtefact (image, "wave-display");
    keepArtefact (render (display, 2.0f), "wave-display@2x");

    // The wave's 2-pixel line is 0xffffa64d; it crosses the vertical centre line of the inner area.
    int wavePixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 12; x < 362; ++x)
            wavePixels += image.getPixelAt (x, y) == juce::Colour (0xffffa64d) ? 1 : 0;
    EXPECT_GT (wavePixels, 200);

    // Outside the panel the component stays clear; a corner of the panel's body is dark.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    const auto panel = image.getPixelAt (6, 80);
    EXPECT_LT (panel.getBrightness(), 0.15f);

    // A display of 24 × 24 or less keeps only its panel: no wave, no bars, no highlight.
    display.setSize (24, 24);
    const auto tiny = render (display);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            EXPECT_NE (tiny.getPixelAt (x, y), juce::Colour (0xffffa64d));
}

TEST_F (WaveDisplayTest, KeepsItsPictureOnlyUntilTheNextRefresh)
{
    // Between refreshes a paint copies the display's picture: it shows the last refresh, even
    // when the slots have changed since, and after the next refresh it shows what a new display
    // shows.
    loadTone (*processor, 0, 220.0, 8);
    ui::WaveDisplay display (*processor);
    display.setSize (372, 88);
    display.refresh();
    const auto first = render (display);

    loadTone (*processor, 0, 110.0, 2);
    const auto unrefreshed = render (display);
    display.refresh();
    const auto refreshed = render (display);

    ui::WaveDisplay fresh (*processor);
    fresh.setSize (372, 88);
    fresh.refresh();
    const auto expected = render (fresh);

    int stale = 0, differing = 0, changed = 0;
    for (int y = 0; y < 88; ++y)
        for (int x = 0; x < 372; ++x)
        {
            stale += unrefreshed.getPixelAt (x, y) != first.getPixelAt (x, y) ? 1 : 0;
            differing += refreshed.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            changed += refreshed.getPixelAt (x, y) != first.getPixelAt (x, y) ? 1 : 0;
        }

    EXPECT_EQ (stale, 0);
    EXPECT_EQ (differing, 0);
    EXPECT_GT (changed, 200);
}
