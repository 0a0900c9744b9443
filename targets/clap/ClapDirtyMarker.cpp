#include "ClapDirtyMarker.h"

namespace clapwrap
{
ClapDirtyMarker::ClapDirtyMarker (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
}

ClapDirtyMarker::~ClapDirtyMarker()
{
    processor.removeListener (this);
}

void ClapDirtyMarker::attach (const clap_host_t& hostToUse)
{
    host = &hostToUse;
    hostState = static_cast<const clap_host_state_t*> (host->get_extension (host, CLAP_EXT_STATE));

    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        processor.addListener (this);
}

void ClapDirtyMarker::onMainThread()
{
    markDirtyIfPending();
}

void ClapDirtyMarker::stateLoaded()
{
    if (hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (host);
}

// Runs on whichever thread changed the project.
void ClapDirtyMarker::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (! details.nonParameterStateChanged)
        return;

    pending = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        markDirtyIfPending();
    else if (host->request_callback != nullptr)
        host->request_callback (host);
}

void ClapDirtyMarker::markDirtyIfPending()
{
    if (hostState != nullptr && pending.exchange (false))
        hostState->mark_dirty (host);
}
} // namespace clapwrap
