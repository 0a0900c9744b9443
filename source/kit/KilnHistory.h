#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <functional>
#include <vector>

namespace kw
{

/** The instrument's undo history with two comparison slots, A and B.

    It listens to every parameter of one processor. Changes made on the message thread (edits in the
    window, the instrument's own actions, values adopted through the link) are gathered while they
    keep coming and committed as one undo step on the third quiet timer tick. Changes from any other
    thread (host automation, a state restored on a host thread) are never recorded: they only move
    the reference point the next step is measured against.

    Everything but the two listener callbacks and requestReset() belongs to the message thread.
    The owner learns when a stored state has been written back (onRestored), and can have changes of
    its own taken in without a step (UnrecordedScope).
*/
class KilnHistory : public juce::AudioProcessorParameter::Listener,
                    public juce::Timer
{
public:
    /** The normalised value of every parameter, in the processor's parameter order. Equality is
        element-wise float equality, so a NaN on either side always counts as a difference. An empty
        snapshot marks a comparison slot that holds nothing yet. */
    using Snapshot = std::vector<float>;

    static constexpr int maxUndoSteps = 100;
    static constexpr int numSlots = 2;
    static constexpr int timerPeriodMs = 100;
    static constexpr int quietTicksBeforeCommit = 3;

    explicit KilnHistory (juce::AudioProcessor& processorToFollow);
    ~KilnHistory() override;

    Snapshot captureSnapshot() const;

    /** Ends a pending change, recording an undo step when the state differs from the baseline. */
    void commitPending();

    void undo();
    void redo();

    /** Makes slot 0 (A) or 1 (B) current; other indices are clamped. */
    void selectSlot (int slotIndex);

    /** Stores what is heard now into the slot that is not current. */
    void copyToOtherSlot();

    /** Empties both stacks and both slots. */
    void reset();

    /** Safe on any thread: resets at once on the message thread, otherwise on the next tick. */
    void requestReset();

    bool canUndo() const noexcept                      { return ! undoStack.empty(); }
    bool canRedo() const noexcept                      { return ! redoStack.empty(); }
    int getNumSlots() const noexcept                   { return (int) slots.size(); }
    int getCurrentSlot() const noexcept                { return currentSlot; }
    const std::deque<Snapshot>& getUndoStack() const noexcept { return undoStack; }
    const std::deque<Snapshot>& getRedoStack() const noexcept { return redoStack; }
    const Snapshot& getSlot (int slotIndex) const      { return slots.at ((size_t) slotIndex); }
    const Snapshot& getBaseline() const noexcept       { return baseline; }

    // Called on whatever thread changes a parameter; off the message thread it does one atomic store.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    // Called on whatever thread opens or closes a gesture; only message-thread gestures count.
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** The 100 ms tick (message thread): consumes a pending reset, then commits or resynchronises. */
    void timerCallback() override;

    /** Optional notification after every change of the stacks, the slots or the current slot. */
    std::function<void()> onChange;

    /** Optional notification (message thread) when undo, redo or a slot switch has written a stored
        state into the parameters, before the history takes that state as its new reference point.
        Other listeners see those writes as ordinary edits; this lets the owner take the restored
        values as they stand instead of answering them like an edit. Parameters it writes from here
        count as part of the restore. */
    std::function<void()> onRestored;

    /** While one lives on the message thread, parameter changes made there are taken in as changes
        from another thread are: they record no step and only move the reference point (when the
        outermost scope ends, unless an edit is pending, whose step then takes them in). For changes
        the user did not make, such as what the owner does in answer to host automation. Off the
        message thread it does nothing, since changes there are never recorded anyway. Scopes nest. */
    class UnrecordedScope
    {
    public:
        explicit UnrecordedScope (KilnHistory& historyToQuieten);
        ~UnrecordedScope();

    private:
        KilnHistory* history; // null off the message thread

        JUCE_DECLARE_NON_COPYABLE (UnrecordedScope)
    };

private:
    static void pushLimited (std::deque<Snapshot>& stack, const Snapshot& snapshot);
    void stepBetween (std::deque<Snapshot>& from, std::deque<Snapshot>& to);
    void applySnapshot (const Snapshot& snapshot);
    void commitIfNoGestureOpen();
    void takePendingReset();
    void notifyChange();

    juce::AudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> params;
    std::deque<Snapshot> undoStack;
    std::deque<Snapshot> redoStack;
    Snapshot baseline;
    std::vector<Snapshot> slots;
    int currentSlot = 0;
    bool dirty = false;
    bool applying = false;
    int gestureDepth = 0;
    int idleTicks = 0;
    int unrecordedDepth = 0; // open UnrecordedScopes
    std::atomic<bool> changedOffThread { false };
    std::atomic<bool> resetPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KilnHistory)
};

} // namespace kw
