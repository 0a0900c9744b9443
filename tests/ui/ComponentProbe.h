#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Mouse events made by hand, paintings of a component and pixel reads, for driving and
    reading back a control without a window. */
namespace probe
{
/** A mouse event at `position` of a press that went down at `downAt`; `dragged` is what the
    framework would report as mouseWasDraggedSinceMouseDown. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                                    bool dragged, juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, 1, dragged);
}

/** A mouse event at `position` with no press behind it, as enter, exit and moves have. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    return mouseEvent (c, position, position, false);
}

/** The component painted over an opaque ground, as the window's page grey would show it. */
inline juce::Image paint (juce::Component& c, juce::Colour ground = juce::Colour (0xffe8eaed))
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (ground);
    c.paintEntireComponent (g, false);
    return image;
}

/** Writes the image as <artefact folder>/<name>.png, at twice its size so details can be seen. */
inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (PRISM_UI_ARTEFACTS);
    ASSERT_TRUE (folder.createDirectory());
    const auto scaled = image.rescaled (image.getWidth() * 2, image.getHeight() * 2, juce::Graphics::lowResamplingQuality);
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (scaled, out));
}

/** The largest difference of any colour channel. */
inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** The sum over the area of each pixel's distance from the ground colour: how much was drawn there. */
inline int ink (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
{
    int total = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            total += channelDistance (image.getPixelAt (x, y), ground);
    return total;
}

/** The lowest brightness (sum of the channels) in the area: the darkest text drawn there. */
inline int darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    int lowest = 3 * 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            lowest = std::min (lowest, p.getRed() + p.getGreen() + p.getBlue());
        }
    return lowest;
}

inline int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
} // namespace probe
