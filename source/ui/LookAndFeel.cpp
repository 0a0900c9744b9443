/*
 * Gives the window's standard JUCE controls their look. The constructor installs the default
 * colours; after that JUCE calls the overrides while it paints or lays out a control, and they
 * read the control's current state and pass most of the shape work to the shared pill, gradient
 * and knob helpers. Two component properties, "hero" and "bipolar", let a control ask for a
 * variant without a class of its own. Rotary sliders are painted through a cache of finished
 * pictures, so their key has to describe the drawing completely.
 */
#include "ui/LookAndFeel.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <algorithm>

namespace ui
{
namespace
{
// A JUCE colour identifier and its default here. A component that sets its own colour for the same
// identifier overrides it, as Knob does for its value box.
struct ColourSetting
{
    int id;
    juce::uint32 argb;
};

// Set in this order by the constructor. The text-button identifiers are set for anything that
// asks, but the text-button drawing below takes its colours from the palette directly.
const ColourSetting colourScheme[] {
    { juce::ResizableWindow::backgroundColourId,         palette::pageGrey },
    { juce::Label::textColourId,                         palette::darkText },
    { juce::ComboBox::backgroundColourId,                palette::controlGrey },
    { juce::ComboBox::textColourId,                      palette::white },
    { juce::ComboBox::outlineColourId,                   palette::transparent },
    { juce::ComboBox::arrowColourId,                     palette::secondaryText },
    { juce::PopupMenu::backgroundColourId,               palette::controlGrey },
    { juce::PopupMenu::textColourId,                     palette::darkText },
    { juce::PopupMenu::highlightedBackgroundColourId,    palette::accent },
    { juce::PopupMenu::highlightedTextColourId,          palette::darkestText },
    { juce::PopupMenu::headerTextColourId,               palette::accent },
    { juce::TextButton::buttonColourId,                  palette::controlGrey },
    { juce::TextButton::buttonOnColourId,                palette::accent },
    { juce::TextButton::textColourOffId,                 palette::darkestText },
    { juce::TextButton::textColourOnId,                  palette::darkestText },
    { juce::Slider::textBoxTextColourId,                 palette::secondaryText },
    { juce::Slider::textBoxOutlineColourId,              palette::transparent },
    { juce::Slider::textBoxBackgroundColourId,           palette::transparent },
    { juce::Slider::textBoxHighlightColourId,            0x66ff7a1a },
    { juce::TooltipWindow::backgroundColourId,           0xffe5e8eb }, // control grey brightened by 0.1
    { juce::TooltipWindow::textColourId,                 palette::darkText },
    { juce::TooltipWindow::outlineColourId,              palette::lightOutline },
    { juce::ToggleButton::textColourId,                  palette::darkText },
    { juce::ToggleButton::tickColourId,                  palette::accent },
};

// A property that was never set reads as a void var, which converts to false, so only components
// that want the variant need to set it.
bool readsTrue (const juce::Component& c, const char* property)
{
    return (bool) c.getProperties()[property];
}

// Measures the text on one line without wrapping: -1 takes in all glyphs from the first, and
// `true` counts white space as well.
float textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// The outline's fixed 1.5 origin relies on a body that starts at (1, 1), as drawToggleButton
// passes it. Half a pixel of inset keeps the 1 pixel stroke inside the body.
void drawOffToggleBody (juce::Graphics& g, juce::Rectangle<float> body, bool highlighted)
{
    const auto corner = body.getHeight() / 2.0f;
    const auto grey = juce::Colour (palette::controlGrey);
    g.setColour (highlighted ? grey.brighter (0.1f) : grey);
    g.fillRoundedRectangle (body, corner);

    g.setGradientFill (metalGradient (body));
    g.drawRoundedRectangle (1.5f, 1.5f, std::max (0.0f, body.getWidth() - 1.0f), std::max (0.0f, body.getHeight() - 1.0f),
                            corner, 1.0f);
}
} // namespace

LookAndFeel::LookAndFeel()
{
    for (const auto& c : colourScheme)
        setColour (c.id, juce::Colour (c.argb));
}

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool down)
{
    // One pixel stays free on each side for the outline and part of the shadow. The max keeps the
    // size from going negative on a button less than 2 pixels across.
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) std::max (0, button.getWidth() - 2),
                                       (float) std::max (0, button.getHeight() - 2));
    // A button marked "hero" looks on whatever its toggle state.
    const auto on = readsTrue (button, "hero") || button.getToggleState();

    // A disabled button keeps its body; only its text fades.
    drawPill (g, body, on, highlighted, down, std::min (0.25f * body.getHeight(), 8.0f));
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The height is 0.42 of the button's, held between 12 and 22: a 40 pixel button starts at
    // 16.8.
    auto font = makeFont (juce::jlimit (12.0f, 22.0f, 0.42f * (float) buttonHeight), juce::Font::bold);
    // drawButtonText leaves 8 pixels around the text, so asking for 10 here keeps 2 to spare.
    const auto room = (float) (button.getWidth() - 10);

    // The font follows the button's height, then gives way to long texts, but only so far.
    for (int step = 0; step < 8; ++step)
    {
        // Stops as soon as the text fits or the font is down to 10.5 or less. From 12 it can go to
        // 11 and then 10; from 22 the eight steps end at 14.
        if (textWidth (button.getButtonText(), font) <= room || font.getHeight() <= 10.5f)
            break;

        font = font.withHeight (font.getHeight() - 1.0f);
    }

    return font;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto white = juce::Colour (palette::white);
    g.setColour (button.isEnabled() ? white : white.withAlpha (0.4f));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The last resort for text still too wide after the font has shrunk: one line, squeezed to no
    // less than 85 % of its width, then cut with an ellipsis.
    g.drawFittedText (button.getButtonText(),
                      { 4, 2, std::max (0, button.getWidth() - 8), std::max (0, button.getHeight() - 4) },
                      juce::Justification::centred, 1, 0.85f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto w = (float) std::max (0, button.getWidth() - 2), h = (float) std::max (0, button.getHeight() - 2);
    const juce::Rectangle<float> body (1.0f, 1.0f, w, h);
    const auto on = button.getToggleState();

    // Half the height as corner radius gives round ends in both states. The pressed flag is
    // ignored, so a toggle does not sink.
    if (on)
        drawPill (g, body, true, highlighted, false, h / 2.0f);
    else
        drawOffToggleBody (g, body, highlighted);

    // The lamp keeps its place whatever the state; a narrow toggle gives it its width.
    const auto d = std::min (w, h);
    // Insetting by 0.24 of the height on each side leaves a lamp 0.52 of the height tall: 12.48
    // pixels in a body of 24. If the toggle is narrower than it is tall, the lamp becomes a slim
    // ellipse.
    const auto lamp = juce::Rectangle<float> (1.0f, 1.0f, d, h).reduced (0.24f * h);
    g.setGradientFill (metalGradient (lamp));
    g.fillEllipse (lamp);

    g.setFont (makeFont (13.0f, juce::Font::bold));
    g.setColour (juce::Colour (on ? palette::darkestText : palette::darkText));
    // The text area begins where the lamp's square ends and stops 6 pixels short of the body's
    // right edge; longer text ends in an ellipsis.
    g.drawText (button.getButtonText(), juce::Rectangle<float> (1.0f + d, 1.0f, std::max (0.0f, w - d - 6.0f), h),
                juce::Justification::centred, true);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (palette::controlGrey));
    // The gradient spans the whole menu, so its bands show on the left and right edges of the
    // outline.
    g.setGradientFill (metalGradient ({ 0.0f, 0.0f, (float) width, (float) height }));
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return makeFont (15.0f, juce::Font::plain);
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Passing true counts the mouse over child components as well. The box's label covers most of
    // it, and without this the highlight would go out over the text.
    drawPill (g, { 0.5f, 0.5f, (float) std::max (0, width - 1), (float) std::max (0, height - 1) },
              false, box.isMouseOver (true), false, 6.0f);

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    // The arrow is placed from the right edge, 8 wide and 5 tall, and ignores the button rectangle
    // JUCE offers. It starts 20 pixels in, exactly where positionComboBoxText ends the label, so
    // change the two together.
    arrow.addTriangle (w - 20.0f, midY - 2.0f, w - 12.0f, midY - 2.0f, w - 16.0f, midY + 3.0f);
    g.setColour (juce::Colour (palette::accent));
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (15.0f, juce::Font::bold);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starting at 6 and 26 narrower than the box, the label ends 20 pixels before the right edge
    // and leaves the arrow clear.
    label.setBounds (6, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    // White on the dark pill; the box hands this colour to its label whenever its look changes.
    label.setColour (juce::Label::textColourId, box.findColour (juce::ComboBox::textColourId));
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float minSliderPos, float maxSliderPos,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only the horizontal bar style has its own drawing; the other linear styles go to the JUCE
    // base class unchanged.
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    g.setColour (juce::Colour (palette::controlGrey));
    g.fillRoundedRectangle (fx, fy, fw, fh, 8.0f);

    g.setColour (juce::Colour (palette::accent).withAlpha ((juce::uint8) 0x73));
    // `sliderPos` is a pixel position in the same coordinates as `x`, so the difference is the
    // filled width. It never drops below 8, so a bar at its minimum still shows a stub of colour.
    g.fillRoundedRectangle (fx, fy, std::max (sliderPos - fx, 8.0f), fh, 8.0f);

    g.setGradientFill (metalGradient ({ fx, fy, fw, fh }));
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, std::max (0.0f, fw - 1.0f), std::max (0.0f, fh - 1.0f), 8.0f, 1.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    // Both comparisons are strict, so a range of 0 to 1 does not count as crossing zero.
    const auto spansZero = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;

    KnobStyle style;
    // False keeps the lookup from climbing to parent components: the colour comes from the slider
    // itself, where Knob sets it, or from the look and feel.
    style.accent = slider.findColour (juce::Slider::rotarySliderFillColourId, false);
    style.sizeFactor = 0.74f;
    style.bipolar = spansZero || readsTrue (slider, "bipolar");
    // The arc grows from wherever zero falls on the travel: 0.5 for -12 to 12, about 0.67 for an
    // unskewed -24 to 12. A range made bipolar by its property alone grows from the middle.
    style.centre = spansZero ? (float) slider.valueToProportionOfLength (0.0) : 0.5f;
    style.enabled = slider.isEnabled();

    // Everything the knob draws stays within 0.4 x the smaller side of the rectangle's centre,
    // so its picture need only cover the square of that side around the centre.
    const juce::Rectangle<int> area { x, y, width, height };
    const auto side = std::min (width, height);
    // An 80 by 60 area at the origin yields the 60 pixel square from x 10 to 70. The intersection
    // keeps rounding of the centre from pushing the square outside the area.
    const auto square = juce::Rectangle<int> (side, side).withCentre (area.getCentre()).getIntersection (area);

    // The key must hold everything the knob's look depends on; a new input to drawKnob that is
    // left out of it would bring back an outdated picture. Capturing by reference is fine because
    // the cache runs the callable, if at all, before paint returns.
    knobPictures.paint (g, square, { sliderPos, startAngle, endAngle, style }, [&] (juce::Graphics& kg)
    {
        // The 2 pixel inset also shrinks the knob: 60 pixels leave 56, which at 0.74 gives a
        // radius of 20.72, inside the 24 that the square allows for.
        drawKnob (kg, { (float) x + 2.0f, (float) y + 2.0f, (float) std::max (0, width - 4), (float) std::max (0, height - 4) },
                  sliderPos, startAngle, endAngle, style);
    });
}

} // namespace ui
