#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

/* What the editor tests share: images to draw into, pixel probes with a tolerance (the
   renderer's anti-aliasing and gradient tables are exact to a step or two, not to the bit), and
   PNG artefacts kept in the build folder for a person to look at. */
namespace uitest
{

/** The window's page grey, the ground most controls are drawn on. */
inline const juce::Colour page { 0xffe8eaed };

/** The grey body of a control that is off: buttons, toggles, combo boxes. */
inline const juce::Colour controlGrey { 0xffe3e6ea };

/** The orange body of a pill that is on. */
inline const juce::Colour buttonOrange { 0xffff6a13 };

/** The instrument's accent: the on colour of buttons, ticks, menus' highlights. */
inline const juce::Colour accent { 0xffff7a1a };

/** A knob accent of the tests' own, unlike any of the instrument's colours, so that a probe tells
    the accent apart from everything else a knob draws. */
inline const juce::Colour green { 0xff00c040 };

/** An ARGB image filled with one colour. */
inline juce::Image imageFilledWith (int width, int height, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (background);
    return image;
}

/** True when every channel of `actual` lies within `tolerance` of `expected`. */
inline bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    return close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue());
}

inline juce::String describe (juce::Colour c) { return "0x" + c.toDisplayString (true).toLowerCase(); }

/** A gtest check that the pixel at (x, y) is near `expected`, saying which pixel it was. */
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);

    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual).toStdString()
                                         << ", expected " << describe (expected).toStdString() << " within " << tolerance;
}

/** The darkest and the brightest red channel inside an area: where text is drawn, its fully
    covered pixels tell its colour without the probe having to land on any one glyph. */
inline std::pair<int, int> redRange (const juce::Image& image, juce::Rectangle<int> area)
{
    int lowest = 255, highest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const int red = image.getPixelAt (x, y).getRed();
            lowest = std::min (lowest, red);
            highest = std::max (highest, red);
        }

    return { lowest, highest };
}

/** `top` drawn over an opaque `background`, as the renderer composes it. */
inline juce::Colour over (juce::Colour background, juce::Colour top) { return background.overlaidWith (top); }

/** A component and its children painted into an image of its size. */
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Writes `image` as <name>.png into the test run's artefacts folder and returns the file. */
inline juce::File saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (PRISM_ARTEFACTS_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    const auto written = out.openedOk() && png.writeImageToStream (image, out);
    EXPECT_TRUE (written) << file.getFullPathName();
    return file;
}

} // namespace uitest
