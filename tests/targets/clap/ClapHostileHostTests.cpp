#include "ClapTestHost.h"
#include "support/AllocationCounter.h"

#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

// The built module under what a careless or hostile host may do, through the ABI only.
namespace
{
constexpr uint32_t blockSize = 512;
constexpr clap_id spaceId = 31, echoId = 32, releaseId = 25, energyId = 8, volumeId = 37;

const clap_plugin_params_t& paramsOf (const ClapTestInstance& instance)
{
    return instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
}

float peakOfBlock (ClapTestInstance& instance, const InputEventList& in = {})
{
    OutputEventList out;
    instance.process (blockSize, in, out);
    return std::max (peakOf (instance.left), peakOf (instance.right));
}

/** The loudest of `blocks` blocks without events. */
float peakOver (ClapTestInstance& instance, int blocks)
{
    float peak = 0.0f;
    for (int i = 0; i < blocks; ++i)
        peak = std::max (peak, peakOfBlock (instance));
    return peak;
}

InputEventList chord()
{
    return InputEventList().noteOn (0, 48, 0.9).noteOn (0, 55, 0.9).noteOn (0, 60, 0.9).noteOn (0, 64, 0.9);
}

/** `saved`'s header of our own in front of another payload. */
std::vector<char> withPayload (const std::vector<char>& saved, const std::vector<char>& payload)
{
    std::vector<char> state (16 + payload.size());
    std::copy (saved.begin(), saved.begin() + 16, state.begin());
    const auto size = (uint64_t) payload.size();
    for (int i = 0; i < 8; ++i)
        state[(size_t) (8 + i)] = (char) ((size >> (8 * i)) & 0xff);
    std::copy (payload.begin(), payload.end(), state.begin() + 16);
    return state;
}
} // namespace

TEST (ClapHostileHost, ResetEndsHeldNotesAndTailsAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ClapTestHost host;
        ClapTestInstance instance (host);
        ASSERT_TRUE (instance.activate (rate, blockSize));
        instance.setFromHost (spaceId, 0.9); // a long reverb and echo as tails
        instance.setFromHost (echoId, 0.7);

        peakOfBlock (instance, chord());
        const float held = peakOver (instance, 20);
        instance.reset();
        const float afterReset = peakOfBlock (instance);

        EXPECT_GT (held, 0.05f) << rate;
        EXPECT_EQ (afterReset, 0.0f) << rate;
        EXPECT_GT (std::max (peakOfBlock (instance, chord()), peakOver (instance, 2)), 0.01f) << rate; // plays on
    }
}

TEST (ClapHostileHost, AChokeEndsItsNotesAtOnceWhereANoteOffLetsThemRelease)
{
    struct Case { const char* name; InputEventList end; bool silent; };
    const Case cases[] = {
        { "note-offs", InputEventList().noteOff (0, 48).noteOff (0, 55).noteOff (0, 60).noteOff (0, 64), false },
        { "one choke for all", InputEventList().choke (0, -1, -1), true },
        { "a choke per key", InputEventList().choke (0, 48).choke (0, 55).choke (0, 60).choke (0, 64), true },
        { "a choke on another port", InputEventList().choke (0, -1, -1, -1, 3), false },
    };

    for (const auto& c : cases)
    {
        ClapTestHost host;
        ClapTestInstance instance (host);
        ASSERT_TRUE (instance.activate (48000.0, blockSize));
        instance.setFromHost (spaceId, 0.0); // no tails: what sounds after the end is the voices
        instance.setFromHost (echoId, 0.0);
        instance.setFromHost (releaseId, 2.0);

        peakOfBlock (instance, chord());
        const float held = peakOver (instance, 10);
        peakOfBlock (instance, c.end);
        const float after = peakOver (instance, 2);

        EXPECT_GT (held, 0.05f) << c.name;
        if (c.silent)
            EXPECT_LT (after, 1.0e-4f) << c.name;
        else
            EXPECT_GT (after, 0.01f) << c.name;
    }
}

TEST (ClapHostileHost, StateLoadIsTrueOnlyWhenTheStateWasRestored)
{
    ClapTestHost host;
    ClapTestInstance source (host);
    source.setFromHost (energyId, 0.8);
    source.setFromHost (volumeId, -3.0);
    const auto saved = source.save();
    const std::vector<char> payload (saved.begin() + 16, saved.end());

    juce::Random random (1818);
    std::vector<char> noise (600);
    for (auto& b : noise)
        b = (char) random.nextInt (256);

    juce::MemoryBlock foreignBlock;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHER"), foreignBlock);
    const std::vector<char> foreign (static_cast<const char*> (foreignBlock.getData()),
                                     static_cast<const char*> (foreignBlock.getData()) + foreignBlock.getSize());

    struct Case { const char* name; std::vector<char> state; bool restored; };
    const Case cases[] = {
        { "random bytes", withPayload (saved, noise), false },
        { "a foreign root", withPayload (saved, foreign), false },
        { "an empty payload", withPayload (saved, {}), false },
        { "a good state", saved, true },
    };

    for (const auto& c : cases)
    {
        ClapTestInstance target (host);
        const auto before = target.save();
        EXPECT_EQ (target.load (c.state), c.restored) << c.name;
        if (! c.restored)
        {
            EXPECT_EQ (target.save(), before) << c.name;
        }
    }

    // Every single bit flipped in our tag and format version and in the processor's magic: each one
    // is refused. (The two byte counts are left to the random flips below: a count that grows past
    // the data, or one that shrinks by no more than the trailing bytes XML can do without, may
    // still give the whole state.)
    ClapTestInstance target (host);
    const auto before = target.save();
    struct Field { size_t offset, size; };
    for (const auto& field : { Field { 0, 8 }, Field { 16, 4 } })
    {
        for (size_t bit = field.offset * 8; bit < (field.offset + field.size) * 8; ++bit)
        {
            auto damaged = saved;
            damaged[bit / 8] = (char) (damaged[bit / 8] ^ (1 << (bit % 8)));
            EXPECT_FALSE (target.load (damaged)) << "bit " << bit;
            EXPECT_EQ (target.save(), before) << "bit " << bit;
        }
    }

    // Bit flips all over the stream: a refused one leaves the instance as it was; one taken is a
    // state the instance saves and takes again.
    for (int i = 0; i < 300; ++i)
    {
        auto damaged = saved;
        const auto bit = (size_t) random.nextInt ((int) damaged.size() * 8);
        damaged[bit / 8] = (char) (damaged[bit / 8] ^ (1 << (bit % 8)));

        if (target.load (damaged))
        {
            const auto resaved = target.save();
            EXPECT_TRUE (target.load (resaved)) << "flip " << i;
            ASSERT_TRUE (target.load (before)) << "flip " << i; // back to the start for the next flip
        }
        else
        {
            EXPECT_EQ (target.save(), before) << "flip " << i;
        }
    }
}

TEST (ClapHostileHost, ValuesAndTextsThatAreNoNumberAreRefused)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    ASSERT_TRUE (instance.activate (48000.0, blockSize));
    const auto& params = paramsOf (instance);
    const auto count = params.count (&instance.plugin());
    std::vector<double> before;
    for (clap_id id = 0; id < count; ++id)
        before.push_back (instance.paramValue (id));

    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    for (const double bad : { nan, inf, -inf })
    {
        for (clap_id id = 0; id < count; ++id)
        {
            instance.setFromHost (id, bad);
            peakOfBlock (instance, InputEventList().paramValue (100, id, bad));
            EXPECT_EQ (instance.paramValue (id), before[id]) << id << " " << bad;

            char display[CLAP_NAME_SIZE] {};
            EXPECT_FALSE (params.value_to_text (&instance.plugin(), id, bad, display, sizeof (display))) << id;
        }
    }

    for (const char* text : { "nan", "NaN", "inf", "-inf", "+Inf", " -nan dB", "1e999", "-1e999 %" })
    {
        for (clap_id id = 0; id < count; ++id)
        {
            double value = 123.0;
            EXPECT_FALSE (params.text_to_value (&instance.plugin(), id, text, &value)) << text << " for " << id;
            EXPECT_EQ (value, 123.0);
        }
    }

    // A finite number far outside every range is still a number: it lands at the range's end.
    instance.setFromHost (volumeId, 1.0e300);
    EXPECT_DOUBLE_EQ (instance.paramValue (volumeId), 6.0);

    const auto saved = instance.save();
    const std::string text (saved.begin(), saved.end());
    for (const char* written : { "\"nan\"", "\"inf\"", "\"-inf\"" })
        EXPECT_EQ (text.find (written), std::string::npos) << written;
    EXPECT_TRUE (std::isfinite (peakOfBlock (instance, chord())));
}

TEST (ClapHostileHost, ActivateRefusesRatesTheInstrumentCannotPlay)
{
    struct Case { double rate; bool accepted; };
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), false }, { std::numeric_limits<double>::infinity(), false },
        { -std::numeric_limits<double>::infinity(), false }, { -48000.0, false }, { 0.0, false }, { 196.0, false },
        { 7999.999, false }, { 8000.0, true }, { 44100.0, true }, { 768000.0, true }, { 768000.001, false },
        { 1.3e6, false }, { 1.0e300, false },
    };

    ClapTestHost host;
    for (const auto& c : cases)
    {
        ClapTestInstance instance (host);
        EXPECT_EQ (instance.activate (c.rate, 256), c.accepted) << c.rate;
        if (c.accepted)
        {
            EXPECT_TRUE (std::isfinite (peakOfBlock (instance, chord())));
        }
    }
}

TEST (ClapHostileHost, PluginsAreCreatedAndDestroyedOnSeveralThreadsAtOnce)
{
    // Once with an instance alive on the main thread, as hosts keep one, and once without, so that the
    // threads also start JUCE up and shut it down among themselves.
    for (const bool keepOne : { true, false })
    {
        ClapTestHost host;
        std::unique_ptr<ClapTestInstance> kept;
        if (keepOne)
            kept = std::make_unique<ClapTestInstance> (host);

        const auto& factory = ClapTestHost::factory();
        const auto* id = factory.get_plugin_descriptor (&factory, 0)->id;
        std::atomic<int> made { 0 }, failed { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < 6; ++t)
            threads.emplace_back ([&] {
                ClapTestHost threadHost;
                for (int i = 0; i < 4; ++i)
                {
                    const auto* plugin = factory.create_plugin (&factory, threadHost.get(), id);
                    if (plugin == nullptr)
                    {
                        ++failed;
                        continue;
                    }
                    ++made;
                    plugin->destroy (plugin);
                }
            });

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (made.load(), 24) << keepOne;
        EXPECT_EQ (failed.load(), 0) << keepOne;

        // JUCE is still (or again) up for an instance made afterwards.
        ClapTestInstance after (host);
        ASSERT_TRUE (after.activate (48000.0, blockSize));
        peakOfBlock (after, chord());
        EXPECT_GT (peakOver (after, 4), 0.0f) << keepOne;
    }
}

TEST (ClapHostileHost, TenThousandEventsInOneBlockAllocateNothingAndEveryNoteEnds)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    ASSERT_TRUE (instance.activate (48000.0, blockSize));
    instance.setFromHost (spaceId, 0.0);
    instance.setFromHost (echoId, 0.0);
    instance.setFromHost (releaseId, 0.01);

    // Twelve notes struck, a flood of controllers in between, the twelve note-offs at the end.
    constexpr int total = 10000, struck = 12;
    InputEventList flood;
    for (int n = 0; n < struck; ++n)
        flood.noteOn (0, 48 + 3 * n, 0.9);
    const int fillers = total - 2 * struck;
    for (int i = 0; i < fillers; ++i)
        flood.midi (1 + (uint32_t) (i * 500 / fillers), 0xb0, 1, (uint8_t) (i % 128));
    for (int n = 0; n < struck; ++n)
        flood.noteOff (blockSize - 1, 48 + 3 * n);

    // The warm-up is an ordinary block of one note: warmed up with the flood, a buffer reserved too
    // small would grow there and the counted block would not show it.
    OutputEventList out;
    out.reserve (20000);
    const auto oneNote = InputEventList().noteOn (0, 30, 0.9).noteOff (100, 30);
    ProcessCall warmUp (blockSize, oneNote, out), measured (blockSize, flood, out);
    const auto& plugin = instance.plugin();
    plugin.process (&plugin, warmUp.get());
    peakOver (instance, 40);

    const AllocationCounter counter;
    plugin.process (&plugin, measured.get());
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (std::max (peakOf (measured.left), peakOf (measured.right)), 0.01f); // the notes did sound

    // Every note-off got through: after the shortest release (10 ms, within the next block), nothing sounds.
    peakOfBlock (instance);
    EXPECT_LT (peakOver (instance, 20), 1.0e-4f);
}

TEST (ClapHostileHost, AnyPromisedBlockSizeIsTakenAndLongBlocksPlayInFull)
{
    // A promise of four billion frames once made activate reserve that much; blocks longer than what
    // was reserved are rendered piece by piece.
    for (const uint32_t promised : { 1u, 512u, 100000u, std::numeric_limits<uint32_t>::max() })
    {
        ClapTestHost host;
        ClapTestInstance instance (host);
        ASSERT_TRUE (instance.activate (48000.0, promised)) << promised;

        OutputEventList out;
        constexpr uint32_t longBlock = 20000;
        ASSERT_EQ (instance.process (longBlock, chord(), out), CLAP_PROCESS_CONTINUE) << promised;
        ASSERT_EQ (instance.left.size(), (size_t) longBlock);
        for (size_t i = 0; i < longBlock; ++i)
            ASSERT_TRUE (std::isfinite (instance.left[i]) && std::isfinite (instance.right[i])) << promised << " " << i;
        EXPECT_GT (peakOf (instance.left), 0.0f) << promised;
    }
}
