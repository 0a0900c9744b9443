#include "ClapPlugin.h"

#include "ClapDescriptor.h"
#include "ClapExtensions.h"
#include "ClapState.h"

namespace clapwrap
{
ClapPlugin::ClapPlugin (const clap_host_t& hostToUse)
    : host (hostToUse),
      clapPlugin {},
      processor (createPluginFilter()),
      parameters (*processor),
      renderer (*processor, parameters, playHead),
      gui (*processor)
{
    clapPlugin.desc = &getPluginDescriptor();
    clapPlugin.plugin_data = this;
    fillPluginFunctions (clapPlugin);
    processor->setPlayHead (&playHead);
}

ClapPlugin& ClapPlugin::from (const clap_plugin_t* plugin) noexcept
{
    return *static_cast<ClapPlugin*> (plugin->plugin_data);
}

bool ClapPlugin::init()
{
    if (initialised)
        return true;

    parameters.attach (host);
    gui.attach (host);
    messageLoop.attach (host);
    initialised = true;
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t maxFramesCount)
{
    if (sampleRate <= 0.0 || maxFramesCount == 0)
        return false;

    processor->setRateAndBufferSizeDetails (sampleRate, (int) maxFramesCount);
    processor->prepareToPlay (sampleRate, (int) maxFramesCount);
    renderer.prepare (sampleRate, maxFramesCount);
    return true;
}

void ClapPlugin::deactivate()
{
    processor->releaseResources();
}

// Runs on the audio thread.
void ClapPlugin::reset()
{
    processor->reset();
}

// Runs on the audio thread.
clap_process_status ClapPlugin::process (const clap_process_t& process)
{
    if (process.in_events == nullptr || process.out_events == nullptr)
        return CLAP_PROCESS_ERROR;

    return renderer.process (process);
}

bool ClapPlugin::saveState (const clap_ostream_t& stream)
{
    return clapwrap::saveState (*processor, stream);
}

// Like JUCE's VST3 wrapper: the loaded values are not reported one by one as if the user had
// set them (a recording host would take them for automation); the host reads them afresh.
bool ClapPlugin::loadState (const clap_istream_t& stream)
{
    bool loaded = false;

    {
        const ClapParameters::HostChangeScope fromHost;
        loaded = clapwrap::loadState (*processor, stream);
    }

    if (loaded)
        parameters.rescanValues();

    return loaded;
}
} // namespace clapwrap
