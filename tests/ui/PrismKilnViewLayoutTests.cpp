/*
 * Pins the view's geometry to literal pixel rectangles and its noise texture to values recomputed
 * from a seed. The layout tests collect actual and expected rectangles in one list and compare
 * them at the end, then resize the editor to show that the view keeps its 1080 by 750 coordinates.
 * The texture test needs no editor: it repeats the generator's arithmetic for the first row and
 * compares a second texture with the shared one.
 */
#include "ViewTestSupport.h"

#include <string>

using viewtest::ViewTest;
using Rect = juce::Rectangle<int>;

namespace
{
// The actual rectangle comes before the expected one, and rows are filled by position, so swapping
// them would only garble the failure message.
struct Placement
{
    std::string what;
    Rect actual, expected;
};

void expectPlacements (const std::vector<Placement>& placements)
{
    // EXPECT_EQ rather than ASSERT_EQ, so one run reports each misplaced item instead of stopping
    // at the first.
    for (const auto& p : placements)
        EXPECT_EQ (p.actual, p.expected) << p.what << ": " << p.actual.toString() << " instead of " << p.expected.toString();
}
} // namespace

TEST_F (ViewTest, EveryChildAndAreaSitsAtItsPlace)
{
    auto v = inspect();
    // Rectangles are x, y, width, height. The content runs from x = 18 to 1062, the same margin on
    // both sides of 1080. The tempo slider and label have equal bounds because one replaces the
    // other, and the advanced panel covers the blend pad and the wave display: 344 + 718 = 690 +
    // 372 = 1062.
    std::vector<Placement> placements = {
        { "headerArea", v.headerArea(), { 18, 14, 1044, 40 } },
        { "keyLockToggle", v.keyLockToggle().getBounds(), { 938, 19, 124, 30 } },
        { "scaleBox", v.scaleBox().getBounds(), { 800, 19, 128, 30 } },
        { "keyBox", v.keyBox().getBounds(), { 730, 19, 64, 30 } },
        { "syncToggle", v.syncToggle().getBounds(), { 602, 19, 76, 30 } },
        { "bpmSlider", v.bpmSlider().getBounds(), { 484, 19, 110, 30 } },
        { "bpmLabel", v.bpmLabel().getBounds(), { 484, 19, 110, 30 } },
        { "samplesRowArea", v.samplesRowArea(), { 18, 62, 1044, 24 } },
        { "historyBar", v.historyBar().getBounds(), { 848, 62, 214, 24 } },
        { "linkToggle", v.linkToggle().getBounds(), { 762, 60, 76, 28 } },
        { "sliceButton", v.sliceButton().getBounds(), { 628, 61, 124, 26 } },
        { "styleHeaderArea", v.styleHeaderArea(), { 18, 206, 310, 24 } },
        { "shapeHeaderArea", v.shapeHeaderArea(), { 344, 206, 718, 24 } },
        { "styleBox", v.styleBox().getBounds(), { 18, 230, 192, 34 } },
        { "surpriseButton", v.surpriseButton().getBounds(), { 216, 230, 112, 34 } },
        { "energyKnob", v.energyKnob().getBounds(), { 24, 390, 143, 108 } },
        { "characterKnob", v.characterKnob().getBounds(), { 179, 390, 143, 108 } },
        { "generateButton", v.generateButton().getBounds(), { 18, 506, 310, 52 } },
        { "prevButton", v.prevButton().getBounds(), { 18, 564, 44, 30 } },
        { "mutateButton", v.mutateButton().getBounds(), { 68, 564, 210, 30 } },
        { "nextButton", v.nextButton().getBounds(), { 284, 564, 44, 30 } },
        { "soundLabel", v.soundLabel().getBounds(), { 18, 594, 310, 24 } },
        { "blendPad", v.blendPad().getBounds(), { 344, 230, 330, 410 } },
        { "waveDisplay", v.waveDisplay().getBounds(), { 690, 230, 372, 88 } },
        { "advancedPanel", v.advancedPanel().getBounds(), { 344, 230, 718, 410 } },
        { "playRowArea", v.playRowArea(), { 18, 650, 1044, 24 } },
        { "chainToggle", v.chainToggle().getBounds(), { 978, 649, 84, 26 } },
        { "patternsLabelArea", v.patternsLabelArea(), { 742, 650, 90, 24 } },
        { "previewButton", v.previewButton().getBounds(), { 18, 678, 150, 54 } },
        { "loopTile", v.loopTile().getBounds(), { 180, 678, 210, 54 } },
        { "oneShotTile", v.oneShotTile().getBounds(), { 402, 678, 210, 54 } },
        { "advancedButton", v.advancedButton().getBounds(), { 942, 678, 120, 54 } },
        { "statusLabel", v.statusLabel().getBounds(), { 624, 678, 306, 54 } },
        // Inside the advanced panel, in its own coordinates.
        { "rateLabel", v.rateLabel().getBounds(), { 14, 364, 100, 36 } },
        { "rateBox", v.rateBox().getBounds(), { 122, 367, 120, 30 } },
        { "fusionLabel", v.fusionLabel().getBounds(), { 272, 364, 100, 36 } },
        { "fusionBox", v.fusionBox().getBounds(), { 380, 367, 120, 30 } },
    };

    // Slots are 252 wide with gaps of 12, so the last one ends at 810 + 252 = 1062, the right
    // margin.
    const int slotX[] = { 18, 282, 546, 810 };
    for (int i = 0; i < 4; ++i)
        placements.push_back ({ "sample slot " + std::to_string (i), v.sampleSlot (i).getBounds(), { slotX[i], 86, 252, 108 } });

    // The first eight types form two rows of four, using integer division for the row. Type 5 is
    // column 1, row 1: x = 18 + 78 = 96, y = 270 + 39 = 309.
    for (int j = 0; j < 8; ++j)
        placements.push_back ({ "type " + std::to_string (j), v.typeButton (j).getBounds(), { 18 + 78 * (j % 4), 270 + 39 * (j / 4), 73, 34 } });
    // The last five types share one row of narrower buttons. Type 12 starts at 18 + 63 * 4 = 270
    // and ends at 328, level with the right edge of GENERATE.
    for (int j = 8; j < 13; ++j)
        placements.push_back ({ "type " + std::to_string (j), v.typeButton (j).getBounds(), { 18 + 63 * (j - 8), 352, 58, 34 } });

    const int patternX[] = { 836, 870, 904, 938 };
    for (int j = 0; j < 4; ++j)
        placements.push_back ({ "pattern " + std::to_string (j), v.patternButton (j).getBounds(), { patternX[j], 650, 30, 24 } });

    ASSERT_EQ (v.mainKnobs().size(), 10u);
    // Two rows of five. Knob 7 is column 2, row 1, so it sits at x = 692 + 148 = 840, y = 330 +
    // 157 = 487.
    for (int j = 0; j < 10; ++j)
        placements.push_back ({ "main knob " + std::to_string (j), v.mainKnobs()[(size_t) j]->getBounds(),
                                { 692 + 74 * (j % 5), 330 + 157 * (j / 5), 70, 149 } });

    ASSERT_EQ (v.advancedKnobs().size(), 14u);
    // Two rows of seven in the panel's own coordinates. Knob 13 lies at x = 604, y = 205 and ends
    // at y = 359, just above the rate and fusion row at 364.
    for (int j = 0; j < 14; ++j)
        placements.push_back ({ "advanced knob " + std::to_string (j), v.advancedKnobs()[(size_t) j]->getBounds(),
                                { 16 + 98 * (j % 7), 41 + 164 * (j / 7), 94, 154 } });

    expectPlacements (placements);
}

TEST_F (ViewTest, TheLayoutStaysWhateverTheWindowSize)
{
    const auto before = inspect().generateButton().getBounds();
    for (const int width : { 810, 1000, 1555, 2160 })
    {
        // The height keeps the design's proportions, 1080 / 750 = 1.44; a width of 2160 gives
        // 1500.
        editor->setSize (width, juce::roundToInt (width / 1.44));
        // getBounds leaves out a component's transform, so the view may be drawn larger or smaller
        // while these numbers stay the same.
        EXPECT_EQ (view().getBounds(), Rect (0, 0, 1080, 750)) << width;
        EXPECT_EQ (inspect().generateButton().getBounds(), before) << width;
        EXPECT_EQ (inspect().mainKnobs().back()->getBounds(), Rect (692 + 74 * 4, 330 + 157, 70, 149)) << width;
    }
}

TEST (PrismKilnViewTexture, IsTheSeededStreakPatternMadeOnceForAllViews)
{
    const auto& shared = PrismKilnView::sharedNoiseTexture();
    // Comparing addresses shows that both calls hand out one image, not two equal copies.
    EXPECT_EQ (&shared, &PrismKilnView::sharedNoiseTexture());
    ASSERT_EQ (shared.getWidth(), 256);
    ASSERT_EQ (shared.getHeight(), 256);
    EXPECT_EQ (shared.getFormat(), juce::Image::ARGB);

    // The first row, worked out here from the seed alone.
    juce::Random random (24301);
    // The draw order is part of the pattern: the row's offset takes the first random number and
    // the filter the next 512. Drawing in another order gives different pixels.
    const float offset = (random.nextFloat() - 0.5f) * 0.9f;
    float s = 0.0f, values[256];
    // The first 256 steps are discarded so that the filter forgets its start at zero; its weight
    // has shrunk to 0.93 to the power of 256 by then.
    for (int k = 0; k < 512; ++k)
    {
        s = (random.nextFloat() - 0.5f) * 0.07f + 0.93f * s;
        if (k >= 256)
            values[k - 256] = s;
    }

    int light = 0, shade = 0;
    for (int x = 0; x < 256; ++x)
    {
        const float v = juce::jlimit (-1.0f, 1.0f, 6.0f * values[x] + offset);
        // The sign picks white or black and the size sets the opacity. For v = 0.5 the alpha is
        // 0.0275, which becomes byte 7; for v = -1 it is 0.07, byte 18.
        const float alpha = v > 0.0f ? 0.055f * v : -0.07f * v;
        const int alphaByte = juce::roundToInt (alpha * 255.0f);
        const auto pixel = shared.getPixelAt (x, 0);
        EXPECT_EQ (pixel.getAlpha(), alphaByte) << x;
        // A pixel whose alpha rounds to 0 keeps no colour in a premultiplied ARGB image, so red is
        // compared only where something is visible.
        if (alphaByte > 0)
        {
            EXPECT_EQ (pixel.getRed(), v > 0.0f ? 255 : 0) << x;
        }
        (v > 0.0f ? light : shade) += 1;
    }
    EXPECT_GT (light + shade, 0);

    // A second texture made afresh is the same, pixel for pixel, and never brighter than the
    // extremes allow: white at byte 14, black at byte 18.
    const auto again = PrismKilnView::createNoiseTexture();
    // Steps of 17 sample 16 rows, from 0 to 255, so the first and last rows are both included.
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; ++x)
        {
            const auto a = again.getPixelAt (x, y), b = shared.getPixelAt (x, y);
            // An assert here, since one differing pixel usually means many; the test stops at the
            // first.
            ASSERT_EQ (a.getARGB(), b.getARGB()) << x << ", " << y;
            ASSERT_LE (a.getAlpha(), a.getRed() == 255 ? 14 : 18) << x << ", " << y;
        }
}
