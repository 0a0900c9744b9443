/*
 * Turns project changes into the host's mark_dirty call by way of one atomic flag. A change sets
 * the flag, then is passed on at once or left for onMainThread to collect. attach has to come
 * first, since it stores the host pointers the rest relies on.
 */
#include "ClapDirtyMarker.h"

namespace clapwrap
{
ClapDirtyMarker::ClapDirtyMarker (juce::AudioProcessor& processorToWatch)
    : processor (processorToWatch)
{
}

ClapDirtyMarker::~ClapDirtyMarker()
{
    // Also runs when attach added no listener; removing an absent one does nothing.
    processor.removeListener (this);
}

void ClapDirtyMarker::attach (const clap_host_t& hostToUse)
{
    host = &hostToUse;
    hostState = static_cast<const clap_host_state_t*> (host->get_extension (host, CLAP_EXT_STATE));
    hostThreads = static_cast<const clap_host_thread_check_t*> (host->get_extension (host, CLAP_EXT_THREAD_CHECK));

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
        projectChanged();
}

// Runs on whichever thread changed the project.
void ClapDirtyMarker::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        projectChanged();
}

// Runs on any thread.
void ClapDirtyMarker::projectChanged()
{
    // Set before the callback is requested, so the main thread finds it however soon it answers.
    pending = true;

    if (isHostsMainThread())
        markDirtyIfPending();
    else if (host->request_callback != nullptr)
        host->request_callback (host);
}

bool ClapDirtyMarker::isHostsMainThread() const
{
    return hostThreads != nullptr && hostThreads->is_main_thread != nullptr && hostThreads->is_main_thread (host);
}

// Runs on the host's main thread only.
void ClapDirtyMarker::markDirtyIfPending()
{
    // exchange clears the flag as it reads it, so three changes before one callback give a single
    // mark_dirty.
    if (hostState != nullptr && hostState->mark_dirty != nullptr && pending.exchange (false))
        hostState->mark_dirty (host);
}
} // namespace clapwrap
