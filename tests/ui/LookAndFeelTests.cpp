/*
 * Calls the look and feel's drawing methods on controls set up by hand and checks the pixels that
 * come out. The usual path is to configure a control, fill an image with the page grey, draw into
 * it and then probe single pixels or compare it with a second image. That second image comes from
 * `drawPill`, from another state of the same control, or from a look and feel that has drawn
 * nothing before. Fonts, colours and label bounds are read directly instead. Components that are
 * given the fixture's look release it before their test ends.
 */
#include "support/UiTestSupport.h"
#include "ui/DrawingHelpers.h"
#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using uitest::accent;
using uitest::buttonOrange;
using uitest::controlGrey;
using uitest::green;
using uitest::near;
using uitest::over;
using uitest::page;
using uitest::pixelIs;
using uitest::redRange;

/** What TextButton::paintButton does, with the states given instead of read from the mouse. */
juce::Image paintTextButton (juce::LookAndFeel& lnf, juce::TextButton& button, bool highlighted, bool down,
                             bool withText = true)
{
    // The page grey lies underneath, so translucent edges blend as they would on the page, and two
    // images of the same size can be compared pixel by pixel.
    auto image = uitest::imageFilledWith (button.getWidth(), button.getHeight(), page);
    juce::Graphics g (image);
    // The colour passed here is not what the body is expected to show: the reference pill is built
    // from its states and radius alone.
    lnf.drawButtonBackground (g, button, controlGrey, highlighted, down);

    // Without the text, the body can be compared exactly, whatever typeface the machine has.
    if (withText)
        lnf.drawButtonText (g, button, highlighted, down);

    // An Image is a counted handle to shared pixels, so the caller gets what `g` drew, and `g`
    // itself is gone by the time they are read.
    return image;
}

// Each test gets a new look and feel, so pictures of knobs kept by one test cannot serve another.
// As a member it also outlives the components local to the test.
class LookAndFeelTest : public ::testing::Test
{
protected:
    ui::LookAndFeel lnf;
};

//==============================================================================
TEST_F (LookAndFeelTest, SetsItsColourScheme)
{
    // Colours are compared as whole ARGB values, so the alpha counts too: 0x00000000 stands for an
    // outline or background that is not drawn at all.
    struct Case { int id; juce::uint32 argb; const char* name; };
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xffe8eaed, "window background" },
        { juce::Label::textColourId, 0xff1c1e22, "label text" },
        { juce::ComboBox::backgroundColourId, 0xffe3e6ea, "combo background" },
        { juce::ComboBox::textColourId, 0xffffffff, "combo text" },
        { juce::ComboBox::outlineColourId, 0x00000000, "combo outline" },
        { juce::ComboBox::arrowColourId, 0xff5f656d, "combo arrow" },
        { juce::PopupMenu::backgroundColourId, 0xffe3e6ea, "menu background" },
        { juce::PopupMenu::textColourId, 0xff1c1e22, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffff7a1a, "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, 0xff141414, "menu highlighted text" },
        { juce::PopupMenu::headerTextColourId, 0xffff7a1a, "menu header" },
        { juce::TextButton::buttonColourId, 0xffe3e6ea, "button" },
        { juce::TextButton::buttonOnColourId, 0xffff7a1a, "button on" },
        { juce::TextButton::textColourOffId, 0xff141414, "button text off" },
        { juce::TextButton::textColourOnId, 0xff141414, "button text on" },
        { juce::Slider::textBoxTextColourId, 0xff5f656d, "slider text" },
        { juce::Slider::textBoxOutlineColourId, 0x00000000, "slider text outline" },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000, "slider text background" },
        { juce::Slider::textBoxHighlightColourId, 0x66ff7a1a, "slider text highlight" },
        { juce::TooltipWindow::backgroundColourId, 0xffe5e8eb, "tooltip background" },
        { juce::TooltipWindow::textColourId, 0xff1c1e22, "tooltip text" },
        { juce::TooltipWindow::outlineColourId, 0xffc8cdd3, "tooltip outline" },
        { juce::ToggleButton::textColourId, 0xff1c1e22, "toggle text" },
        { juce::ToggleButton::tickColourId, 0xffff7a1a, "toggle tick" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << c.name;

    // The tooltip's grey is the control grey brightened by 0.1, by the framework's arithmetic.
    EXPECT_EQ (controlGrey.brighter (0.1f).getARGB(), 0xffe5e8ebu);
}

TEST_F (LookAndFeelTest, TooltipsDrawInTheSchemesColoursAndTheWindowsTooltipWindowWearsIt)
{
    auto image = uitest::imageFilledWith (220, 24, page);
    {
        // The inner block ends the drawing before any pixel is read.
        juce::Graphics g (image);
        lnf.drawTooltip (g, "Compare: settings A", 220, 24);
    }
    // Outline pixels are smoothed and get a tolerance of 3; the flat background has to match
    // exactly.
    EXPECT_TRUE (pixelIs (image, 110, 0, juce::Colour (0xffc8cdd3), 3)); // the outline
    EXPECT_TRUE (pixelIs (image, 4, 12, juce::Colour (0xffe5e8eb), 0));  // left of the centred text

    // The view's tooltip window is its child, so it inherits the look set on the view.
    juce::Component view;
    view.setLookAndFeel (&lnf);
    {
        // The child window lives in a block of its own, so it is gone before the view drops the
        // look it inherits from.
        juce::TooltipWindow tooltips (&view);
        EXPECT_EQ (&tooltips.getLookAndFeel(), &lnf);
        EXPECT_EQ (tooltips.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xffe5e8ebu);
        EXPECT_EQ (tooltips.findColour (juce::TooltipWindow::textColourId).getARGB(), 0xff1c1e22u);
    }
    view.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, ATooltipShownOnTheDesktopWearsTheLook)
{
    // A window of its own on the test run's display, as a host's tooltip would be.
    juce::TooltipWindow tooltips (nullptr, 0);
    // Without a parent there is no look to inherit, so the window is given it directly.
    tooltips.setLookAndFeel (&lnf);
    // Shown by a direct call, so the test needs no mouse to hover and no delay to pass.
    tooltips.displayTip ({ 40, 40 }, "Copy the settings you hear now into the other slot");
    // Everything below reads the shown window, so the test stops here if none appeared.
    ASSERT_TRUE (tooltips.isOnDesktop());

    const auto image = uitest::render (tooltips);
    // Guards the probes below: at x = 3 the background is expected, which needs a window of some
    // width.
    ASSERT_GT (image.getWidth(), 20);
    EXPECT_TRUE (pixelIs (image, 3, image.getHeight() / 2, juce::Colour (0xffe5e8eb), 0));
    EXPECT_TRUE (pixelIs (image, image.getWidth() / 2, 0, juce::Colour (0xffc8cdd3), 3));

    tooltips.hideTip();
    tooltips.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (LookAndFeelTest, TextButtonBodiesArePillsOnlyHeroAndToggledOnesOrange)
{
    // `on` is the expected orange state, true for a hero or toggled button. `radius` is the
    // expected corner: a quarter of the body height, at most 8. A height of 24 leaves a body of 22
    // and gives 5.5; 40 leaves 38, whose quarter of 9.5 is cut to 8; 2 leaves nothing and gives 0.
    struct Case { const char* name; int width, height; bool hero, toggled, enabled, highlighted, down, on; float radius; };
    const Case cases[] = {
        { "plain", 120, 40, false, false, true, false, false, false, 8.0f },
        { "toggled", 120, 40, false, true, true, false, false, true, 8.0f },
        { "hero, toggle off", 120, 40, true, false, true, false, false, true, 8.0f },
        { "hero, highlighted", 120, 52, true, false, true, true, false, true, 8.0f },
        { "pressed", 120, 40, false, false, true, false, true, false, 8.0f },
        { "disabled keeps its body", 120, 40, false, false, false, false, false, false, 8.0f },
        { "disabled toggled", 120, 40, false, true, false, false, false, true, 8.0f },
        { "low: radius a quarter of the body", 90, 24, false, false, true, true, false, false, 5.5f },
        { "tiny", 2, 2, false, false, true, false, false, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button ("GO");
        button.setSize (c.width, c.height);
        // The hero look is asked for through a property of the component, so an ordinary
        // TextButton can have it.
        button.getProperties().set ("hero", c.hero);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        // The reference pill below takes no enabled state, so the disabled cases hold only if the
        // body ignores it.
        button.setEnabled (c.enabled);

        const auto drawn = paintTextButton (lnf, button, c.highlighted, c.down, false);
        auto expected = uitest::imageFilledWith (c.width, c.height, page);
        {
            juce::Graphics g (expected);
            // The body lies one pixel inside the button on each side. For the 2 x 2 button this
            // leaves 0 x 0, and the limits keep smaller sizes from going negative.
            ui::drawPill (g, { 1.0f, 1.0f, (float) std::max (0, c.width - 2), (float) std::max (0, c.height - 2) },
                          c.on, c.highlighted, c.down, c.radius);
        }

        // ASSERT stops at the first differing pixel, so a wrong body gives one message instead of
        // thousands.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ (drawn.getPixelAt (x, y), expected.getPixelAt (x, y)) << c.name << " at " << x << ", " << y;

        // The 2 x 2 button is left out, since its probe would fall at y = -8.
        if (c.width > 20)
        {
            // Comparing two pills cannot show that the colour itself is right, so the red channel
            // is checked on its own: 0xff for orange, less for dark.
            EXPECT_EQ (drawn.getPixelAt (10, c.height - 10).getRed() == 0xff, c.on) << c.name; // orange, or dark
        }
    }
}

TEST_F (LookAndFeelTest, ADisabledTextButtonFadesOnlyItsText)
{
    juce::TextButton button ("GENERATE");
    button.setSize (160, 44);
    // Painted before the button has a parent, while it is still enabled.
    const auto enabled = paintTextButton (lnf, button, false, false);

    juce::Component parent;
    parent.addAndMakeVisible (button);
    // JUCE counts a component as disabled when its parent is, so the button's own flag stays set.
    // A look that read just that flag would miss this.
    parent.setEnabled (false); // disabled through its parent
    const auto disabled = paintTextButton (lnf, button, false, false);

    // The body, probed left of the text, is the same; the white text at 40 % over the dark body
    // is far from white. The text's rectangle is (4, 2, 152, 40); the glyphs lie inside it.
    // Over a body whose red runs from 0x26 down to 0x17, 40 % white gives 111 to 125.
    EXPECT_EQ (enabled.getPixelAt (8, 30), disabled.getPixelAt (8, 30));
    // `redRange` gives the lowest and highest red in the area; near-white text shows up in the
    // highest.
    EXPECT_GE (redRange (enabled, { 4, 8, 152, 30 }).second, 0xf0);
    const auto brightestDisabled = redRange (disabled, { 4, 8, 152, 30 }).second;
    EXPECT_LE (brightestDisabled, 128);
    // The lower bound tells faded text from text that is gone.
    EXPECT_GE (brightestDisabled, 100);
}

TEST_F (LookAndFeelTest, TextButtonTextKeepsItsMargins)
{
    // The text is fitted into (4, 2, w − 8, h − 4): a text far too long for the button changes
    // pixels inside that rectangle only, however it is squeezed or shortened.
    struct Case { int width, height; };
    // The text areas are 52 x 20, 82 x 30 and 22 x 16, each too small for this caption at full
    // size.
    for (const auto& c : { Case { 60, 24 }, Case { 90, 34 }, Case { 30, 20 } })
    {
        juce::TextButton button ("GENERATE A NEW SOUND AND PATTERN");
        button.setSize (c.width, c.height);
        const auto withText = paintTextButton (lnf, button, false, false);
        // The same button without its text. Whatever differs between the two images was drawn by
        // the text.
        const auto bodyOnly = paintTextButton (lnf, button, false, false, false);
        const juce::Rectangle<int> textArea (4, 2, c.width - 8, c.height - 4);
        // Without this flag a button that drew no text at all would pass, since no pixel outside
        // the area would change.
        bool drewText = false;

        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const auto changed = withText.getPixelAt (x, y) != bodyOnly.getPixelAt (x, y);
                drewText = drewText || changed;
                // Reads as "if it changed, it lies inside"; unchanged pixels may be anywhere.
                ASSERT_TRUE (! changed || textArea.contains (x, y)) << c.width << " x " << c.height << " at " << x << ", " << y;
            }

        EXPECT_TRUE (drewText) << c.width << " x " << c.height;
    }
}

//==============================================================================
float fontHeightFor (juce::LookAndFeel& lnf, const juce::String& text, int width, int height)
{
    // Besides returning the height, this checks on every call that the font is bold and in the
    // default sans serif, so each size case covers those as well.
    juce::TextButton button (text);
    button.setSize (width, height);
    const auto font = lnf.getTextButtonFont (button, height);
    EXPECT_TRUE (font.isBold()) << text;
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    return font.getHeight();
}

float measuredWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (ui::makeFont (height, juce::Font::bold), text, 0.0f, 0.0f);
    // The -1 takes in every glyph, and `true` counts white space. A width without the spaces would
    // be too small for captions such as "Surprise Me".
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

TEST_F (LookAndFeelTest, TextButtonFontsFollowTheHeightThenShrinkForLongTexts)
{
    // Because this text does not fit at any height, its cases show where the shrinking gives up
    // rather than where it succeeds.
    const auto endless = juce::String::repeatedString ("M", 80); // wider than any button below at any size
    struct Case { const char* name; juce::String text; int width, height; float font; };
    // The start is 0.42 of the height, held between 12 and 22: 52 gives 21.84, while 20 gives 8.4
    // and is raised to 12. Each step takes off 1 while the text is wider than the width less 10.
    // An empty text fits in 10 - 10 = 0 but not in 9 - 10 = -1, so it takes all 8 steps to 13.84.
    // Reaching 10.5 or less also ends it: 12.6 goes through 11.6 and 10.6 to 9.6.
    const Case cases[] = {
        { "0.42 of the height", "GO", 1000, 52, 21.84f },
        { "at least 12", "GO", 1000, 20, 12.0f },
        { "at most 22", "GO", 1000, 60, 22.0f },
        { "in between", "GO", 1000, 30, 12.6f },
        { "an empty text fits any button 10 wide", "", 10, 52, 21.84f },
        { "but not one narrower", "", 9, 52, 13.84f },
        { "8 steps at most", endless, 60, 60, 14.0f },
        { "stops at 10.5 or less: from 12 to 10", endless, 60, 20, 10.0f },
        { "stops at 10.5 or less: from 12.6 to 9.6", endless, 60, 30, 9.6f },
        { "stops at 10.5 or less: from 16.8 to 9.8", endless, 60, 40, 9.8f },
        { "spaces are measured too", "A" + juce::String::repeatedString (" ", 40), 30, 52, 13.84f },
    };

    // The heights come from repeated float subtraction, hence the small tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR (fontHeightFor (lnf, c.text, c.width, c.height), c.font, 1.0e-4) << c.name;
}

TEST_F (LookAndFeelTest, TheShrinkingStopsAtTheFirstHeightThatFits)
{
    // The widths come from the typeface in use, so the test holds whatever glyphs it has: a
    // button just wide enough for the text at 18 (plus the 10 pixels of margin) ends there.
    for (const auto* text : { "GENERATE", "Surprise Me", "Drag One-Shot" })
    {
        // Rounding up adds less than a pixel of slack, so the text still fits at 18.
        const auto width = (int) std::ceil (measuredWidth (text, 18.0f)) + 10;
        // If the text fitted at 19 as well, the shrinking would rightly stop there, and the
        // expectation of 18 would mean nothing.
        ASSERT_GT (measuredWidth (text, 19.0f), (float) (width - 10)) << text;
        // 0.42 x 50 is 21, so 21, 20 and 19 are tried and found too wide before 18 fits.
        EXPECT_NEAR (fontHeightFor (lnf, text, width, 50), 18.0f, 1.0e-4) << text; // 21 at the start, 3 steps
        // With 40 pixels more the text fits at once, and the starting height is kept.
        EXPECT_NEAR (fontHeightFor (lnf, text, width + 40, 50), 21.0f, 1.0e-4) << text;
    }
}

//==============================================================================
juce::Image paintToggle (juce::LookAndFeel& lnf, juce::ToggleButton& toggle, bool highlighted)
{
    // The toggle state and enabled state are read from the button, while highlighting is passed
    // in, so no mouse is needed. The pressed state is always false here.
    auto image = uitest::imageFilledWith (toggle.getWidth(), toggle.getHeight(), page);
    juce::Graphics g (image);
    lnf.drawToggleButton (g, toggle, highlighted, false);
    return image;
}

TEST_F (LookAndFeelTest, TogglesAreLightPillsWithAMetalLampThatStaysPut)
{
    // A 120 x 30 toggle: body (1, 1, 118, 28), lamp (7.72, 7.72, 14.56, 14.56), text centred in
    // (29, 1, 84, 28); (100, 15) lies on the body right of the text.
    struct Case { bool on, highlighted; juce::Colour body; };
    // The first two bodies are off and the last two on. Highlighting lightens either, the off one
    // to the same grey as the tooltip background.
    const Case cases[] = {
        { false, false, controlGrey },
        { false, true, juce::Colour (0xffe5e8eb) },
        { true, false, buttonOrange },
        { true, true, juce::Colour (0xffff792c) },
    };

    juce::ToggleButton reference ("ON");
    reference.setSize (120, 30);
    // Off and not highlighted: the lamp in every other state is held against this one, and the
    // edge checks at the end read it as well.
    const auto lampReference = paintToggle (lnf, reference, false);

    for (const auto& c : cases)
    {
        juce::ToggleButton toggle ("ON");
        toggle.setSize (120, 30);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        const auto image = paintToggle (lnf, toggle, c.highlighted);

        // Flat body colour, clear of the lamp, the text and the edge.
        EXPECT_TRUE (pixelIs (image, 100, 15, c.body)) << "on " << c.on << ", highlighted " << c.highlighted;

        // The inner 6 x 6 pixels of the lamp. It is a square of the body height, 28, shrunk by
        // 6.72 on each side, so it spans 7.72 to 22.28 and this block lies well within it. Equal
        // pixels in all four cases mean that neither state moves or tints it.
        for (int y = 12; y < 18; ++y)
            for (int x = 12; x < 18; ++x)
                ASSERT_EQ (image.getPixelAt (x, y), lampReference.getPixelAt (x, y)) << "lamp at " << x << ", " << y;

        // The lamp is metal: light above its middle, darker below.
        EXPECT_GT (image.getPixelAt (15, 10).getRed(), 0xe0);
        EXPECT_LT (image.getPixelAt (15, 17).getRed(), 0xc0);
    }

    // The off body's edge is metal, light along the top, darker along the bottom.
    EXPECT_TRUE (pixelIs (lampReference, 100, 1, juce::Colour (0xfff6f7f9), 4));
    // Row 28 is the last of the body, which starts at 1 and is 28 high.
    EXPECT_TRUE (pixelIs (lampReference, 100, 28, juce::Colour (0xffc3c8ce), 4));
}

TEST_F (LookAndFeelTest, ToggleTextIsDarkerWhenOnAndTogglesDrawTheSameDisabled)
{
    // Run for both states, since the text colour depends on the state and disabling must leave
    // either one alone.
    for (const auto on : { false, true })
    {
        juce::ToggleButton toggle ("LINK");
        toggle.setSize (120, 30);
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto enabled = paintToggle (lnf, toggle, false);
        // Same toggle, same state, now disabled. Unlike a text button, it must not fade its text,
        // so the two images have to be identical.
        toggle.setEnabled (false);
        const auto disabled = paintToggle (lnf, toggle, false);

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ (enabled.getPixelAt (x, y), disabled.getPixelAt (x, y)) << x << ", " << y;

        // Bold 13-pixel glyphs have fully covered pixels: the darkest one is the text colour.
        const auto darkest = redRange (enabled, { 30, 2, 82, 26 }).first;
        EXPECT_NEAR (darkest, on ? 0x14 : 0x1c, 6) << "on " << on;
    }
}

TEST_F (LookAndFeelTest, ANarrowToggleGivesItsWidthToTheLampAndItsTextNoRoom)
{
    // 20 x 40: the lamp square is 18 wide, shrunk by 9.12 on each side to nothing; the text
    // area is 18 − 18 − 6 wide, so nothing at all is drawn on the body.
    juce::ToggleButton toggle ("A LONG TEXT");
    toggle.setSize (20, 40);
    // The shrink follows the height: the body is 38 high, and 0.24 x 38 = 9.12. Taken from both
    // sides of an 18-wide square it leaves 18 - 18.24, less than nothing, so both the lamp and the
    // text area have to cope with negative widths.
    const auto image = paintToggle (lnf, toggle, false);

    // The block stays clear of the rounded ends and the edge, and a zero tolerance makes a single
    // stray lamp or glyph pixel fail.
    for (int y = 12; y < 28; ++y)
        for (int x = 4; x < 16; ++x)
            ASSERT_TRUE (pixelIs (image, x, y, controlGrey, 0));
}

//==============================================================================
TEST_F (LookAndFeelTest, ComboBoxesAreDarkPillsWithAnOrangeArrowAndWhiteText)
{
    juce::ComboBox box;
    // Set before the size, so that the box places its label through this look when it is resized.
    box.setLookAndFeel (&lnf);
    box.addItem ("Hypnotic", 1);
    box.setSize (200, 34);

    auto image = uitest::imageFilledWith (200, 34, page);
    {
        juce::Graphics g (image);
        // Drawn by a direct call with the whole box as the button area, so the label's text is not
        // painted and cannot cover a probe.
        lnf.drawComboBox (g, 200, 34, false, 0, 0, 200, 34, box);
    }

    auto expected = uitest::imageFilledWith (200, 34, page);
    {
        juce::Graphics g (expected);
        // The box's body is inset by half a pixel, unlike a text button's full pixel, and its
        // corner is 6.
        ui::drawPill (g, { 0.5f, 0.5f, 199.0f, 33.0f }, false, false, false, 6.0f);
    }

    // A point left of the arrow and below the grip, where the plain pill must show unchanged.
    EXPECT_TRUE (pixelIs (image, 10, 25, expected.getPixelAt (10, 25), 0));
    EXPECT_TRUE (pixelIs (image, 100, 4, juce::Colour (0xff55595f))); // the grip: 34 is high enough
    EXPECT_TRUE (pixelIs (image, 184, 16, accent, 0));                // inside the arrow
    // Six pixels below the probe inside the arrow the pill shows again, so the arrow is a small
    // shape and not a filled block.
    EXPECT_TRUE (pixelIs (image, 184, 22, expected.getPixelAt (184, 22), 0));

    // The label is a child the box makes itself. If it is not the first child, the test stops here
    // instead of using a null pointer.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // The label ends at 6 + 174 = 180 and so keeps clear of the arrow around x = 184. One pixel is
    // left free above and below.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (6, 1, 174, 32));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);

    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, MenusAndBoxesUseFixedFonts)
{
    juce::ComboBox box;
    struct Case { juce::Font font; float height; bool bold; };
    // The box here has no look of its own; it only serves as the argument that `getComboBoxFont`
    // requires.
    for (const auto& c : { Case { lnf.getPopupMenuFont(), 15.0f, false }, Case { lnf.getComboBoxFont (box), 15.0f, true } })
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FALSE (c.font.isItalic());
    }
}

TEST_F (LookAndFeelTest, PopupMenusAreControlGreyWithAMetalEdge)
{
    auto image = uitest::imageFilledWith (100, 60, page);
    {
        juce::Graphics g (image);
        lnf.drawPopupMenuBackground (g, 100, 60);
    }

    // The middle of the menu is opaque, flat grey, without any trace of the page beneath.
    EXPECT_TRUE (pixelIs (image, 50, 30, controlGrey, 0));
    EXPECT_TRUE (pixelIs (image, 50, 0, juce::Colour (0xfff6f7f9), 3));
    EXPECT_TRUE (pixelIs (image, 50, 59, juce::Colour (0xffc3c8ce), 3));
    // Row 45 of 60 is about three quarters of the way down, so this shade has to come from the
    // gradient between its stops. With the top and bottom rows it shows that the edge runs through
    // several greys.
    EXPECT_TRUE (pixelIs (image, 0, 45, juce::Colour (0xffb1b6bc), 3)); // between the stops at 0.52 and 0.85
}

//==============================================================================
TEST_F (LookAndFeelTest, TheBarSliderFillsUpToItsValueInTranslucentAccent)
{
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    slider.setSize (200, 30);
    // 0x73 is 115 of 255, about 45 %. Blending it over the body here gives the opaque colour that
    // a probe should find.
    const auto fill = over (controlGrey, accent.withAlpha ((juce::uint8) 0x73));

    struct Case { float position; int filledX, emptyX; };
    // The position is a pixel column, not a value. At 100 the probes at 90 and 110 lie on either
    // side of its end. At 2 and 0 the fill keeps its least width of 8, so 5 is filled and 12 is
    // empty. At 200 the bar is full, and -1 skips the empty probe.
    for (const auto& c : { Case { 100.0f, 90, 110 }, Case { 2.0f, 5, 12 }, Case { 0.0f, 5, 12 }, Case { 200.0f, 190, -1 } })
    {
        auto image = uitest::imageFilledWith (200, 30, page);
        {
            juce::Graphics g (image);
            lnf.drawLinearSlider (g, 0, 0, 200, 30, c.position, 0.0f, 0.0f, juce::Slider::LinearBar, slider);
        }

        EXPECT_TRUE (pixelIs (image, c.filledX, 15, fill)) << c.position; // never narrower than 8
        if (c.emptyX >= 0)
        {
            EXPECT_TRUE (pixelIs (image, c.emptyX, 15, controlGrey, 0)) << c.position;
        }
        // Column 150 lies beyond the fill in three cases and inside it in one, so the edge must
        // look the same over both.
        EXPECT_TRUE (pixelIs (image, 150, 0, juce::Colour (0xfff6f7f9), 4)) << c.position; // the metal edge
    }

    // Other linear styles are the base class's drawing.
    auto bar = uitest::imageFilledWith (200, 30, page), horizontal = uitest::imageFilledWith (200, 30, page);
    {
        juce::Graphics g (bar);
        lnf.drawLinearSlider (g, 0, 0, 200, 30, 100.0f, 0.0f, 0.0f, juce::Slider::LinearBar, slider);
        juce::Graphics h (horizontal);
        lnf.drawLinearSlider (h, 0, 0, 200, 30, 100.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    // Column 50 lies in the filled half of the bar. A different pixel there shows that the style,
    // and not just the slider, selects the drawing.
    EXPECT_NE (horizontal.getPixelAt (50, 15), bar.getPixelAt (50, 15));
}

//==============================================================================
constexpr float startAngle = -2.35619449f, endAngle = 2.35619449f;

/** The rotary knob of a 104 x 104 slider: drawn into (2, 2, 100, 100), centre (52, 52), arc radius 36. */
juce::Image paintRotary (juce::LookAndFeel& lnf, juce::Slider& slider)
{
    // The size is fixed because `onRotaryArc` has the matching centre and radius written into it.
    auto image = uitest::imageFilledWith (104, 104, page);
    juce::Graphics g (image);
    // The value is passed as a proportion of the range: 0.9 on a range of 0 to 1 turns the pointer
    // to -135 + 0.9 x 270 = 108 degrees.
    lnf.drawRotarySlider (g, 0, 0, 104, 104, (float) slider.valueToProportionOfLength (slider.getValue()),
                          startAngle, endAngle, slider);
    return image;
}

juce::Point<int> onRotaryArc (float angleDegrees)
{
    // Angles run clockwise from straight up, as JUCE's rotary angles do, so x takes the sine and y
    // the negated cosine. 0 degrees gives (52, 16) and 81 degrees gives (87, 46). Rounding down
    // picks the pixel that contains the point.
    const auto a = angleDegrees * 3.14159265f / 180.0f;
    return { (int) std::floor (52.0f + 36.0f * std::sin (a)), (int) std::floor (52.0f - 36.0f * std::cos (a)) };
}

TEST_F (LookAndFeelTest, RotarySlidersAreBipolarWhenTheirRangeSpansZeroOrTheyAskForIt)
{
    const juce::Colour mark (0xff6b7178);
    struct Case { const char* name; double minimum, maximum, value; bool property; float markAngle; bool hasMark; };
    // Where the range spans zero, the mark sits at zero's place on the sweep of 270 degrees from
    // -135: for -24 to 6 that is -135 + 270 x 24 / 30 = 81. The property puts it in the middle, at
    // 0 degrees, only when the range has no zero inside. Zero at the very end of a range does not
    // count as inside.
    const Case cases[] = {
        { "0 to 1", 0.0, 1.0, 0.0, false, 0.0f, false },
        { "-1 to 1, centred", -1.0, 1.0, 0.0, false, 0.0f, true },
        { "-24 to 6 dB: the mark at 0 dB", -24.0, 6.0, 0.0, false, 81.0f, true },
        { "-2 to 2 octaves", -2.0, 2.0, 1.0, false, 0.0f, true },
        { "0 to 1, asked to be bipolar", 0.0, 1.0, 0.5, true, 0.0f, true },
        { "-24 to 6, asked as well: the range decides the centre", -24.0, 6.0, 0.0, true, 81.0f, true },
        { "0 to 10: 0 is the end, not inside", 0.0, 10.0, 0.0, false, -135.0f, false },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);
        // Set in every case, so a property that exists but is false must act like one that is
        // absent.
        slider.getProperties().set ("bipolar", c.property);
        // Green is far from the grey of the mark, so the value arc cannot be taken for it.
        slider.setColour (juce::Slider::rotarySliderFillColourId, green);

        const auto at = onRotaryArc (c.markAngle);
        // Compared with `hasMark` in both directions: a mark where none belongs fails as well.
        EXPECT_EQ (near (paintRotary (lnf, slider).getPixelAt (at.x, at.y), mark, 4), c.hasMark) << c.name;
    }
}

TEST_F (LookAndFeelTest, RotarySlidersTakeTheirAccentFromThemselvesNotTheirParents)
{
    const juce::Colour red (0xffd02020);
    // -60 degrees is (135 - 60) / 270, about 0.28 of the sweep. With the value at 0.9 the point
    // lies on the filled part of the arc.
    const auto probe = onRotaryArc (-60.0f);
    const auto defaultFill = lnf.findColour (juce::Slider::rotarySliderFillColourId);

    juce::Component parent;
    parent.setColour (juce::Slider::rotarySliderFillColourId, red);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.9, juce::dontSendNotification);
    parent.addAndMakeVisible (slider);

    // The parent's red must not reach the knob. With no colour of its own, the knob takes the
    // default of the look.
    EXPECT_TRUE (pixelIs (paintRotary (lnf, slider), probe.x, probe.y, over (page, defaultFill), 3));

    slider.setColour (juce::Slider::rotarySliderFillColourId, green);
    EXPECT_TRUE (pixelIs (paintRotary (lnf, slider), probe.x, probe.y, green, 3));

    // Disabled through its parent, the knob fades its arcs to 45 %.
    parent.setEnabled (false);
    // Two layers have to be blended in drawing order. The track's own 35 % is faded to 0.35 x
    // 0.45, about 16 %, over the page, and the green goes over that at 115 of 255. While the knob
    // was enabled, the opaque green hid the track and it could be left out.
    const auto fadedTrack = over (page, juce::Colour (0xff9aa0a7).withAlpha (0.35f * 0.45f));
    EXPECT_TRUE (pixelIs (paintRotary (lnf, slider), probe.x, probe.y, over (fadedTrack, green.withAlpha ((juce::uint8) 115)), 3));
}

TEST_F (LookAndFeelTest, AKeptKnobFollowsEveryChangeItIsDrawnFrom)
{
    // Knobs are kept as pictures between paints. A look and feel that has drawn the knob before
    // a change must draw what a new one draws after it, at scale 1 and 2.
    struct Case { const char* change; std::function<void (juce::Slider&)> apply; };
    // Each entry changes one thing that a kept picture depends on. If one were missing from what
    // identifies a picture, the old picture would be drawn again. The range entry also sets a
    // value, 0.3, which is 0.65 of the way along the new range.
    const Case cases[] = {
        { "value", [] (juce::Slider& s) { s.setValue (0.8, juce::dontSendNotification); } },
        { "accent", [] (juce::Slider& s) { s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffd02020)); } },
        { "disabled", [] (juce::Slider& s) { s.setEnabled (false); } },
        { "asked to be bipolar", [] (juce::Slider& s) { s.getProperties().set ("bipolar", true); } },
        { "range spanning zero", [] (juce::Slider& s) { s.setRange (-1.0, 1.0); s.setValue (0.3, juce::dontSendNotification); } },
        { "rotary angles", [] (juce::Slider& s) { s.setRotaryParameters (-2.0f, 2.0f, true); } },
    };

    // Differs from `paintRotary` in two ways: it draws at a scale, and it takes the angles from
    // the slider. With fixed angles, the last case would change nothing.
    auto paintKnob = [] (juce::LookAndFeel& look, juce::Slider& slider, float scale)
    {
        auto image = uitest::imageFilledWith (juce::roundToInt (104 * scale), juce::roundToInt (104 * scale), page);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto rotary = slider.getRotaryParameters();
        look.drawRotarySlider (g, 0, 0, 104, 104, (float) slider.valueToProportionOfLength (slider.getValue()),
                               rotary.startAngleRadians, rotary.endAngleRadians, slider);
        return image;
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.change) + " at scale " + juce::String (scale));
            // A new slider for each case, so the changes do not add up. The look and feel stays
            // the same and may still hold pictures from earlier cases.
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setRange (0.0, 1.0);
            slider.setValue (0.2, juce::dontSendNotification);
            slider.setColour (juce::Slider::rotarySliderFillColourId, green);

            // This paint has to come before the change, since it gives the look a picture that
            // could be wrongly used again.
            const auto before = paintKnob (lnf, slider, scale);
            c.apply (slider);
            const auto after = paintKnob (lnf, slider, scale);
            // It has no pictures yet, so it must draw the changed knob from scratch, and its
            // result is the standard for the other.
            ui::LookAndFeel fresh;
            const auto expected = paintKnob (fresh, slider, scale);

            int differing = 0, changed = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                {
                    differing += after.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
                    changed += after.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                }

            EXPECT_EQ (differing, 0);
            // Ensures that the change is visible. If the knob looked the same before and after, an
            // outdated picture would pass the comparison above.
            EXPECT_GT (changed, 20);
        }
    }
}
} // namespace
