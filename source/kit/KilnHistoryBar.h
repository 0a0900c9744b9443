#pragma once

#include "kit/KilnHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kw
{

/** The small dark strip of buttons that works a KilnHistory: UNDO, REDO, the comparison slots
    A and B, and a copy button that stores what is heard now into the other slot.

    The bar keeps nothing of the history's data: it reads the history every 200 ms and after
    each of its own clicks, and the view calls refresh() after its undo and redo keys, so the
    buttons are right again soon after any change, wherever it came from. Its buttons draw
    with the bar's own small look and feel, not the window's. Message thread only. */
class KilnHistoryBar : public juce::Component,
                       public juce::Timer
{
public:
    /** Light flat buttons with bold small text; an orange one for the slot that is current. */
    struct Look : juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&,
                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    static constexpr int timerPeriodMs = 200;

    explicit KilnHistoryBar (KilnHistory& historyToWork);
    ~KilnHistoryBar() override;

    /** Brings the buttons up to date with the history. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The x of the line between the undo and the slot buttons; 0 until the first layout. */
    int getSeparatorX() const noexcept { return separatorX; }

private:
    void addButton (juce::TextButton& button, const char* tooltip, std::function<void()> operation);

    KilnHistory& history;
    Look look;
    juce::TextButton undoButton { "UNDO" };
    juce::TextButton redoButton { "REDO" };
    juce::TextButton slotAButton { "A" };
    juce::TextButton slotBButton { "B" };
    juce::TextButton copyButton { "A>B" };
    int separatorX = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KilnHistoryBar)
};

} // namespace kw
