#pragma once

#include "ui/PrismKilnView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class PrismKilnAudioProcessor;

/** The window the host shows: a resizable editor of fixed aspect ratio whose only child is the
    view, drawn at its logical size of 1080 x 750 and scaled by a transform to whatever size the
    host or the user gives the window. Every resize stores width / 1080 in the processor's
    `uiScale`, which travels with the saved state, so the next editor opens at the size last shown. */
class PrismKilnEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int minWidth = 810, minHeight = 562;
    static constexpr int maxWidth = 2160, maxHeight = 1500;
    static constexpr double aspectRatio = 1.44; // 1080 / 750
    static constexpr float minScale = 0.75f, maxScale = 2.0f;

    explicit PrismKilnEditor (PrismKilnAudioProcessor& processorToEdit);
    ~PrismKilnEditor() override;

    void resized() override;

    /** The scale a stored `uiScale` opens the window at: a value that is not finite counts as 1,
        the rest is limited to 0.75 ... 2. */
    static float openingScale (float storedScale) noexcept;

private:
    PrismKilnAudioProcessor& processor;
    PrismKilnView view;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrismKilnEditor)
};
