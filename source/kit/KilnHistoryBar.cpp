#include "kit/KilnHistoryBar.h"

#include <algorithm>
#include <cmath>

namespace kw
{
namespace
{
constexpr float fullWidth = 214.0f; // the bar's width in the view; narrower bars scale down

/** Cuts pieces off the left of the bar's inner area, each at most what is left. */
struct LeftCutter
{
    juce::Rectangle<int> area;
    float scale;

    int scaled (int base) const { return (int) std::lround ((float) base * scale); }
    juce::Rectangle<int> take (int width) { return area.removeFromLeft (width); }
    void skip (int width) { area.removeFromLeft (width); }
};
} // namespace

KilnHistoryBar::KilnHistoryBar (KilnHistory& historyToWork)
    : history (historyToWork)
{
    addButton (undoButton, "Undo the last change (Cmd/Ctrl+Z)", [this] { history.undo(); });
    addButton (redoButton, "Redo (Cmd/Ctrl+Shift+Z)", [this] { history.redo(); });
    addButton (slotAButton, "Compare: settings A", [this] { history.selectSlot (0); });
    addButton (slotBButton, "Compare: settings B", [this] { history.selectSlot (1); });
    addButton (copyButton, "Copy the settings you hear now into the other slot", [this] { history.copyToOtherSlot(); });

    refresh();
    startTimer (timerPeriodMs);
}

KilnHistoryBar::~KilnHistoryBar()
{
    // Let go of the look before any member dies: the buttons happen to be destroyed before it,
    // but a button must never be left holding a look and feel that is being torn down, whatever
    // order the members come to be declared in.
    for (auto* button : { &undoButton, &redoButton, &slotAButton, &slotBButton, &copyButton })
        button->setLookAndFeel (nullptr);
}

void KilnHistoryBar::addButton (juce::TextButton& button, const char* tooltip, std::function<void()> operation)
{
    button.setTooltip (tooltip);
    button.setLookAndFeel (&look);
    button.onClick = [this, operation = std::move (operation)]
    {
        operation();
        refresh();
    };
    addAndMakeVisible (button);
}

void KilnHistoryBar::refresh()
{
    undoButton.setEnabled (history.canUndo());
    redoButton.setEnabled (history.canRedo());

    // The slot buttons never toggle themselves on a click: only the history says which is lit.
    const auto current = history.getCurrentSlot();
    slotAButton.setToggleState (current == 0, juce::dontSendNotification);
    slotBButton.setToggleState (current == 1, juce::dontSendNotification);

    const juce::String copyText (current == 0 ? "A>B" : "B>A");

    if (copyButton.getButtonText() != copyText)
        copyButton.setButtonText (copyText);
}

void KilnHistoryBar::timerCallback()
{
    refresh();
}

void KilnHistoryBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xd90c0d0f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (juce::Colour (0xff5c636b));
    g.fillRect (separatorX, 5, 1, getHeight() - 10);
}

void KilnHistoryBar::resized()
{
    // A narrower bar shrinks every width and gap but the 2-pixel ones; a wider one gives all
    // its extra room to the copy button.
    LeftCutter cut { getLocalBounds().reduced (3), std::min ((float) getWidth() / fullWidth, 1.0f) };

    undoButton.setBounds (cut.take (cut.scaled (46)));
    cut.skip (2);
    redoButton.setBounds (cut.take (cut.scaled (46)));
    cut.skip (cut.scaled (5));
    separatorX = cut.area.getX();
    cut.skip (cut.scaled (6));
    slotAButton.setBounds (cut.take (cut.scaled (26)));
    cut.skip (2);
    slotBButton.setBounds (cut.take (cut.scaled (26)));
    cut.skip (cut.scaled (4));
    copyButton.setBounds (cut.area);
}

//==============================================================================
void KilnHistoryBar::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                 bool highlighted, bool down)
{
    const auto grey = juce::Colour (0xffe3e6ea);
    const auto colour = button.getToggleState() ? juce::Colour (0xffff6a13)
                        : down                  ? grey.brighter (0.2f)
                        : highlighted           ? grey
                                                : juce::Colour (0xfff9fafb);
    g.setColour (colour);
    g.fillRoundedRectangle (0.5f, 0.5f, (float) std::max (0, button.getWidth() - 1),
                            (float) std::max (0, button.getHeight() - 1), 4.0f);
}

void KilnHistoryBar::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colour = button.getToggleState() ? juce::Colour (0xff0c0d0f)
                        : ! button.isEnabled()  ? juce::Colour (0xff5f656d).withAlpha ((juce::uint8) 0x80)
                                                : juce::Colour (0xff1c1e22);
    g.setColour (colour);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

} // namespace kw
