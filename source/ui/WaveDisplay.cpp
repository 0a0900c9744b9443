/*
 * Computes the fused wave and draws it over bars of its harmonics. refresh runs a fixed chain:
 * blend and tilt weights, then the spectrum fused from them, then the wave table built from the
 * spectrum. paintBars reads that spectrum and paintWave that table, so both show the same moment.
 * The refresh count ties the two halves together, as the cached picture is redrawn when it
 * changes. Before the first refresh both buffers are zero, which gives no bars and a flat line.
 */
#include "ui/WaveDisplay.h"

#include "core/processor/PrismKilnAudioProcessor.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <cmath>

namespace ui
{

namespace
{
constexpr juce::uint32 waveColour = 0xffffa64d;
constexpr float panelCorner = 10.0f;
constexpr int wavePoints = 400; // segments across the width, two cycles
} // namespace

// The table gets its full length once, here, because build later writes into it through a bare
// pointer.
WaveDisplay::WaveDisplay (PrismKilnAudioProcessor& processorToShow)
    : processor (processorToShow),
      table ((size_t) SpectralWavetable::tableLength, 0.0f)
{
    setTooltip ("The fused wave your 4 samples make right now (moves with Blend, Scan and Motion).");
}

void WaveDisplay::refresh()
{
    const auto params = readParameterSnapshot (processor.parameters);

    // Shared pointers: a sample replaced meanwhile stays alive until this refresh is done.
    SampleSlots slots;
    {
        // The lock is held only while the pointers are copied; the fusion below runs without it.
        const auto lock = processor.lockMessageSide();
        slots = processor.slots;
    }

    const auto& engine = processor.engine;
    float weights[4] = {};
    computeBlendWeights (slots, engine.liveBlendX.load(), engine.liveBlendY.load(), weights);
    computeTiltWeights (params.tilt, tiltWeights);
    fuseSpectrum (slots, weights, engine.liveScan.load(), params.fusion, tiltWeights, spectrum);
    wavetable.build (spectrum, drawnHarmonics, table.data());
    // This must change whenever the spectrum or the table does, or paint would go on copying the
    // old picture.
    ++refreshes;
    repaint();
}

void WaveDisplay::paint (juce::Graphics& g)
{
    displayPictures.paint (g, getLocalBounds(), refreshes, [this] (juce::Graphics& dg) { paintDisplay (dg); });
}

void WaveDisplay::paintDisplay (juce::Graphics& g)
{
    const auto pw = juce::jmax (0.0f, (float) getWidth() - 4.0f);
    const auto ph = juce::jmax (0.0f, (float) getHeight() - 4.0f);
    const juce::Rectangle<float> panel { 2.0f, 2.0f, pw, ph };
    panelPictures.paint (g, getLocalBounds(), 0, [&panel] (juce::Graphics& pg) { drawPanel (pg, panel, panelCorner); });

    // Leaves 12 pixels free on every side: a display 300 wide gives an inner width of 276, ending
    // at 288.
    const juce::Rectangle<float> inner { 12.0f, 12.0f, juce::jmax (0.0f, pw - 20.0f), juce::jmax (0.0f, ph - 20.0f) };
    paintBars (g, inner);
    paintWave (g, inner);
    paintSheen (g, panel);
}

void WaveDisplay::paintBars (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    // The spectrum holds all real parts first and then all imaginary parts, each block with
    // maxHarmonics + 1 entries. Entry k belongs to harmonic k, and entry 0 is not drawn.
    const auto* re = spectrum;
    const auto* im = spectrum + SpectralWavetable::maxHarmonics + 1;

    float magnitudes[barCount + 1] = {};
    // The tiny floor avoids dividing 0 by 0 for a silent spectrum, whose bars then have no height.
    float largest = 1e-9f;

    for (int k = 1; k <= barCount; ++k)
    {
        magnitudes[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
        largest = juce::jmax (largest, magnitudes[k]);
    }

    const auto w = inner.getWidth(), h = inner.getHeight();
    const auto step = w / (float) barCount;
    g.setColour (juce::Colour (palette::lightOutline).withAlpha ((juce::uint8) 41));

    // The strongest harmonic reaches 0.9 of the height, and one at a quarter of its magnitude
    // reaches 0.45. Bars keep a gap of 2 pixels: an inner width of 276 gives steps of about 4.3
    // and bars of about 2.3.
    for (int k = 1; k <= barCount; ++k)
    {
        // The square root lifts the weak harmonics so that their pattern stays visible.
        const auto b = std::sqrt (magnitudes[k] / largest) * h * 0.9f;
        g.fillRect (juce::Rectangle<float> (inner.getX() + 1.0f + (float) (k - 1) * step, inner.getBottom() - b,
                                            juce::jmax (0.0f, step - 2.0f), b));
    }
}

void WaveDisplay::paintWave (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    // Drawn normalised to its own peak: the display shows the cycle's shape, not its level.
    float peak = 1e-6f;

    // The small starting peak keeps an all-zero table from dividing by zero, so silence draws a
    // straight line.
    for (int i = 0; i < SpectralWavetable::tableSize; ++i)
        peak = juce::jmax (peak, std::abs (table[(size_t) i]));

    const auto w = inner.getWidth(), h = inner.getHeight();
    juce::Path wave;

    for (int s = 0; s <= wavePoints; ++s)
    {
        // Point 100 lies half way through the first cycle, point 200 starts the second, and point
        // 400 wraps back to entry 0, so the line ends at the height where it began.
        const auto cycles = 2.0f * (float) s / (float) wavePoints;
        const auto phase = cycles - std::floor (cycles);
        const auto index = (int) (phase * (float) SpectralWavetable::tableSize) % SpectralWavetable::tableSize;
        const auto x = inner.getX() + w * (float) s / (float) wavePoints;
        // The peak moves 0.42 of the height from the middle, which leaves 0.08 free above and
        // below.
        const auto y = inner.getY() + 0.5f * h - (table[(size_t) index] / peak) * h * 0.42f;

        if (s == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }

    // The wide translucent stroke goes first, so that it shows as a glow around the thin line.
    g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 64));
    g.strokePath (wave, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (waveColour));
    g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void WaveDisplay::paintSheen (juce::Graphics& g, juce::Rectangle<float> panel)
{
    // Undoes the clip on return. The clip is needed because the sheen has square left corners and
    // the panel round ones.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (panel, panelCorner);
    g.reduceClipRegion (clip);

    const auto x = panel.getX(), y = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();
    juce::Path sheen;
    sheen.startNewSubPath (x, y);
    sheen.lineTo (x + 0.62f * pw, y);
    sheen.lineTo (x + 0.38f * pw, y + ph);
    sheen.lineTo (x, y + ph);
    sheen.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    g.fillPath (sheen);

    // A one-pixel highlight just under the top edge.
    if (pw > 20.0f)
    {
        // The line starts and ends 10 pixels inside the panel, the corner radius, so it covers
        // only the straight part of the top edge.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRect (juce::Rectangle<float> (12.0f, 3.0f, pw - 20.0f, 1.0f));
    }
}

} // namespace ui
