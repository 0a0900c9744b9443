/*
 * Works the view's controls as a user would and checks what follows in the status line, the
 * parameters, the seed history, the pattern memories and the undo steps. The tests reach the
 * controls through inspect() and read parameters with rawValue(). Nothing here waits for the
 * message loop: a test calls timerCallback() or handleUpdateNowIfNeeded() itself before it checks
 * what depends on them.
 */
#include "ViewTestSupport.h"

#include "core/generator/StyleTable.h"

#include <functional>

using viewtest::click;
using viewtest::ViewTest;

namespace
{
// Takes the style parameter's value, which counts from 0; the style box's ids are one higher, so
// id 4 is described by index 3.
juce::String describe (int styleIndex)
{
    return juce::String (getStyleTable()[(size_t) styleIndex].name) + ":  " + getStyleTable()[(size_t) styleIndex].description;
}

/** Holds Shift down, as the pattern buttons read it at the click, for as long as it lives. */
struct ShiftHeld
{
    ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
    // The modifiers are one static shared by the whole process, so Shift left down would reach
    // later clicks and tests. This clears them and does not bring back what was held before.
    ~ShiftHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};
} // namespace

// The cases run in order on one view and build on each other. Chain is first switched on with
// nothing stored, then C and A are stored, and only so does the next Chain click report 8 bars,
// four for each memory. Moving or adding a case can change what later ones should expect.
TEST_F (ViewTest, EveryActionWritesItsStatusText)
{
    auto v = inspect();
    // Written to the status line before each action, so that an action which writes nothing is
    // told apart from one that repeats the previous text.
    const juce::String unchanged ("(unchanged)");

    struct Case
    {
        const char* what;
        std::function<void()> act;
        // A function, not a string, because Surprise Me's text depends on the style that the click
        // has just picked.
        std::function<juce::String()> expected; // read after the action
    };
    const Case cases[] = {
        { "style box: id 4", [&] { v.styleBox().setSelectedId (4, juce::sendNotificationSync); }, [] { return describe (3); } },
        { "style box: Free", [&] { v.styleBox().setSelectedId (1, juce::sendNotificationSync); },
          [] { return "Free:  " + juce::String (getStyleTable()[0].description); } },
        { "style box: nothing selected", [&] { v.styleBox().setSelectedId (0, juce::sendNotificationSync); }, [&] { return unchanged; } },
        { "Surprise Me", [&] { click (v.surpriseButton()); },
          [&] { return "Surprise!  " + describe ((int) rawValue ("style")); } },
        { "sound type Kick", [&] { click (v.typeButton (8)); }, [&] { return unchanged; } },
        { "GENERATE", [&] { click (v.generateButton()); },
          [] { return juce::String ("New sound! Not feeling it? Hit GENERATE again, or < to go back."); } },
        { "Mutate", [&] { click (v.mutateButton()); }, [] { return juce::String ("Mutated - small variation of the same sound"); } },
        { "<", [&] { click (v.prevButton()); }, [&] { return unchanged; } },
        { ">", [&] { click (v.nextButton()); }, [&] { return unchanged; } },
        { "Play Preview", [&] { click (v.previewButton()); }, [&] { return unchanged; } },
        { "Advanced", [&] { click (v.advancedButton()); }, [&] { return unchanged; } },
        { "Chain on, nothing stored", [&] { click (v.chainToggle()); },
          [] { return juce::String ("Store a pattern in A-D first: click a letter while a pattern you like is playing."); } },
        { "Chain off", [&] { click (v.chainToggle()); }, [&] { return unchanged; } },
        { "pattern C", [&] { click (v.patternButton (2)); }, [] { return juce::String ("Stored the pattern in C."); } },
        { "pattern A", [&] { click (v.patternButton (0)); }, [] { return juce::String ("Stored the pattern in A."); } },
        { "Chain on, two stored", [&] { click (v.chainToggle()); }, [] { return juce::String ("Chain on: 8 bars."); } },
        { "Shift-click on B, empty", [&] { ShiftHeld shift; click (v.patternButton (1)); }, [&] { return unchanged; } },
        { "Shift-click on A", [&] { ShiftHeld shift; click (v.patternButton (0)); }, [&] { return unchanged; } },
    };

    for (const auto& c : cases)
    {
        view().setStatus (unchanged);
        c.act();
        EXPECT_EQ (v.statusLabel().getText(), c.expected()) << c.what;
    }
}

TEST_F (ViewTest, EachActionReachesTheProcessor)
{
    auto v = inspect();

    click (v.typeButton (5));
    EXPECT_EQ (rawValue ("type"), 5.0f);

    click (v.previewButton());
    EXPECT_TRUE (processor->previewPlaying.load());
    EXPECT_EQ (v.previewButton().getButtonText(), "Stop Preview");
    click (v.previewButton());
    EXPECT_FALSE (processor->previewPlaying.load());
    EXPECT_EQ (v.previewButton().getButtonText(), "Play Preview");

    click (v.advancedButton());
    EXPECT_TRUE (v.advancedPanel().isVisible());
    click (v.advancedButton());
    EXPECT_FALSE (v.advancedPanel().isVisible());

    // Four stored memories chain into sixteen bars; Shift-click empties one again.
    for (int j = 0; j < 4; ++j)
        click (v.patternButton (j));
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE (v.patternButton (j).getToggleState()) << j;
    click (v.chainToggle());
    EXPECT_EQ (v.statusLabel().getText(), "Chain on: 16 bars.");
    EXPECT_TRUE (processor->chainEnabled);
    {
        // The inner scope ends the Shift press right after this one click.
        ShiftHeld shift;
        click (v.patternButton (3));
    }
    EXPECT_FALSE (processor->isPatternStored (3));
    EXPECT_FALSE (v.patternButton (3).getToggleState());
    // Emptying one memory leaves the chain switched on, with three still stored.
    EXPECT_TRUE (v.chainToggle().getToggleState());
}

TEST_F (ViewTest, ChainStaysOnWithNothingStored)
{
    // The hint to store a pattern first is only advice: the same click still turns the chain on.
    click (inspect().chainToggle());
    EXPECT_TRUE (processor->chainEnabled);
    EXPECT_TRUE (inspect().chainToggle().getToggleState());
}

TEST_F (ViewTest, GenerateGrowsTheSeedHistoryAndTheArrowsStepThrough)
{
    auto v = inspect();
    // The counts below start from this single seed: three GENERATE clicks make four entries, with
    // the index on the last, 3.
    ASSERT_EQ (processor->seedHistory.size(), 1u);

    // At the only seed both arrows are off, and even a forced click does nothing.
    EXPECT_FALSE (v.prevButton().isEnabled());
    EXPECT_FALSE (v.nextButton().isEnabled());

    for (int i = 0; i < 3; ++i)
        click (v.generateButton());
    EXPECT_EQ (processor->seedHistory.size(), 4u);
    EXPECT_EQ (processor->seedIndex, 3);
    // A copy, so that the history can be compared later with how it stood before the arrows and
    // the next GENERATE.
    const auto seeds = processor->seedHistory;

    struct Step { juce::TextButton* button; int index; bool prevOn, nextOn; };
    const Step steps[] = {
        { &v.prevButton(), 2, true, true }, { &v.prevButton(), 1, true, true }, { &v.prevButton(), 0, false, true },
        { &v.prevButton(), 0, false, true }, // nothing before the first seed
        { &v.nextButton(), 1, true, true }, { &v.nextButton(), 2, true, true }, { &v.nextButton(), 3, true, false },
        { &v.nextButton(), 3, true, false }, // nothing after the last
    };

    for (const auto& s : steps)
    {
        view().setStatus ("-");
        s.button->setEnabled (true); // the handler itself must refuse a step past the end
        click (*s.button);
        // The enabled states and the sound label are compared after this refresh. At index 0 the
        // "<" button was forced on above and must be off again by now.
        view().timerCallback();
        EXPECT_EQ (processor->seedIndex, s.index);
        EXPECT_EQ (v.prevButton().isEnabled(), s.prevOn) << s.index;
        EXPECT_EQ (v.nextButton().isEnabled(), s.nextOn) << s.index;
        EXPECT_EQ (v.statusLabel().getText(), "-");
        // The label counts from 1, so index 2 shows as #3.
        EXPECT_EQ (v.soundLabel().getText(), "#" + juce::String (s.index + 1) + "   " + processor->getSoundName());
    }
    EXPECT_EQ (processor->seedHistory, seeds);

    // GENERATE from the middle cuts what followed.
    click (v.prevButton());
    // From index 2 the old entry 3 is dropped and a new seed takes its place. Size and index end
    // up as they were, so only comparing the entries shows the cut.
    click (v.generateButton());
    EXPECT_EQ (processor->seedHistory.size(), 4u);
    EXPECT_EQ (processor->seedIndex, 3);
    EXPECT_EQ (processor->seedHistory[2], seeds[2]);
    EXPECT_NE (processor->seedHistory[3], seeds[3]);
}

TEST_F (ViewTest, AStyleChoiceIsOneGestureAndOneUndoStep)
{
    // The history settles before the steps are counted, so that the difference checked below
    // belongs to this choice alone.
    settleHistory();
    const auto stepsBefore = undoSteps();
    viewtest::GestureCounter gestures (*processor);

    // The synchronous notification runs the box's handler inside this call, so the parameter can
    // be read on the next line. Id 7 stands for style 6.
    inspect().styleBox().setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (rawValue ("style"), 6.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    processor->handleUpdateNowIfNeeded(); // the processor applies the style's preset and redesigns
    settleHistory();
    // The preset's changes must join the step of the choice that caused them, not add a second
    // one.
    EXPECT_EQ (undoSteps(), stepsBefore + 1);

    processor->undoHistory.undo();
    EXPECT_EQ (rawValue ("style"), 0.0f);
}

TEST_F (ViewTest, ATypeButtonIsOneGestureAndOneUndoStep)
{
    settleHistory();
    const auto stepsBefore = undoSteps();
    viewtest::GestureCounter gestures (*processor);

    // Two further on, wrapped into 0 to 12, is never the current type: 5 gives 7 and 12 gives 1.
    // Picking the current type again would change nothing to undo.
    const int type = ((int) rawValue ("type") + 2) % 13;
    click (inspect().typeButton (type));
    EXPECT_EQ (rawValue ("type"), (float) type);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    processor->handleUpdateNowIfNeeded();
    settleHistory();
    EXPECT_EQ (undoSteps(), stepsBefore + 1);
}

TEST_F (ViewTest, SurpriseMeNeverPicksFreeOrTheStyleItLeft)
{
    auto v = inspect();
    // One pick could miss a forbidden style by luck, so there are many, each starting from the
    // style the last one left.
    for (int i = 0; i < 40; ++i)
    {
        const int before = (int) rawValue ("style");
        click (v.surpriseButton());
        const int after = (int) rawValue ("style");
        EXPECT_NE (after, 0);
        EXPECT_NE (after, before);
        EXPECT_EQ (v.statusLabel().getText(), "Surprise!  " + describe (after));
        // The box is compared only after this refresh; it must then show the new style's id, one
        // above its index.
        view().timerCallback();
        EXPECT_EQ (v.styleBox().getSelectedId(), after + 1);
    }
}
