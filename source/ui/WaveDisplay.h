#pragma once

#include "core/engine/AlignedAllocator.h"
#include "core/engine/SpectralWavetable.h"
#include "ui/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PrismKilnAudioProcessor;
class WaveDisplayInspector;

namespace ui
{

/** The small panel that shows the sound the four samples make right now: one cycle of the fused
    wave, drawn twice side by side, over bars of its first 64 harmonics.

    `refresh` (the view's timer, on every tick) fuses the processor's slots at the engine's live
    blend position and scan value with the current fusion mode and tilt, and builds the cycle with
    a wavetable of its own, so it never touches the buffers the audio thread plays from. `paint`
    only draws the last result, and keeps it as a picture until the next refresh, so that
    repaints of the window in between copy it. Message thread only. */
class WaveDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit WaveDisplay (PrismKilnAudioProcessor& processor);

    /** Recomputes the spectrum and the cycle, then repaints. */
    void refresh();

    void paint (juce::Graphics& g) override;

    static constexpr int drawnHarmonics = 72; // whatever notes are playing
    static constexpr int barCount = 64;

private:
    friend class ::WaveDisplayInspector; // read-only view for the tests

    void paintDisplay (juce::Graphics& g);
    void paintBars (juce::Graphics& g, juce::Rectangle<float> inner) const;
    void paintWave (juce::Graphics& g, juce::Rectangle<float> inner) const;
    static void paintSheen (juce::Graphics& g, juce::Rectangle<float> panel);

    PrismKilnAudioProcessor& processor;
    SpectralWavetable wavetable;
    float spectrum[SpectralWavetable::spectrumSize] = {};
    float tiltWeights[SpectralWavetable::maxHarmonics + 1] = {};
    std::vector<float, AlignedAllocator<float, 32>> table;

    // The panel, which only the size changes, and the whole display, which every refresh
    // changes: it is keyed on the count of refreshes.
    juce::uint32 refreshes = 0;
    LayerCache<int> panelPictures { 1 };
    LayerCache<juce::uint32> displayPictures { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};

} // namespace ui
