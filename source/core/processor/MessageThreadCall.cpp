#include "core/processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace
{
constexpr int pollMs = 20;

// Far longer than any synchronous work of the message thread (an export renders at most a
// few seconds), yet short enough that a host blocked on its own worker recovers.
constexpr juce::uint32 patienceMs = 10000;

enum class CallState { waiting, running, finished, abandoned };

/** Shared by the caller and the posted message: whichever side moves the state away from
    `waiting` first owns the job, so it never runs twice and never after the caller left. */
struct PendingCall
{
    const std::function<void()>* job = nullptr;
    std::atomic<CallState> state { CallState::waiting };
    juce::WaitableEvent finished;

    bool claim (CallState newState) noexcept
    {
        auto expected = CallState::waiting;
        return state.compare_exchange_strong (expected, newState);
    }
};

bool messageLoopIsStopping() noexcept
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->hasStopMessageBeenSent();
}

/** True when the message thread ran the job; false when the caller must run it. */
bool runViaMessageThread (const std::function<void()>& job)
{
    auto call = std::make_shared<PendingCall>();
    call->job = &job;

    const bool posted = juce::MessageManager::callAsync ([call] {
        if (! call->claim (CallState::running))
            return;

        (*call->job)();
        call->state = CallState::finished;
        call->finished.signal();
    });

    if (! posted)
        return false;

    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (call->finished.wait (pollMs))
            return true;

        const bool giveUp = messageLoopIsStopping()
                            || juce::Time::getMillisecondCounter() - start >= patienceMs;

        // Once the message thread has claimed the job, only its end is awaited.
        if (giveUp && call->claim (CallState::abandoned))
            return false;
    }
}
} // namespace

void callOnMessageThreadAndWait (const std::function<void()>& job)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager == nullptr || manager->currentThreadHasLockedMessageManager() || ! runViaMessageThread (job))
        job();
}
