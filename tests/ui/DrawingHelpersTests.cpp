#include "support/UiTestSupport.h"
#include "ui/DrawingHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using uitest::buttonOrange;
using uitest::green;
using uitest::near;
using uitest::over;
using uitest::page;
using uitest::pixelIs;

const juce::Colour clear (0x00000000);

juce::Image drawPillOn (juce::Colour background, juce::Rectangle<float> r, bool on, bool highlighted, bool down, float radius)
{
    auto image = uitest::imageFilledWith (100, 60, background);
    juce::Graphics g (image);
    ui::drawPill (g, r, on, highlighted, down, radius);
    return image;
}

bool opaque (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() == 255; }

//==============================================================================
TEST (DrawPill, CornerRadiusIsAtLeastThreeAndAtMostHalfTheHeight)
{
    // Along the top-left diagonal the body's corner arc crosses at 0.293 ρ from the corner
    // (ρ (1 − 1/√2)); a pixel well inside it is covered by the body, one well outside is not.
    struct Case { float asked, height, radius; };
    const Case cases[] = {
        { 0.0f, 20.0f, 3.0f },
        { 0.0f, 5.0f, 3.0f },   // even on a body lower than 6
        { 2.9f, 20.0f, 3.0f },
        { 8.0f, 30.0f, 8.0f },
        { 100.0f, 30.0f, 15.0f },
        { 100.0f, 40.0f, 20.0f },
    };

    for (const auto& c : cases)
    {
        const auto image = drawPillOn (clear, { 10.0f, 10.0f, 60.0f, c.height }, false, false, false, c.asked);
        const auto crossing = 0.2929f * c.radius;
        const auto inside = (int) std::ceil (crossing + 1.5f);
        const auto outside = std::max (0, (int) std::floor (crossing - 1.0f));

        EXPECT_TRUE (opaque (image, 10 + inside, 10 + inside)) << "asked " << c.asked << ", height " << c.height;
        EXPECT_FALSE (opaque (image, 10 + outside, 10 + outside)) << "asked " << c.asked << ", height " << c.height;
        // The same on the right: the corners are all alike.
        EXPECT_TRUE (opaque (image, 69 - inside, 10 + inside)) << "asked " << c.asked;
        EXPECT_FALSE (opaque (image, 69 - outside, 10 + outside)) << "asked " << c.asked;
    }
}

TEST (DrawPill, APressedBodySinksWhileItsShadowStaysUnderIt)
{
    // Resting, the body spans rows 10 to 30 and its shadow 1.4 lower shows below the edge line
    // (which ends at 30.5). Pressed, the body is the resting body drawn 0.8 lower, but its shadow
    // rises to 0.92 below the pill's top and hides under the body.
    for (const auto on : { false, true })
    {
        const auto resting = drawPillOn (clear, { 10.0f, 10.0f, 60.0f, 20.0f }, on, false, false, 3.0f);
        const auto pressed = drawPillOn (clear, { 10.0f, 10.0f, 60.0f, 20.0f }, on, false, true, 3.0f);
        const auto lowered = drawPillOn (clear, { 10.0f, 10.8f, 60.0f, 20.0f }, on, false, false, 3.0f);

        EXPECT_TRUE (opaque (resting, 40, 10)) << "on " << on;
        EXPECT_FALSE (opaque (pressed, 40, 10)) << "on " << on;

        const auto shadow = resting.getPixelAt (40, 31);
        EXPECT_TRUE (shadow.getAlpha() > 8 && shadow.getAlpha() < 0x2e) << "on " << on << ": " << (int) shadow.getAlpha();
        EXPECT_EQ (resting.getPixelAt (40, 32).getAlpha(), 0) << "on " << on;

        // Away from the sides and corners, where the shadow shows through the edge's anti-aliasing.
        for (int y = 0; y <= 30; ++y)
            for (int x = 14; x < 66; ++x)
                ASSERT_TRUE (near (pressed.getPixelAt (x, y), lowered.getPixelAt (x, y), 2)) << "on " << on << " at " << x << ", " << y;

        EXPECT_EQ (pressed.getPixelAt (40, 32).getAlpha(), 0) << "on " << on;
        EXPECT_GT (lowered.getPixelAt (40, 32).getAlpha(), 0) << "on " << on;
    }
}

TEST (DrawPill, DarkPillsBigEnoughToGrabHaveAGripLine)
{
    // The grip is 2 high at 3.5 below the body's top: row top + 4 lies wholly inside it.
    const juce::Colour grip (0xff55595f);
    struct Case { float width, height; bool down; bool hasGrip; };
    const Case cases[] = {
        { 60.0f, 25.0f, false, false },
        { 60.0f, 24.0f, false, false },
        { 30.0f, 26.0f, false, true },
        { 29.0f, 26.0f, false, false },
        { 80.0f, 34.0f, false, true },
        { 80.0f, 34.0f, true, true },
    };

    for (const auto& c : cases)
    {
        const juce::Rectangle<float> r (10.0f, 10.0f, c.width, c.height);
        const auto image = drawPillOn (clear, r, false, false, c.down, 6.0f);
        const auto row = 14 + (c.down ? 1 : 0); // pressed, the grip spans 14.3 to 16.3
        EXPECT_EQ (near (image.getPixelAt ((int) r.getCentreX(), row), grip), c.hasGrip)
            << c.width << " x " << c.height << (c.down ? " pressed" : "");
    }

    // Its width is 0.34 of the body's, at most 34.
    struct Width { float body, grip; };
    for (const auto& w : { Width { 60.0f, 20.4f }, Width { 90.0f, 30.6f }, Width { 300.0f, 34.0f } })
    {
        auto image = uitest::imageFilledWith (340, 60, clear);
        juce::Graphics g (image);
        ui::drawPill (g, { 10.0f, 10.0f, w.body, 30.0f }, false, false, false, 6.0f);
        const auto centre = 10.0f + w.body / 2.0f;
        EXPECT_TRUE (near (image.getPixelAt ((int) (centre - w.grip / 2.0f + 1.5f), 14), grip)) << w.body;
        EXPECT_TRUE (near (image.getPixelAt ((int) (centre + w.grip / 2.0f - 2.5f), 14), grip)) << w.body;
        EXPECT_FALSE (near (image.getPixelAt ((int) (centre - w.grip / 2.0f - 2.0f), 14), grip, 8)) << w.body;
        EXPECT_FALSE (near (image.getPixelAt ((int) (centre + w.grip / 2.0f + 1.0f), 14), grip, 8)) << w.body;
    }
}

TEST (DrawPill, DarkPillsHaveATopHighlightUnlessNarrowerThanTwiceTheirRadius)
{
    // The highlight is the whole pixel row below the body's top edge: it lifts that row well
    // above the row beneath, where the gradient alone changes less than one step per row.
    struct Case { float x, y, width; bool down; bool lit; };
    const Case cases[] = {
        { 10.0f, 10.0f, 60.0f, false, true },
        { 10.0f, 10.0f, 60.0f, true, true },   // pressed, the row is the same: 10.8 cut to 10, plus 1
        { 10.0f, 10.6f, 60.0f, false, true },
        { 10.0f, 10.0f, 7.0f, false, true },   // just wider than twice the radius
        { 10.0f, 10.0f, 6.0f, false, false },  // no room between the corners
        { 10.0f, 10.0f, 5.0f, false, false },
    };

    for (const auto& c : cases)
    {
        const auto image = drawPillOn (page, { c.x, c.y, c.width, 20.0f }, false, false, c.down, 3.0f);
        const auto column = (int) (c.x + c.width / 2.0f);
        const auto row = (int) (c.y + (c.down ? 0.8f : 0.0f)) + 1;
        const auto lift = (int) image.getPixelAt (column, row).getRed() - (int) image.getPixelAt (column, row + 1).getRed();
        EXPECT_EQ (lift > 10, c.lit) << "width " << c.width << ", y " << c.y << ", lift " << lift;
    }
}

TEST (DrawPill, BodyColoursFollowOnAndHighlighted)
{
    // Probed in the middle of the body, away from the edges, the grip and the highlight row.
    const juce::Colour darkMiddle (0xff1f2023); // halfway between 0xff26282c and 0xff17181b
    struct Case { bool on, highlighted; juce::Colour middle; };
    const Case cases[] = {
        { true, false, buttonOrange },
        { true, true, juce::Colour (0xffff792c) },
        { false, false, darkMiddle },
        { false, true, over (darkMiddle, juce::Colours::white.withAlpha ((juce::uint8) 0x12)) },
    };

    for (const auto& c : cases)
    {
        const auto image = drawPillOn (page, { 10.0f, 10.0f, 60.0f, 40.0f }, c.on, c.highlighted, false, 8.0f);
        EXPECT_TRUE (pixelIs (image, 40, 30, c.middle)) << "on " << c.on << ", highlighted " << c.highlighted;
    }

    // The orange body has its own darker edge line.
    const auto image = drawPillOn (page, { 10.0f, 10.5f, 60.0f, 40.0f }, true, false, false, 8.0f);
    EXPECT_TRUE (pixelIs (image, 40, 10, over (page, juce::Colour (0xffd5520a)), 3)); // the stroke fills row 10 exactly
}

TEST (DrawPill, AnAccentPillIsAnOnPillThatIsNeverPressed)
{
    for (const auto highlighted : { false, true })
    {
        auto accent = uitest::imageFilledWith (100, 60, page);
        {
            juce::Graphics g (accent);
            ui::drawAccentPill (g, { 10.0f, 10.0f, 60.0f, 30.0f }, 7.5f, highlighted);
        }
        const auto pill = drawPillOn (page, { 10.0f, 10.0f, 60.0f, 30.0f }, true, highlighted, false, 7.5f);

        for (int y = 0; y < 60; y += 3)
            for (int x = 0; x < 100; x += 3)
                ASSERT_EQ (accent.getPixelAt (x, y), pill.getPixelAt (x, y)) << x << ", " << y;
    }
}

//==============================================================================
TEST (DrawPanel, IsADarkInsetWithADarkUpperAndALightLowerEdge)
{
    auto image = uitest::imageFilledWith (100, 80, page);
    {
        juce::Graphics g (image);
        ui::drawPanel (g, { 10.0f, 10.0f, 80.0f, 60.0f }, 6.0f);
    }

    // Inside: the gradient from 0xff101216 at the top to 0xff07080a at the bottom.
    EXPECT_TRUE (pixelIs (image, 50, 11, juce::Colour (0xff101216), 2));
    EXPECT_TRUE (pixelIs (image, 50, 68, juce::Colour (0xff07080a), 2));
    EXPECT_TRUE (pixelIs (image, 50, 40, juce::Colour (0xff0b0d10), 2));

    // The edge line lies 1.5 outside the panel, over the dark rim 2 outside it; past the rim the
    // page shows.
    const auto upperEdge = image.getPixelAt (50, 8), lowerEdge = image.getPixelAt (50, 71);
    EXPECT_LT (upperEdge.getRed(), 8);
    EXPECT_GT (lowerEdge.getRed(), upperEdge.getRed() + 20);
    EXPECT_TRUE (pixelIs (image, 50, 6, page, 0));
    EXPECT_TRUE (pixelIs (image, 6, 40, page, 0));
    EXPECT_TRUE (pixelIs (image, 50, 73, page, 0));
}

//==============================================================================
constexpr float startAngle = -2.35619449f, endAngle = 2.35619449f; // −135° to +135°
constexpr float degrees = 3.14159265f / 180.0f;

const juce::Colour trackColour (0xff9aa0a7);
const juce::Colour markColour (0xff6b7178);

/** A knob in (0, 0, 100, 100): centre (50, 50), radius 37, arc radius 36, body radius 27.38. */
juce::Image drawKnobWith (float value, bool bipolar, float centre, bool enabled, float size = 100.0f)
{
    auto image = uitest::imageFilledWith (100, 100, page);
    juce::Graphics g (image);
    ui::KnobStyle style;
    style.accent = green;
    style.sizeFactor = 0.74f;
    style.bipolar = bipolar;
    style.centre = centre;
    style.enabled = enabled;
    ui::drawKnob (g, { 0.0f, 0.0f, size, size }, value, startAngle, endAngle, style);
    return image;
}

juce::Point<int> onArc (float angleDegrees, float distance = 36.0f)
{
    const auto a = angleDegrees * degrees;
    return { (int) std::floor (50.0f + distance * std::sin (a)), (int) std::floor (50.0f - distance * std::cos (a)) };
}

enum class Arc { track, value };

TEST (DrawKnob, TheValueArcRunsFromTheStartOrFromTheCentreMark)
{
    // Probes on the arc (radius 36, thickness 2.59) keep to the angles −120° to 90°, clear of the
    // knob's shadow, which leans to the lower right.
    struct Probe { float angle; Arc arc; };
    struct Case { const char* name; float value; bool bipolar; float centre; std::vector<Probe> probes; };
    const std::vector<Case> cases {
        { "unipolar at half", 0.5f, false, 0.5f,
          { { -120.0f, Arc::value }, { -30.0f, Arc::value }, { 30.0f, Arc::track }, { 90.0f, Arc::track } } },
        { "unipolar at zero: no value arc", 0.0f, false, 0.5f,
          { { -120.0f, Arc::track }, { -90.0f, Arc::track }, { 0.0f, Arc::track } } },
        { "unipolar full", 1.0f, false, 0.5f, { { -120.0f, Arc::value }, { 0.0f, Arc::value }, { 90.0f, Arc::value } } },
        { "values beyond the travel are clamped", 1.7f, false, 0.5f, { { -120.0f, Arc::value }, { 90.0f, Arc::value } } },
        { "bipolar above the centre", 0.75f, true, 0.5f,
          { { -90.0f, Arc::track }, { -20.0f, Arc::track }, { 20.0f, Arc::value }, { 60.0f, Arc::value }, { 90.0f, Arc::track } } },
        { "bipolar below the centre", 0.25f, true, 0.5f,
          { { -90.0f, Arc::track }, { -60.0f, Arc::value }, { -20.0f, Arc::value }, { 20.0f, Arc::track } } },
        { "bipolar at its centre: no value arc", 0.5f, true, 0.5f,
          { { -30.0f, Arc::track }, { 30.0f, Arc::track } } },
        { "bipolar with its centre off the middle", 0.8f, true, 0.8f,
          { { -30.0f, Arc::track }, { 60.0f, Arc::track }, { 90.0f, Arc::track } } },
    };

    const auto trackPixel = over (page, trackColour.withAlpha (0.35f));

    for (const auto& c : cases)
    {
        const auto image = drawKnobWith (c.value, c.bipolar, c.centre, true);

        for (const auto& p : c.probes)
        {
            const auto at = onArc (p.angle);
            EXPECT_TRUE (pixelIs (image, at.x, at.y, p.arc == Arc::value ? green : trackPixel, 3))
                << c.name << " at " << p.angle << "°";
        }
    }
}

TEST (DrawKnob, OnlyBipolarKnobsHaveACentreMark)
{
    struct Case { float value; bool bipolar; float centre; float markAngle; };
    const Case cases[] = {
        { 0.5f, true, 0.5f, 0.0f },
        { 0.9f, true, 0.5f, 0.0f },     // drawn over the start of the value arc
        { 0.8f, true, 0.8f, 81.0f },    // a range from −24 to +6 has its 0 at 0.8 of the travel
        { 0.1f, true, 0.25f, -67.5f },
    };

    for (const auto& c : cases)
    {
        const auto mark = onArc (c.markAngle);
        EXPECT_TRUE (pixelIs (drawKnobWith (c.value, c.bipolar, c.centre, true), mark.x, mark.y, markColour, 3))
            << "mark at " << c.markAngle;
        EXPECT_FALSE (near (drawKnobWith (c.value, false, c.centre, true).getPixelAt (mark.x, mark.y), markColour, 6))
            << "unipolar, at " << c.markAngle;
    }
}

TEST (DrawKnob, ADisabledKnobFadesItsArcsVeilsItsFaceAndHalvesItsPointer)
{
    const auto enabled = drawKnobWith (0.5f, false, 0.5f, true);
    const auto disabled = drawKnobWith (0.5f, false, 0.5f, false);

    // The value arc lies over the track; the accent's alpha becomes 0.45 × 255 rounded, 115.
    const auto valueProbe = onArc (-60.0f), trackProbe = onArc (60.0f);
    const auto fadedTrack = over (page, trackColour.withAlpha (0.35f * 0.45f));
    EXPECT_TRUE (pixelIs (disabled, valueProbe.x, valueProbe.y, over (fadedTrack, green.withAlpha ((juce::uint8) 115)), 3));
    EXPECT_TRUE (pixelIs (disabled, trackProbe.x, trackProbe.y, fadedTrack, 3));

    // The face's centre (50, 47) lies inside the innermost ring, apart from the pointer.
    const auto face = enabled.getPixelAt (50, 47);
    EXPECT_TRUE (pixelIs (disabled, 50, 47, over (face, juce::Colour (0xffd6d9dd).withAlpha ((juce::uint8) 0x80)), 3));

    // The pointer at value 0.5 points straight up from the face centre: its dot is centred on (50, 28.93).
    // Under the dot lies its white highlight, 0.6 lower, over the (veiled) face.
    EXPECT_TRUE (pixelIs (enabled, 50, 28, juce::Colour (0xff2a2d31), 2));
    const auto lit = over (disabled.getPixelAt (50, 36), juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    EXPECT_TRUE (pixelIs (disabled, 50, 28, over (lit, juce::Colour (0xff2a2d31).withAlpha ((juce::uint8) 0x80)), 6));
}

TEST (DrawKnob, ThePointerFollowsTheValue)
{
    // The dot's centre lies 0.66 of the body radius (18.07) from the face centre (50, 47.0).
    struct Case { float value; float angle; };
    for (const auto& c : { Case { 0.0f, -135.0f }, Case { 0.5f, 0.0f }, Case { 1.0f, 135.0f }, Case { 2.0f / 3.0f, 45.0f } })
    {
        const auto a = c.angle * degrees;
        const auto x = (int) std::floor (50.0f + 18.07f * std::sin (a)), y = (int) std::floor (46.99f - 18.07f * std::cos (a));
        EXPECT_TRUE (pixelIs (drawKnobWith (c.value, false, 0.5f, true), x, y, juce::Colour (0xff2a2d31), 3)) << c.value;
    }
}

TEST (DrawKnob, DrawsNothingBelowEightPixelsAcross)
{
    struct Case { float width, height; bool draws; };
    for (const auto& c : { Case { 10.0f, 100.0f, false }, Case { 100.0f, 10.8f, false }, Case { 10.82f, 100.0f, true } })
    {
        auto image = uitest::imageFilledWith (100, 100, page);
        {
            juce::Graphics g (image);
            ui::drawKnob (g, { 0.0f, 0.0f, c.width, c.height }, 0.5f, startAngle, endAngle, { green, 0.74f, true, 0.5f, true });
        }

        bool touched = false;
        for (int y = 0; y < 100 && ! touched; ++y)
            for (int x = 0; x < 100 && ! touched; ++x)
                touched = image.getPixelAt (x, y) != page;

        EXPECT_EQ (touched, c.draws) << c.width << " x " << c.height;
    }
}

//==============================================================================
TEST (MetalGradient, RunsDownTheRectangleThroughItsFiveStops)
{
    const auto metal = ui::metalGradient ({ 5.0f, 20.0f, 40.0f, 100.0f });
    EXPECT_FALSE (metal.isRadial);
    EXPECT_EQ (metal.point1, juce::Point<float> (5.0f, 20.0f));
    EXPECT_EQ (metal.point2, juce::Point<float> (5.0f, 120.0f));

    struct Stop { double position; juce::uint32 argb; };
    const Stop stops[] = { { 0.0, 0xfff6f7f9 }, { 0.48, 0xffd9dde1 }, { 0.52, 0xffa9afb6 }, { 0.85, 0xffb4b9bf }, { 1.0, 0xffc3c8ce } };
    ASSERT_EQ (metal.getNumColours(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (metal.getColourPosition (i), stops[i].position, 1.0e-6) << i;
        EXPECT_EQ (metal.getColour (i).getARGB(), stops[i].argb) << i;
    }

    // Filled, it is light at the top, dark just below the middle, lighter again further down.
    auto image = uitest::imageFilledWith (10, 100, page);
    {
        juce::Graphics g (image);
        g.setGradientFill (ui::metalGradient ({ 0.0f, 0.0f, 10.0f, 100.0f }));
        g.fillAll();
    }
    EXPECT_TRUE (pixelIs (image, 5, 0, juce::Colour (0xfff6f7f9), 3));
    EXPECT_TRUE (pixelIs (image, 5, 52, juce::Colour (0xffa9afb6), 3));
    EXPECT_TRUE (pixelIs (image, 5, 99, juce::Colour (0xffc3c8ce), 3));
}

TEST (SlotColour, FourColoursThatWrap)
{
    const juce::uint32 expected[] = { 0xffff7a1a, 0xff8d939a, 0xffffb054, 0xff4f545b,
                                      0xffff7a1a, 0xff8d939a, 0xffffb054, 0xff4f545b };

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (ui::slotColour (i).getARGB(), expected[i]) << i;

    EXPECT_EQ (ui::slotColour (-1).getARGB(), expected[3]); // the bitwise AND keeps any index in range
}

TEST (MakeFont, TheDefaultSansSerifAtAHeightAndStyle)
{
    struct Case { float height; int style; };
    for (const auto& c : { Case { 15.0f, juce::Font::plain }, Case { 13.0f, juce::Font::bold },
                           Case { 11.5f, juce::Font::italic }, Case { 21.84f, juce::Font::bold | juce::Font::italic } })
    {
        const auto font = ui::makeFont (c.height, c.style);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.getStyleFlags(), c.style);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}
} // namespace
