#pragma once

#include <clap/plugin.h>

namespace clapwrap
{
/** The one plug-in this module offers. The id is what hosts store in their projects,
    so it must never change once released. */
const clap_plugin_descriptor_t& getPluginDescriptor() noexcept;
} // namespace clapwrap
