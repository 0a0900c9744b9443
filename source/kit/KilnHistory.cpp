#include "kit/KilnHistory.h"

namespace kw
{

namespace
{
// Without a message manager nothing can be the message thread, so every caller is treated as foreign.
bool isMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

bool differs (float a, float b) noexcept
{
    return ! (a == b); // a NaN on either side is a difference
}
} // namespace

KilnHistory::KilnHistory (juce::AudioProcessor& processorToFollow)
    : processor (processorToFollow)
{
    for (auto* parameter : processor.getParameters())
    {
        params.push_back (parameter);
        parameter->addListener (this);
    }

    baseline = captureSnapshot();
    slots.assign ((size_t) numSlots, Snapshot {});
    startTimer (timerPeriodMs);
}

KilnHistory::~KilnHistory()
{
    stopTimer();

    for (auto* parameter : params)
        parameter->removeListener (this);
}

KilnHistory::Snapshot KilnHistory::captureSnapshot() const
{
    Snapshot snapshot;
    snapshot.reserve (params.size());

    for (auto* parameter : params)
        snapshot.push_back (parameter->getValue());

    return snapshot;
}

void KilnHistory::commitPending()
{
    dirty = false;
    auto current = captureSnapshot();

    if (current == baseline)
        return;

    pushLimited (undoStack, baseline);
    redoStack.clear();
    baseline = std::move (current);
    notifyChange();
}

void KilnHistory::commitIfNoGestureOpen()
{
    // A change still under the user's hand is not finished, so it is neither undone nor kept in a slot.
    if (dirty && gestureDepth == 0)
        commitPending();
}

void KilnHistory::takePendingReset()
{
    if (resetPending.exchange (false))
        reset();
}

void KilnHistory::undo()
{
    // A state loaded on another thread since the last tick: nothing from before it may come back.
    takePendingReset();
    commitIfNoGestureOpen();
    stepBetween (undoStack, redoStack);
}

void KilnHistory::redo()
{
    takePendingReset();
    commitIfNoGestureOpen();
    stepBetween (redoStack, undoStack);
}

void KilnHistory::selectSlot (int slotIndex)
{
    const auto index = juce::jlimit (0, numSlots - 1, slotIndex);

    if (index == currentSlot)
        return;

    takePendingReset();
    commitIfNoGestureOpen();
    slots[(size_t) currentSlot] = captureSnapshot();
    currentSlot = index;

    const auto& target = slots[(size_t) currentSlot];

    if (! target.empty() && target != baseline)
    {
        pushLimited (undoStack, baseline);
        redoStack.clear();
        applySnapshot (target);
    }

    notifyChange();
}

void KilnHistory::copyToOtherSlot()
{
    takePendingReset(); // else the reset still to come would empty the slot just filled
    slots[(size_t) ((currentSlot + 1) % numSlots)] = captureSnapshot();
    notifyChange();
}

void KilnHistory::reset()
{
    undoStack.clear();
    redoStack.clear();

    for (auto& slot : slots)
        slot.clear();

    dirty = false;
    baseline = captureSnapshot();
    notifyChange();
}

void KilnHistory::requestReset()
{
    if (isMessageThread())
        reset();
    else
        resetPending.store (true);
}

void KilnHistory::parameterValueChanged (int, float)
{
    // Only the message thread may look at `applying`: off it, the single atomic store is all we do.
    if (! isMessageThread())
    {
        changedOffThread.exchange (true);
        return;
    }

    if (applying || unrecordedDepth > 0)
        return;

    dirty = true;
    idleTicks = 0;
}

void KilnHistory::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (! isMessageThread() || applying)
        return;

    idleTicks = 0;
    gestureDepth = juce::jmax (0, gestureDepth + (gestureIsStarting ? 1 : -1));
}

void KilnHistory::timerCallback()
{
    takePendingReset();

    if (dirty)
    {
        if (gestureDepth > 0)
            return;

        if (++idleTicks >= quietTicksBeforeCommit)
            commitPending();

        return;
    }

    // While a change is pending the flag is left standing: the commit takes the whole state anyway.
    if (changedOffThread.exchange (false))
        baseline = captureSnapshot();
}

void KilnHistory::pushLimited (std::deque<Snapshot>& stack, const Snapshot& snapshot)
{
    stack.push_back (snapshot);

    while (stack.size() > (size_t) maxUndoSteps)
        stack.pop_front();
}

void KilnHistory::stepBetween (std::deque<Snapshot>& from, std::deque<Snapshot>& to)
{
    if (from.empty())
        return;

    pushLimited (to, baseline);
    auto target = std::move (from.back());
    from.pop_back();
    applySnapshot (target);
    notifyChange();
}

void KilnHistory::applySnapshot (const Snapshot& snapshot)
{
    const auto wasApplying = applying;
    applying = true;

    const auto count = juce::jmin (params.size(), snapshot.size());

    for (size_t i = 0; i < count; ++i)
    {
        auto* parameter = params[i];

        if (! differs (parameter->getValue(), snapshot[i]))
            continue;

        // Gestured writes, so the host and the window see an ordinary edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (snapshot[i]);
        parameter->endChangeGesture();
    }

    // Still inside `applying`, so whatever the owner adjusts here belongs to the restored state.
    if (onRestored)
        onRestored();

    // The parameters may round what they were given; measure the next step from what they hold.
    baseline = captureSnapshot();
    applying = wasApplying;
}

KilnHistory::UnrecordedScope::UnrecordedScope (KilnHistory& historyToQuieten)
    : history (isMessageThread() ? &historyToQuieten : nullptr)
{
    if (history != nullptr)
        ++history->unrecordedDepth;
}

KilnHistory::UnrecordedScope::~UnrecordedScope()
{
    if (history == nullptr || --history->unrecordedDepth > 0)
        return;

    // A pending edit's step takes these changes in, as it takes in those of other threads.
    if (! history->dirty)
        history->baseline = history->captureSnapshot();
}

void KilnHistory::notifyChange()
{
    if (onChange)
        onChange();
}

} // namespace kw
