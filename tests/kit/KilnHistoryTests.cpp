/*
 * Plays scripted edits into a parameter history and checks the undo and redo depths, the number of
 * notifications, the current slot and the parameter values. Each rule is a row of actions, which a
 * fresh HistoryRig carries out one after the other, with the timer callback called by hand so that
 * time passes in exact ticks. The tests after the table cover what the script cannot express:
 * gestures written during an undo, resets requested from another thread, nested unrecorded scopes
 * and the callback after a restore. Work on another thread is joined before anything is checked,
 * so the order of events is fixed.
 */
#include "kit/KilnHistory.h"
#include "support/ParameterEventCounter.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace
{
// Two continuous parameters stand in for any edit; values are normalised.
enum Param { energy, tone };

// Lies outside the normalised range of 0 to 1, so it cannot be mistaken for a real value. It is
// passed through unchanged, which makes the exact comparison in resolve() reliable.
constexpr float initialValue = -1.0f; // in a value check: whatever the parameter held at the start

// One entry per thing the rig can do. The last two check and change nothing; the others act on the
// parameters or the history.
enum class Op { set, setOffThread, setUnrecorded, begin, end, ticks, steps, undo, redo, select, copy, expect, value };

// One flat record serves every operation, and each reads just the fields it needs.
struct Action
{
    Op op;
    // A parameter, a repeat count or a slot, depending on the operation.
    int a = 0;
    float value = 0.0f;
    int undoDepth = 0, redoDepth = 0, notifications = 0, slot = 0;
};

// These builders fill the record by position, and fields not named keep their defaults. Reordering
// the members of Action would silently change what the rows mean.
Action set (Param p, float v)           { return { Op::set, p, v }; }
Action setOffThread (Param p, float v)  { return { Op::setOffThread, p, v }; }
Action setUnrecorded (Param p, float v) { return { Op::setUnrecorded, p, v }; } // inside an UnrecordedScope
Action begin (Param p)                  { return { Op::begin, p }; }
Action end (Param p)                    { return { Op::end, p }; }
Action ticks (int n)                    { return { Op::ticks, n }; }
Action steps (int n)                    { return { Op::steps, n }; } // n committed steps, alternating values
Action undo (int n = 1)                 { return { Op::undo, n }; }
Action redo (int n = 1)                 { return { Op::redo, n }; }
Action select (int slot)                { return { Op::select, slot }; }
Action copy()                           { return { Op::copy }; }
Action value (Param p, float v)         { return { Op::value, p, v }; }
// The 0 and 0.0f fill the two fields this check does not use, so that the depths land in their own
// members.
Action expect (int undoDepth, int redoDepth, int notifications, int slot)
{
    return { Op::expect, 0, 0.0f, undoDepth, redoDepth, notifications, slot };
}

struct Case
{
    const char* name;
    std::vector<Action> actions;
};

// Read expect as undo depth, redo depth, notifications since the start of the case, and slot. Take
// "undo commits a pending change first": the set is still pending when undo comes, so it is
// committed (one notification) and then undone (the second), which gives expect (0, 1, 2, 0). The
// following redo brings the step back and makes it three.
const std::vector<Case> stepCases {
    { "commits on the third quiet tick",
      { set (energy, 0.2f), ticks (2), expect (0, 0, 0, 0), ticks (1), expect (1, 0, 1, 0), value (energy, 0.2f) } },
    { "every value or gesture event restarts the quiet count",
      { set (energy, 0.2f), ticks (2), set (energy, 0.3f), ticks (2), begin (tone), end (tone), ticks (2),
        expect (0, 0, 0, 0), ticks (1), expect (1, 0, 1, 0) } },
    { "an open gesture suspends the commit",
      { begin (energy), set (energy, 0.2f), set (energy, 0.4f), ticks (20), expect (0, 0, 0, 0), end (energy),
        ticks (2), expect (0, 0, 0, 0), ticks (1), expect (1, 0, 1, 0) } },
    { "gestures on two parameters need both ends",
      { begin (energy), begin (tone), set (energy, 0.2f), set (tone, 0.3f), end (energy), ticks (5),
        expect (0, 0, 0, 0), end (tone), ticks (3), expect (1, 0, 1, 0) } },
    { "an end without a begin leaves the count at zero",
      { end (energy), end (energy), set (energy, 0.2f), ticks (3), expect (1, 0, 1, 0) } },
    { "a change back before the commit records nothing and keeps redo",
      { set (energy, 0.2f), ticks (3), undo(), expect (0, 1, 2, 0), set (energy, 0.7f), set (energy, initialValue),
        ticks (3), expect (0, 1, 2, 0) } },
    { "undo commits a pending change first",
      { set (energy, 0.2f), undo(), expect (0, 1, 2, 0), value (energy, initialValue), redo(), expect (1, 0, 3, 0),
        value (energy, 0.2f) } },
    { "undo during an open gesture leaves the change in progress uncommitted",
      { set (energy, 0.2f), ticks (3), begin (tone), set (tone, 0.9f), undo(), expect (0, 1, 2, 0),
        value (energy, initialValue), value (tone, initialValue), end (tone), ticks (3), expect (0, 1, 2, 0) } },
    { "a gesture never ended keeps everything pending",
      { begin (energy), set (energy, 0.2f), ticks (10), undo(), select (1), expect (0, 0, 1, 1), ticks (10),
        expect (0, 0, 1, 1) } },
    { "undo and redo on empty stacks do nothing and notify nobody",
      { undo(), redo(), expect (0, 0, 0, 0) } },
    { "a new step clears the redo stack",
      { set (energy, 0.2f), ticks (3), set (energy, 0.4f), ticks (3), undo(), expect (1, 1, 3, 0), set (tone, 0.6f),
        ticks (3), expect (2, 0, 4, 0) } },
    { "the stacks keep the last 100 steps",
      { steps (101), expect (100, 0, 101, 0), undo (100), expect (0, 100, 201, 0), value (energy, 0.2f), undo(),
        expect (0, 100, 201, 0), redo (100), expect (100, 0, 301, 0), value (energy, 0.2f) } },
    { "a change on another thread only moves the baseline",
      { setOffThread (tone, 0.9f), ticks (1), expect (0, 0, 0, 0), ticks (5), expect (0, 0, 0, 0), undo(),
        value (tone, 0.9f) } },
    { "automation keeps the redo stack and undo restores the automated values",
      { set (energy, 0.2f), ticks (3), undo(), expect (0, 1, 2, 0), setOffThread (tone, 0.9f), ticks (1),
        expect (0, 1, 2, 0), redo(), value (energy, 0.2f), value (tone, initialValue), undo(),
        value (energy, initialValue), value (tone, 0.9f) } },
    { "a commit takes in what another thread changed meanwhile",
      { set (energy, 0.2f), setOffThread (tone, 0.9f), ticks (3), expect (1, 0, 1, 0), ticks (1),
        expect (1, 0, 1, 0), undo(), value (energy, initialValue), value (tone, initialValue) } },
    { "an unrecorded change records nothing and moves the baseline",
      { setUnrecorded (tone, 0.9f), ticks (5), expect (0, 0, 0, 0), set (energy, 0.2f), ticks (3), expect (1, 0, 1, 0),
        undo(), value (energy, initialValue), value (tone, 0.9f) } },
    { "an unrecorded change keeps the redo stack",
      { set (energy, 0.2f), ticks (3), undo(), setUnrecorded (tone, 0.9f), ticks (5), expect (0, 1, 2, 0), redo(),
        value (energy, 0.2f), value (tone, initialValue) } },
    { "an unrecorded change joins the step of an edit still pending",
      { set (energy, 0.2f), setUnrecorded (tone, 0.9f), ticks (3), expect (1, 0, 1, 0), undo(),
        value (energy, initialValue), value (tone, initialValue) } },
    { "the first switch to B is silent; switching back applies A; undo returns to B",
      { set (energy, 0.2f), ticks (3), select (1), expect (1, 0, 2, 1), value (energy, 0.2f), set (energy, 0.6f),
        ticks (3), expect (2, 0, 3, 1), select (0), expect (3, 0, 4, 0), value (energy, 0.2f), undo(),
        value (energy, 0.6f), expect (2, 1, 5, 0) } },
    { "selecting the current slot does nothing, not even a commit",
      { set (energy, 0.2f), select (0), expect (0, 0, 0, 0), ticks (3), expect (1, 0, 1, 0) } },
    { "a slot switch commits a pending change first",
      { set (energy, 0.2f), select (1), expect (1, 0, 2, 1), value (energy, 0.2f) } },
    { "slot indices are clamped",
      { select (7), expect (0, 0, 1, 1), select (-3), expect (0, 0, 2, 0), select (-3), expect (0, 0, 2, 0) } },
    { "copy fills the other slot with what is heard now",
      { set (energy, 0.2f), ticks (3), copy(), expect (1, 0, 2, 0), set (energy, 0.6f), ticks (3), select (1),
        expect (3, 0, 4, 1), value (energy, 0.2f) } },
    { "copy then switch applies nothing",
      { set (energy, 0.2f), ticks (3), copy(), select (1), expect (1, 0, 3, 1), value (energy, 0.2f) } },
    { "switching to a slot that sounds different is a step and clears redo",
      { set (energy, 0.2f), ticks (3), select (1), set (energy, 0.6f), ticks (3), set (energy, 0.7f), ticks (3),
        undo(), expect (2, 1, 5, 1), value (energy, 0.6f), select (0), expect (3, 0, 6, 0), value (energy, 0.2f) } },
};

// The processor, history and counter for one case. The onChange callback holds this object's
// address, so a rig must stay where it was built.
struct HistoryRig
{
    HistoryRig()
    {
        // Indexed by Param, so the enum and this array have to agree.
        ids[energy] = "energy";
        ids[tone] = "tone";
        history.onChange = [this] { ++notifications; };
    }

    juce::RangedAudioParameter& param (int p) { return processor.get (ids[p]); }

    // Turns the marker into the value captured at the start. Snapshots are ordered by parameter
    // index, not by Param, hence the detour through getParameterIndex.
    float resolve (int p, float v) { return v == initialValue ? initial[(size_t) processor.get (ids[p]).getParameterIndex()] : v; }

    void run (const Action& action, const char* caseName)
    {
        switch (action.op)
        {
            case Op::set:          param (action.a).setValueNotifyingHost (resolve (action.a, action.value)); break;
            // Inside the rig this name finds the static member below, not the builder of the same
            // name.
            case Op::setOffThread: setOffThread (param (action.a), resolve (action.a, action.value)); break;
            case Op::setUnrecorded:
            {
                // The scope ends with this block, so just this one write goes unrecorded and later
                // actions are recorded as usual.
                const KilnHistory::UnrecordedScope unrecorded (history);
                param (action.a).setValueNotifyingHost (resolve (action.a, action.value));
                break;
            }
            case Op::begin:        param (action.a).beginChangeGesture(); break;
            case Op::end:          param (action.a).endChangeGesture(); break;
            case Op::ticks:        for (int i = 0; i < action.a; ++i) history.timerCallback(); break;
            case Op::steps:        makeSteps (action.a); break;
            // Each repetition is a full call with its own notification, and calls beyond the end
            // of the stack add none.
            case Op::undo:         for (int i = 0; i < action.a; ++i) history.undo(); break;
            case Op::redo:         for (int i = 0; i < action.a; ++i) history.redo(); break;
            case Op::select:       history.selectSlot (action.a); break;
            case Op::copy:         history.copyToOtherSlot(); break;
            case Op::value:
                // Compared with a tolerance, since a parameter may not hand back exactly the
                // normalised number it was given.
                EXPECT_NEAR (param (action.a).getValue(), resolve (action.a, action.value), 1.0e-3f) << caseName;
                break;
            case Op::expect:
                EXPECT_EQ ((int) history.getUndoStack().size(), action.undoDepth) << caseName;
                EXPECT_EQ ((int) history.getRedoStack().size(), action.redoDepth) << caseName;
                EXPECT_EQ (notifications, action.notifications) << caseName;
                EXPECT_EQ (history.getCurrentSlot(), action.slot) << caseName;
                break;
        }
    }

    static void setOffThread (juce::RangedAudioParameter& parameter, float v)
    {
        // What matters is that the write does not come from the message thread. Joining at once
        // keeps the script sequential and the captured references valid.
        std::thread automation ([&] { parameter.setValueNotifyingHost (v); });
        automation.join();
    }

    void makeSteps (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Alternating makes every step differ from the one before, as an unchanged value would
            // not be committed. With 101 steps the first (to 0.2) drops off the stack, so 100
            // undos end at 0.2 and not at the initial value. The last, i = 100, is even and sets
            // 0.2 too, which is where 100 redos arrive.
            param (energy).setValueNotifyingHost (i % 2 == 0 ? 0.2f : 0.8f);

            for (int t = 0; t < KilnHistory::quietTicksBeforeCommit; ++t)
                history.timerCallback();
        }
    }

    using KilnHistory = kw::KilnHistory;

    ParameterHost processor;
    KilnHistory history { processor };
    // Captured while the rig is being built, before any action runs. It must stay declared after
    // the history it is taken from.
    KilnHistory::Snapshot initial = history.captureSnapshot();
    const char* ids[2] {};
    int notifications = 0;
};
} // namespace

TEST (KilnHistory, FollowsEveryParameterInLayoutOrder)
{
    HistoryRig rig;
    const auto snapshot = rig.history.captureSnapshot();
    const auto& parameters = rig.processor.getParameters();

    // Fatal, because the loop below indexes both lists by the same count.
    ASSERT_EQ (snapshot.size(), (size_t) ParameterIDs::count);
    ASSERT_EQ (parameters.size(), ParameterIDs::count);

    for (int i = 0; i < ParameterIDs::count; ++i)
        EXPECT_EQ (snapshot[(size_t) i], parameters[i]->getValue()) << ParameterIDs::all()[(size_t) i];

    // A new history takes the current values as its baseline, so the first edit is measured
    // against them.
    EXPECT_EQ (rig.history.getBaseline(), snapshot);
    EXPECT_EQ (rig.history.getNumSlots(), 2);
    // Even the current slot starts empty. Empty means that nothing is stored yet, and switching to
    // such a slot changes no parameter.
    EXPECT_TRUE (rig.history.getSlot (0).empty());
    EXPECT_TRUE (rig.history.getSlot (1).empty());
}

TEST (KilnHistory, StepRules)
{
    for (const auto& c : stepCases)
    {
        // Built anew for each case, so stacks, slots and notification counts start from zero and
        // no row depends on another.
        HistoryRig rig;

        for (const auto& action : c.actions)
            rig.run (action, c.name);
    }
}

TEST (KilnHistory, RecallIsWrittenWithGesturesAndNotRecordedAgain)
{
    HistoryRig rig;
    rig.param (energy).setValueNotifyingHost (0.2f);
    // Commits at once, without waiting for the quiet ticks.
    rig.history.commitPending();
    // Attached after the edit, so the counters see the events of the undo and nothing earlier.
    ParameterEventCounter energyEvents (rig.param (energy)), toneEvents (rig.param (tone));

    rig.history.undo();

    // Only the parameter that differs is touched, inside one gesture.
    EXPECT_EQ (energyEvents.values, 1);
    EXPECT_EQ (energyEvents.begins, 1);
    EXPECT_EQ (energyEvents.ends, 1);
    EXPECT_EQ (toneEvents.values, 0);

    // Five ticks are more than the three a commit needs. If the undo's own write counted as an
    // edit, it would become a step here and clear the redo stack.
    for (int i = 0; i < 5; ++i)
        rig.history.timerCallback();

    EXPECT_FALSE (rig.history.canUndo());
    EXPECT_TRUE (rig.history.canRedo());
}

TEST (KilnHistory, ResetRequestedOnAnotherThreadWaitsForTheNextTick)
{
    HistoryRig rig;
    rig.run (set (energy, 0.2f), "");
    rig.history.commitPending();
    // Leaves slot B current and, through the copy, A filled. Had the test stayed on A, a reset
    // that went back to slot 0 would go unnoticed.
    rig.history.selectSlot (1);
    rig.history.copyToOtherSlot();
    const auto notificationsBefore = rig.notifications;

    // A state load on a host thread: restored values first, then the reset.
    std::thread loader ([&] {
        rig.param (tone).setValueNotifyingHost (0.9f);
        rig.history.requestReset();
    });
    loader.join();

    EXPECT_TRUE (rig.history.canUndo()) << "nothing is touched off the message thread";
    EXPECT_EQ (rig.notifications, notificationsBefore);

    // A single tick is enough: a requested reset does not wait for the quiet count.
    rig.history.timerCallback();

    EXPECT_FALSE (rig.history.canUndo());
    EXPECT_FALSE (rig.history.canRedo());
    EXPECT_TRUE (rig.history.getSlot (0).empty());
    EXPECT_TRUE (rig.history.getSlot (1).empty());
    EXPECT_EQ (rig.history.getCurrentSlot(), 1) << "the current slot survives a reset";
    // The new baseline includes the tone value written by the loader, which is why it does not
    // turn into a step later.
    EXPECT_EQ (rig.history.getBaseline(), rig.history.captureSnapshot());
    // The whole reset counts as one change, however much it clears.
    EXPECT_EQ (rig.notifications, notificationsBefore + 1);

    for (int i = 0; i < 5; ++i)
        rig.history.timerCallback();

    EXPECT_FALSE (rig.history.canUndo()) << "the restored values are not a step";
}

TEST (KilnHistory, ResetOnTheMessageThreadIsImmediate)
{
    HistoryRig rig;
    rig.run (set (energy, 0.2f), "");
    rig.history.commitPending();
    rig.history.copyToOtherSlot();

    // This time the caller is on the message thread, so the stacks and slots are cleared before
    // the call returns and no tick follows.
    rig.history.requestReset();

    EXPECT_FALSE (rig.history.canUndo());
    EXPECT_TRUE (rig.history.getSlot (1).empty());
}

TEST (KilnHistory, UnrecordedScopesNest)
{
    HistoryRig rig;
    {
        const kw::KilnHistory::UnrecordedScope outer (rig.history);
        {
            const kw::KilnHistory::UnrecordedScope inner (rig.history);
            rig.param (energy).setValueNotifyingHost (0.2f);
        }
        // If the end of the inner scope switched recording back on, this write would become a step
        // within the ticks below.
        rig.param (tone).setValueNotifyingHost (0.9f); // the outer scope still holds
    }

    for (int i = 0; i < 5; ++i)
        rig.history.timerCallback();

    EXPECT_FALSE (rig.history.canUndo());
    EXPECT_EQ (rig.history.getBaseline(), rig.history.captureSnapshot());
}

TEST (KilnHistory, TellsItsOwnerWhenAStoredStateIsBack)
{
    HistoryRig rig;
    std::vector<float> energyWhenTold;
    // Stands in for an owner that corrects a restored state. It notes the energy first, which
    // shows whether the stored values were already in place when it was called.
    rig.history.onRestored = [&] {
        energyWhenTold.push_back (rig.param (energy).getValue());
        rig.param (tone).setValueNotifyingHost (0.7f); // the owner's own adjustment to what came back
    };

    rig.run (set (energy, 0.2f), "");
    rig.run (ticks (3), "");
    rig.history.undo();
    ASSERT_EQ (energyWhenTold.size(), 1u);
    EXPECT_EQ (energyWhenTold[0], rig.initial[(size_t) rig.param (energy).getParameterIndex()]) << "told once the values are in";

    // Enough ticks to commit the owner's write if it were treated as an edit. That would add an
    // undo step and lose the redo.
    rig.run (ticks (5), "");
    EXPECT_FALSE (rig.history.canUndo()) << "what the owner wrote belongs to the restore";
    EXPECT_TRUE (rig.history.canRedo());
    EXPECT_NEAR (rig.param (tone).getValue(), 0.7f, 1.0e-6f);

    rig.history.redo();
    rig.history.redo(); // nothing left to redo: nothing to tell
    ASSERT_EQ (energyWhenTold.size(), 2u);
    EXPECT_NEAR (energyWhenTold[1], 0.2f, 1.0e-6f);

    rig.history.selectSlot (1); // the first switch brings nothing back
    EXPECT_EQ (energyWhenTold.size(), 2u);
    // Left pending on purpose: the switch commits it, then brings back A's stored energy of 0.2
    // and tells the owner a third time.
    rig.run (set (energy, 0.6f), "");
    rig.history.selectSlot (0);
    ASSERT_EQ (energyWhenTold.size(), 3u);
    EXPECT_NEAR (energyWhenTold[2], 0.2f, 1.0e-6f);
}

TEST (KilnHistory, APendingResetIsTakenBeforeAnythingComesBack)
{
    using KilnHistory = kw::KilnHistory;
    // One user action that arrives between a reset request and the tick that would have carried it
    // out.
    struct Case
    {
        const char* what;
        std::function<void (KilnHistory&)> act;
    };

    const Case cases[] {
        { "undo", [] (KilnHistory& h) { h.undo(); } },
        { "redo", [] (KilnHistory& h) { h.redo(); } },
        { "a switch to the other slot", [] (KilnHistory& h) { h.selectSlot (1); } },
        { "copy", [] (KilnHistory& h) { h.copyToOtherSlot(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HistoryRig rig;
        // Both stacks and slot B are filled with states that differ from the loaded one, so each
        // action would have something old to bring back if the reset were not taken first.
        rig.run (steps (2), c.what); // energy 0.2, then 0.8
        rig.history.copyToOtherSlot(); // B sounds like energy 0.8
        rig.history.undo();            // energy 0.2, with one step left on each stack

        // A state loaded on a host's thread, then the user's action before the next tick.
        std::thread loader ([&] {
            rig.param (tone).setValueNotifyingHost (0.9f);
            rig.history.requestReset();
        });
        loader.join();
        // The action itself has to take the pending reset first. Otherwise undo would restore the
        // initial energy, and redo or the switch to B would restore 0.8, and the loaded tone would
        // be overwritten as well.
        c.act (rig.history);
        rig.history.timerCallback();

        EXPECT_NEAR (rig.param (tone).getValue(), 0.9f, 1.0e-6f) << "the loaded state stays";
        EXPECT_NEAR (rig.param (energy).getValue(), 0.2f, 1.0e-6f);
        EXPECT_FALSE (rig.history.canUndo());
        EXPECT_FALSE (rig.history.canRedo());
        // The reset empties B, so it can match the current values just when the copy ran after it.
        // B's earlier content, with energy 0.8, would not match either.
        const bool copied = rig.history.getSlot (1) == rig.history.captureSnapshot();
        EXPECT_EQ (copied, std::string (c.what) == "copy") << "a copy made after the load is kept";
    }
}
