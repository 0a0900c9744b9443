#pragma once

#include "core/samples/SampleSlots.h"
#include "ui/LayerCache.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class PrismKilnAudioProcessor;

namespace ui
{

/** The blend pad: the field in the middle of the window where the user chooses how much of each
    sample slot goes into the fused sound. Its horizontal position is "morphX", its vertical
    position "morphY" (y grows downwards); corner i of the field stands for slot i in the corner
    order of computeBlendWeights.

    Each corner glows by its slot's weight in the blend the engine actually plays (after its
    motion), and the pad shows both the user's position (a metal dot) and the engine's moving
    position (a ring joined to the dot). Everything it draws is read at paint time from the
    parameters, the processor's slots and the engine's live values; the view repaints it whenever
    they move. The field under the badges and the dots (body, panel, glows and grid) is kept as a
    picture keyed on the four glows, so a repaint that changes none of them copies it. A press
    holds one change gesture open on both parameters until the button is released. */
class XYPad : public juce::Component,
              public juce::SettableTooltipClient
{
public:
    explicit XYPad (PrismKilnAudioProcessor& processor);

    /** Closes the press's gestures when the pad goes while the button is still held. */
    ~XYPad() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** Writes the field position under the mouse to both parameters, clamped to the field. */
    void setFromMouse (juce::Point<float> position);

    static constexpr float inset = 16.0f;

private:
    juce::Rectangle<float> getField() const;
    juce::Point<float> mapToField (float x, float y) const;
    void endGestures();

    using Glows = std::array<float, 4>; // each corner's opacity at its corner

    static Glows glowsFor (const SampleSlots& slots, const float weights[4]);
    void paintField (juce::Graphics& g, const Glows& glows);
    void paintBody (juce::Graphics& g) const;
    void paintGlowAndGrid (juce::Graphics& g, const Glows& glows) const;
    void paintBadges (juce::Graphics& g, const SampleSlots& slots, const float weights[4]) const;
    void paintPositions (juce::Graphics& g, juce::Point<float> live) const;

    PrismKilnAudioProcessor& processor;
    juce::RangedAudioParameter* morphX = nullptr;
    juce::RangedAudioParameter* morphY = nullptr;
    bool gesturesOpen = false; // between a press and its release

    // The body and the empty panel, which only the size changes, and the field with its glows
    // over them, which the live blend changes.
    LayerCache<int> groundPictures { 1 };
    LayerCache<Glows> fieldPictures { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYPad)
};

} // namespace ui
