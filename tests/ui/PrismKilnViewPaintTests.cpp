#include "ViewTestSupport.h"

#include "support/AudioFixtures.h"

#include <cmath>

using viewtest::ViewTest;

namespace
{
constexpr juce::uint32 viewGrey = 0xffd9dcdf;

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

/** The view's grey with the shared texture's pixel laid over it at the tiling opacity. */
juce::Colour texturedBackground (int x, int y)
{
    const auto t = PrismKilnView::sharedNoiseTexture().getPixelAt (x % 256, y % 256);
    const float a = t.getFloatAlpha() * 0.35f;
    const juce::Colour grey (viewGrey);
    auto mix = [a] (juce::uint8 under, juce::uint8 over) { return (juce::uint8) std::lround (under * (1.0f - a) + over * a); };
    return juce::Colour (mix (grey.getRed(), t.getRed()), mix (grey.getGreen(), t.getGreen()), mix (grey.getBlue(), t.getBlue()));
}

int brightness (juce::Colour c)
{
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
}
} // namespace

class ViewPaint : public ViewTest
{
protected:
    /** The whole editor as the host would show it, at its present size. */
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    /** A probe in view coordinates, taken from an editor picture at `scale`. */
    static juce::Colour probe (const juce::Image& image, float scale, int x, int y)
    {
        return image.getPixelAt (juce::roundToInt ((float) x * scale + scale / 2.0f - 0.5f),
                                 juce::roundToInt ((float) y * scale + scale / 2.0f - 0.5f));
    }
};

TEST_F (ViewPaint, TheWholeWindowAtScaleOneAndTwo)
{
    const int type = (int) rawValue ("type");
    const int offType = type == 0 ? 1 : 0;

    struct Case { float scale; const char* file; int tolerance; };
    for (const auto& c : { Case { 1.0f, "editor-scale-1", 2 }, Case { 2.0f, "editor-scale-2", 6 } })
    {
        editor->setSize (juce::roundToInt (1080 * c.scale), juce::roundToInt (750 * c.scale));
        const auto image = snapshot();
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1080 * c.scale));
        uitest::saveArtefact (image, c.file);

        // The brushed grey in the left margin and under the slots, away from every text.
        for (const auto& [x, y] : { std::pair { 9, 300 }, std::pair { 1070, 420 }, std::pair { 600, 200 } })
            EXPECT_LE (channelDistance (probe (image, c.scale, x, y), texturedBackground (x, y)), c.tolerance)
                << c.scale << ": " << x << ", " << y << " is " << probe (image, c.scale, x, y).toDisplayString (true);

        // The bevel: light along the top, shade along the bottom.
        EXPECT_GT (brightness (image.getPixelAt (500, 0)), brightness (probe (image, c.scale, 500, 4)) + 5) << c.scale;
        EXPECT_LT (brightness (image.getPixelAt (500, image.getHeight() - 1)), brightness (probe (image, c.scale, 500, 745)) - 5)
            << c.scale;

        // GENERATE is the orange hero pill, the chosen type orange, another type a dark pill;
        // each probed beside its text.
        EXPECT_LE (channelDistance (probe (image, c.scale, 26, 532), juce::Colour (0xffff6a13)), c.tolerance) << c.scale;
        const auto on = inspect().typeButton (type).getBounds(), off = inspect().typeButton (offType).getBounds();
        EXPECT_LE (channelDistance (probe (image, c.scale, on.getX() + 4, on.getCentreY() + 6), juce::Colour (0xffff6a13)), c.tolerance)
            << c.scale;
        EXPECT_LT (brightness (probe (image, c.scale, off.getX() + 4, off.getCentreY() + 6)), 0x40) << c.scale;

        // The pad's field is dark wherever no glow or dot reaches.
        EXPECT_LT (brightness (probe (image, c.scale, 344 + 60, 230 + 320)), 0x40) << c.scale;
    }
}

TEST_F (ViewPaint, TheAdvancedPanelCardLiesOverThePad)
{
    viewtest::click (inspect().advancedButton());
    ASSERT_TRUE (inspect().advancedPanel().isVisible());

    const auto image = snapshot();
    uitest::saveArtefact (image, "editor-advanced-panel");

    // The light card in its margin, left of the first knob and under the title.
    for (const auto& [x, y] : { std::pair { 344 + 7, 230 + 200 }, std::pair { 344 + 400, 230 + 36 }, std::pair { 344 + 710, 230 + 300 } })
        EXPECT_LE (channelDistance (image.getPixelAt (x, y), juce::Colour (0xfff9fafb)), 1) << x << ", " << y;

    // Its orange edge, half transparent over the view's grey.
    const auto edge = image.getPixelAt (344 + 300, 230);
    EXPECT_GT (edge.getRed(), edge.getBlue() + 40) << edge.toDisplayString (true);
}

TEST_F (ViewPaint, OnlySlotTwoLoadedLightsItsCorner)
{
    const auto padProbe = [this] {
        view().timerCallback();
        return snapshot().getPixelAt (344 + 300, 230 + 70); // below the top-right badge of slot 2
    };
    const auto unlit = padProbe();

    fixtures::TempFolder folder;
    const auto file = folder.file ("tone.wav");
    fixtures::writeAudioFile (file, { fixtures::harmonicTone (220.0, 44100.0, 44100, 12) }, 44100.0);
    juce::String status;
    ASSERT_TRUE (processor->loadSampleIntoSlot (1, file, status)) << status;

    const auto lit = padProbe();
    uitest::saveArtefact (snapshot(), "editor-slot-2-loaded");

    EXPECT_LT (brightness (unlit), 0x30) << unlit.toDisplayString (true);
    EXPECT_GT (brightness (lit), brightness (unlit) + 0x30) << lit.toDisplayString (true);
    // Slot 2's colour is a neutral grey: the glow is not tinted orange.
    EXPECT_LE (std::abs (lit.getRed() - lit.getBlue()), 24) << lit.toDisplayString (true);
}
