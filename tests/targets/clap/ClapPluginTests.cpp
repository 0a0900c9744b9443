#include "ClapPlugin.h"
#include "ClapTestHost.h"

#include <gtest/gtest.h>

// The wrapper around the instrument's own processor, made in this process, so the test can
// act inside the instrument the way its window and its generator do.
namespace
{
constexpr clap_id energyId = 8;
} // namespace

TEST (ClapPlugin, ChangesMadeInTheInstrumentReachTheHostWithTheirGesture)
{
    ClapTestHost host;
    clapwrap::ClapPlugin plugin (*host.get());
    ASSERT_TRUE (plugin.init());
    auto& energy = *plugin.getProcessor().getParameters()[(int) energyId];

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
