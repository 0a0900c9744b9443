#pragma once

#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/UiTestSupport.h"
#include "ui/PrismKilnEditor.h"
#include "ui/PrismKilnView.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

/** Read access to the view's members, for the tests. */
struct PrismKilnViewInspector
{
    PrismKilnView& view;

    auto& processor() { return view.processor; }
    auto& historyBar() { return view.historyBar; }
    auto& bpmSlider() { return view.bpmSlider; }
    auto& bpmLabel() { return view.bpmLabel; }
    auto& syncToggle() { return view.syncToggle; }
    auto& keyLockToggle() { return view.keyLockToggle; }
    auto& linkToggle() { return view.linkToggle; }
    auto& keyBox() { return view.keyBox; }
    auto& scaleBox() { return view.scaleBox; }
    int timerTicks() const { return view.timerTicks; }
    auto& sampleSlot (int i) { return *view.sampleSlots[(size_t) i]; }
    auto& sliceButton() { return view.sliceButton; }
    auto& styleBox() { return view.styleBox; }
    auto& surpriseButton() { return view.surpriseButton; }
    juce::TextButton& typeButton (int j) { return view.typeButtons[j]; }
    auto& energyKnob() { return *view.energyKnob; }
    auto& characterKnob() { return *view.characterKnob; }
    auto& generateButton() { return view.generateButton; }
    auto& mutateButton() { return view.mutateButton; }
    auto& prevButton() { return view.prevButton; }
    auto& nextButton() { return view.nextButton; }
    auto& soundLabel() { return view.soundLabel; }
    auto& blendPad() { return view.blendPad; }
    auto& waveDisplay() { return view.waveDisplay; }
    auto& mainKnobs() { return view.mainKnobs; }
    juce::Component& advancedPanel() { return view.advancedPanel; }
    auto& advancedKnobs() { return view.advancedKnobs; }
    auto& rateBox() { return view.rateBox; }
    auto& fusionBox() { return view.fusionBox; }
    auto& rateLabel() { return view.rateLabel; }
    auto& fusionLabel() { return view.fusionLabel; }
    auto& previewButton() { return view.previewButton; }
    auto& advancedButton() { return view.advancedButton; }
    auto& loopTile() { return view.loopTile; }
    auto& oneShotTile() { return view.oneShotTile; }
    juce::TextButton& patternButton (int j) { return view.patternButtons[j]; }
    auto& chainToggle() { return view.chainToggle; }
    auto& statusLabel() { return view.statusLabel; }
    auto& sliceChooser() { return view.sliceChooser; }
    int lastSlotsVersion() const { return view.lastSlotsVersion; }

    juce::Rectangle<int> headerArea() const { return view.headerArea; }
    juce::Rectangle<int> samplesRowArea() const { return view.samplesRowArea; }
    juce::Rectangle<int> styleHeaderArea() const { return view.styleHeaderArea; }
    juce::Rectangle<int> shapeHeaderArea() const { return view.shapeHeaderArea; }
    juce::Rectangle<int> playRowArea() const { return view.playRowArea; }
    juce::Rectangle<int> patternsLabelArea() const { return view.patternsLabelArea; }
};

namespace viewtest
{
/** The view inside an editor, found as the editor's first child. */
inline PrismKilnView& viewOf (juce::AudioProcessorEditor& editor)
{
    auto* view = dynamic_cast<PrismKilnView*> (editor.getChildComponent (0));
    if (view == nullptr)
        throw std::runtime_error ("the editor's first child is not the view");
    return *view;
}

/** A click as juce::Button::triggerClick delivers it, but at once rather than through the message
    queue: the command triggerClick posts (juce::Button's own private id) is handed to the button
    directly, so toggling, radio groups and onClick all run as for a user's click. */
inline void click (juce::Button& button)
{
    constexpr int buttonClickCommand = 0x2f3f4f99;
    static_cast<juce::Component&> (button).handleCommandMessage (buttonClickCommand);
}

/** Counts every change gesture that begins and ends on any of a processor's parameters. */
struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        for (auto* p : processor.getParameters())
            p->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* p : processor.getParameters())
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessor& processor;
    int values = 0, begins = 0, ends = 0;
};

/** Counts the repaints a component asks for while it lives: a cached image is told of every
    repaint of its component, whether or not the component is on screen. The component owns the
    image; it draws nothing and is taken off again at the end. */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& componentToWatch) : component (componentToWatch), image (new Image())
    {
        component.setCachedComponentImage (image);
        reset(); // taking the image on repaints the component once
    }

    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return image->count; }
    void reset() const { image->count = 0; }

private:
    struct Image final : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int count = 0;
    };

    juce::Component& component;
    Image* image; // owned by the component

    JUCE_DECLARE_NON_COPYABLE (RepaintCounter)
};

/** A fresh processor with an open editor; the editor goes first, as in a host. */
class ViewTest : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(); }
    void TearDown() override { closeEditor(); }

    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
    }

    void closeEditor() { editor.reset(); }

    PrismKilnView& view() { return viewOf (*editor); }
    PrismKilnViewInspector inspect() { return { view() }; }

    /** Lets the undo history take whatever changed as a step, as its timer would. */
    void settleHistory()
    {
        for (int i = 0; i < kw::KilnHistory::quietTicksBeforeCommit + 1; ++i)
            processor->undoHistory.timerCallback();
    }

    size_t undoSteps() const { return processor->undoHistory.getUndoStack().size(); }

    float rawValue (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void setRawValue (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::unique_ptr<PrismKilnAudioProcessor> processor = std::make_unique<PrismKilnAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace viewtest
