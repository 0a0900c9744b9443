#pragma once

#include "core/samples/AnalyzedSample.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PrismKilnAudioProcessor;

namespace ui
{
/** One of the four sample slots of the top row. It shows what the processor holds in its slot
    (name, waveform outline, pitch and length, or an invitation to drop a file), takes audio
    files dropped from the file browser (several at once fill this slot and the following
    ones), opens a file chooser on a click and empties the slot on a click on its "x".

    It keeps nothing of what it shows: every paint reads the processor's slot afresh, and the
    view repaints all four whenever the processor's slot version moves. Loading, analysis and
    clearing are the processor's. Message thread only. */
class SampleSlot : public juce::Component,
                   public juce::FileDragAndDropTarget,
                   public juce::SettableTooltipClient
{
public:
    using Status = std::function<void (const juce::String&)>;

    SampleSlot (PrismKilnAudioProcessor& processor, int slotIndex, Status onStatus);
    ~SampleSlot() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Loads the file into processor slot `index` (not necessarily this one), reports the
        processor's status text and repaints the parent, so every slot redraws. */
    void loadFile (int index, const juce::File& file);

private:
    using SamplePtr = std::shared_ptr<const pk::AnalyzedSample>;

    SamplePtr currentSample() const;
    bool isInClearBox (juce::Point<float> position) const;
    void openChooser();

    void drawFrame (juce::Graphics&, juce::Rectangle<float> area, bool loaded) const;
    void drawBadge (juce::Graphics&) const;
    void drawLoaded (juce::Graphics&, const pk::AnalyzedSample&, juce::Rectangle<float> area) const;
    void drawWaveform (juce::Graphics&, const std::vector<float>& overview, float width, float halfHeight) const;
    void drawInfoLine (juce::Graphics&, const pk::AnalyzedSample&, float width, float innerHeight) const;
    void drawEmpty (juce::Graphics&, juce::Rectangle<float> area) const;

    PrismKilnAudioProcessor& processor;
    int slotIndex;
    Status onStatus;
    std::unique_ptr<juce::FileChooser> chooser; // the chooser of the last click
    bool dragOver = false;                      // files are being dragged over the slot
    bool hovering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleSlot)
};
} // namespace ui
