/*
 * Keeps the module's descriptor and feature list as constants with static storage, so the
 * reference it hands out stays valid for as long as the module is loaded.
 */
#include "ClapDescriptor.h"

namespace clapwrap
{
namespace
{
// Hosts read the list up to the null entry, so that entry must stay last.
const char* features[] = { CLAP_PLUGIN_FEATURE_INSTRUMENT,
                           CLAP_PLUGIN_FEATURE_SYNTHESIZER,
                           CLAP_PLUGIN_FEATURE_SAMPLER,
                           CLAP_PLUGIN_FEATURE_STEREO,
                           nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    "works.ostrel.prism-weld",
    "Ostrel Prism Weld",
    "Ostrel Works",
    "",
    "",
    "",
    "1.0.0",
    "",
    features,
};
} // namespace

const clap_plugin_descriptor_t& getPluginDescriptor() noexcept
{
    return descriptor;
}
} // namespace clapwrap
