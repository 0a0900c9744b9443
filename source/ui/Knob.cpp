#include "ui/Knob.h"

#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

namespace ui
{

namespace
{
constexpr int valueBoxWidth = 80;
constexpr int heroValueBoxHeight = 18, plainValueBoxHeight = 16;
constexpr float heroLabelFontHeight = 15.0f, plainLabelFontHeight = 12.5f;
constexpr int heroLabelHeight = 20, plainLabelHeight = 16;

/** The parameter's default in real units: the normalised default, clamped, converted through the
    parameter's range and snapped to a value the parameter can hold. */
double realDefault (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return (double) range.snapToLegalValue (range.convertFrom0to1 (normalised));
}
} // namespace

Knob::Knob (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
            const juce::String& labelText, juce::Colour colour, const juce::String& tooltip, bool isHero)
    : hero (isHero)
{
    configureSlider (colour, tooltip);
    configureLabel (labelText);

    // An ID the tree does not hold leaves a knob that shows its caption and writes nothing.
    parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameters, parameterId, slider);
    enableDefaultReset();
}

Knob::~Knob()
{
    // The slider ends a drag it still holds only when it is destroyed itself, after this knob and
    // its attachment are gone: its callbacks must not reach them then, and the gesture the
    // attachment opened is closed here instead.
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;

    if (gestureOpen && parameter != nullptr)
        parameter->endChangeGesture();
}

void Knob::configureSlider (juce::Colour colour, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, valueBoxWidth, hero ? heroValueBoxHeight : plainValueBoxHeight);

    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setColour (juce::Slider::textBoxTextColourId, captionColour());
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (palette::transparent));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (palette::transparent));
    slider.setTooltip (tooltip);

    // The attachment opens and closes the parameter's gesture around every drag, reset and typed
    // value; the knob only notes whether one is open, so that its destructor can close it.
    slider.onDragStart = [this] { gestureOpen = true; };
    slider.onDragEnd = [this] { gestureOpen = false; };

    addAndMakeVisible (slider);
}

void Knob::configureLabel (const juce::String& labelText)
{
    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeFont (hero ? heroLabelFontHeight : plainLabelFontHeight, juce::Font::bold));
    label.setColour (juce::Label::textColourId, captionColour());
    // A press on the caption falls through to whatever lies beneath it.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

void Knob::enableDefaultReset()
{
    // The slider's default modifier for this reset (Alt) stays, so an Alt-click resets too.
    slider.setDoubleClickReturnValue (true, realDefault (*parameter));
}

juce::Colour Knob::captionColour() const
{
    return juce::Colour (hero ? palette::darkText : palette::secondaryText);
}

void Knob::resized()
{
    const auto labelHeight = juce::jmin (hero ? heroLabelHeight : plainLabelHeight, getHeight());
    label.setBounds (0, 0, getWidth(), labelHeight);
    slider.setBounds (0, labelHeight, getWidth(), getHeight() - labelHeight);
}

} // namespace ui
