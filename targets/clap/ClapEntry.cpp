/*
 * Leads the host from the exported entry to a factory, and from there to the one descriptor and to
 * new plug-in instances. Ids are compared by content, and an unknown one gives null.
 */
#include "ClapDescriptor.h"
#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

// The module's only exported symbol and its single plug-in factory.
namespace
{
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) { return 1u; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t* {
        return index == 0 ? &clapwrap::getPluginDescriptor() : nullptr;
    },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t* {
        // The descriptor's id is the only one accepted, and the host's version is checked before
        // an instance is built on that host.
        if (host == nullptr || pluginId == nullptr || ! clap_version_is_compatible (host->clap_version)
            || std::strcmp (pluginId, clapwrap::getPluginDescriptor().id) != 0)
            return nullptr;

        // Nothing here keeps the instance: it lives until the plug-in's destroy function deletes
        // it.
        return (new clapwrap::ClapPlugin (*host))->getClapPlugin();
    },
};
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] () {},
    [] (const char* factoryId) -> const void* {
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    },
};
