#include "ClapMessageLoop.h"

#include <mutex>

namespace juce
{
// Part of JUCE's Linux event loop (defined in juce_events); hosts that drive JUCE's queue
// themselves call it with true to handle what is pending without blocking.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace clapwrap
{
namespace
{
// About 60 Hz: smooth enough for the editor's animations, cheap for the host.
constexpr uint32_t timerPeriodMs = 16;

// One call handles every file descriptor that is ready (the message queue drains itself in
// one go); the bound only keeps a flood of X11 events from holding the host's thread.
constexpr int maxDispatchRoundsPerTick = 32;

std::mutex& juceStartUpLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

ClapMessageLoop::ClapMessageLoop()
{
    const std::lock_guard<std::mutex> lock (juceStartUpLock());
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

ClapMessageLoop::~ClapMessageLoop()
{
    detach();
    const std::lock_guard<std::mutex> lock (juceStartUpLock());
    juceInitialiser.reset();
}

void ClapMessageLoop::attach (const clap_host_t& hostToUse)
{
    host = &hostToUse;
    hostTimers = static_cast<const clap_host_timer_support_t*> (host->get_extension (host, CLAP_EXT_TIMER_SUPPORT));

    if (hostTimers == nullptr || hostTimers->register_timer == nullptr
        || ! hostTimers->register_timer (host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;
}

void ClapMessageLoop::detach()
{
    if (timerId != CLAP_INVALID_ID && hostTimers->unregister_timer != nullptr)
        hostTimers->unregister_timer (host, timerId);

    timerId = CLAP_INVALID_ID;
}

void ClapMessageLoop::onTimer (clap_id firedTimerId)
{
    if (firedTimerId != timerId)
        return;

    for (int round = 0; round < maxDispatchRoundsPerTick; ++round)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace clapwrap
