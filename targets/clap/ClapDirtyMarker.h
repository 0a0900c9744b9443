#pragma once

#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace clapwrap
{
/** Tells the host that the project changed outside the parameters (a sample loaded or cleared,
    a new seed, a stored pattern, a loaded state), so that it knows there is something to save.

    The processor reports the user's changes through JUCE's own listener, as a non-parameter
    state change, on whichever thread made them; a loaded state it keeps quiet about, so the
    wrapper reports that one itself.

    The host's mark_dirty may only be called on its main thread, and only the host can say which
    thread that is: JUCE's message thread is whichever thread first created an instance, which a
    host creating instances on several threads may have done on a worker. So a change is passed
    on at once only where the host's thread check confirms its main thread; anywhere else, or
    with a host that has no thread check, it waits for the host's main-thread callback, which it
    asks for. */
class ClapDirtyMarker final : private juce::AudioProcessorListener
{
public:
    explicit ClapDirtyMarker (juce::AudioProcessor& processorToWatch);
    ~ClapDirtyMarker() override;

    /** Main thread, from init: starts listening. Does nothing for a host without the state extension. */
    void attach (const clap_host_t& host);

    /** Main thread: the host's on_main_thread callback; passes on a change made elsewhere. */
    void onMainThread();

    /** Main thread: a state was loaded. The processor keeps a load to itself (a VST3 host would
        show every project it opens as modified), but a CLAP host is to hear of it. */
    void stateLoaded();

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void projectChanged();
    bool isHostsMainThread() const;
    void markDirtyIfPending();

    juce::AudioProcessor& processor;
    const clap_host_t* host = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_thread_check_t* hostThreads = nullptr;
    std::atomic<bool> pending { false };
};
} // namespace clapwrap
