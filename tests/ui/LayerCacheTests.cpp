#include "ui/LayerCache.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** One opaque ellipse and one translucent bar that do not overlap: every pixel is one layer
    over the ground, which a picture composes to the very bits of drawing directly. */
void drawShapes (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2060d0));
    g.fillEllipse (6.3f, 7.6f, 21.5f, 17.2f);
    g.setColour (juce::Colour (0x80ff7a1a));
    g.fillRect (juce::Rectangle<float> (30.4f, 6.5f, 9.3f, 20.0f));
}

/** An image of 60 x 50 view pixels at `scale`, the page grey under whatever `paint` draws. */
template <typename Paint>
juce::Image paintAt (float scale, Paint&& paint)
{
    auto image = uitest::imageFilledWith (juce::roundToInt (60 * scale), juce::roundToInt (50 * scale), uitest::page);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}
} // namespace

TEST (LayerCache, ACopyLandsOnThePixelsTheDrawingWouldTouch)
{
    // The area starts away from the origin, so the copy is placed, not just laid at (0, 0).
    const juce::Rectangle<int> area { 4, 5, 40, 24 };

    for (const auto scale : { 1.0f, 2.0f, 3.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        ui::LayerCache<int> cache (4);
        const auto direct = paintAt (scale, drawShapes);

        for (int pass = 0; pass < 2; ++pass) // drawn into the picture, then copied from it
            EXPECT_EQ (differingPixels (paintAt (scale, [&] (juce::Graphics& g) { cache.paint (g, area, 7, drawShapes); }), direct), 0)
                << "pass " << pass;
    }
}

TEST (LayerCache, DrawsOncePerKeyAreaAndWholeScaleAndDirectlyAtOtherScales)
{
    ui::LayerCache<int> cache (8);
    int draws = 0;
    const auto paint = [&] (float scale, int key, juce::Rectangle<int> area)
    {
        paintAt (scale, [&] (juce::Graphics& g) { cache.paint (g, area, key, [&] (juce::Graphics&) { ++draws; }); });
    };

    struct Case { const char* what; float scale; int key; juce::Rectangle<int> area; int drawsAfter; size_t kept; };
    const Case cases[] = {
        { "first paint", 1.0f, 1, { 0, 0, 20, 20 }, 1, 1 },
        { "the same again", 1.0f, 1, { 0, 0, 20, 20 }, 1, 1 },
        { "another key", 1.0f, 2, { 0, 0, 20, 20 }, 2, 2 },
        { "the first key moved", 1.0f, 1, { 3, 0, 20, 20 }, 3, 3 },
        { "the first key at twice the scale", 2.0f, 1, { 0, 0, 20, 20 }, 4, 4 },
        { "twice the scale again", 2.0f, 1, { 0, 0, 20, 20 }, 4, 4 },
        { "a scale between whole pixels draws directly", 1.5f, 1, { 0, 0, 20, 20 }, 5, 4 },
        { "and again directly", 1.5f, 1, { 0, 0, 20, 20 }, 6, 4 },
        { "an empty area draws directly", 1.0f, 9, { 0, 0, 0, 20 }, 7, 4 },
    };

    for (const auto& c : cases)
    {
        paint (c.scale, c.key, c.area);
        EXPECT_EQ (draws, c.drawsAfter) << c.what;
        EXPECT_EQ (cache.size(), c.kept) << c.what;
    }
}

TEST (LayerCache, KeepsThePicturesUsedLast)
{
    ui::LayerCache<int> cache (2);
    std::vector<int> drawn;
    const auto paint = [&] (int key)
    {
        paintAt (1.0f, [&] (juce::Graphics& g) { cache.paint (g, { 0, 0, 10, 10 }, key, [&] (juce::Graphics&) { drawn.push_back (key); }); });
    };

    // 1 is used again after 2, so the third key pushes out 2, the one used longest ago.
    for (int key : { 1, 2, 1, 3, 1, 2 })
        paint (key);

    EXPECT_EQ (drawn, (std::vector<int> { 1, 2, 3, 2 }));
    EXPECT_EQ (cache.size(), 2u);
}

TEST (LayerCache, AReusedPictureStartsClear)
{
    // Key 2 takes over key 1's pixels when 1 goes: nothing 1 drew may show through.
    ui::LayerCache<int> cache (1);
    const juce::Rectangle<int> area { 0, 0, 60, 50 };
    const auto withCache = [&] (int key, auto&& draw) { return paintAt (1.0f, [&] (juce::Graphics& g) { cache.paint (g, area, key, draw); }); };

    withCache (1, [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); });
    const auto second = withCache (2, drawShapes);

    EXPECT_EQ (differingPixels (second, paintAt (1.0f, drawShapes)), 0);
}
