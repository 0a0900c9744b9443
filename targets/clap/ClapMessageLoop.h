#pragma once

#include <clap/ext/timer-support.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace clapwrap
{
/** Keeps JUCE's message machinery alive while an instance exists and runs its queue from
    the host's timer, so JUCE timers, async updates and X11 window events are handled on
    the host's main thread (which therefore is JUCE's message thread). Hosts without the
    timer extension get no queue processing.

    JUCE's count of its users is a plain int, and a host may create and destroy instances on
    several threads at once: every start-up and shut-down of JUCE by the wrapper happens under
    one lock of the wrapper's own. */
class ClapMessageLoop
{
public:
    ClapMessageLoop();
    ~ClapMessageLoop();

    /** Main thread: asks the host for a periodic timer. */
    void attach (const clap_host_t& host);

    /** Main thread: gives the timer back. */
    void detach();

    /** Main thread: the host's timer fired; handles everything that is waiting in JUCE's queue. */
    void onTimer (clap_id timerId);

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser; // counted: the last instance shuts JUCE down
    const clap_host_t* host = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id timerId = CLAP_INVALID_ID;
};
} // namespace clapwrap
