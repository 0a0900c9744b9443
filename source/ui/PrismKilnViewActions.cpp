#include "ui/PrismKilnView.h"

#include "core/generator/StyleTable.h"
#include "core/processor/Parameters.h"
#include "core/processor/PrismKilnAudioProcessor.h"
#include "ui/DesktopServices.h"

// Every handler runs on the message thread in its control's notification. Those that reach the
// processor hold its message-side lock for their whole run: a host may load a state on its own
// thread while the seed history, the slots or the pattern memories are being worked on here.
// "Advanced" and the click on "Slice a loop..." touch nothing of the processor and take no lock;
// the chosen loop is sliced under the lock when the chooser answers.

namespace
{
/** The style's name and its one-line description, as the status line shows them. */
juce::String describeStyle (int styleIndex)
{
    const auto& style = getStyle (styleIndex); // clamped to the table
    return juce::String (style.name) + ":  " + style.description;
}
} // namespace

void PrismKilnView::styleChanged()
{
    const auto lock = processor.lockMessageSide();
    const int id = styleBox.getSelectedId();
    if (id <= 0)
        return;

    // The processor's own update applies the preset and redesigns; the view only writes the choice.
    setStyleIndex (id - 1);
    setStatus (describeStyle (id - 1));
}

void PrismKilnView::surpriseClicked()
{
    const auto lock = processor.lockMessageSide();
    processor.surpriseMe();
    const auto style = (int) processor.parameters.getRawParameterValue (ParameterIDs::style)->load();
    setStatus ("Surprise!  " + describeStyle (style));
}

void PrismKilnView::typeClicked (int typeIndex)
{
    // A click on one radio button turns the one that was on off with a click notification, so
    // that button's onClick runs too, with its state already off. Only the button now on
    // writes: otherwise a click would write the old type and then the new one, two gestures.
    if (! typeButtons[typeIndex].getToggleState())
        return;

    const auto lock = processor.lockMessageSide();
    setTypeIndex (typeIndex);
}

void PrismKilnView::generateClicked()
{
    const auto lock = processor.lockMessageSide();
    processor.generateNewSound();
    setStatus ("New sound! Not feeling it? Hit GENERATE again, or < to go back.");
}

void PrismKilnView::mutateClicked()
{
    const auto lock = processor.lockMessageSide();
    processor.mutateSound();
    setStatus ("Mutated - small variation of the same sound");
}

void PrismKilnView::previousClicked()
{
    const auto lock = processor.lockMessageSide();
    processor.previousSound();
}

void PrismKilnView::nextClicked()
{
    const auto lock = processor.lockMessageSide();
    processor.nextSound();
}

void PrismKilnView::previewClicked()
{
    const auto lock = processor.lockMessageSide();
    const bool on = previewButton.getToggleState(); // the click has already flipped it
    processor.setPreviewPlaying (on);
    previewButton.setButtonText (on ? "Stop Preview" : "Play Preview");
}

void PrismKilnView::advancedClicked()
{
    advancedPanel.setVisible (advancedButton.getToggleState());
}

void PrismKilnView::sliceClicked()
{
    // The previous chooser, if any, goes now; the callback holds only a safe pointer, so a
    // choice made after the window closed finds no view and does nothing.
    const ui::DesktopServices::OpenFileRequest request { "Choose a loop to slice into the 4 slots", juce::File(),
                                                          "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg" };
    ui::DesktopServices::get().openFileChooser (sliceChooser, request,
                                                [view = juce::Component::SafePointer<PrismKilnView> (this)] (const juce::File& file) {
                                                    if (view != nullptr)
                                                        view->sliceChosen (file);
                                                });
}

void PrismKilnView::sliceChosen (const juce::File& file)
{
    // Cancelled, or a folder: nothing to slice and nothing to say.
    if (! file.existsAsFile())
        return;

    const auto lock = processor.lockMessageSide();
    juce::String status;
    processor.sliceLoopIntoSlots (file, status); // failures are told in the status text
    setStatus (status);
}

void PrismKilnView::patternClicked (int memoryIndex)
{
    const auto lock = processor.lockMessageSide();

    if (juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        processor.clearPatternSlot (memoryIndex);
    }
    else
    {
        processor.storePatternInSlot (memoryIndex);
        setStatus ("Stored the pattern in " + juce::String::charToString ((juce::juce_wchar) ('A' + memoryIndex)) + ".");
    }

    updatePatternButtons();
}

void PrismKilnView::chainClicked()
{
    const auto lock = processor.lockMessageSide();
    const bool on = chainToggle.getToggleState(); // a toggle button flips on click
    processor.setChainEnabled (on);

    if (on)
    {
        const int stored = processor.countStoredPatterns();
        setStatus (stored == 0 ? juce::String ("Store a pattern in A-D first: click a letter while a pattern you like is playing.")
                               : "Chain on: " + juce::String (4 * stored) + " bars.");
    }

    // The toggle shows the stored chain mode, which stays on even with nothing stored.
    updatePatternButtons();
}

juce::File PrismKilnView::renderLoop()
{
    const auto lock = processor.lockMessageSide();
    return processor.exportLoop();
}

juce::File PrismKilnView::renderOneShot()
{
    const auto lock = processor.lockMessageSide();
    return processor.exportOneShot();
}
