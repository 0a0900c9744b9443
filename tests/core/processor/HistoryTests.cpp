#include "core/generator/PatternGenerator.h"
#include "support/PatternTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using Snapshot = kw::KilnHistory::Snapshot;
constexpr int demonic = 15; // a style with a preset type, Energy, Dark-Bright and octave

/** What the message loop does after a change: the update it queued, then the history's quiet ticks. */
void settle (PrismKilnAudioProcessor& processor)
{
    processor.handleUpdateNowIfNeeded();
    for (int i = 0; i <= kw::KilnHistory::quietTicksBeforeCommit; ++i)
        processor.undoHistory.timerCallback();
}

/** An edit in the window: the parameter is written by its real value inside a gesture. */
void userSets (PrismKilnAudioProcessor& processor, const char* id, float realValue)
{
    auto& parameter = *processor.parameters.getParameter (id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue));
    parameter.endChangeGesture();
}

/** A host playing automation: the write comes from another thread. */
void automate (PrismKilnAudioProcessor& processor, const char* id, float realValue)
{
    auto& parameter = *processor.parameters.getParameter (id);
    std::thread audio ([&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (realValue)); });
    audio.join();
}

Snapshot heard (const PrismKilnAudioProcessor& processor)
{
    return processor.undoHistory.captureSnapshot();
}

void expectHeard (const PrismKilnAudioProcessor& processor, const Snapshot& expected, const char* when)
{
    const auto now = heard (processor);
    ASSERT_EQ (now.size(), expected.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_NEAR (now[i], expected[i], 1.0e-6f) << when << ": " << ParameterIDs::all()[i];
}

/** The pattern handed to the audio side is the current sound's, from the current parameters and seed. */
void expectPatternOfTheCurrentValues (PrismKilnAudioProcessor& processor, const char* when)
{
    const auto p = readParameterSnapshot (processor.parameters);
    EXPECT_EQ (processor.getHandoff().getPendingState().events,
               generatePattern (p.type, p.key, p.scale, p.energy, processor.getCurrentSeed(), p.style))
        << when;
}

/** A sound the user made: a style, then a hand-set Dark-Bright and Tone, both of which a redesign
    would overwrite. */
std::unique_ptr<PrismKilnAudioProcessor> makeHandMadeSound()
{
    auto processor = makeProcessor();
    settle (*processor);
    userSets (*processor, ParameterIDs::style, (float) demonic);
    settle (*processor);
    userSets (*processor, ParameterIDs::character, 0.83f);
    settle (*processor);
    userSets (*processor, ParameterIDs::tone, 0.123f);
    settle (*processor);
    return processor;
}
} // namespace

TEST (ProcessorHistory, ANewInstanceHasNothingToUndo)
{
    auto processor = makeProcessor();
    settle (*processor);

    EXPECT_FALSE (processor->undoHistory.canUndo());
    EXPECT_FALSE (processor->undoHistory.canRedo());
    EXPECT_EQ (processor->undoHistory.getBaseline(), heard (*processor)) << "the first sound is the starting point";
}

TEST (ProcessorHistory, UndoRedoAndTheSlotsBringBackExactlyWhatTheyStored)
{
    struct Case
    {
        const char* what;
        std::function<void (PrismKilnAudioProcessor&)> change;
    };

    const Case cases[] {
        { "Surprise Me", [] (PrismKilnAudioProcessor& p) { p.surpriseMe(); } },
        { "another style", [] (PrismKilnAudioProcessor& p) { userSets (p, ParameterIDs::style, 4.0f); } },
        { "another sound type", [] (PrismKilnAudioProcessor& p) { userSets (p, ParameterIDs::type, 2.0f); } },
        { "another Energy", [] (PrismKilnAudioProcessor& p) { userSets (p, ParameterIDs::energy, 0.1f); } },
        { "GENERATE", [] (PrismKilnAudioProcessor& p) { p.generateNewSound(); } },
        { "another key", [] (PrismKilnAudioProcessor& p) { userSets (p, ParameterIDs::key, 2.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeHandMadeSound();
        auto& history = processor->undoHistory;
        const auto before = heard (*processor);

        c.change (*processor);
        settle (*processor);
        const auto after = heard (*processor);
        ASSERT_NE (after, before);

        // The restored values start the asynchronous update; it must leave them as they are.
        history.undo();
        settle (*processor);
        expectHeard (*processor, before, "undo");
        expectPatternOfTheCurrentValues (*processor, "undo");
        EXPECT_TRUE (history.canRedo()) << "the update recorded nothing over the undo";

        history.redo();
        settle (*processor);
        expectHeard (*processor, after, "redo");
        expectPatternOfTheCurrentValues (*processor, "redo");

        // B is made from A's sound with the change undone; switching brings each back.
        history.selectSlot (1);
        history.undo();
        settle (*processor);
        history.selectSlot (0);
        settle (*processor);
        expectHeard (*processor, after, "slot A");
        history.selectSlot (1);
        settle (*processor);
        expectHeard (*processor, before, "slot B");
        expectPatternOfTheCurrentValues (*processor, "slot B");
    }
}

TEST (ProcessorHistory, ARedesignThatFollowsAutomationRecordsNoStep)
{
    struct Case
    {
        const char* what;
        const char* id;
        float value;
        bool automated;
    };

    const Case cases[] {
        { "sound type automated", ParameterIDs::type, 2.0f, true },
        { "style automated", ParameterIDs::style, 4.0f, true },
        { "sound type chosen in the window", ParameterIDs::type, 2.0f, false },
        { "style chosen in the window", ParameterIDs::style, 4.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeHandMadeSound();
        auto& history = processor->undoHistory;
        history.undo(); // a redo to keep
        settle (*processor);
        const auto before = heard (*processor);
        const auto steps = history.getUndoStack().size();
        ASSERT_TRUE (history.canRedo());

        (c.automated ? automate : userSets) (*processor, c.id, c.value);
        settle (*processor);
        const auto redesigned = heard (*processor);
        const auto tone = (size_t) processor->parameters.getParameter (ParameterIDs::tone)->getParameterIndex();
        EXPECT_NE (redesigned[tone], before[tone]) << "the change redesigned the sound";

        EXPECT_EQ (history.getUndoStack().size(), steps + (c.automated ? 0 : 1));
        EXPECT_EQ (history.canRedo(), c.automated) << "only a step of the user's clears the redo stack";

        if (! c.automated)
            continue;

        // The next edit of the user's is measured from the redesigned sound.
        userSets (*processor, ParameterIDs::volume, -20.0f);
        settle (*processor);
        history.undo();
        settle (*processor);
        expectHeard (*processor, redesigned, "undo after automation");
    }
}
