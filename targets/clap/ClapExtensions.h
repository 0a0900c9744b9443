#pragma once

#include <clap/plugin.h>

namespace clapwrap
{
/** The plug-in's function table for `clap_plugin_t` (everything but desc and plugin_data). */
void fillPluginFunctions (clap_plugin_t& plugin) noexcept;
} // namespace clapwrap
