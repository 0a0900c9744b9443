/*
 * Checks a history bar against a real history and real parameters, first through its buttons and
 * then pixel by pixel. The fixture writes a parameter, ticks the history until the change becomes
 * a step, then lets the bar catch up through its own tick, a refresh or a click. Clicks travel
 * through the message queue, so the tests must run the dispatch loop before looking at the result.
 * The look tests skip the bar and paint single buttons into an image, while the last test renders
 * the whole bar over a page-coloured holder and samples it.
 */
#include "kit/KilnHistoryBar.h"
#include "support/ParameterHost.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using uitest::buttonOrange;
using uitest::over;
using uitest::page;
using uitest::pixelIs;


// The values are positions in the bar's child list, since button() passes them to
// getChildComponent. A child added or reordered in the bar must be matched here.
enum ButtonIndex { undoIndex, redoIndex, slotAIndex, slotBIndex, copyIndex };

/** A processor's parameters, their history and a bar over it. The timers are stopped: the
    tests tick the history and the bar themselves. */
class HistoryBarTest : public ::testing::Test
{
protected:
    HistoryBarTest()
    {
        // click() runs the message loop, which would also deliver timer callbacks. A running timer
        // could then commit a step or refresh the bar between two expectations.
        history.stopTimer();
        bar->stopTimer();
        // At this size one layout unit is one pixel and nothing is scaled, so the sample points in
        // the painting test hold.
        bar->setSize (214, 24);
        history.onChange = [this] { ++notifications; };
    }

    // Precondition: the index names an existing child that is a TextButton, because the cast
    // result is dereferenced at once.
    juce::TextButton& button (int index) { return *dynamic_cast<juce::TextButton*> (bar->getChildComponent (index)); }

    /** A change made on the message thread and committed by the history's own ticks. */
    void recordStep (float energy)
    {
        // The value has to differ from the one last committed. A change that ends where it began
        // leaves no step behind, whatever the number of ticks.
        processor.get ("energy").setValueNotifyingHost (energy);
        for (int tick = 0; tick < kw::KilnHistory::quietTicksBeforeCommit; ++tick)
            history.timerCallback();
    }

    /** A click as the framework delivers it: posted to the message queue, then dispatched.
        A message posted after it marks the moment the click has been handled. */
    void click (int index)
    {
        // A disabled button ignores the trigger, but the marker posted below still arrives, so
        // this also works for clicks that should do nothing.
        button (index).triggerClick();
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });

        // Gives up after 200 turns of 5 ms, about a second, so a lost message fails the test
        // instead of hanging it.
        for (int turn = 0; turn < 200 && ! delivered; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        // A fatal assertion leaves this function but not the calling test, which goes on to its
        // own expectations.
        ASSERT_TRUE (delivered);
    }

    // Checks the whole visible state at once. Exactly one of A and B may be lit, so slot 1 demands
    // that A is off as well as that B is on.
    void expectState (bool undoEnabled, bool redoEnabled, int slot, const char* copyText, const char* when)
    {
        EXPECT_EQ (button (undoIndex).isEnabled(), undoEnabled) << when;
        EXPECT_EQ (button (redoIndex).isEnabled(), redoEnabled) << when;
        EXPECT_EQ (button (slotAIndex).getToggleState(), slot == 0) << when;
        EXPECT_EQ (button (slotBIndex).getToggleState(), slot == 1) << when;
        EXPECT_EQ (button (copyIndex).getButtonText(), juce::String (copyText)) << when;
    }

    // Declaration order matters: the history is built on the processor and the bar on the history,
    // and destruction runs the other way round, bar first.
    ParameterHost processor;
    kw::KilnHistory history { processor };
    // Held by pointer so that a test can destroy the bar early, while the history and the test's
    // own components are still alive.
    std::unique_ptr<kw::KilnHistoryBar> bar = std::make_unique<kw::KilnHistoryBar> (history);
    int notifications = 0;
};

//==============================================================================
TEST_F (HistoryBarTest, HasFiveButtonsWithTheirTextsAndTooltipsInItsOwnLook)
{
    struct Case { const char* text; const char* tooltip; };
    const Case cases[] = {
        { "UNDO", "Undo the last change (Cmd/Ctrl+Z)" },
        { "REDO", "Redo (Cmd/Ctrl+Shift+Z)" },
        { "A", "Compare: settings A" },
        { "B", "Compare: settings B" },
        { "A>B", "Copy the settings you hear now into the other slot" },
    };

    // Fatal, because the loop below dereferences five children.
    ASSERT_EQ (bar->getNumChildComponents(), 5);

    for (int i = 0; i < 5; ++i)
    {
        auto& b = button (i);
        EXPECT_EQ (b.getButtonText(), juce::String (cases[i].text));
        EXPECT_EQ (b.getTooltip(), juce::String (cases[i].tooltip));
        EXPECT_TRUE (b.isVisible()) << cases[i].text;
        // The lit state of A and B must come from the history. A button that toggled itself would
        // go dark when the current slot is clicked again.
        EXPECT_FALSE (b.getClickingTogglesState()) << cases[i].text;
        EXPECT_NE (dynamic_cast<kw::KilnHistoryBar::Look*> (&b.getLookAndFeel()), nullptr) << cases[i].text;
    }

    EXPECT_EQ (dynamic_cast<kw::KilnHistoryBar::Look*> (&bar->getLookAndFeel()), nullptr); // only on its buttons
}

TEST_F (HistoryBarTest, LaysItsButtonsOutAtItsWidth)
{
    using R = juce::Rectangle<int>;
    // At 214 REDO ends at 51 + 46 = 97, the separator stands 5 further on at 102, and A starts 6
    // after that at 108. The copy button ends at 166 + 45 = 211, leaving the same margin of 3 as
    // on the left.
    struct Case { int width; R undo, redo, slotA, slotB, copy; int separatorX; };
    const Case cases[] = {
        { 214, R (3, 3, 46, 18), R (51, 3, 46, 18), R (108, 3, 26, 18), R (136, 3, 26, 18), R (166, 3, 45, 18), 102 },
        // 160 / 214: 46 → 34, 5 → 4, 6 → 4, 26 → 19, 4 → 3; the gaps of 2 keep their size
        { 160, R (3, 3, 34, 18), R (39, 3, 34, 18), R (81, 3, 19, 18), R (102, 3, 19, 18), R (124, 3, 33, 18), 77 },
        // wider than 214: the copy button takes all the extra room
        { 300, R (3, 3, 46, 18), R (51, 3, 46, 18), R (108, 3, 26, 18), R (136, 3, 26, 18), R (166, 3, 131, 18), 102 },
        // 30 / 214: nothing is wider than what is left
        { 30, R (3, 3, 6, 18), R (11, 3, 6, 18), R (19, 3, 4, 18), R (25, 3, 2, 18), R (27, 3, 0, 18), 18 },
    };

    for (const auto& c : cases)
    {
        bar->setSize (c.width, 24);
        EXPECT_EQ (button (undoIndex).getBounds(), c.undo) << c.width;
        EXPECT_EQ (button (redoIndex).getBounds(), c.redo) << c.width;
        EXPECT_EQ (button (slotAIndex).getBounds(), c.slotA) << c.width;
        EXPECT_EQ (button (slotBIndex).getBounds(), c.slotB) << c.width;
        EXPECT_EQ (button (copyIndex).getBounds(), c.copy) << c.width;
        EXPECT_EQ (bar->getSeparatorX(), c.separatorX) << c.width;
    }
}

TEST_F (HistoryBarTest, FollowsTheHistory)
{
    expectState (false, false, 0, "A>B", "an empty history");

    recordStep (0.2f);
    // A commit does not reach the buttons by itself, so UNDO is still disabled here although the
    // step is already on the stack.
    expectState (false, false, 0, "A>B", "a step recorded, before the bar's next tick");
    bar->timerCallback();
    expectState (true, false, 0, "A>B", "after the bar's tick");

    click (undoIndex);
    expectState (false, true, 0, "A>B", "right after an undo: the click refreshes");

    click (slotBIndex);
    expectState (false, true, 1, "B>A", "B selected");

    // The new step clears the redo stack, so REDO goes dark in the same tick that enables UNDO.
    recordStep (0.6f);
    bar->timerCallback();
    expectState (true, false, 1, "B>A", "a change on B");

    history.selectSlot (0); // from elsewhere, as the keys do: the view calls refresh
    bar->refresh();
    expectState (true, false, 0, "A>B", "A selected again");

    history.reset(); // as a state load does
    bar->timerCallback();
    expectState (false, false, 0, "A>B", "after a reset");
}

TEST_F (HistoryBarTest, EachClickDoesItsOperationOnce)
{
    auto& energy = processor.get ("energy");
    recordStep (0.2f);
    recordStep (0.4f);
    // Without this UNDO would still be disabled, and the first click in the table would do
    // nothing.
    bar->refresh();
    notifications = 0;

    // The notifications are running totals from the zero set above. A click that has an effect
    // adds exactly one, so an operation carried out twice would show up as two.
    struct Step { const char* name; int button; int undoDepth, redoDepth, slot, notifications; float energy; };
    const Step steps[] = {
        { "undo", undoIndex, 1, 1, 0, 1, 0.2f },
        { "redo", redoIndex, 2, 0, 0, 2, 0.4f },
        { "redo with nothing to redo: disabled", redoIndex, 2, 0, 0, 2, 0.4f },
        { "B, which is empty: nothing audible changes", slotBIndex, 2, 0, 1, 3, 0.4f },
        { "B again: already current", slotBIndex, 2, 0, 1, 3, 0.4f },
        { "copy into A", copyIndex, 2, 0, 1, 4, 0.4f },
        { "A, equal to what is heard", slotAIndex, 2, 0, 0, 5, 0.4f },
        { "undo twice, one", undoIndex, 1, 1, 0, 6, 0.2f },
        { "undo twice, two", undoIndex, 0, 2, 0, 7, energy.getDefaultValue() },
        { "undo with nothing to undo: disabled", undoIndex, 0, 2, 0, 7, energy.getDefaultValue() },
    };

    for (const auto& s : steps)
    {
        click (s.button);
        EXPECT_EQ ((int) history.getUndoStack().size(), s.undoDepth) << s.name;
        EXPECT_EQ ((int) history.getRedoStack().size(), s.redoDepth) << s.name;
        EXPECT_EQ (history.getCurrentSlot(), s.slot) << s.name;
        EXPECT_EQ (notifications, s.notifications) << s.name;
        EXPECT_FLOAT_EQ (energy.getValue(), s.energy) << s.name;
        EXPECT_EQ (button (slotAIndex).getToggleState(), s.slot == 0) << s.name; // clicks never toggle
        EXPECT_EQ (button (slotBIndex).getToggleState(), s.slot == 1) << s.name;
    }

    EXPECT_FALSE (history.getSlot (0).empty()); // the copy filled A
}

TEST_F (HistoryBarTest, LetsGoOfItsLookBeforeItsButtonsDie)
{
    // A probe inside each button sees every change of the look the button passes on to it.
    struct Probe : juce::Component
    {
        void lookAndFeelChanged() override
        {
            // Once detached, a probe would fall back to the default look whatever the order of
            // teardown. Ignoring calls without a parent keeps the last look seen while the button
            // still held it.
            if (getParentComponent() != nullptr)
                usesBarLook = dynamic_cast<kw::KilnHistoryBar::Look*> (&getLookAndFeel()) != nullptr;
        }

        bool usesBarLook = false;
    };

    // The probes belong to the test and outlive the bar, so they can be read after the buttons are
    // gone.
    Probe probes[5];
    for (int i = 0; i < 5; ++i)
    {
        button (i).addChildComponent (probes[i]);
        // Called by hand to record the starting look. The false expected after the bar's
        // destruction must then come from a later change.
        probes[i].lookAndFeelChanged();
        EXPECT_TRUE (probes[i].usesBarLook) << i;
    }

    bar.reset();

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE (probes[i].usesBarLook) << i;
        EXPECT_EQ (probes[i].getParentComponent(), nullptr) << i;
    }
}

TEST_F (HistoryBarTest, DestroyedInsideAWindowThatWearsAnotherLook)
{
    // Declared before the window so that it outlives it. The window still lets go of it at the
    // end, since a look must not die while a component uses it.
    juce::LookAndFeel_V4 windowLook;
    juce::Component window;
    window.setLookAndFeel (&windowLook);
    window.setSize (300, 100);
    window.addAndMakeVisible (*bar);
    EXPECT_EQ (&bar->getLookAndFeel(), &windowLook);

    bar.reset();
    EXPECT_EQ (window.getNumChildComponents(), 0);
    EXPECT_TRUE (uitest::render (window).isValid()); // nothing left pointing at the bar or its look
    window.setLookAndFeel (nullptr);
}

//==============================================================================
juce::Image paintBarButton (kw::KilnHistoryBar::Look& look, juce::TextButton& b, bool highlighted, bool down)
{
    auto image = uitest::imageFilledWith (b.getWidth(), b.getHeight(), page);
    juce::Graphics g (image);
    // The states are passed as arguments, with no mouse involved. Red matches none of the expected
    // fills, so a look that painted the colour it is handed would fail.
    look.drawButtonBackground (g, b, juce::Colours::red, highlighted, down);
    look.drawButtonText (g, b, highlighted, down);
    return image;
}

TEST (HistoryBarLook, ButtonColoursFollowToggleDownAndHover)
{
    kw::KilnHistoryBar::Look look;
    // The rows show the precedence: toggled beats down, and down beats hover.
    struct Case { bool toggled, down, highlighted; juce::uint32 argb; };
    const Case cases[] = {
        { true, true, true, 0xffff6a13 },
        { false, true, true, 0xffe7eaed },  // 0xffe3e6ea brightened by 0.2
        { false, false, true, 0xffe3e6ea },
        { false, false, false, 0xfff9fafb },
    };

    for (const auto& c : cases)
    {
        juce::TextButton b ("A");
        b.setSize (46, 18);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paintBarButton (look, b, c.highlighted, c.down);
        EXPECT_TRUE (pixelIs (image, 4, 9, juce::Colour (c.argb), 0)) << juce::String::toHexString ((int) c.argb);
        EXPECT_TRUE (pixelIs (image, 0, 0, page, 0)) << "the rounded corner leaves the corner pixel free";
    }
    // Confirms the table's figure: red 0xe3 is 227, 28 below 255; 28 / 1.2 = 23.3 leaves 231.7,
    // cut to 231, which is 0xe7.
    EXPECT_EQ (juce::Colour (0xffe3e6ea).brighter (0.2f).getARGB(), 0xffe7eaedu);
}

TEST (HistoryBarLook, TextIsDarkFadedWhenDisabledAndDarkestWhenLit)
{
    kw::KilnHistoryBar::Look look;
    // The lowest red value found in the text area. For the disabled row, 95 and 249 mixed about
    // half and half give 172, which is 0xac.
    struct Case { bool toggled, enabled; int darkestRed; };
    const Case cases[] = {
        { false, true, 0x1c },
        { true, true, 0x0c },
        { false, false, 0xac }, // 0xff5f656d at alpha 0x80 over 0xfff9fafb
    };

    for (const auto& c : cases)
    {
        juce::TextButton b ("UNDO");
        b.setSize (46, 18);
        b.setToggleState (c.toggled, juce::dontSendNotification);
        b.setEnabled (c.enabled);
        const auto image = paintBarButton (look, b, false, false);

        // The area is inset to keep the page-coloured corners out of the range. The tolerance
        // leaves room for antialiased strokes that fall short of the full text colour.
        EXPECT_NEAR (uitest::redRange (image, { 4, 2, 38, 14 }).first, c.darkestRed, 8) << "toggled " << c.toggled << ", enabled " << c.enabled;
    }
}

//==============================================================================
/** The bar on the view's page grey, so that its translucent strip shows as it does there. */
juce::Image renderOnPage (kw::KilnHistoryBar& bar, float scale = 1.0f)
{
    struct Page : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (page); }
    } holder;
    // Leaves 10 pixels of page on each side, which is where the "10 +" in the pixel checks comes
    // from.
    holder.setSize (bar.getWidth() + 20, bar.getHeight() + 20);
    holder.addAndMakeVisible (bar);
    bar.setTopLeftPosition (10, 10);
    auto image = uitest::render (holder, scale);
    // The fixture owns the bar, so it is taken out of the local holder before that goes away.
    holder.removeChildComponent (&bar);
    return image;
}

TEST_F (HistoryBarTest, PaintsADarkStripWithASeparatorAndKeepsAPicture)
{
    const auto empty = renderOnPage (*bar);
    // The strip is translucent, so the expected colour is a blend with the page, and its checks
    // allow a rounding difference of 2. Opaque colours are compared exactly.
    const auto strip = over (page, juce::Colour (0xd90c0d0f));
    EXPECT_TRUE (pixelIs (empty, 10 + 1, 10 + 12, strip, 2));
    EXPECT_TRUE (pixelIs (empty, 10 + 212, 10 + 12, strip, 2));
    EXPECT_TRUE (pixelIs (empty, 10 + 102, 10 + 12, juce::Colour (0xff5c636b), 0));  // the separator
    EXPECT_TRUE (pixelIs (empty, 10 + 102, 10 + 4, strip, 2));                       // from y 5 ...
    EXPECT_TRUE (pixelIs (empty, 10 + 102, 10 + 19, strip, 2));                      // ... 14 high
    EXPECT_TRUE (pixelIs (empty, 10 + 5, 10 + 5, juce::Colour (0xfff9fafb), 0));     // UNDO, disabled
    EXPECT_TRUE (pixelIs (empty, 10 + 110, 10 + 5, buttonOrange, 0));                // A, lit
    EXPECT_TRUE (pixelIs (empty, 10 + 138, 10 + 5, juce::Colour (0xfff9fafb), 0));   // B
    uitest::saveArtefact (renderOnPage (*bar, 3.0f), "history-bar-empty");

    // After a change and a switch to B: UNDO enabled, B lit, the copy button reading "B>A".
    recordStep (0.2f);
    // The click refreshes the whole bar, so the step recorded just before shows as well, without a
    // tick of the bar.
    click (slotBIndex);
    const auto switched = renderOnPage (*bar);
    // The same fill as when UNDO was disabled: being enabled changes the text, not the background.
    EXPECT_TRUE (pixelIs (switched, 10 + 5, 10 + 5, juce::Colour (0xfff9fafb), 0));
    EXPECT_TRUE (pixelIs (switched, 10 + 110, 10 + 5, juce::Colour (0xfff9fafb), 0));
    EXPECT_TRUE (pixelIs (switched, 10 + 138, 10 + 5, buttonOrange, 0));
    uitest::saveArtefact (renderOnPage (*bar, 3.0f), "history-bar-after-b");
}
} // namespace
