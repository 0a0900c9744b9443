#pragma once

#include "ui/DrawingHelpers.h"
#include "ui/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

/** The instrument window's appearance: a light grey surface with dark raised pills for buttons
    and boxes, orange pills for what is on and for the hero button, metal knobs with a coloured
    value arc and light pill-shaped toggles.

    The view sets one instance on itself before it builds any control, so every control and the
    tooltip window inherit it. It sets a colour scheme on top of LookAndFeel_V4 and draws the
    text buttons, toggles, combo boxes, popup menus, the bar slider and the rotary sliders with
    the shapes of DrawingHelpers.h; everything else is the base class's drawing in these colours.
    It keeps each knob it draws as a picture until the knob's value or style changes.

    Two component properties change the drawing: "hero" on a text button draws it orange
    whatever its toggle state, and "bipolar" on a slider draws its knob from a centre mark even
    when its range does not span zero. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

private:
    /** What a rotary slider's knob depends on besides its size. */
    struct KnobKey
    {
        float position, startAngle, endAngle;
        KnobStyle style;
        bool operator== (const KnobKey& o) const noexcept
        {
            return position == o.position && startAngle == o.startAngle && endAngle == o.endAngle && style == o.style;
        }
    };

    // A knob is the costliest drawing of the window after the blend pad (a dozen strokes and
    // gradients), and every repaint of the window draws all of them again though few change.
    // Each knob keeps its picture while its value stays; the window's 26 knobs fit, with room
    // for the pictures a drag leaves behind.
    LayerCache<KnobKey> knobPictures { 40 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace ui
