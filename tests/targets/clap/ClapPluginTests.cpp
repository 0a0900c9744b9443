#include "ClapPlugin.h"
#include "ClapTestHost.h"
#include "support/AudioFixtures.h"

#include "core/processor/PrismKilnAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

// The wrapper around the instrument's own processor, made in this process, so the test can
// act inside the instrument the way its window and its generator do.
namespace
{
constexpr clap_id energyId = 8;

/** One plug-in made here and initialised with the test host. */
class ClapPluginTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (plugin.init()); }

    std::vector<char> savedState()
    {
        StateWriteStream stream;
        EXPECT_TRUE (plugin.saveState (stream.get()));
        return std::move (stream.data);
    }

    bool loadState (const std::vector<char>& state)
    {
        const StateReadStream stream (state);
        return plugin.loadState (stream.get());
    }

    ClapTestHost host;
    clapwrap::ClapPlugin plugin { *host.get() };
    PrismKilnAudioProcessor& instrument = plugin.getProcessor();
};
} // namespace

TEST_F (ClapPluginTest, ChangesMadeInTheInstrumentReachTheHostWithTheirGesture)
{
    auto& energy = *instrument.getParameters()[(int) energyId];

    energy.beginChangeGesture();
    energy.setValueNotifyingHost (0.2f);
    energy.endChangeGesture();
    EXPECT_EQ (host.flushRequests, 1);

    OutputEventList out;
    plugin.getParameters().flush (*InputEventList().get(), *out.get());
    const auto& events = out.events();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].header.type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (events[0].paramGesture.param_id, energyId);
    EXPECT_EQ (events[1].header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (events[1].paramValue.param_id, energyId);
    EXPECT_NEAR (events[1].paramValue.value, 0.2, 1.0e-6);
    EXPECT_EQ (events[1].header.time, 0u);
    EXPECT_EQ (events[2].header.type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F (ClapPluginTest, EveryChangeOutsideTheParametersMarksTheProjectDirty)
{
    const fixtures::TempFolder folder;
    const auto wav = folder.file ("Tone.wav");
    fixtures::writeAudioFile (wav, { fixtures::sine (220.0, 44100.0, 22050) }, 44100.0);
    const auto state = savedState();

    struct Case { const char* name; std::function<void()> change; };
    const Case cases[] = {
        { "a sample loaded", [&] { juce::String status; EXPECT_TRUE (instrument.loadSampleIntoSlot (1, wav, status)) << status; } },
        { "a sample cleared", [&] { instrument.clearSampleSlot (1); } },
        { "a new seed", [&] { instrument.generateNewSound(); } },
        { "the seed before", [&] { instrument.previousSound(); } },
        { "the seed after", [&] { instrument.nextSound(); } },
        { "a pattern stored", [&] { instrument.storePatternInSlot (2); } },
        { "a pattern cleared", [&] { instrument.clearPatternSlot (2); } },
        { "the chain switched", [&] { instrument.setChainEnabled (true); } },
        { "a state loaded", [&] { EXPECT_TRUE (loadState (state)); } },
    };

    for (const auto& c : cases)
    {
        host.dirtyMarks = 0;
        c.change();
        EXPECT_GE (host.dirtyMarks, 1) << c.name;
    }

    // A parameter alone is the host's to follow; a refused state changes nothing.
    host.dirtyMarks = 0;
    instrument.parameters.getParameter (ParameterIDs::energy)->setValueNotifyingHost (0.1f);
    EXPECT_FALSE (loadState ({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' }));
    EXPECT_EQ (host.dirtyMarks, 0);
}

TEST_F (ClapPluginTest, AChangeOffTheMainThreadMarksDirtyFromTheHostsMainThreadCallback)
{
    std::thread worker ([&] { instrument.clearPatternSlot (0); });
    worker.join();
    EXPECT_EQ (host.dirtyMarks, 0);
    EXPECT_EQ (host.callbackRequests, 1);

    plugin.onMainThread();
    EXPECT_EQ (host.dirtyMarks, 1);
    plugin.onMainThread(); // once per change
    EXPECT_EQ (host.dirtyMarks, 1);
}

TEST (ClapPlugin, MarkDirtyRunsOnlyOnTheHostsMainThread)
{
    // JUCE's message thread (this one) need not be the host's main thread: a host creating instances
    // on several threads may have made its first on a worker. Only the host's thread check can tell;
    // without one, every mark waits for the host's main-thread callback.
    for (const bool offersThreadCheck : { true, false })
    {
        ClapTestHost host;
        host.offersThreadCheck = offersThreadCheck;
        clapwrap::ClapPlugin plugin (*host.get());
        ASSERT_TRUE (plugin.init());

        std::promise<void> changed;
        std::thread hostsMainThread ([&plugin, ready = changed.get_future()] {
            ready.wait();
            plugin.onMainThread();
        });
        host.mainThread = hostsMainThread.get_id();

        plugin.getProcessor().storePatternInSlot (0);
        EXPECT_EQ (host.dirtyMarks, 0) << offersThreadCheck;
        EXPECT_EQ (host.callbackRequests, 1) << offersThreadCheck;

        changed.set_value();
        hostsMainThread.join();
        EXPECT_EQ (host.dirtyMarks, 1) << offersThreadCheck;
        EXPECT_EQ (host.dirtyMarksOffMainThread, 0) << offersThreadCheck;
    }
}

namespace
{
/** Throws at the first parameter change, as a load that runs out of memory would: the parameter that
    changed keeps its new value. */
struct MemoryRunsOutDuringLoad final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { throw std::bad_alloc(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST_F (ClapPluginTest, ALoadThatFailsPartWayHasTheHostReadTheValuesAgain)
{
    instrument.setParameterValue (ParameterIDs::volume, -20.0f);
    const auto state = savedState();
    instrument.setParameterValue (ParameterIDs::volume, -3.0f);
    host.rescans.clear();
    host.dirtyMarks = 0;

    MemoryRunsOutDuringLoad failure;
    instrument.addListener (&failure);
    EXPECT_FALSE (loadState (state));
    instrument.removeListener (&failure);

    EXPECT_EQ (instrument.parameters.getRawParameterValue (ParameterIDs::volume)->load(), -20.0f);
    EXPECT_EQ (host.rescans, (std::vector<clap_param_rescan_flags> { CLAP_PARAM_RESCAN_VALUES }));
    EXPECT_EQ (host.dirtyMarks, 0);
}
