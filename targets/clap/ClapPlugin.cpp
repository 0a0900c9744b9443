#include "ClapPlugin.h"

#include "ClapDescriptor.h"
#include "ClapExtensions.h"
#include "ClapState.h"

#include "core/engine/FusionEngine.h"

namespace clapwrap
{
ClapPlugin::ClapPlugin (const clap_host_t& hostToUse)
    : host (hostToUse),
      clapPlugin {},
      processor (std::make_unique<PrismKilnAudioProcessor>()),
      parameters (*processor),
      dirtyMarker (*processor),
      renderer (*processor, parameters, playHead),
      gui (*processor)
{
    clapPlugin.desc = &getPluginDescriptor();
    clapPlugin.plugin_data = this;
    fillPluginFunctions (clapPlugin);
    processor->setPlayHead (&playHead);
    renderer.setChokeHandler ([this] (int key) { processor->chokeNotes (key); });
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
    dirtyMarker.attach (host);
    initialised = true;
    return true;
}

bool ClapPlugin::activate (double sampleRate, uint32_t maxFramesCount)
{
    // The rates the engine plays at (8 kHz to 768 kHz); a host's other rate is refused here.
    if (! FusionEngine::isPlayableSampleRate (sampleRate) || maxFramesCount == 0)
        return false;

    const auto pieceLength = juce::jmin (maxFramesCount, ClapBlockRenderer::largestPiece);
    processor->setRateAndBufferSizeDetails (sampleRate, (int) pieceLength);
    processor->prepareToPlay (sampleRate, (int) pieceLength);
    renderer.prepare (sampleRate, pieceLength);
    return true;
}

void ClapPlugin::deactivate()
{
    processor->releaseResources();
}

// Runs on the audio thread: every voice and tail ends, the effects start from silence.
void ClapPlugin::reset()
{
    processor->reset();
    renderer.forgetNotes();
}

void ClapPlugin::onMainThread()
{
    dirtyMarker.onMainThread();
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
    juce::MemoryBlock payload;

    if (! readState (stream, payload))
        return false;

    const auto valuesBefore = parameters.readValues();
    bool loaded = false;

    {
        const ClapParameters::HostChangeScope fromHost;
        loaded = processor->loadStateInformation (payload.getData(), (int) payload.getSize());
    }

    // A load that ran out of memory part-way answers false, yet may have set some values already.
    if (loaded || parameters.readValues() != valuesBefore)
        parameters.rescanValues();

    if (loaded)
        dirtyMarker.stateLoaded();

    return loaded;
}
} // namespace clapwrap
