/*
 * Renders held notes through the VST3 bundle in Ardour and measures the pitch in the WAV that
 * comes back. The fixture's render() runs an ArdourSession, loads its file into a HostRender and
 * applies the checks common to all renders; the tests then hand heldMono() to a HeldSpectrum and
 * compare its partials with the notes in cents. The last test needs neither plug-in nor Ardour: it
 * gives ArdourSession small shell scripts that fail in chosen ways and counts how often they run.
 */
#include "ArdourSession.h"
#include "HeldSpectrum.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Used both for the render and by heldMono(), so the measured stretch follows the note length. The
// second between note-off and endSeconds leaves room for the release.
constexpr double holdSeconds = 2.0;
constexpr double endSeconds = 3.0;
constexpr double renderRate = 48000.0; // the script's sessions
constexpr double toleranceCents = 10.0;

juce::File bundle()
{
    // The binary sits in <bundle>/Contents/x86_64-linux.
    return juce::File (PRISM_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// Equal temperament from note 69 at 440 Hz, doubling every 12 notes: 57 gives 220 Hz and 81 gives
// 880 Hz.
double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

double centsBetween (double frequency, double reference) { return 1200.0 * std::log2 (frequency / reference); }

/** A render as the host wrote it, and the notes' stretch of it averaged to mono. */
struct HostRender
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;

    explicit HostRender (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and `true` has the stream deleted when no
        // reader can be made. In that case the rate stays 0 and the buffer empty, which render()
        // reports through its expectations.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return;

        sampleRate = reader->sampleRate;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    /** From 0.1 s, past the attack, to 50 ms before the note-off. */
    std::vector<float> heldMono() const
    {
        // At 48 kHz this is roughly samples 4800 to 93600, or 1.85 s. An unread file has rate 0,
        // so both ends are 0 and the result is empty.
        const int from = (int) (0.1 * sampleRate), to = (int) ((holdSeconds - 0.05) * sampleRate);
        std::vector<float> mono;
        for (int i = from; i < to; ++i)
        {
            float sum = 0.0f;
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                sum += audio.getSample (channel, i);
            mono.push_back (sum / (float) audio.getNumChannels());
        }
        return mono;
    }
};

class Vst3InArdour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CI lays the shared folder beside its clone of the repository; so must a developer's machine.
        ASSERT_TRUE (script.existsAsFile()) << "the shared Ardour render script is missing: " << script.getFullPathName()
                                            << " (configure with -DPRISM_SHARED_TOOLS_DIR=<the shared tools folder>)";
        // A fatal failure in SetUp keeps the test body from running, so no render starts without
        // the script, the bundle and the output folder.
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        ASSERT_TRUE (artefacts.createDirectory());
    }

    /** Renders the notes and checks what every render must be: complete, finite, audible, below
        full scale. The WAV stays in the build folder's artefacts. */
    std::unique_ptr<HostRender> render (const std::vector<int>& notes, const juce::String& name)
    {
        const auto wav = artefacts.getChildFile (name + ".wav");
        // A single note takes one pass of the script; several notes add a second export of the
        // kept session with the chord in place.
        const auto result = ArdourSession (script, bundle()).render (notes, holdSeconds, endSeconds, wav);
        EXPECT_TRUE (result.rendered) << result.log;
        // The failure is already recorded here, so a null result only tells the caller that there
        // is nothing to measure.
        if (! result.rendered)
            return {};

        auto host = std::make_unique<HostRender> (wav);
        EXPECT_EQ (host->sampleRate, renderRate);
        EXPECT_EQ (host->audio.getNumChannels(), 2);
        EXPECT_EQ (host->audio.getNumSamples(), (int) (endSeconds * renderRate));

        float peak = 0.0f;
        bool finite = true;
        for (int channel = 0; channel < host->audio.getNumChannels(); ++channel)
            for (int i = 0; i < host->audio.getNumSamples(); ++i)
            {
                const float x = host->audio.getSample (channel, i);
                // Tracked apart from the peak because std::max (peak, NaN) keeps the old peak: a
                // NaN would otherwise pass unnoticed.
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 1.0f);
        // 0.001 is 60 dB below full scale.
        EXPECT_GT (peak, 0.001f) << "silent";
        return host;
    }

    const juce::File script { PRISM_ARDOUR_RENDER_SCRIPT };
    const juce::File artefacts { PRISM_ARDOUR_ARTEFACTS };
};
} // namespace

TEST_F (Vst3InArdour, PlaysAHeldNoteInTune)
{
    for (const int note : { 57, 69, 81 })
    {
        SCOPED_TRACE (note);
        const auto host = render ({ note }, "note-" + juce::String (note));
        // Goes on to the next note, so one failed render does not hide the results of the others.
        if (host == nullptr)
            continue;

        // The strongest partial of the whole spectrum is the note's own.
        const HeldSpectrum spectrum (host->heldMono(), host->sampleRate);
        const auto partial = spectrum.strongestPartial (20.0, host->sampleRate / 2.0);
        EXPECT_NEAR (centsBetween (partial.frequency, noteFrequency (note)), 0.0, toleranceCents)
            << "strongest line " << partial.lineHz << " Hz, partial " << partial.frequency << " Hz";
    }
}

TEST_F (Vst3InArdour, PlaysAChordInTune)
{
    // C, E and G: no note's partial lies within 4 % of another's fundamental.
    const std::vector<int> chord { 60, 64, 67 };
    const auto host = render (chord, "chord");
    ASSERT_NE (host, nullptr);

    const HeldSpectrum spectrum (host->heldMono(), host->sampleRate);
    std::vector<HeldSpectrum::Partial> partials;
    // Each note is searched for in its own ±4 % band: about 251 to 272 Hz, 316 to 343 Hz and 376
    // to 408 Hz, which do not overlap.
    for (const int note : chord)
        partials.push_back (spectrum.strongestPartial (noteFrequency (note) * 0.96, noteFrequency (note) * 1.04));

    double loudest = 0.0;
    for (const auto& p : partials)
        loudest = std::max (loudest, p.power);

    for (size_t i = 0; i < chord.size(); ++i)
    {
        SCOPED_TRACE (chord[i]);
        EXPECT_NEAR (centsBetween (partials[i].frequency, noteFrequency (chord[i])), 0.0, toleranceCents)
            << "strongest line " << partials[i].lineHz << " Hz, partial " << partials[i].frequency << " Hz";
        // A band always yields some strongest line, even when its note is absent, so the pitch
        // alone cannot prove the note is there. These are powers, so a sixteenth is 12 dB, or a
        // quarter of the amplitude.
        EXPECT_GT (partials[i].power, loudest / 16.0) << "the note is missing from the chord (more than 12 dB down)";
    }
}

TEST (ArdourSession, RunsACrashedArdourOnceMoreAndNothingElse)
{
    // A stand-in for the render script that counts its runs and fails as the case says.
    struct Case { const char* name; const char* firstRun; int runs; bool rendered; };
    // `runs` is 2 where the output or the watchdog marks a crash, since the second run succeeds,
    // and 1 where the script merely reports a failure. For "rc=139" the first run exits 6, the
    // text matches, and the second run exits 0.
    const Case cases[] = {
        { "export crashed", "echo 'WARNING: ardour7-export exited with rc=139; its log:' >&2; exit 6", 2, true },
        { "export crashed, no file", "echo 'export produced no file (rc=134)' >&2; exit 5", 2, true },
        { "session creation crashed", "echo 'session creation failed' >&2; exit 4", 2, true },
        { "a run hung, its child holding the output", "sleep 600 & wait", 2, true },
        { "the check failed", "echo 'CHECK FAIL'; exit 1", 1, false },
        { "a setup step failed", "echo 'VST3 scan failed' >&2; exit 3", 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = juce::File::createTempFile ("ardour-stand-in");
        ASSERT_TRUE (folder.createDirectory());
        const auto counter = folder.getChildFile ("runs");
        const auto script = folder.getChildFile ("render.sh");
        // The count is read before it is raised, so only the first run sees 0 and executes
        // firstRun. ArdourSession starts the file through /bin/bash, so it needs no execute
        // permission.
        script.replaceWithText ("n=$(cat '" + counter.getFullPathName() + "' 2>/dev/null || echo 0)\n"
                                "echo $((n + 1)) > '" + counter.getFullPathName() + "'\n"
                                "if [ \"$n\" = 0 ]; then " + juce::String (c.firstRun) + "; fi\nexit 0\n",
                                false, false, "\n");

        // The 2 s watchdog ends the hanging case long before its 600 s sleep. With one note,
        // success rests on the script's exit code alone, so the missing WAV does not matter.
        const auto result = ArdourSession (script, folder, 2).render ({ 69 }, 2.0, 3.0, folder.getChildFile ("out.wav"));
        EXPECT_EQ (result.rendered, c.rendered) << result.log;
        EXPECT_EQ (counter.loadFileAsString().trim().getIntValue(), c.runs);
        folder.deleteRecursively();
    }
}
