#pragma once

#include "support/UiTestSupport.h"

#include "core/processor/PrismKilnAudioProcessor.h"
#include "support/AudioFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <stdexcept>

/** What the control tests share: mouse events made by hand, undo-history ticks driven by hand,
    samples loaded through the processor's own slot operation, and renders kept as PNG files. */
namespace controls
{
/** A left-button (plus `extra` modifiers) mouse event at `position` in the component's coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys extra = {}, int clicks = 1)
{
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, clicks, false);
}

/** Enough quiet ticks of the history's timer for a finished change to become an undo step. */
inline void tickHistory (PrismKilnAudioProcessor& processor)
{
    for (int i = 0; i < kw::KilnHistory::quietTicksBeforeCommit; ++i)
        processor.undoHistory.timerCallback();
}

inline size_t undoSteps (const PrismKilnAudioProcessor& processor)
{
    return processor.undoHistory.getUndoStack().size();
}

inline juce::RangedAudioParameter& parameter (PrismKilnAudioProcessor& processor, const char* id)
{
    return *processor.parameters.getParameter (id);
}

inline float realValue (PrismKilnAudioProcessor& processor, const char* id)
{
    auto& p = parameter (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

inline void setRealValue (PrismKilnAudioProcessor& processor, const char* id, float value)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

/** A one-second tone of `harmonics` harmonics (harmonic k at 1 / k) loaded into the slot through
    the processor, as a dropped file would be. */
inline void loadTone (PrismKilnAudioProcessor& processor, int slot, double frequency, int harmonics)
{
    fixtures::TempFolder folder;
    const auto file = fixtures::writeTone (folder.file ("tone" + juce::String (slot) + ".wav"), frequency, 1.0, harmonics);
    juce::String status;
    ASSERT_TRUE (processor.loadSampleIntoSlot (slot, file, status)) << status;
}

using uitest::render;

/** Keeps the image as a PNG in the build's artefacts folder, for people to look at. */
inline void keepArtefact (const juce::Image& image, const juce::String& name)
{
    EXPECT_TRUE (uitest::saveArtefact (image, name).existsAsFile());
}

template <typename ChildType>
ChildType& findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* match = dynamic_cast<ChildType*> (child))
            return *match;

    throw std::logic_error ("no such child");
}
} // namespace controls
