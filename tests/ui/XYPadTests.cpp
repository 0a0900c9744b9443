#include "ui/XYPad.h"

#include "ControlTestSupport.h"
#include "support/ParameterEventCounter.h"
#include "support/ProcessorTestSupport.h"
#include "ui/DrawingHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace controls;

namespace
{
constexpr juce::uint32 accent = 0xffff7a1a;

// At the view's size of 330 × 410 the field is (16, 16, 298, 378).
constexpr float fieldWidth = 298.0f, fieldHeight = 378.0f;

// Each slot's badge (its top-left corner) and the box of its percentage, in pad pixels.
const juce::Point<int> badges[4] = { { 24, 24 }, { 286, 24 }, { 24, 366 }, { 286, 366 } };
const juce::Rectangle<int> percentBoxes[4] = { { 48, 24, 36, 20 }, { 246, 24, 36, 20 },
                                               { 48, 366, 36, 20 }, { 246, 366, 36, 20 } };

// Inside each badge, 6 pixels left of its centre: clear of the digit.
juce::Colour badgeFill (const juce::Image& image, int slot)
{
    return image.getPixelAt (badges[slot].x + 4, badges[slot].y + 10);
}

/** Pixels of the light percentage text: every channel bright, which no glow over the dark field is. */
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            count += (c.getRed() > 170 && c.getGreen() > 170 && c.getBlue() > 170) ? 1 : 0;
        }

    return count;
}

struct XYPadTest : ::testing::Test
{
    void SetUp() override
    {
        processor = makeProcessor();
        tickHistory (*processor);
        pad = std::make_unique<ui::XYPad> (*processor);
        pad->setSize (330, 410);
    }

    void press (juce::Point<float> p)
    {
        pad->mouseDown (mouseAt (*pad, p));
        pad->mouseUp (mouseAt (*pad, p));
    }

    void place (float dotX, float dotY, float liveX, float liveY)
    {
        parameter (*processor, ParameterIDs::morphX).setValueNotifyingHost (dotX);
        parameter (*processor, ParameterIDs::morphY).setValueNotifyingHost (dotY);
        processor->engine.liveBlendX.store (liveX);
        processor->engine.liveBlendY.store (liveY);
    }

    float x() { return parameter (*processor, ParameterIDs::morphX).getValue(); }
    float y() { return parameter (*processor, ParameterIDs::morphY).getValue(); }

    std::unique_ptr<PrismKilnAudioProcessor> processor;
    std::unique_ptr<ui::XYPad> pad;
};
} // namespace

TEST_F (XYPadTest, APressSetsTheFieldPositionClampedToTheField)
{
    struct Case { juce::Point<float> at; float x, y; };
    const Case cases[] = {
        { { 165.0f, 205.0f }, 0.5f, 0.5f },
        { { 16.0f + 0.25f * fieldWidth, 16.0f + 0.75f * fieldHeight }, 0.25f, 0.75f },
        { { 16.0f, 16.0f }, 0.0f, 0.0f },
        { { 5.0f, 5.0f }, 0.0f, 0.0f },          // inside the inset, top left
        { { 314.0f, 394.0f }, 1.0f, 1.0f },
        { { 325.0f, 205.0f }, 1.0f, 0.5f },      // right of the field
        { { 165.0f, 405.0f }, 0.5f, 1.0f },      // below it
        { { -60.0f, 900.0f }, 0.0f, 1.0f },      // outside the pad altogether
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        press (c.at);
        EXPECT_FLOAT_EQ (x(), c.x);
        EXPECT_FLOAT_EQ (y(), c.y);
    }
}

TEST_F (XYPadTest, TheDotSitsAtTheMappedPositionOfTheParameters)
{
    struct Case { float x, y; int px, py; };
    const Case cases[] = { { 0.5f, 0.5f, 165, 205 }, { 0.25f, 0.75f, 90, 299 }, { 0.0f, 1.0f, 16, 394 } };

    for (const auto& c : cases)
    {
        place (c.x, c.y, c.x, c.y);
        const auto image = render (*pad);
        EXPECT_EQ (image.getPixelAt (c.px, c.py), juce::Colour (accent)) << c.px << ", " << c.py;
        EXPECT_EQ (image.getPixelAt (c.px - 2, c.py - 2), juce::Colour (accent));
        // 7 pixels out the metal dot shows, not the accent centre.
        EXPECT_NE (image.getPixelAt (c.px + 7, c.py), juce::Colour (accent));
    }
}

TEST_F (XYPadTest, EachPressOpensAndClosesOneGesturePerParameter)
{
    ParameterEventCounter countX (parameter (*processor, ParameterIDs::morphX));
    ParameterEventCounter countY (parameter (*processor, ParameterIDs::morphY));

    pad->mouseDown (mouseAt (*pad, { 100.0f, 100.0f }));
    pad->mouseDrag (mouseAt (*pad, { 500.0f, -100.0f }));
    EXPECT_FLOAT_EQ (x(), 1.0f);
    EXPECT_FLOAT_EQ (y(), 0.0f);
    pad->mouseDrag (mouseAt (*pad, { -20.0f, 600.0f }));
    EXPECT_FLOAT_EQ (x(), 0.0f);
    EXPECT_FLOAT_EQ (y(), 1.0f);
    EXPECT_EQ (countX.ends, 0);
    pad->mouseUp (mouseAt (*pad, { -20.0f, 600.0f }));

    for (auto* counter : { &countX, &countY })
    {
        EXPECT_EQ (counter->begins, 1);
        EXPECT_EQ (counter->ends, 1);
        EXPECT_EQ (counter->values, 3);
    }

    press ({ 40.0f, 40.0f });
    EXPECT_EQ (countX.begins, 2);
    EXPECT_EQ (countY.ends, 2);
}

TEST_F (XYPadTest, ADoubleClickCentresWithoutAGesture)
{
    press ({ 40.0f, 300.0f });
    ParameterEventCounter countX (parameter (*processor, ParameterIDs::morphX));
    ParameterEventCounter countY (parameter (*processor, ParameterIDs::morphY));

    pad->mouseDoubleClick (mouseAt (*pad, { 40.0f, 300.0f }, {}, 2));

    EXPECT_FLOAT_EQ (x(), 0.5f);
    EXPECT_FLOAT_EQ (y(), 0.5f);
    for (auto* counter : { &countX, &countY })
    {
        EXPECT_EQ (counter->values, 1);
        EXPECT_EQ (counter->begins, 0);
        EXPECT_EQ (counter->ends, 0);
    }

    processor->engine.liveBlendX.store (0.5f);
    processor->engine.liveBlendY.store (0.5f);
    EXPECT_EQ (render (*pad).getPixelAt (165, 205), juce::Colour (accent));
}

TEST_F (XYPadTest, APadDestroyedMidDragClosesOnlyTheGesturesItOpened)
{
    struct Case { bool pressed; int expected; };

    for (const auto& c : { Case { true, 1 }, Case { false, 0 } })
    {
        SCOPED_TRACE (c.pressed ? "mid-drag" : "idle");
        auto doomed = std::make_unique<ui::XYPad> (*processor);
        doomed->setSize (330, 410);
        ParameterEventCounter countX (parameter (*processor, ParameterIDs::morphX));
        ParameterEventCounter countY (parameter (*processor, ParameterIDs::morphY));

        if (c.pressed)
        {
            doomed->mouseDown (mouseAt (*doomed, { 100.0f, 100.0f }));
            doomed->mouseDrag (mouseAt (*doomed, { 120.0f, 90.0f }));
        }

        const auto stepsBefore = undoSteps (*processor);
        doomed.reset();

        for (auto* counter : { &countX, &countY })
        {
            EXPECT_EQ (counter->begins, c.expected);
            EXPECT_EQ (counter->ends, c.expected);
        }

        // With the gestures closed, the history keeps recording.
        setRealValue (*processor, ParameterIDs::echo, c.pressed ? 0.3f : 0.7f);
        tickHistory (*processor);
        EXPECT_EQ (undoSteps (*processor), stepsBefore + 1);
    }
}

TEST_F (XYPadTest, AFieldWithoutExtentLeavesThatAxisAlone)
{
    // The press is followed by a drag 3 pixels right and down; the drag's position is the last written.
    struct Case { int w, h; juce::Point<float> at; float x, y; };
    const Case cases[] = {
        { 32, 100, { 16.0f, 50.0f }, 0.3f, 37.0f / 68.0f },   // no width: "morphX" keeps 0.3
        { 100, 20, { 66.0f, 16.0f }, 53.0f / 68.0f, 0.3f },   // no height: "morphY" keeps 0.3
        { 0, 0, { 0.0f, 0.0f }, 0.3f, 0.3f },
        { 10, 10, { 40.0f, -5.0f }, 0.3f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        place (0.3f, 0.3f, 0.5f, 0.5f);
        pad->setSize (c.w, c.h);
        pad->mouseDown (mouseAt (*pad, c.at));
        pad->mouseDrag (mouseAt (*pad, c.at.translated (3.0f, 3.0f)));
        pad->mouseUp (mouseAt (*pad, c.at));

        EXPECT_FALSE (std::isnan (x()));
        EXPECT_FALSE (std::isnan (y()));
        EXPECT_FLOAT_EQ (x(), c.x);
        EXPECT_FLOAT_EQ (y(), c.y);

        // Painting a pad this small draws what fits and nothing else.
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        pad->paint (g);
    }
}

TEST_F (XYPadTest, WithNoSampleEveryBadgeIsDimAndNoPercentageShows)
{
    const auto image = render (*pad);

    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE (slot);
        EXPECT_NE (badgeFill (image, slot), ui::slotColour (slot));
        EXPECT_EQ (inkIn (image, percentBoxes[slot]), 0);
    }
}

TEST_F (XYPadTest, OnlySlotTwoLoadedShowsItsFullWeightWhereverTheDotStands)
{
    loadTone (*processor, 1, 220.0, 8);

    for (const auto& at : { juce::Point<float> (0.0f, 1.0f), juce::Point<float> (0.9f, 0.2f) })
    {
        place (at.x, at.y, at.x, at.y);
        const auto image = render (*pad);

        EXPECT_EQ (badgeFill (image, 1), ui::slotColour (1));
        EXPECT_GT (inkIn (image, percentBoxes[1]), 10);

        for (int slot : { 0, 2, 3 })
        {
            EXPECT_NE (badgeFill (image, slot), ui::slotColour (slot));
            EXPECT_EQ (inkIn (image, percentBoxes[slot]), 0);
        }
    }
}

TEST_F (XYPadTest, EachCornerGlowsAtItsSlotsWeightOrFaintlyWhenEmpty)
{
    const juce::Rectangle<float> field { 16.0f, 16.0f, fieldWidth, fieldHeight };
    const juce::Point<float> corners[4] = { field.getTopLeft(), field.getTopRight(),
                                            field.getBottomLeft(), field.getBottomRight() };

    juce::Image panelOnly (juce::Image::ARGB, 330, 410, true);
    {
        juce::Graphics g (panelOnly);
        ui::drawPanel (g, field, 10.0f);
    }

    /** The field's panel under the four glows, each fading from its corner to nothing at
        0.85 × the field's width, laid on in slot order. */
    auto expectedAt = [&] (juce::Point<float> p, const float (&glows)[4])
    {
        auto colour = panelOnly.getPixelAt ((int) p.x, (int) p.y);

        for (int i = 0; i < 4; ++i)
        {
            const auto reach = juce::jmax (0.0f, 1.0f - p.getDistanceFrom (corners[i]) / (0.85f * fieldWidth));
            colour = colour.interpolatedWith (ui::slotColour (i), glows[i] * reach);
        }

        return colour;
    };

    // Clear of the grid, the badges, the percentages and the dot's halo.
    const juce::Point<float> probes[] = { { 300.0f, 60.0f }, { 250.0f, 160.0f }, { 120.0f, 60.0f },
                                          { 60.0f, 340.0f }, { 280.0f, 340.0f } };

    // Empty, every corner glows at 0.05. As the only slot loaded, slot 2 weighs 1 wherever the
    // blend stands, so it glows at 0.55 + 0.15 and the empty ones stay at 0.05.
    struct Case { bool loadSlotTwo; float glows[4]; };
    const Case cases[] = { { false, { 0.05f, 0.05f, 0.05f, 0.05f } }, { true, { 0.05f, 0.7f, 0.05f, 0.05f } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.loadSlotTwo ? "slot 2 loaded" : "empty");

        if (c.loadSlotTwo)
            loadTone (*processor, 1, 220.0, 8);

        place (0.5f, 0.5f, 0.5f, 0.5f);
        const auto image = render (*pad);

        for (const auto& p : probes)
        {
            SCOPED_TRACE (p.toString());
            const auto shown = image.getPixelAt ((int) p.x, (int) p.y);
            const auto expected = expectedAt (p, c.glows);
            EXPECT_NEAR (shown.getRed(), expected.getRed(), 2);
            EXPECT_NEAR (shown.getGreen(), expected.getGreen(), 2);
            EXPECT_NEAR (shown.getBlue(), expected.getBlue(), 2);
        }
    }
}

TEST_F (XYPadTest, GlowsAndPercentagesFollowTheLiveBlendNotTheDot)
{
    loadTone (*processor, 0, 220.0, 8);
    loadTone (*processor, 1, 330.0, 8);

    // Probes on the field's left and right edges, well away from badges, dot and live ring.
    const juce::Point<int> leftGlow { 22, 90 }, rightGlow { 307, 90 };
    auto regionsOf = [&] (const juce::Image& image)
    {
        return std::vector<juce::Colour> { image.getPixelAt (leftGlow.x, leftGlow.y),
                                           image.getPixelAt (rightGlow.x, rightGlow.y) };
    };

    place (0.0f, 0.5f, 1.0f, 0.5f);
    const auto liveRight = render (*pad);
    place (1.0f, 0.5f, 1.0f, 0.5f);
    const auto liveRightDotMoved = render (*pad);
    place (0.0f, 0.5f, 0.0f, 0.5f);
    const auto liveLeft = render (*pad);

    // The dot moved across the pad, the live blend did not: glows and percentages stay put.
    EXPECT_EQ (regionsOf (liveRight), regionsOf (liveRightDotMoved));
    for (int slot : { 0, 1 })
        EXPECT_EQ (inkIn (liveRight, percentBoxes[slot]), inkIn (liveRightDotMoved, percentBoxes[slot]));

    // "0%" beside slot 1 and "100%" beside slot 2 while the engine plays slot 2, and the other
    // way round when it plays slot 1.
    EXPECT_LT (inkIn (liveRight, percentBoxes[0]), inkIn (liveRight, percentBoxes[1]));
    EXPECT_GT (inkIn (liveLeft, percentBoxes[0]), inkIn (liveLeft, percentBoxes[1]));

    // Slot 1 (orange) glows brighter on the left when the live blend leans on it.
    EXPECT_GT (liveLeft.getPixelAt (leftGlow.x, leftGlow.y).getRed(),
               liveRight.getPixelAt (leftGlow.x, leftGlow.y).getRed() + 20);
    EXPECT_GT (liveRight.getPixelAt (rightGlow.x, rightGlow.y).getBlue(),
               liveLeft.getPixelAt (rightGlow.x, rightGlow.y).getBlue() + 20);
}

TEST_F (XYPadTest, IsKeptAsAPicture)
{
    loadTone (*processor, 0, 220.0, 8);
    loadTone (*processor, 2, 330.0, 4);
    place (0.3f, 0.4f, 0.45f, 0.62f);

    keepArtefact (render (*pad), "blend-pad");
    keepArtefact (render (*pad, 2.0f), "blend-pad@2x");
    EXPECT_EQ (render (*pad).getPixelAt (16 + (int) (0.3f * fieldWidth), 16 + (int) (0.4f * fieldHeight)),
               juce::Colour (accent));
}

TEST_F (XYPadTest, AKeptFieldFollowsEveryChangeItIsDrawnFrom)
{
    // The field (body, panel, glows, grid) is kept as a picture between paints. A pad that has
    // painted before a change must show what a new pad shows after it, and the change shows.
    loadTone (*processor, 0, 220.0, 8);
    place (0.5f, 0.5f, 0.0f, 0.5f);

    struct Case
    {
        const char* change;
        std::function<void()> apply;
        float scale;
        juce::Point<int> changedAt; // a pixel that must differ from before the change
    };
    const Case cases[] = {
        { "slot 3 loaded", [&] { loadTone (*processor, 2, 330.0, 4); }, 1.0f, { 60, 340 } },
        { "the live blend moved", [&] { place (0.5f, 0.5f, 0.3f, 0.2f); }, 1.0f, { 22, 90 } },
        { "only the dot moved", [&] { place (0.2f, 0.8f, 0.3f, 0.2f); }, 1.0f, { 16 + (int) (0.2f * fieldWidth), 16 + (int) (0.8f * fieldHeight) } },
        { "the pad resized", [&] { pad->setSize (300, 380); }, 1.0f, { 290, 30 } },
        { "drawn at twice the scale", [] {}, 2.0f, { -1, -1 } },
        { "slot 3 emptied, at twice the scale", [&] { processor->clearSampleSlot (2); }, 2.0f, { 120, 680 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto before = render (*pad, c.scale);
        c.apply();
        const auto after = render (*pad, c.scale);

        ui::XYPad fresh (*processor);
        fresh.setSize (pad->getWidth(), pad->getHeight());
        const auto expected = render (fresh, c.scale);

        ASSERT_EQ (after.getBounds(), expected.getBounds());
        int differing = 0;
        for (int y = 0; y < after.getHeight(); ++y)
            for (int x = 0; x < after.getWidth(); ++x)
                differing += after.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);

        if (c.changedAt.x >= 0)
        {
            EXPECT_NE (after.getPixelAt (c.changedAt.x, c.changedAt.y), before.getPixelAt (c.changedAt.x, c.changedAt.y));
        }
    }
}
