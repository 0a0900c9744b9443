#include "ui/PrismKilnView.h"

#include "core/processor/Parameters.h"
#include "core/processor/PrismKilnAudioProcessor.h"

// The view keeps itself current by polling: the processor never calls into the editor. Every
// write into a control here goes without notification, so no handler runs, no gesture opens
// and no undo step is made by a tick.

namespace
{
const char* const linkKeyNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const linkScaleNames[] = { "Minor", "Major", "Minor Pent", "Major Pent", "Chromatic" };

template <size_t n>
juce::String nameAt (const char* const (&names)[n], int index)
{
    return index >= 0 && index < (int) n ? juce::String (names[index]) : juce::String();
}

int rawChoice (const juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return (int) parameters.getRawParameterValue (id)->load();
}
} // namespace

void PrismKilnView::timerCallback()
{
    // A state loaded on a host thread changes the seed history and the slots under the lock.
    const auto lock = processor.lockMessageSide();

    if (++timerTicks % linkTooltipEveryTicks == 0)
        updateLinkTooltip();

    pollDisplays();
    pollStyleAndType();
    pollTempo();
    pollSeedHistory();
    pollPreview();
    pollSlots();
}

void PrismKilnView::pollDisplays()
{
    // The pad draws the engine's live blend position and the wave display fuses the live
    // blend and scan: both follow the sound as it moves, and neither redraws a picture that
    // would come out the same, so an idle window costs next to nothing.
    const auto& engine = processor.engine;
    const auto raw = [this] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    const float liveX = engine.liveBlendX.load(), liveY = engine.liveBlendY.load();
    const int version = processor.slotsVersion;

    const PadInputs pad { liveX, liveY, raw (ParameterIDs::morphX), raw (ParameterIDs::morphY), version };
    if (lastPadInputs != pad)
    {
        lastPadInputs = pad;
        blendPad.repaint();
    }

    const WaveInputs wave { liveX, liveY, engine.liveScan.load(), raw (ParameterIDs::fusion), raw (ParameterIDs::tilt), version };
    if (lastWaveInputs != wave)
    {
        lastWaveInputs = wave;
        waveDisplay.refresh();
    }
}

void PrismKilnView::pollStyleAndType()
{
    // The box follows the parameter when the parameter moved. A choice from the box's menu
    // reaches styleChanged only through the message queue; a tick in between that put the old
    // style back would make the handler read and write the old style, and the choice be lost.
    const int style = rawChoice (processor.parameters, ParameterIDs::style);
    if (style != lastStyleIndex)
    {
        lastStyleIndex = style;
        if (styleBox.getSelectedId() != style + 1)
            styleBox.setSelectedId (style + 1, juce::dontSendNotification);
    }

    const int type = rawChoice (processor.parameters, ParameterIDs::type);
    for (int i = 0; i < numTypes; ++i)
        typeButtons[i].setToggleState (i == type, juce::dontSendNotification);
}

void PrismKilnView::pollTempo()
{
    const bool followsHost = processor.hostTempoSynced.load();
    bpmSlider.setVisible (! followsHost);
    bpmLabel.setVisible (followsHost);

    if (followsHost)
        bpmLabel.setText (juce::String (processor.currentBpm.load(), 1) + "  (Live)", juce::dontSendNotification);
}

void PrismKilnView::pollSeedHistory()
{
    const int index = processor.seedIndex;
    prevButton.setEnabled (index > 0);
    nextButton.setEnabled (index + 1 < (int) processor.seedHistory.size());
    soundLabel.setText ("#" + juce::String (index + 1) + "   " + processor.getSoundName(), juce::dontSendNotification);
}

void PrismKilnView::pollPreview()
{
    const bool playing = processor.previewPlaying.load();
    if (playing == previewButton.getToggleState())
        return;

    previewButton.setToggleState (playing, juce::dontSendNotification);
    previewButton.setButtonText (playing ? "Stop Preview" : "Play Preview");
}

void PrismKilnView::pollSlots()
{
    const int version = processor.slotsVersion;
    if (version == lastSlotsVersion)
        return;

    lastSlotsVersion = version;
    for (auto& slot : sampleSlots)
        slot->repaint();
}

void PrismKilnView::updateLinkTooltip()
{
    linkToggle.setTooltip ("Share the key and scale with Ostrel Tonebench and the other Ostrel plugins in this project.\n"
                           + buildLinkTooltip());
}

juce::String PrismKilnView::buildLinkTooltip() const
{
    juce::StringArray names;
    for (const auto& peer : processor.keyLink.getPeers())
        names.addIfNotAlreadyThere (peer.name); // exact, case-sensitive

    juce::String text ("OSTREL LINK");

    if (const int key = processor.keyLink.getFileKey(); key >= 0)
        text << "  " << nameAt (linkKeyNames, key) << " " << nameAt (linkScaleNames, processor.keyLink.getFileScale());

    text << "  -  " << (names.isEmpty() ? juce::String ("no other Ostrel plugins in this session") : names.joinIntoString (", "));
    return text;
}

//==============================================================================
bool PrismKilnView::keyPressed (const juce::KeyPress& key)
{
    // Exact modifiers: Alt+Ctrl+Z or a plain Z travels on to the editor and the host.
    const juce::KeyPress undoKey ('z', juce::ModifierKeys::ctrlModifier, 0);
    const juce::KeyPress redoKey ('z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress redoKeyAlternative ('y', juce::ModifierKeys::ctrlModifier, 0);

    const bool undo = key == undoKey;
    if (! undo && key != redoKey && key != redoKeyAlternative)
        return false;

    const auto lock = processor.lockMessageSide();
    if (undo)
        processor.undoHistory.undo();
    else
        processor.undoHistory.redo();

    historyBar.refresh();
    return true;
}
