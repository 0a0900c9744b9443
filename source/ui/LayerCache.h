#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ui
{

/** Pictures of drawings that come out the same each time, so that a repaint copies pixels
    instead of drawing again: the knobs, the blend pad's field and the wave display are drawn
    whole by every repaint of the window although they rarely change between two.

    A picture is found by a key that holds everything its drawing depends on (the owner's
    `Key`), plus the area it covers and the context's device scale, which the cache adds itself.
    A changed value, colour or state therefore makes a new key and a new picture; the cache
    keeps the `capacity` pictures used last and lets the oldest go.

    Pictures are used only where the context's scale is a whole number: the window places its
    components on whole pixels, so the copy then lands on the very pixels the drawing would have
    touched, with the same anti-aliasing. At any other scale the drawing is done directly. A
    picture is composed over transparency first and then over what lies beneath, so where
    translucent layers overlap it can differ from drawing in place by a few steps of rounding,
    as moving the drawing by whole pixels can. `Key` needs an ==. Message thread only. */
template <typename Key>
class LayerCache
{
public:
    explicit LayerCache (size_t capacityToUse) : capacity (capacityToUse) {}

    /** Paints what `draw` (a callable taking a juce::Graphics&, drawing in the same coordinates
        as `g`) draws inside `area` for `key`, from the kept picture when there is one. */
    template <typename Draw>
    void paint (juce::Graphics& g, juce::Rectangle<int> area, const Key& key, Draw&& draw)
    {
        const auto scale = wholeDeviceScale (g);

        if (scale == 0 || area.isEmpty())
        {
            draw (g);
            return;
        }

        const auto& picture = find (key, area, scale, std::forward<Draw> (draw));
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f);
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / (float) scale)
                                             .translated ((float) area.getX(), (float) area.getY()));
    }

    size_t size() const noexcept { return entries.size(); }

    /** The context's device scale when it is a whole number, otherwise 0. */
    static int wholeDeviceScale (juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto whole = (int) std::lround (scale);
        return whole >= 1 && std::abs (scale - (float) whole) < 1.0e-4f ? whole : 0;
    }

private:
    struct Entry
    {
        Key key;
        juce::Rectangle<int> area;
        int scale;
        juce::Image picture;
    };

    template <typename Draw>
    const juce::Image& find (const Key& key, juce::Rectangle<int> area, int scale, Draw&& draw)
    {
        // The most recently used picture is kept at the back.
        for (auto it = entries.begin(); it != entries.end(); ++it)
        {
            if (it->scale == scale && it->area == area && it->key == key)
            {
                std::rotate (it, it + 1, entries.end());
                return entries.back().picture;
            }
        }

        const juce::Rectangle<int> pixels { area.getWidth() * scale, area.getHeight() * scale };
        juce::Image picture;

        if (entries.size() >= capacity)
        {
            // The oldest picture goes; its pixels are cleared and reused when they fit, which
            // spares a large allocation on every change of a picture that keeps changing.
            if (entries.front().picture.getBounds() == pixels)
            {
                picture = std::move (entries.front().picture);
                picture.clear (pixels);
            }

            entries.erase (entries.begin());
        }

        if (picture.isNull())
            picture = juce::Image (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);

        {
            juce::Graphics pictureGraphics (picture);
            pictureGraphics.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                              .scaled ((float) scale));
            draw (pictureGraphics);
        }

        entries.push_back ({ key, area, scale, std::move (picture) });
        return entries.back().picture;
    }

    size_t capacity;
    std::vector<Entry> entries;
};

} // namespace ui
