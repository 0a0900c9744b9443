#pragma once

#include "support/UiTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

/** Mouse events made by hand, paintings of a component over the window's grey, and measures
    of how much was drawn in an area, for reading back a control without a window. */
namespace probe
{
/** A mouse event at `position` of a press that went down at `downAt`; `dragged` is what the
    framework would report as mouseWasDraggedSinceMouseDown. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
                             now, 1, dragged);
}

/** A mouse event at `position` with no press behind it, as enter, exit and moves have. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position)
{
    return mouseEvent (c, position, position, false);
}

/** The component painted over an opaque ground, as the window's page grey shows it. */
inline juce::Image paint (juce::Component& c, juce::Colour ground = uitest::page)
{
    auto image = uitest::imageFilledWith (c.getWidth(), c.getHeight(), ground);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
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

/** The number of pixels in the area where the two images differ at all. */
inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) == b.getPixelAt (x, y) ? 0 : 1;
    return count;
}

/** An image of the given size on an opaque ground with what `draw` puts there: the expected
    picture to compare a control's painting with. */
inline juce::Image drawnOn (int width, int height, juce::Colour ground, const std::function<void (juce::Graphics&)>& draw)
{
    auto image = uitest::imageFilledWith (width, height, ground);
    juce::Graphics g (image);
    draw (g);
    return image;
}

inline int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

/** The lowest brightness in the area: the darkest text drawn there. */
inline int darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    int lowest = 3 * 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lowest = std::min (lowest, brightness (image.getPixelAt (x, y)));
    return lowest;
}
} // namespace probe
