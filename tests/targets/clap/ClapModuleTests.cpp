/*
 * Exercises the module's descriptor, ports, parameters, texts, events, sound, saved state and
 * audio-thread allocations. A test declares its ClapTestHost before any ClapTestInstance, so the
 * instances are destroyed first while the host they call is still there. Parameter tests walk the
 * module and an in-process ReferenceParameters side by side, with the parameter index doubling as
 * the CLAP id. Tests that process audio must activate the instance first, and state tests pass
 * bytes from a source instance to a target one on the same host.
 */
#include "ClapTestHost.h"
#include "support/AllocationCounter.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// These tests load the built module the way a host does and talk to it through the ABI only.
namespace
{
constexpr double sampleRate = 48000.0;
// At 48 kHz a block lasts about 10.7 ms, which turns block counts into time: 40 blocks are about
// 0.43 s and 400 are about 4.27 s.
constexpr uint32_t blockSize = 512;

/** The instrument's own parameters, made in this process, to compare the module against. */
class ReferenceParameters
{
public:
    // createPluginFilter returns a new processor as a raw pointer, and the unique_ptr takes
    // ownership. References from operator[] stay valid only while this object lives.
    ReferenceParameters() : processor (createPluginFilter()) {}

    int size() const { return processor->getParameters().size(); }
    juce::RangedAudioParameter& operator[] (int index) const
    {
        // The cast result is dereferenced directly, so the index must lie between 0 and size() - 1
        // and the parameter must be a RangedAudioParameter.
        return *dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
    }

private:
    std::unique_ptr<juce::AudioProcessor> processor;
};

clap_param_info_t infoOf (const ClapTestInstance& instance, uint32_t index)
{
    clap_param_info_t info {};
    // ASSERT macros need a void function, so a refused query is recorded as a failure here and the
    // zeroed struct still goes back to the caller.
    EXPECT_TRUE (instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_info (&instance.plugin(), index, &info));
    return info;
}

std::string textOf (const ClapTestInstance& instance, clap_id id, double value)
{
    char text[CLAP_NAME_SIZE] {};
    // The buffer size includes the terminating zero, so at most CLAP_NAME_SIZE - 1 characters come
    // back. Expected texts must be limited to that same length.
    EXPECT_TRUE (instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).value_to_text (&instance.plugin(), id, value, text, sizeof (text)));
    return text;
}

/** The peaks of the left and right channel over `blocks` blocks without events. */
std::pair<float, float> play (ClapTestInstance& instance, int blocks)
{
    std::pair<float, float> peaks {};
    OutputEventList out;

    // Each channel keeps its own running maximum, so the two peaks may come from different blocks.
    // An infinite peak from one bad sample survives every later maximum and reaches the caller.
    for (int i = 0; i < blocks; ++i)
    {
        instance.process (blockSize, InputEventList(), out);
        peaks.first = std::max (peaks.first, peakOf (instance.left));
        peaks.second = std::max (peaks.second, peakOf (instance.right));
    }

    return peaks;
}

// Indices in the instrument's parameter order.
constexpr clap_id bpmId = 0, keyId = 2, typeId = 7, energyId = 8, volumeId = 37;
} // namespace

TEST (ClapModule, OffersOneInstrumentWithItsIdentity)
{
    const auto& factory = ClapTestHost::factory();
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    EXPECT_STREQ (descriptor->id, "works.ostrel.prism-weld");
    EXPECT_STREQ (descriptor->name, "Ostrel Prism Weld");
    EXPECT_STREQ (descriptor->vendor, "Ostrel Works");
    EXPECT_STREQ (descriptor->version, "1.0.0");

    std::vector<std::string> features;

    // The feature list is a C array of strings ended by a null pointer and carries no length, so
    // the loop has to stop at the null.
    for (auto** feature = descriptor->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    EXPECT_EQ (features, (std::vector<std::string> { "instrument", "synthesizer", "sampler", "stereo" }));
    // With one plug-in the only valid index is 0. Index 1, one past the end, must give null, and
    // so must an unknown id passed to create_plugin.
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    ClapTestHost host;
    EXPECT_EQ (factory.create_plugin (&factory, host.get(), "works.ostrel.something-else"), nullptr);
}

TEST (ClapModule, HasOneStereoOutputMidiInAndOutAndNoLatency)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    const auto* plugin = &instance.plugin();

    const auto& audio = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    EXPECT_EQ (audio.count (plugin, true), 0u);
    ASSERT_EQ (audio.count (plugin, false), 1u);
    clap_audio_port_info_t port {};
    ASSERT_TRUE (audio.get (plugin, 0, false, &port));
    EXPECT_STREQ (port.name, "Output");
    EXPECT_EQ (port.channel_count, 2u);
    EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    EXPECT_NE (port.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    // The index is the one that worked for the output, but asked on the input side, which has no
    // ports and must refuse it.
    EXPECT_FALSE (audio.get (plugin, 0, true, &port));

    const auto& notes = instance.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_EQ (notes.count (plugin, true), 1u);
    ASSERT_EQ (notes.count (plugin, false), 1u);
    clap_note_port_info_t in {}, out {};
    ASSERT_TRUE (notes.get (plugin, 0, true, &in));
    ASSERT_TRUE (notes.get (plugin, 0, false, &out));
    // The input takes raw MIDI as well as CLAP's own note events and asks for MIDI where the host
    // can choose. The output side offers MIDI alone.
    EXPECT_EQ (in.supported_dialects, (uint32_t) (CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_CLAP));
    EXPECT_EQ (in.preferred_dialect, (uint32_t) CLAP_NOTE_DIALECT_MIDI);
    EXPECT_EQ (out.supported_dialects, (uint32_t) CLAP_NOTE_DIALECT_MIDI);

    EXPECT_EQ (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY).get (plugin), 0u);
    EXPECT_EQ (plugin->get_extension (plugin, "clap.no-such-extension"), nullptr);
}

TEST (ClapModule, KeepsATimerForItsMessageLoopWhileItLives)
{
    ClapTestHost host;
    {
        // The inner scope ends the instance while the host is still alive, so the host's list
        // shows whether the timer was unregistered. A timer left behind would call into a
        // destroyed plug-in.
        ClapTestInstance instance (host);
        EXPECT_EQ (host.timers.size(), 1u);
        instance.runTimers();
    }
    EXPECT_TRUE (host.timers.empty());
}

TEST (ClapModule, ShowsEveryParameterWithItsIdNameRangeAndDefault)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    const ReferenceParameters reference;
    // The loop below runs over the reference's size, so this fixed count is what catches
    // parameters that the module offers beyond it.
    ASSERT_EQ (instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).count (&instance.plugin()), 38u);

    for (int i = 0; i < reference.size(); ++i)
    {
        const auto info = infoOf (instance, (uint32_t) i);
        const auto& parameter = reference[i];
        EXPECT_EQ (info.id, (clap_id) i);
        EXPECT_EQ (juce::String (info.name), parameter.getName (CLAP_NAME_SIZE));
        // JUCE keeps its ranges in float here while CLAP carries doubles, so both sides are
        // compared as float.
        EXPECT_FLOAT_EQ ((float) info.min_value, parameter.getNormalisableRange().start) << info.name;
        EXPECT_FLOAT_EQ ((float) info.max_value, parameter.getNormalisableRange().end) << info.name;
        // getDefaultValue is normalised to 0..1, whereas CLAP wants real units, hence the
        // conversion.
        EXPECT_FLOAT_EQ ((float) info.default_value, parameter.convertFrom0to1 (parameter.getDefaultValue())) << info.name;
        // Stepped exactly where every value is a whole number: choices, switches, Unison and Octave.
        const juce::StringArray stepped { "Sync To Host Tempo", "Key", "Scale", "Snap To Key", "Ostrel Link", "Style",
                                          "Sound Type", "Motion Rate", "Unison", "Octave", "Fusion Mode" };
        // The comparison works both ways: a listed parameter without the flag fails, and so does
        // an unlisted one that has it.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped.contains (info.name)) << info.name;
    }

    // The loop above would still pass if the module and the reference changed together. These
    // written-out figures would not, so a changed range or default has to be entered here on
    // purpose.
    struct Case { clap_id id; const char* name; double min, max, defaultValue; };
    const Case cases[] = {
        { bpmId, "BPM", 40.0, 220.0, 120.0 },
        { keyId, "Key", 0.0, 11.0, 9.0 },
        { typeId, "Sound Type", 0.0, 12.0, 1.0 },
        { volumeId, "Volume", -30.0, 6.0, -6.0 },
    };

    for (const auto& c : cases)
    {
        const auto info = infoOf (instance, c.id);
        EXPECT_STREQ (info.name, c.name);
        EXPECT_DOUBLE_EQ (info.min_value, c.min) << c.name;
        EXPECT_DOUBLE_EQ (info.max_value, c.max) << c.name;
        // A JUCE parameter reports its default as a normalised float, and the way back to real
        // units can round, so the default gets a tolerance that the range ends do not need.
        EXPECT_NEAR (info.default_value, c.defaultValue, 1.0e-4) << c.name;
    }
}

TEST (ClapModule, ValueToTextOfEveryParameterIsTheParametersOwnText)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    const ReferenceParameters reference;

    for (int i = 0; i < reference.size(); ++i)
    {
        const auto& parameter = reference[i];
        const auto& range = parameter.getNormalisableRange();

        // The four points are both ends, an arbitrary spot at 0.37 of the normalised range, and
        // the default. They are in real units, as value_to_text expects, while getText takes 0..1,
        // so the expected side converts back.
        for (const float plain : { range.start, range.end, parameter.convertFrom0to1 (0.37f),
                                   parameter.convertFrom0to1 (parameter.getDefaultValue()) })
            EXPECT_EQ (textOf (instance, (clap_id) i, plain),
                       parameter.getText (parameter.convertTo0to1 (plain), CLAP_NAME_SIZE - 1).toStdString())
                << parameter.getName (64) << " at " << plain;
    }
}

TEST (ClapModule, TextToValueReadsTextTheWayTheFrameworkDoes)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    const ReferenceParameters reference;
    const auto& params = instance.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);

    struct Case { clap_id id; const char* text; double expected; };
    // The rows cover a choice name, a switch word, a number with a unit, a number beyond the range
    // and one between two steps. "50%" is read as 50 and limited to 1.0, not turned into 0.5.
    const Case cases[] = {
        { keyId, "C#", 1.0 },
        { 1, "off", 0.0 },             // "Sync To Host Tempo"
        { volumeId, "-12.5 dB", -12.5 },
        { energyId, "50%", 1.0 },      // the leading number in real units, limited to the range
        { bpmId, "97.23", 97.2 },      // on the 0.1 grid of the parameter
    };

    for (const auto& c : cases)
    {
        // None of the cases expects -999, so a call that returns true without writing a value
        // fails the next check.
        double value = -999.0;
        ASSERT_TRUE (params.text_to_value (&instance.plugin(), c.id, c.text, &value)) << c.text;
        EXPECT_NEAR (value, c.expected, 1.0e-4) << c.text;

        // The written-out result is also held against the framework's own reading: getValueForText
        // gives a normalised value, which is then brought to real units.
        const auto& parameter = reference[(int) c.id];
        EXPECT_FLOAT_EQ ((float) value, parameter.convertFrom0to1 (parameter.getValueForText (c.text))) << c.text;
    }
}

TEST (ClapModule, ParameterValueEventsChangeTheParameters)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));

    OutputEventList out;
    // Both events fall inside the one 512-sample block, at offsets 10 and 300, in rising time
    // order. The temporary list lives until the end of the full expression, so it is still there
    // while process reads it.
    instance.process (blockSize, InputEventList().paramValue (10, energyId, 0.9).paramValue (300, typeId, 3.0), out);

    // 0.9 has no exact float form and gets a tolerance, while choice index 3 must come back
    // exactly.
    EXPECT_NEAR (instance.paramValue (energyId), 0.9, 1.0e-6);
    EXPECT_EQ (instance.paramValue (typeId), 3.0);
    EXPECT_TRUE (out.paramValues().empty()); // the host's own changes are not sent back

    // Deactivating first makes the next change take the path without process(), where flush is the
    // only way a host value can arrive.
    instance.deactivate();
    instance.setFromHost (volumeId, -12.0); // flush while inactive
    EXPECT_DOUBLE_EQ (instance.paramValue (volumeId), -12.0);
}

TEST (ClapModule, ANoteGivesFiniteStereoSoundAndItsReleaseDecays)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));

    OutputEventList out;
    instance.process (blockSize, InputEventList().noteOn (0, 57, 0.9), out);
    const auto held = play (instance, 40);
    instance.process (blockSize, InputEventList().noteOff (0, 57), out);
    // The result is dropped on purpose: these blocks only let the release run out before the peaks
    // that count are taken.
    play (instance, 400); // about four seconds: past the longest release of the sound
    const auto released = play (instance, 10);

    // peakOf is infinite for any sample that is not finite.
    EXPECT_TRUE (std::isfinite (held.first) && std::isfinite (held.second));
    // This floor also gives the decay checks their meaning, because they compare against the held
    // peaks.
    EXPECT_GT (held.first, 0.01f);
    EXPECT_GT (held.second, 0.01f);
    // One hundredth of the held peak is 40 dB down, and each channel is measured against its own
    // peak.
    EXPECT_LT (released.first, held.first * 0.01f);
    EXPECT_LT (released.second, held.second * 0.01f);
}

TEST (ClapModule, StateSavedFromOneInstanceLoadsIntoAnotherUnchanged)
{
    ClapTestHost host;
    ClapTestInstance first (host), second (host);
    first.setFromHost (energyId, 0.8);
    first.setFromHost (keyId, 4.0);
    first.setFromHost (volumeId, -3.5);

    // Streams that move only a few bytes per call, as CLAP allows.
    const auto saved = first.save (7);
    // Writing in sevens and reading in fives puts the chunk borders in different places, so
    // neither side can rely on the other's pieces.
    ASSERT_TRUE (second.load (saved, 5));

    // Comparing the whole byte strings covers every saved value, including the volume, which is
    // not read back below. It needs save to give the same bytes for the same state, whatever the
    // chunk size.
    EXPECT_EQ (second.save(), saved);
    EXPECT_NEAR (second.paramValue (energyId), 0.8, 1.0e-6);
    EXPECT_EQ (second.paramValue (keyId), 4.0);
}

TEST (ClapModule, ACutShortOrForeignStateIsRefusedAndTheInstanceKeepsWorking)
{
    ClapTestHost host;
    ClapTestInstance source (host), target (host);
    // The source must differ from the target, otherwise a partly applied load would leave the
    // target's saved bytes equal and go unnoticed.
    source.setFromHost (energyId, 0.8);
    const auto saved = source.save();
    const auto before = target.save();
    // Guards the iterator arithmetic below, which needs at least 10 bytes for the cut header and
    // one byte to drop from the end.
    ASSERT_GT (saved.size(), 32u);

    struct Case { const char* name; std::vector<char> state; };
    const Case cases[] = {
        { "empty", {} },
        { "header cut", { saved.begin(), saved.begin() + 10 } },
        { "payload cut", { saved.begin(), saved.end() - 1 } },
        { "another format", { 'V', 'C', '2', '!', 4, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0, 0 } },
        { "text", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 's', 't', 'a', 't', 'e' } },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (target.load (c.state)) << c.name;
        // Each refusal is compared with the same first snapshot, so a change left by one case
        // shows up at that case's name.
        EXPECT_EQ (target.save(), before) << c.name;
    }

    ASSERT_TRUE (target.activate (sampleRate, blockSize));
    OutputEventList out;
    EXPECT_EQ (target.process (blockSize, InputEventList().noteOn (0, 60, 1.0), out), CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE (std::isfinite (peakOf (target.left)));
}

TEST (ClapModule, ALoadedStateIsReadAfreshByTheHostRatherThanReportedAsChanges)
{
    ClapTestHost host;
    ClapTestInstance source (host), target (host);
    source.setFromHost (energyId, 0.8);
    const auto saved = source.save();

    // Source and target share this host, so whatever the set-up counted is cleared before the load
    // is watched.
    host.flushRequests = 0;
    EXPECT_FALSE (target.load ({ saved.begin(), saved.begin() + 20 }));
    EXPECT_TRUE (host.rescans.empty());
    ASSERT_TRUE (target.load (saved));

    // The list must hold exactly one entry: the refused load adds none, and the good one asks for
    // the values to be read again once.
    EXPECT_EQ (host.rescans, (std::vector<clap_param_rescan_flags> { CLAP_PARAM_RESCAN_VALUES }));
    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_NEAR (target.paramValue (energyId), 0.8, 1.0e-6);

    OutputEventList out;
    // An empty flush gives the plug-in the chance to send changes it has queued. If the load had
    // queued its values, they would come out here.
    target.extension<clap_plugin_params_t> (CLAP_EXT_PARAMS).flush (&target.plugin(), InputEventList().get(), out.get());
    EXPECT_TRUE (out.paramValues().empty());
}

TEST (ClapModule, ALoadedStateMarksTheProjectDirtyOnTheHostsMainThreadOnly)
{
    // A host without a thread check hears of it from its own main-thread callback.
    for (const bool offersThreadCheck : { true, false })
    {
        ClapTestHost host;
        host.offersThreadCheck = offersThreadCheck;
        ClapTestInstance source (host), target (host);
        source.setFromHost (energyId, 0.8);
        const auto saved = source.save();

        EXPECT_FALSE (target.load ({ saved.begin(), saved.begin() + 20 }));
        ASSERT_TRUE (target.load (saved));
        // With a thread check the mark is made during the load itself. Without one, the load can
        // only request a callback, and the mark has to wait. The refused load must add to neither
        // count.
        EXPECT_EQ (host.dirtyMarks, offersThreadCheck ? 1 : 0) << offersThreadCheck;
        EXPECT_EQ (host.callbackRequests, offersThreadCheck ? 0 : 1) << offersThreadCheck;

        target.runMainThreadCallback();
        target.runMainThreadCallback(); // once per change
        // The total is 1 on both paths. With a check, the load made the mark and both callbacks
        // add nothing; without one, the first callback makes it and the second finds nothing
        // pending.
        EXPECT_EQ (host.dirtyMarks, 1) << offersThreadCheck;
        EXPECT_EQ (host.dirtyMarksOffMainThread, 0) << offersThreadCheck;
    }
}

TEST (ClapModule, ProcessingAllocatesNothing)
{
    ClapTestHost host;
    ClapTestInstance instance (host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));
    OutputEventList out;
    out.reserve (256); // collecting the output is the host's allocation, not the plug-in's
    const auto press = InputEventList().noteOn (0, 57, 0.9).paramValue (100, energyId, 0.7).noteOn (200, 60, 0.5).paramValue (300, volumeId, -10.0);
    const auto release = InputEventList().noteOff (0, 57).paramValue (100, energyId, 0.2).noteOff (200, 60).paramValue (300, volumeId, -8.0);
    // Both calls are built before counting starts and then reused, so preparing them cannot add to
    // the count. The second releases the two notes that the first starts, so the pair can be
    // repeated.
    ProcessCall first (blockSize, press, out), second (blockSize, release, out);
    const auto& plugin = instance.plugin();

    for (int i = 0; i < 20; ++i) // every path once before counting
    {
        plugin.process (&plugin, first.get());
        plugin.process (&plugin, second.get());
    }

    const AllocationCounter processing;
    // The counted pair repeats the warm-up exactly, so only allocations that recur in steady
    // processing are found, not those of first use.
    plugin.process (&plugin, first.get());
    plugin.process (&plugin, second.get());
    EXPECT_EQ (processing.count(), 0u);

    // The counter does see what the module allocates.
    const AllocationCounter saving;
    instance.save();
    EXPECT_GT (saving.count(), 0u);
}
