#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** The one rotary control of the window: a caption on top and a rotary slider with an editable
    value box below, tied to one parameter of the processor's tree by an attachment.

    The view makes two large "hero" knobs (ENERGY and DARK / BRIGHT) and the plain knobs of its
    main and advanced tables from `KnobSpec` rows. Double-click or Alt-click returns the knob to
    its parameter's default as one change gesture. The look and feel draws the slider. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
          const juce::String& labelText, juce::Colour colour, const juce::String& tooltip, bool hero = false);

    /** Ends a drag that is still open, so the host and the undo history never see a gesture that
        began without ending (the window closed while the button was held). */
    ~Knob() override;

    void resized() override;

private:
    void configureSlider (juce::Colour colour, const juce::String& tooltip);
    void configureLabel (const juce::String& labelText);
    void enableDefaultReset();
    juce::Colour captionColour() const;

    juce::Slider slider;
    juce::Label label;
    // Declared after the slider and the label, so it is released first and never outlives them.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool hero = false;

    // The parameter the attachment writes (null without one), and whether the slider holds a
    // change gesture open on it right now.
    juce::RangedAudioParameter* parameter = nullptr;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** One row of the view's knob tables; a row always makes a plain (not hero) knob. */
struct KnobSpec
{
    const char* parameterId;
    const char* label;
    juce::uint32 colour;  // ARGB accent, the slider's rotary fill colour
    const char* tooltip;
};

} // namespace ui
