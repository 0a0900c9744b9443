// What the open window costs the message thread: one full paint of the view into an image at
// the window's scales 1 and 2, and one tick of its 33 ms polling timer without the paint. Each
// runs with the sample slots empty and with all four loaded (every slot drawn, the pad's four
// glows, the wave display fusing four spectra). A repaint of an unchanged window copies the
// pictures the knobs, the pad and the wave display keep; a tick and paint while the blend moves
// shows what redrawing the pad and the wave display adds.
//
// HOME points at a fresh temporary folder first: the processor's link file and the samples
// written here never touch a real home folder. Goals on the development machine: a paint at
// scale 1 under 8 ms, at scale 2 under 25 ms.

#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/ScratchHome.h"
#include "ui/PrismKilnView.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
/** One second of a tone with a few harmonics, as a 16-bit WAV file. */
juce::File writeTone (const juce::File& folder, int index)
{
    constexpr double rate = 44100.0;
    const double frequency = 110.0 * (index + 1);
    juce::AudioBuffer<float> audio (1, (int) rate);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        float s = 0.0f;
        for (int k = 1; k <= 6; ++k)
            s += 0.4f / (float) k * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * k * i / rate);
        audio.setSample (0, i, s);
    }

    const auto file = folder.getChildFile ("tone" + juce::String (index) + ".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

/** An instrument with its window open, as a host shows it, optionally with four samples. */
struct OpenWindow
{
    explicit OpenWindow (bool loadSamples)
    {
        juce::String status;
        if (loadSamples)
            for (int i = 0; i < 4; ++i)
                processor.loadSampleIntoSlot (i, writeTone (home.folder, i), status);
        editor.reset (processor.createEditorIfNeeded());
    }

    PrismKilnView& view() { return *dynamic_cast<PrismKilnView*> (editor->getChildComponent (0)); }

    ScratchHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    PrismKilnAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

// The whole view with every child, as one full repaint of the window draws it.
static void paintTheView (benchmark::State& state)
{
    OpenWindow window (state.range (1) != 0);
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1080 * scale), juce::roundToInt (750 * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        window.view().paintEntireComponent (g, false);
    }
}
BENCHMARK (paintTheView)->ArgNames ({ "scale", "samples" })->Args ({ 1, 0 })->Args ({ 1, 1 })->Args ({ 2, 0 })->Args ({ 2, 1 })
    ->Unit (benchmark::kMillisecond);

// A tick and a full paint while the sound moves (motion on): the engine's live blend changes
// before every tick, so the pad's field and the wave display are drawn afresh, not copied.
static void paintWhileTheBlendMoves (benchmark::State& state)
{
    OpenWindow window (true);
    const auto scale = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1080 * scale), juce::roundToInt (750 * scale), true);
    float x = 0.2f;

    for (auto _ : state)
    {
        x = x < 0.8f ? x + 0.01f : 0.2f;
        window.processor.engine.liveBlendX.store (x);
        window.view().timerCallback();

        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        window.view().paintEntireComponent (g, false);
    }
}
BENCHMARK (paintWhileTheBlendMoves)->ArgNames ({ "scale" })->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// One polling tick: the controls brought up to date and the wave display's fused cycle
// recomputed; the repaints it asks for are not drawn (no window on screen).
static void oneTimerTick (benchmark::State& state)
{
    OpenWindow window (state.range (0) != 0);

    for (auto _ : state)
        window.view().timerCallback();
}
BENCHMARK (oneTimerTick)->ArgNames ({ "samples" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
