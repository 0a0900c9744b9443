/*
 * Loads the built VST3 bundle through JUCE's own plug-in host and tests it as a host sees it:
 * description, buses, parameters, audio, saved state and editor. The fixture scans the bundle
 * before each test, and createInstance() makes fresh plug-in instances from the one description
 * found. Audio tests call prepareToPlay, then processBlock block by block, then releaseResources;
 * the pitch test feeds the collected samples to a slow but fine frequency scan.
 */
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "support/WindowPicture.h"
#include "support/TestDisplay.h"

#include <cmath>

namespace
{
juce::File bundle()
{
    // The binary sits in <bundle>/Contents/x86_64-linux.
    return juce::File (PRISM_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format.findAllTypesForFile (descriptions, bundle().getFullPathName());
        // Later code reads descriptions[0] without checking, so a scan that finds none, or more
        // than one, must end the test here.
        ASSERT_EQ (descriptions.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        // A failed load returns null with the reason in `error`. The expectation records it
        // without ending the test, so callers assert on the pointer before using it.
        juce::String error;
        auto instance = format.createInstanceFromDescription (*descriptions[0], 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    // Returns the first parameter with exactly this name, or null when there is none. The pointer
    // belongs to the processor and must not outlive it.
    for (auto* p : processor.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace

TEST_F (Vst3Host, DescribesAStereoInstrumentWithMidiInAndOut)
{
    // The description comes from the scan, before an instance exists; the checks further down ask
    // the loaded plug-in itself.
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Ostrel Prism Weld");
    EXPECT_EQ (d.manufacturerName, "Ostrel Works");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Ostrel Prism Weld");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_EQ (instance->getBusCount (true), 0);
    // Fatal, because the next line reads bus 0.
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 3.0);
}

TEST_F (Vst3Host, ShowsTheThirtyEightParametersAndTheBypass)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    const juce::StringArray names { "BPM", "Sync To Host Tempo", "Key", "Scale", "Snap To Key", "Ostrel Link",
                                    "Style", "Sound Type", "Energy", "Dark-Bright", "Blend X", "Blend Y", "Scan",
                                    "Motion", "Motion Rate", "Texture", "Grain Size", "Spray", "Tone", "Resonance",
                                    "Filter Env", "Drive", "Attack", "Decay", "Sustain", "Release", "Unison",
                                    "Detune", "Width", "Gate", "Octave", "Space", "Echo", "Crush", "Fusion Mode",
                                    "Tilt", "Sub", "Volume" };
    const auto& parameters = instance->getParameters();
    // The 38 names and the bypass make 39. More are allowed, and the bypass is looked up by name,
    // so only the order of the first 38 is fixed. Being fatal, this also guards the indexing
    // below.
    ASSERT_GE (parameters.size(), 39);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << i;

    EXPECT_NE (findParameter (*instance, "Bypass"), nullptr);
    EXPECT_EQ (findParameter (*instance, "Volume")->getCurrentValueAsText(), "-6.0 dB");
}

TEST_F (Vst3Host, RendersFiniteBlocks)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    // Fifty blocks are about 0.58 s: one block before the note, 29 with it held, and 20 from the
    // note-off on, so idle, sounding and release states are all covered.
    for (int block = 0; block < 50; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

        // The buffer is reused, so it is cleared to keep the last block's output from going back
        // in.
        buffer.clear();
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block << " " << ch << " " << i;
    }
    instance->releaseResources();
}

TEST_F (Vst3Host, StateRoundTripsIntoASecondInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    auto* volume = findParameter (*first, "Volume");
    ASSERT_NE (volume, nullptr);
    // The value is normalised to 0 ... 1, not in decibels, and is compared in the same form after
    // the restore.
    volume->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findParameter (*second, "Volume")->getValue(), 0.25f, 1.0e-6f);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Saving the restored instance must give the same bytes. This covers the whole state, not just
    // the volume, and fails if saving is not repeatable.
    EXPECT_EQ (again, state);
}

namespace
{
/** Strength of one frequency in a Hann-windowed signal (a single DFT bin at any frequency). */
double magnitudeAt (const std::vector<float>& signal, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const auto n = signal.size();
    for (size_t i = 0; i < n; ++i)
    {
        // The window fades both ends to zero, so a note that does not fit a whole number of cycles
        // leaks less into nearby frequencies.
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) (n - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (double) i / sampleRate;
        // Correlating with both cosine and sine makes the result independent of the tone's phase.
        // The sum is not scaled by length, so it serves only to compare frequencies over the same
        // signal.
        re += signal[i] * window * std::cos (phase);
        im += signal[i] * window * std::sin (phase);
    }
    return std::sqrt (re * re + im * im);
}

/** The strongest frequency within a band, found by a fine scan. */
double peakFrequency (const std::vector<float>& signal, double low, double high, double step, double sampleRate)
{
    // Starting below zero lets the first frequency win even in silence; on a tie the lower
    // frequency stays. Each step passes over the whole signal, so the cost grows with band width
    // divided by step.
    double best = low, bestMagnitude = -1.0;
    for (double f = low; f <= high; f += step)
        if (const double m = magnitudeAt (signal, f, sampleRate); m > bestMagnitude)
            best = f, bestMagnitude = m;
    return best;
}
} // namespace

TEST_F (Vst3Host, AHeldNoteSoundsAtItsPitch)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    // Motion and detune off, so the note holds one steady pitch; octave 0 of -3 ... 2.
    findParameter (*instance, "Motion")->setValueNotifyingHost (0.0f);
    findParameter (*instance, "Detune")->setValueNotifyingHost (0.0f);
    // -3 + 0.6 × 5 = 0, so note 57 should sound at 220 Hz.
    findParameter (*instance, "Octave")->setValueNotifyingHost (0.6f);

    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);

    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    // 132300 samples make 258 whole blocks, or 132096 samples. The note is never released, so it
    // is still held at the end.
    for (int block = 0; block < (int) (3.0 * sampleRate) / blockSize; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        instance->processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));
            left.push_back (buffer.getSample (0, i));
        }
    }
    instance->releaseResources();

    // Takes the last 88200 samples, which skips about the first second with the attack and decay.
    const std::vector<float> lastTwoSeconds (left.end() - (ptrdiff_t) (2.0 * sampleRate), left.end());
    float peak = 0.0f;
    for (const float s : lastTwoSeconds)
        peak = std::max (peak, std::abs (s));
    EXPECT_GT (peak, 0.01f) << "the note sounds";

    // The band reaches about 80 cents either side of 220 Hz and leaves out the neighbouring
    // semitones. A step of 0.05 Hz is about 0.4 cents, well inside the 3 cents allowed.
    const double fundamental = peakFrequency (lastTwoSeconds, 210.0, 230.0, 0.05, sampleRate);
    EXPECT_NEAR (1200.0 * std::log2 (fundamental / 220.0), 0.0, 3.0) << fundamental << " Hz";
}

// Runs on the test run's own X display (tools/prism.sh test starts a virtual one).
TEST_F (Vst3Host, ShowsTheInstrumentsOwnEditor)
{
    // Declared first so that it is destroyed last, after the editor and the instance.
    const TestDisplay display; // gives a bare virtual display the window-manager atoms JUCE's windows need
    ASSERT_TRUE (display.ready()) << "no X display: run the tests under tools/prism.sh test or xvfb-run";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 750);

    // The host's window; the plug-in's view embeds in it and paints through the host's run loop.
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The handle exists only once addToDesktop has made the native window. On X11 it is the
    // window's ID carried in a pointer, hence the cast through an integer.
    const auto window = (unsigned long) reinterpret_cast<uintptr_t> (editor->getWindowHandle());

    bool shown = false;
    // Waits up to 200 × 50 ms = 10 s and stops at the first complete picture. The message loop has
    // to run between looks, or nothing would be painted.
    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        shown = WindowPicture (window).showsTheInstrumentsEditor();
    }

    const auto folder = juce::File (PRISM_VST3_ARTEFACTS_DIR);
    folder.createDirectory();
    // Saved before the verdict on `shown`, so a failing run also leaves a picture to look at.
    // Neither expectation is fatal, so the editor is still closed below.
    EXPECT_TRUE (saveWindowScreenshot (window, folder.getChildFile ("vst3-editor.png").getFullPathName().toStdString()));
    EXPECT_TRUE (shown) << "the hosted window does not show the instrument's editor";

    // An editor must be deleted before the processor it belongs to.
    editor.reset();
}
