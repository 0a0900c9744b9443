#include "core/generator/SoundName.h"
#include "core/processor/OfflineRender.h"
#include "core/processor/WavExport.h"
#include "support/AudioFixtures.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace
{
constexpr double rate = 44100.0;

juce::File musicFolder() { return juce::File::getSpecialLocation (juce::File::userMusicDirectory); }
juce::File currentExportFolder() { return musicFolder().getChildFile ("Ostrel Prism Weld Exports"); }
juce::File legacyExportFolder() { return musicFolder().getChildFile ("PrismKiln Exports"); }

/** The chunks of a RIFF/WAVE file, as a reader that trusts nothing but the chunk sizes sees them. */
struct WavChunks
{
    bool isRiffWave = false;
    juce::StringArray ids;
    int format = 0, channels = 0, sampleRate = 0, blockAlign = 0, bits = 0;
    int subFormat = 0; // the first two bytes of an extensible format's GUID: 1 for PCM
    juce::int64 dataOffset = -1, dataBytes = 0;
    juce::MemoryBlock data;
};

WavChunks readChunks (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto size = (juce::int64) bytes.getSize();

    WavChunks wav;
    wav.isRiffWave = size >= 12 && std::memcmp (b, "RIFF", 4) == 0 && std::memcmp (b + 8, "WAVE", 4) == 0;

    for (juce::int64 pos = 12; wav.isRiffWave && pos + 8 <= size;)
    {
        const auto id = juce::String::fromUTF8 ((const char*) b + pos, 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt (b + pos + 4);
        const auto* body = b + pos + 8;
        wav.ids.add (id);

        if (id == "fmt ")
        {
            wav.format = juce::ByteOrder::littleEndianShort (body);
            wav.channels = juce::ByteOrder::littleEndianShort (body + 2);
            wav.sampleRate = (int) juce::ByteOrder::littleEndianInt (body + 4);
            wav.blockAlign = juce::ByteOrder::littleEndianShort (body + 12);
            wav.bits = juce::ByteOrder::littleEndianShort (body + 14);
            if (length >= 40)
                wav.subFormat = juce::ByteOrder::littleEndianShort (body + 24);
        }
        else if (id == "data")
        {
            wav.dataOffset = pos + 8;
            wav.dataBytes = length;
            wav.data = juce::MemoryBlock (body, (size_t) std::min (length, size - pos - 8));
        }

        pos += 8 + length + (length & 1);
    }

    return wav;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class Export : public ::testing::Test
{
protected:
    void SetUp() override { clearMusicFolder(); }
    void TearDown() override { clearMusicFolder(); }

    static void clearMusicFolder()
    {
        if (! musicFolder().isDirectory())
            musicFolder().deleteFile();
        currentExportFolder().deleteRecursively();
        legacyExportFolder().deleteRecursively();
    }

    void set (const char* id, float value) { processor->setParameterValue (id, value); }

    /** Bass, style "Free", Dark-Bright and Energy in their lowest quarter. */
    void setDarkSoftBass()
    {
        set (ParameterIDs::style, 0.0f);
        set (ParameterIDs::type, 0.0f);
        set (ParameterIDs::energy, 0.1f);
        set (ParameterIDs::character, 0.1f);
    }

    std::unique_ptr<PrismKilnAudioProcessor> processor = makeProcessor();
};

int64_t truncated (double x) { return static_cast<int64_t> (x); }

float percentile99 (std::vector<float> values)
{
    const auto k = (size_t) (0.99 * (double) (values.size() - 1));
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) k, values.end());
    return values[k];
}

/** How one channel of a loop file meets itself where it wraps, against the rest of the file. */
struct Wrap
{
    float jump;      // |last sample - first sample|
    float stepP99;   // the file's 99th-percentile step |x[i+1] - x[i]|
    float turn;      // the larger change of step across the wrap
    float turnP99;   // the file's 99th-percentile change of step |x[i+1] - 2 x[i] + x[i-1]|

    /** A click is a step the sound's own motion does not make: larger than 99 % of the file's
        steps and a sharper turn than 99 % of its turns. The wrap may fall where the sound moves
        fast (a pad's waveform at its steepest): an honest continuation then steps more than most
        steps of the file, but it carries on the slope beside it. */
    bool isSeamless() const { return jump <= stepP99 || turn <= turnP99; }
};

Wrap wrapOf (const juce::AudioBuffer<float>& audio, int channel)
{
    const int n = audio.getNumSamples();
    const float* x = audio.getReadPointer (channel);
    std::vector<float> steps, turns;

    for (int i = 1; i < n; ++i)
        steps.push_back (std::abs (x[i] - x[i - 1]));
    for (int i = 1; i + 1 < n; ++i)
        turns.push_back (std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));

    const float wrapStep = x[0] - x[n - 1];
    const float turn = std::max (std::abs (wrapStep - (x[n - 1] - x[n - 2])), std::abs ((x[1] - x[0]) - wrapStep));
    return { std::abs (wrapStep), percentile99 (steps), turn, percentile99 (turns) };
}

/** The sound and pattern the default seed designs for the type, with the processor's slots. */
struct DesignedLoop
{
    std::unique_ptr<PrismKilnAudioProcessor> processor = makeProcessor();
    ParameterSnapshot params;
    std::vector<PatternEvent> events;
    double beats = 16.0;

    explicit DesignedLoop (int type)
    {
        processor->setParameterValue (ParameterIDs::type, (float) type);
        processor->applySeed (20240611);
        params = processor->getParameterSnapshot();
        processor->collectPlaybackEvents (events, beats);
    }

    juce::AudioBuffer<float> render (double sampleRate, double bpm) const
    {
        return renderLoopAudio (processor->slots, params, events, sampleRate, bpm, beats);
    }
};

void expectSeamless (const juce::AudioBuffer<float>& audio)
{
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.001f);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto w = wrapOf (audio, channel);
        EXPECT_TRUE (w.isSeamless()) << "channel " << channel << ": jump " << w.jump << " against steps " << w.stepP99
                                     << ", turn " << w.turn << " against turns " << w.turnP99;
    }
}
} // namespace

//==============================================================================
TEST (OfflineRender, OneShotNoteLengthsFollowTheSoundType)
{
    const double expected[] = { 1, 1, 2.5, 0.4, 0.2, 0.6, 2.5, 0.6, 0.05, 0.05, 0.05, 0.05, 0.05 };
    for (int type = 0; type < 13; ++type)
        EXPECT_EQ (oneShotSeconds (type), expected[type]) << type;
}

TEST (OfflineRender, OneShotLengthIsTheNoteAndItsTailTrimmedInSteps)
{
    struct Case { int type; float space, release; };
    const Case cases[] = { { 2, 0.25f, 0.3f }, { 0, 0.0f, 0.05f }, { 8, 0.5f, 1.0f }, { 6, 1.0f, 8.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        ParameterSnapshot params;
        params.type = c.type;
        params.space = c.space;
        params.release = c.release;

        const double seconds = oneShotSeconds (c.type);
        const auto hold = truncated (seconds * rate);
        const auto total = truncated (std::min ((2.5 * c.space + 1.5 * c.release + 0.3) * rate + (double) hold, 14.0 * rate));

        const auto audio = renderOneShotAudio ({}, params, 48, seconds, rate, 120.0);
        ASSERT_EQ (audio.getNumChannels(), 2);
        EXPECT_LE (audio.getNumSamples(), total);
        EXPECT_GT (audio.getNumSamples(), hold);
        EXPECT_EQ ((total - audio.getNumSamples()) % 256, 0);
        EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);
        EXPECT_LT (std::abs (audio.getSample (0, 0)), 0.01f * audio.getMagnitude (0, audio.getNumSamples()))
            << "the fresh engine's output gain ramps up from silence";
    }
}

TEST (OfflineRender, TrimStopsAfterTheNoteOffAndTheEndFadesToZero)
{
    struct Case { int length, soundingUntil; int64_t hold; int expectedLength; };
    const Case cases[] = {
        { 10000, 3000, 1000, 3088 }, // [2832, 3088) still sounds; everything after it is cut
        { 10000, 0, 1000, 1040 },    // all silent: the cut stops at the first end within 256 of the note-off
        { 10000, 10000, 1000, 10000 },
        { 0, 0, 0, 1 },              // nothing rendered keeps one sample
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.soundingUntil);
        juce::AudioBuffer<float> audio (2, c.length);
        audio.clear();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.soundingUntil; ++i)
                audio.setSample (ch, i, 1.0f);

        trimAndFadeOneShot (audio, c.hold, rate);
        ASSERT_EQ (audio.getNumSamples(), c.expectedLength);

        const int fade = std::min (441, c.expectedLength);
        const int fadeStart = c.expectedLength - fade;
        for (int i = fadeStart; i < std::min (c.soundingUntil, c.expectedLength); ++i)
            EXPECT_NEAR (audio.getSample (1, i), 1.0f - (float) (i - fadeStart) / (float) fade, 1.0e-5f) << i;
    }
}

TEST (OfflineRender, NormalisingSetsThePeakAndLeavesSilenceAlone)
{
    juce::AudioBuffer<float> audio (2, 4);
    audio.clear();
    audio.setSample (1, 2, -0.5f);
    audio.setSample (0, 1, 0.25f);
    normaliseToPeak (audio, 0.89f);
    EXPECT_FLOAT_EQ (audio.getSample (1, 2), -0.89f);
    EXPECT_FLOAT_EQ (audio.getSample (0, 1), 0.445f);

    juce::AudioBuffer<float> quiet (2, 4);
    quiet.clear();
    quiet.setSample (0, 0, 1.0e-6f);
    normaliseToPeak (quiet, 0.89f);
    EXPECT_EQ (quiet.getSample (0, 0), 1.0e-6f);
}

TEST (OfflineRender, LoopLengthIsTheBeatsAtTheTempoAndAbsurdLoopsAreRefused)
{
    struct Case { double bpm, beats; int channels, length; };
    const Case cases[] = {
        { 120.0, 16.0, 2, 352800 },
        { 128.0, 16.0, 2, 330750 },
        { 120.0, 32.0, 2, 705600 },
        { 120.0, 0.0, 2, 0 },      // a loop of no samples is an empty file, not a failure
        { 1.01, 64.0, 0, 0 },      // an hour of audio: refused
        { 0.0, 16.0, 0, 0 },
        { -120.0, 16.0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        const auto audio = renderLoopAudio ({}, {}, {}, rate, c.bpm, c.beats);
        EXPECT_EQ (audio.getNumChannels(), c.channels);
        EXPECT_EQ (audio.getNumSamples(), c.length);
    }
}

TEST (OfflineRender, ALoopWrapsWithoutAJump)
{
    // Notes that cross the loop's end, so its start carries the previous pass's held notes and
    // tails, at a loop length (352800) that is no multiple of the engine's 64-sample control step.
    // One unison voice without random detune: every pass then plays its notes identically.
    const std::vector<PatternEvent> events { { 0.0, 6.0, 45, 0.8f }, { 4.0, 6.0, 52, 0.7f }, { 8.0, 9.0, 57, 0.9f },
                                             { 14.0, 4.0, 48, 0.8f } };
    ParameterSnapshot params;
    params.type = 2;
    params.unison = 1;
    params.detune = 0.0f;
    const auto audio = renderLoopAudio ({}, params, events, rate, 120.0, 16.0);
    ASSERT_EQ (audio.getNumSamples(), 352800);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* x = audio.getReadPointer (ch);
        double sum = 0.0;
        for (int i = 1; i < audio.getNumSamples(); ++i)
            sum += std::abs (x[i] - x[i - 1]);
        const auto typical = (float) (sum / (audio.getNumSamples() - 1)); // the mean step

        EXPECT_GT (typical, 0.0f);
        EXPECT_LE (std::abs (x[0] - x[audio.getNumSamples() - 1]), typical) << ch;
    }
}

TEST (OfflineRender, ALoopWithRandomUnisonWrapsWithoutAJump)
{
    // Five detuned unison oscillators start at random phases. The note is held across the loop's
    // end, so the file's start carries the first pass's note and its end the second pass's: both
    // passes must draw the same phases and detune for the two to meet.
    const std::vector<PatternEvent> events { { 14.0, 4.0, 48, 0.8f } };
    ParameterSnapshot params;
    params.type = 2;
    params.unison = 5;
    params.detune = 0.6f;
    const auto audio = renderLoopAudio ({}, params, events, rate, 120.0, 16.0);
    const int n = audio.getNumSamples();
    ASSERT_EQ (n, 352800);

    // The loop is silent for most of its length, and a bright detuned wave has steep edges: the wrap
    // is held to the largest step the sound itself makes within 512 samples of it.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* x = audio.getReadPointer (ch);
        float largestStep = 0.0f;
        for (int i = 1; i <= 512; ++i)
            largestStep = std::max ({ largestStep, std::abs (x[i] - x[i - 1]), std::abs (x[n - i] - x[n - i - 1]) });

        EXPECT_GT (largestStep, 0.0f);
        EXPECT_LE (std::abs (x[0] - x[n - 1]), largestStep) << ch;
    }
}

TEST (OfflineRender, EveryTypeLoopsWithoutAClickAtEveryRate)
{
    // The sound the default seed designs for each of the 13 types, its pattern at 124 bpm (a loop
    // of no whole number of samples), at every rate; and once more at 48 kHz with a sample in a
    // slot, which brings in the grains and the scan.
    fixtures::TempFolder folder;
    const auto sampleFile = folder.file ("Tone.wav");
    fixtures::writeAudioFile (sampleFile, { fixtures::harmonicTone (220.0, rate, 44100, 12) }, rate);

    for (const bool withSample : { false, true })
    {
        for (int type = 0; type < 13; ++type)
        {
            DesignedLoop loop (type);
            if (withSample)
            {
                juce::String status;
                ASSERT_TRUE (loop.processor->loadSampleIntoSlot (0, sampleFile, status)) << status;
            }

            for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                if (withSample && sampleRate != 48000.0)
                    continue;

                SCOPED_TRACE (juce::String ("type ") + juce::String (type) + (withSample ? " with a sample" : "") + " at "
                              + juce::String (sampleRate));
                expectSeamless (loop.render (sampleRate, 124.0));
            }
        }
    }
}

TEST (OfflineRender, LongTailsSettleBeforeTheLoopWraps)
{
    // A loop of 4.4 s whose echo repeats (feedback 0.88) or releases (8 s) last several loops:
    // the tails that reach the file's end must be those that reach its start.
    struct Case { const char* name; float echo, space, release; };
    const Case cases[] = { { "full echo", 1.0f, 1.0f, 0.05f }, { "long release", 0.0f, 1.0f, 8.0f } };

    for (const auto& c : cases)
    {
        DesignedLoop loop (0);
        loop.params.echo = c.echo;
        loop.params.space = c.space;
        loop.params.release = c.release;

        for (const double sampleRate : { 48000.0, 192000.0 })
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (sampleRate));
            expectSeamless (loop.render (sampleRate, 220.0));
        }
    }
}

TEST (OfflineRender, ALoopPlaysEveryNoteOfARepeatedPitchItsFullLength)
{
    // The second note of pitch 57 starts before the first ends: the first ends there, the second
    // plays its whole beat instead of ending with the first note's note-off.
    const std::vector<PatternEvent> events { { 0.0, 1.0, 57, 0.8f }, { 0.5, 1.0, 57, 0.8f } };
    ParameterSnapshot params;
    params.type = 0;
    params.release = 0.01f;
    params.space = 0.0f;
    params.echo = 0.0f;
    const auto audio = renderLoopAudio ({}, params, events, rate, 120.0, 16.0);

    const auto level = [&] (double beat) { return audio.getRMSLevel (0, (int) (beat * rate / 2.0), 441); };
    EXPECT_GT (level (1.25), 0.1f * level (0.75)) << "the second note ended with the first";
    EXPECT_LT (level (1.75), 0.01f * level (0.75)) << "the second note did not end";
}

TEST (OfflineRender, TwoRendersOfTheSameSoundAreIdentical)
{
    ParameterSnapshot params;
    params.type = 6; // Texture: grains, spray and unison all draw random numbers
    params.texture = 1.0f;
    params.spray = 1.0f;
    const auto a = renderOneShotAudio ({}, params, 60, 0.5, rate, 120.0);
    const auto b = renderOneShotAudio ({}, params, 60, 0.5, rate, 120.0);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()), 0);
}

//==============================================================================
TEST (WavExport, TheLegacyFolderIsUsedOnlyWhileItIsTheOnlyFolder)
{
    struct Case { bool legacyFolder, legacyFile, currentFolder, currentFile; const char* expected; };
    const Case cases[] = {
        { false, false, false, false, "current" },
        { true, false, false, false, "legacy" },
        { true, false, true, false, "current" },
        { false, true, false, false, "current" }, // a file named like the old folder is no folder
        { true, false, false, true, "legacy" },   // nor is a file named like the new one
    };

    for (const auto& c : cases)
    {
        const juce::File base = musicFolder();
        const auto legacy = base.getChildFile ("Old Test Exports");
        const auto current = base.getChildFile ("New Test Exports");
        if (c.legacyFolder) legacy.createDirectory();
        if (c.legacyFile) legacy.create();
        if (c.currentFolder) current.createDirectory();
        if (c.currentFile) current.create();

        EXPECT_EQ (resolveExportFolder ("New Test Exports", "Old Test Exports"),
                   juce::String (c.expected) == "legacy" ? legacy : current);

        legacy.deleteRecursively();
        current.deleteRecursively();
    }

    EXPECT_EQ (getExportFolder(), currentExportFolder());
}

TEST (WavExport, AWriteThatFailsAnywhereLeavesNoFile)
{
    fixtures::TempFolder folder;
    struct Case { const char* what; int frames; rlim_t limitBytes; };
    const Case cases[] = {
        { "the final flush", 100, 300 },       // everything fits in the stream's buffer until the end
        { "a write on the way", 100000, 40000 },
    };

    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> audio (2, c.frames);
        audio.clear();
        const auto file = folder.file ("limited.wav");

        rlimit previous {};
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = c.limitBytes;
        setrlimit (RLIMIT_FSIZE, &limited);
        const bool written = writeWavFile (audio, rate, file);
        setrlimit (RLIMIT_FSIZE, &previous);

        EXPECT_FALSE (written);
        EXPECT_FALSE (file.exists());
    }
    std::signal (SIGXFSZ, previousHandler);

    juce::AudioBuffer<float> audio (2, 10);
    audio.clear();
    const auto blocked = folder.file ("not a folder");
    blocked.create();
    EXPECT_FALSE (writeWavFile (audio, rate, blocked.getChildFile ("x.wav")));
    EXPECT_TRUE (writeWavFile (audio, rate, folder.file ("a/b/ok.wav"))) << "missing folders are made";
}

//==============================================================================
TEST_F (Export, AOneShotIsA24BitStereoPcmFileAtTheRenderRate)
{
    processor->prepareToPlay (48000.0, 512);
    const auto file = processor->exportOneShot();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), currentExportFolder());

    const auto wav = readChunks (file);
    ASSERT_TRUE (wav.isRiffWave);
    EXPECT_EQ (wav.ids, juce::StringArray ({ "JUNK", "fmt ", "data" })) << "no metadata chunks";
    EXPECT_TRUE (wav.format == 1 || (wav.format == 0xfffe && wav.subFormat == 1)) << wav.format;
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.sampleRate, 48000);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.blockAlign, 6);
    EXPECT_NE (wav.dataOffset, 44);
    EXPECT_EQ (wav.dataBytes % 6, 0);

    const auto audio = readWav (file);
    EXPECT_NEAR (audio.getMagnitude (0, audio.getNumSamples()), 0.89f, 1.0e-5f);
    EXPECT_EQ (audio.getNumSamples(), (int) (wav.dataBytes / 6));
}

TEST_F (Export, RepeatedExportsTakeNumberedNamesAndHoldTheSameAudio)
{
    setDarkSoftBass();
    set (ParameterIDs::key, 9.0f);
    set (ParameterIDs::scale, 0.0f);
    processor->currentBpm = 124.0f;

    const juce::String base = "Ostrel Prism Weld Dark Soft Bass Am 124bpm";
    const juce::String expected[] = { base + " OneShot.wav", base + " OneShot(2).wav", base + " OneShot(3).wav" };

    std::vector<juce::File> files;
    for (const auto& name : expected)
    {
        files.push_back (processor->exportOneShot());
        EXPECT_EQ (files.back().getFileName(), name);
    }

    EXPECT_EQ (readChunks (files[0]).data, readChunks (files[1]).data);
    EXPECT_GT (readChunks (files[0]).data.getSize(), 0u);
}

TEST_F (Export, NamesCarryTheSoundTheKeyAndTheRoundedTempo)
{
    struct Case { int key, scale; float bpm; const char* baseName; const char* loopFile; };
    const Case cases[] = {
        { 9, 0, 124.0f, "Ostrel Prism Weld Dark Soft Bass Am 124bpm", "Ostrel Prism Weld Dark Soft Bass Am 124bpm Loop.wav" },
        { 0, 1, 120.0f, "Ostrel Prism Weld Dark Soft Bass C 120bpm", "Ostrel Prism Weld Dark Soft Bass C 120bpm Loop.wav" },
        { 1, 2, 127.6f, "Ostrel Prism Weld Dark Soft Bass C#m 128bpm", "Ostrel Prism Weld Dark Soft Bass Cm 128bpm Loop.wav" },
        { 6, 3, 90.2f, "Ostrel Prism Weld Dark Soft Bass F# 90bpm", "Ostrel Prism Weld Dark Soft Bass F 90bpm Loop.wav" },
    };

    setDarkSoftBass();
    for (const auto& c : cases)
    {
        set (ParameterIDs::key, (float) c.key);
        set (ParameterIDs::scale, (float) c.scale);
        processor->currentBpm = c.bpm;
        EXPECT_EQ (processor->makeExportBaseName(), c.baseName);
        EXPECT_EQ (juce::File::createLegalFileName (processor->makeExportBaseName() + " Loop.wav"), c.loopFile);
    }

    processor->currentBpm = 120.0f;
    set (ParameterIDs::style, 15.0f);
    EXPECT_EQ (processor->makeExportBaseName(), "Ostrel Prism Weld " + makeSoundName (0, 0.1f, 0.1f, 15) + " F# 120bpm")
        << "a style names the sound by itself";
}

TEST_F (Export, AChainedLoopIsFourBarsForEachStoredPattern)
{
    processor->storePatternInSlot (0);
    processor->storePatternInSlot (3);
    processor->setChainEnabled (true);
    processor->currentBpm = 120.0f;

    const auto file = processor->exportLoop();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.getFileName().endsWith ("120bpm Loop.wav")) << file.getFileName();
    EXPECT_EQ (readChunks (file).dataBytes, 705600 * 6);
    EXPECT_NEAR (readWav (file).getMagnitude (0, 705600), 0.89f, 1.0e-5f);
}

TEST_F (Export, TheOlderFolderTakesExportsOnlyWhileItIsTheOnlyOne)
{
    legacyExportFolder().createDirectory();
    EXPECT_EQ (processor->exportOneShot().getParentDirectory(), legacyExportFolder());

    currentExportFolder().createDirectory();
    EXPECT_EQ (processor->exportOneShot().getParentDirectory(), currentExportFolder());
}

TEST_F (Export, AnUnwritableFolderGivesAnEmptyFileAndNoPartialFile)
{
    musicFolder().deleteRecursively();
    ASSERT_TRUE (musicFolder().create()); // a file where the folder should be

    EXPECT_EQ (processor->exportOneShot(), juce::File());
    EXPECT_EQ (processor->exportLoop(), juce::File());
    EXPECT_TRUE (musicFolder().existsAsFile());

    musicFolder().deleteFile();
    musicFolder().createDirectory();
}

TEST_F (Export, ALoopTooLongForTenMinutesWritesNothing)
{
    processor->currentBpm = 1.01f;
    EXPECT_EQ (processor->exportLoop(), juce::File());
    EXPECT_FALSE (currentExportFolder().exists());
}
