/*
 * Checks how audio files become analysed samples, from the extension test through decoding and
 * mixing to mono up to the analysis itself. Tests write real or hand-built files into a temporary
 * folder and load them again. Failures are told apart by text: one message covers whatever cannot
 * be read, the other audio that was read but that the analysis rejects. Some tests stop at the
 * decoding step, where the plain samples can be compared before trimming and normalising change
 * them. Others provoke conditions outside the file, such as scarce memory or leaked file handles.
 */
#include "core/samples/SampleFiles.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{
constexpr double rate = 44100.0;

fixtures::Channels mono (std::vector<float> samples)
{
    return { std::move (samples) };
}

/** Caps this process's address space a little above what it uses now, for one scope. */
class AddressSpaceLimit
{
public:
    // The current limit is read first because the destructor needs it. Only the soft limit is
    // lowered: the hard limit stays as it was, so an unprivileged process may raise the soft one
    // again.
    explicit AddressSpaceLimit (std::size_t headroomBytes)
    {
        getrlimit (RLIMIT_AS, &original);
        rlimit capped = original;
        capped.rlim_cur = currentVirtualSize() + headroomBytes;
        applied = setrlimit (RLIMIT_AS, &capped) == 0;
    }

    // Runs on every way out of the scope, including a skipped test. Restoring is also harmless
    // when the cap was not applied, since it sets the values already in force.
    ~AddressSpaceLimit() { setrlimit (RLIMIT_AS, &original); }

    bool isApplied() const { return applied; }

private:
    // Reads the size in use from Linux's process status, where the line has the form VmSize,
    // blanks, a number and kB. Skipping the 7 characters of the label leaves the number for
    // stoull, which passes over blanks and stops at the unit; the factor 1024 turns it into bytes.
    // Without such a line the result is 0.
    static std::size_t currentVirtualSize()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind ("VmSize:", 0) == 0)
                return (std::size_t) std::stoull (line.substr (7)) * 1024;

        return 0;
    }

    rlimit original {};
    bool applied = false;
};

// For files that must fail. The check does not end the caller, which still gets the text and
// compares it with the message it expects.
juce::String loadError (const juce::File& file)
{
    juce::String error;
    EXPECT_EQ (pk::loadSampleFile (file, error), nullptr) << file.getFileName();
    return error;
}

// A successful load must also leave the error text empty. The result can still be null after a
// failed check, because a function with a return value cannot use the fatal assertions; callers
// assert it again before dereferencing.
std::shared_ptr<const pk::AnalyzedSample> loadOk (const juce::File& file)
{
    juce::String error;
    auto sample = pk::loadSampleFile (file, error);
    EXPECT_NE (sample, nullptr) << error;
    EXPECT_TRUE (error.isEmpty()) << error;
    return sample;
}
} // namespace

TEST (SampleFiles, AcceptsTheAudioExtensionsOfExistingFilesOnly)
{
    fixtures::TempFolder folder;
    struct Case
    {
        const char* name;
        bool create;
        bool expected;
    };

    // The files hold just the letter x, so the answer rests on the name and on the file being
    // there, not on its content. Case is ignored, the whole extension must match, which rules out
    // .wave, and a file named wav has no extension at all.
    const Case cases[] {
        { "a.wav", true, true },    { "b.AIF", true, true },   { "c.aiff", true, true }, { "d.Flac", true, true },
        { "e.ogg", true, true },    { "f.MP3", true, true },   { "g.m4a", true, true },  { "h.caf", true, true },
        { "i.txt", true, false },   { "j.wav", false, false }, { "wav", true, false },   { "k.wave", true, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.file (c.name);

        if (c.create)
            file.replaceWithText ("x");

        EXPECT_EQ (pk::isSupportedAudioFile (file), c.expected) << c.name;
    }

    // A folder exists and has a fitting name but is still refused, as is the empty path of a
    // default File.
    const auto dir = folder.file ("folder.wav");
    dir.createDirectory();
    EXPECT_FALSE (pk::isSupportedAudioFile (dir));
    EXPECT_FALSE (pk::isSupportedAudioFile (juce::File()));
}

TEST (SampleFiles, LoadsEveryReadableFormat)
{
    fixtures::TempFolder folder;
    const auto tone = fixtures::harmonicTone (220, rate, 22050, 8);

    for (const char* name : { "Tone.wav", "Tone.aif", "Tone.aiff", "Tone.flac", "Tone.ogg" })
    {
        const auto file = folder.file (name);
        // Both channels carry the same tone, so mixing to mono gives the tone back unchanged.
        fixtures::writeAudioFile (file, { tone, tone }, rate);
        const auto sample = loadOk (file);
        ASSERT_NE (sample, nullptr) << name;
        EXPECT_EQ (sample->name, "Tone") << name;
        EXPECT_EQ (sample->sampleRate, rate) << name;
        // The length is allowed to differ by about a tenth, while the pitch must match within 1
        // Hz, about 8 cents at 220 Hz.
        EXPECT_NEAR ((double) sample->audio.size(), 22050.0, 2200.0) << name;
        EXPECT_TRUE (sample->pitched) << name;
        EXPECT_NEAR (sample->frequency, 220.0f, 1.0f) << name;
        EXPECT_EQ (sample->getPitchText(), "A2") << name;
    }
}

TEST (SampleFiles, LoadsMp3WhenAnEncoderIsAvailable)
{
    fixtures::TempFolder folder;
    const auto file = folder.file ("Tone.mp3");

    // Skipping keeps a machine without an encoder from reporting a failure that has nothing to do
    // with the loader.
    if (! fixtures::writeMp3File (file, mono (fixtures::harmonicTone (220, rate, 44100, 8)), rate, folder))
        GTEST_SKIP() << "no mp3 encoder on this machine";

    const auto sample = loadOk (file);
    ASSERT_NE (sample, nullptr);
    EXPECT_NEAR (sample->frequency, 220.0f, 1.0f);
}

TEST (SampleFiles, AveragesEveryChannel)
{
    fixtures::TempFolder folder;
    const auto file = folder.file ("Four.wav");
    // The mean is (0.1 + 0.2 + 0.3 - 0.2) / 4 = 0.1, while mixing just the first two channels
    // would give 0.15. The signals are constant, which the analysis would reject as pure DC, so
    // the test reads the file without analysing it.
    const fixtures::Channels channels { std::vector<float> (1000, 0.1f), std::vector<float> (1000, 0.2f),
                                        std::vector<float> (1000, 0.3f), std::vector<float> (1000, -0.2f) };
    // At 16 bits a value can be off by about 1.5e-5, more than the tolerance below; 24 bits keep
    // the error far under it.
    fixtures::writeAudioFile (file, channels, rate, 24);

    std::vector<float> samples;
    double sampleRate = 0.0;
    juce::String error;
    ASSERT_TRUE (pk::readAudioFile (file, samples, sampleRate, error)) << error;
    ASSERT_EQ (samples.size(), 1000u);
    EXPECT_EQ (sampleRate, rate);

    for (auto x : samples)
        ASSERT_NEAR (x, 0.1f, 1e-5f);
}

TEST (SampleFiles, OppositeChannelsAverageToSilence)
{
    fixtures::TempFolder folder;
    const auto file = folder.file ("Opposite.wav");
    auto left = fixtures::sine (440, rate, 44100);
    auto right = left;

    for (auto& x : right)
        x = -x;

    fixtures::writeAudioFile (file, { left, right }, rate, 32); // float keeps the opposites exact
    EXPECT_EQ (loadError (file), "Opposite.wav is silent or too short");
}

TEST (SampleFiles, ReportsFilesTheAnalysisRejects)
{
    fixtures::TempFolder folder;
    struct Case
    {
        const char* name;
        std::vector<float> samples;
    };

    // These files decode without trouble and fail in the analysis, so the message differs from
    // that for unreadable files. The short one has 64 samples, the longest length that is still
    // refused.
    const Case cases[] {
        { "Silence.wav", std::vector<float> (44100, 0.0f) },
        { "Dc.wav", std::vector<float> (44100, 0.5f) },
        { "Short.wav", fixtures::sine (440, rate, 64) },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.file (c.name);
        fixtures::writeAudioFile (file, mono (c.samples), rate);
        EXPECT_EQ (loadError (file), juce::String (c.name) + " is silent or too short");
    }
}

TEST (SampleFiles, ReportsFilesNoFormatReads)
{
    fixtures::TempFolder folder;
    const auto tone = mono (fixtures::sine (440, rate, 4410));

    // Real audio under extensions no registered format reads here.
    for (const char* name : { "clip.m4a", "clip.caf" })
    {
        const auto file = folder.file (name);
        // The source is written again on each pass because the move takes it away. The content is
        // valid WAV data, and only the extension changes.
        fixtures::writeAudioFile (folder.file ("source.wav"), tone, rate);
        folder.file ("source.wav").moveFileTo (file);
        EXPECT_EQ (loadError (file), juce::String ("Couldn't read ") + name);
    }

    const auto garbage = folder.file ("Broken.wav");
    garbage.replaceWithText ("RIFF but not really a wave file");
    EXPECT_EQ (loadError (garbage), "Couldn't read Broken.wav");
    EXPECT_EQ (loadError (folder.file ("Missing.flac")), "Couldn't read Missing.flac");
}

TEST (SampleFiles, FailedReadLeavesTheOutputsAlone)
{
    fixtures::TempFolder folder;
    // Recognisable values stand in the outputs beforehand, so a read that cleared or partly filled
    // them before failing would show.
    std::vector<float> samples { 1.0f, 2.0f };
    double sampleRate = 123.0;
    juce::String error;

    EXPECT_FALSE (pk::readAudioFile (folder.file ("none.wav"), samples, sampleRate, error));
    EXPECT_EQ (error, "Couldn't read none.wav");
    EXPECT_EQ (samples, (std::vector<float> { 1.0f, 2.0f }));
    EXPECT_EQ (sampleRate, 123.0);
}

TEST (SampleFiles, ReadsAtMostTheFirst20Seconds)
{
    fixtures::TempFolder folder;
    const auto file = folder.file ("Long.wav");
    constexpr double lowRate = 8000.0;
    fixtures::writeAudioFile (file, mono (fixtures::sine (220, lowRate, 60 * 8000)), lowRate);

    std::vector<float> samples;
    double sampleRate = 0.0;
    juce::String error;
    ASSERT_TRUE (pk::readAudioFile (file, samples, sampleRate, error));
    // 20 s at 8000 Hz are 160000 samples, taken from a file of 60 s. The analysed sample below may
    // be a little shorter, since leading silence is trimmed after the cut.
    EXPECT_EQ (samples.size(), 160000u);

    const auto sample = loadOk (file);
    ASSERT_NE (sample, nullptr);
    EXPECT_LE (sample->audio.size(), 160000u);
    EXPECT_GT (sample->audio.size(), 159000u);
}

TEST (SampleFiles, NonFiniteSamplesInFloatFilesBecomeZero)
{
    fixtures::TempFolder folder;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    auto damagedTone = fixtures::sine (440, rate, 22050);

    // Positions alternate between the two kinds of damage: index 1000 gets minus infinity, 2000
    // NaN, 3000 minus infinity again.
    for (size_t i = 1000; i < damagedTone.size(); i += 1000)
        damagedTone[i] = (i / 1000) % 2 == 0 ? nan : -inf;

    // Once its three bad values are zero this signal is silent. Turning infinity into a large
    // finite value instead would leave loud spikes and the file would load.
    std::vector<float> onlyDamage (22050, 0.0f);
    onlyDamage[10] = inf;
    onlyDamage[20] = nan;
    onlyDamage[30] = -inf;

    const auto wavTone = folder.file ("Tone.wav");
    const auto aiffTone = folder.file ("Tone.aiff");
    // The WAV needs 32-bit float samples, as integer formats cannot hold NaN or infinity.
    fixtures::writeAudioFile (wavTone, { damagedTone, damagedTone }, rate, 32);
    fixtures::writeBytes (aiffTone, fixtures::floatAiffBytes (44100, damagedTone));

    for (const auto& file : { wavTone, aiffTone })
    {
        const auto sample = loadOk (file);
        ASSERT_NE (sample, nullptr) << file.getFileName();
        EXPECT_TRUE (std::all_of (sample->audio.begin(), sample->audio.end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_TRUE (sample->pitched) << file.getFileName();
    }

    const auto wavDamage = folder.file ("Damage.wav");
    const auto aiffDamage = folder.file ("Damage.aiff");
    fixtures::writeAudioFile (wavDamage, mono (onlyDamage), rate, 32);
    fixtures::writeBytes (aiffDamage, fixtures::floatAiffBytes (44100, onlyDamage));
    EXPECT_EQ (loadError (wavDamage), "Damage.wav is silent or too short");
    EXPECT_EQ (loadError (aiffDamage), "Damage.aiff is silent or too short");
}

TEST (SampleFiles, DistrustsHeaderSizes)
{
    fixtures::TempFolder folder;
    const auto pcm = fixtures::floatBytes (fixtures::sine (440, rate, 4000)); // any bytes will do as 16-bit data
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // Each header makes a claim that must be refused before any sound is decoded. The sizes follow
    // from channels times bits: 3000 channels of 16 bits are 6000 bytes a frame, 2 channels of
    // 30000 bits are 7500, and one channel of 4 bits is half a byte, which whole-number division
    // turns into 0.
    const Case cases[] {
        { "FastRate.wav", fixtures::wavBytes (1, 1, 1000000, 16, (std::uint32_t) pcm.getSize(), pcm) },
        { "HugeRate.wav", fixtures::wavBytes (3, 1, 0x7fffffff, 32, (std::uint32_t) pcm.getSize(), pcm) },
        // 6000-byte frames: wider than the reader's buffer, so it would never advance
        { "ManyChannels.wav", fixtures::wavBytes (1, 3000, 44100, 16, 60000, pcm) },
        { "TooManyChannels.wav", fixtures::wavBytes (1, 257, 44100, 16, (std::uint32_t) pcm.getSize(), pcm) },
        // a frame narrower than one byte and no sound data: a reader would divide by zero
        { "Nibbles.aiff", fixtures::aiffHeaderOnly (1, 1000, 4, 44100) },
        // frames wider than the reader's buffer: a reader would never advance
        { "Wide.aiff", fixtures::aiffHeaderOnly (2, 1000, 30000, 44100) },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.file (c.name);
        fixtures::writeBytes (file, c.bytes);
        EXPECT_EQ (loadError (file), juce::String ("Couldn't read ") + c.name);
    }
}

TEST (SampleFiles, RefusesRatesTheSavedStateCannotKeep)
{
    // The state keeps samples as FLAC, whose fastest rate is 655 350 Hz: a faster sample would
    // play until the project is reopened and then be gone without a word.
    fixtures::TempFolder folder;
    const auto pcm = fixtures::floatBytes (fixtures::sine (440, rate, 4000)); // any bytes will do as 16-bit data
    const auto tooFast = folder.file ("TooFast.wav");
    fixtures::writeBytes (tooFast, fixtures::wavBytes (1, 1, 700000, 16, (std::uint32_t) pcm.getSize(), pcm));
    EXPECT_EQ (loadError (tooFast), "Couldn't read TooFast.wav");

    std::vector<float> samples;
    double sampleRate = 0.0;
    juce::String error;
    EXPECT_FALSE (pk::readAudioFile (tooFast, samples, sampleRate, error));
    EXPECT_EQ (error, "Couldn't read TooFast.wav");

    // The fastest rate FLAC keeps loads, and comes back from its FLAC stream at that rate.
    constexpr double fastest = 655350.0;
    const auto file = folder.file ("Fastest.wav");
    // At this rate 2000 Hz has a period of about 328 samples, so the 20000 samples hold some 61
    // periods.
    fixtures::writeAudioFile (file, mono (fixtures::harmonicTone (2000, fastest, 20000, 8)), fastest);
    const auto sample = loadOk (file);
    ASSERT_NE (sample, nullptr);
    EXPECT_EQ (sample->sampleRate, fastest);

    // Encodes the analysed audio, not the file, and decodes it again. Rate and length must both
    // survive, because a shorter result would shift positions in the restored sample.
    const auto flac = pk::encodeSampleFlac (*sample);
    ASSERT_GT (flac.getSize(), 0u);
    const auto restored = pk::decodeSampleFlac (flac, sample->name);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->sampleRate, fastest);
    EXPECT_EQ (restored->audio.size(), sample->audio.size());
}

TEST (SampleFiles, LengthsBeyond32BitsAreCutTo20Seconds)
{
    // 8-bit mono whose data chunk claims 4 GiB: more frames than an int holds.
    fixtures::TempFolder folder;
    const auto file = folder.file ("Claims.wav");
    juce::MemoryBlock data (8000, false);

    // 8-bit WAV samples are unsigned with silence at 128, so the sine is centred there.
    for (size_t i = 0; i < data.getSize(); ++i)
        data[i] = (char) (128 + (int) (100 * std::sin (0.3 * (double) i)));

    // The claimed 4294967295 frames exceed the int limit of 2147483647 and would become negative
    // if narrowed before the cut to 20 s. The file really holds 8000 frames, yet the result has
    // the full 160000.
    fixtures::writeBytes (file, fixtures::wavBytes (1, 1, 8000, 8, 0xffffffffu, data));

    std::vector<float> samples;
    double sampleRate = 0.0;
    juce::String error;
    ASSERT_TRUE (pk::readAudioFile (file, samples, sampleRate, error)) << error;
    EXPECT_EQ (samples.size(), 160000u);
    // The stored byte is 128 + 29, as 29.55 is cut to a whole number. It reads back as 29 / 128 =
    // 0.227 against an expected 0.231, inside the tolerance.
    EXPECT_NEAR (samples[1], 100.0f / 128.0f * std::sin (0.3f), 0.02f);
}

TEST (SampleFiles, RunningOutOfMemoryReportsTheFileAsUnreadable)
{
    // 20 s at 655 350 Hz needs a 52 MB mono buffer, which the capped address space cannot hold.
    fixtures::TempFolder folder;
    const auto file = folder.file ("Greedy.wav");
    // The header alone asks for the big buffer, 20 * 655350 samples of 4 bytes, so a file with
    // 1000 bytes of sound is enough.
    fixtures::writeBytes (file, fixtures::wavBytes (1, 1, 655350, 8, 0xffffffffu, juce::MemoryBlock (1000, true)));

    juce::String error;
    std::shared_ptr<const pk::AnalyzedSample> sample;
    {
        // The inner scope lifts the cap before the checks run, so the test framework can allocate
        // freely; the sample and the error text are declared outside it to outlive the cap. 16 MiB
        // of headroom is well short of the 52 MB needed.
        AddressSpaceLimit limit (16 * 1024 * 1024);

        if (! limit.isApplied())
            GTEST_SKIP() << "cannot limit the address space here";

        sample = pk::loadSampleFile (file, error);
    }

    EXPECT_EQ (sample, nullptr);
    EXPECT_EQ (error, "Couldn't read Greedy.wav");
}

TEST (SampleFiles, ReadersLeaveNoFileOpen)
{
    fixtures::TempFolder folder;
    // The three files leave the loader by different routes: a complete load, content that is no
    // usable FLAC stream, and a WAV header with 300 channels that is refused.
    const auto good = folder.file ("Good.wav");
    const auto broken = folder.file ("Broken.flac");
    const auto refused = folder.file ("Refused.wav");
    fixtures::writeAudioFile (good, mono (fixtures::sine (440, rate, 8000)), rate);
    broken.replaceWithText ("fLaC and then nothing useful");
    fixtures::writeBytes (refused, fixtures::wavBytes (1, 300, 44100, 16, 6000, juce::MemoryBlock (6000, true)));

    // Counted after the files are written, so that handles used for writing do not enter the
    // comparison.
    const int before = fixtures::openFileCount();

    // Repeating makes a leak plain: one handle kept per pass would raise the count by 20.
    for (int i = 0; i < 20; ++i)
    {
        juce::String error;
        pk::loadSampleFile (good, error);
        pk::loadSampleFile (broken, error);
        pk::loadSampleFile (refused, error);
    }

    EXPECT_EQ (fixtures::openFileCount(), before);
}
