#include "ui/PrismKilnEditor.h"

#include "core/processor/PrismKilnAudioProcessor.h"

#include <cmath>

PrismKilnEditor::PrismKilnEditor (PrismKilnAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      view (processorToEdit)
{
    addAndMakeVisible (view);

    // Read before the limits are set: setting them already resizes the empty editor to the
    // minimum, and every resize writes `uiScale`.
    const auto scale = openingScale (processor.uiScale.load());

    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    // A plain resize, past the constrainer: 0.75 must give 810 x 562, which the ratio would not.
    setSize (juce::roundToInt (PrismKilnView::viewWidth * scale), juce::roundToInt (PrismKilnView::viewHeight * scale));
}

PrismKilnEditor::~PrismKilnEditor() = default;

float PrismKilnEditor::openingScale (float storedScale) noexcept
{
    return juce::jlimit (minScale, maxScale, std::isfinite (storedScale) ? storedScale : 1.0f);
}

void PrismKilnEditor::resized()
{
    // A window of no width would make a singular transform and store a scale of 0.
    if (getWidth() <= 0)
        return;

    // Only the width counts: the constrainer keeps the height in ratio.
    const auto scale = (float) getWidth() / (float) PrismKilnView::viewWidth;
    view.setTransform (juce::AffineTransform::scale (scale));
    view.setBounds (0, 0, PrismKilnView::viewWidth, PrismKilnView::viewHeight);
    processor.uiScale = scale;
}
