/*
 * Places the view's controls and paints the backdrop, titles and captions around them. resized()
 * cuts the bounds into strips, hands them to the layout helpers by value and stores the rectangles
 * of the painted texts; paint() draws into those stored rectangles, so a title moves with its
 * strip and is right only after a layout. The brushed background is rendered into a cached image
 * that is rebuilt when its size in device pixels changes, and otherwise just copied to the screen.
 * Its grain is a tile generated from a fixed seed and shared by all views.
 */
#include "ui/PrismKilnView.h"

#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <algorithm>

namespace
{
using namespace ui::palette;

// The view's own grey under the brushed texture, and the advanced panel's light card.
constexpr juce::uint32 background = 0xffd9dcdf;
constexpr juce::uint32 panelColour = 0xfff9fafb;

// Side of the square tile in pixels, and also the number of warm-up steps the row filter in
// createNoiseTexture() runs before its output is kept.
constexpr int noiseSize = 256;
// A fixed seed gives the same grain on each run.
constexpr int noiseSeed = 24301;
// Multiplies the alpha already in the tile: its strongest white, 14 of 255, ends up near 5 of 255.
constexpr float noiseOpacity = 0.35f;

/** Cuts `width` off the right of `row` and leaves `gap` more before what remains. */
juce::Rectangle<int> takeRight (juce::Rectangle<int>& row, int width, int gap = 0)
{
    // removeFromRight takes no more than the row still has, so a row that is too short yields
    // narrower or empty pieces, not negative widths.
    auto piece = row.removeFromRight (width);
    row.removeFromRight (gap);
    return piece;
}

// The mirror of takeRight. The gap is cut after the last piece too, where it takes at most what is
// left.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& row, int width, int gap = 0)
{
    auto piece = row.removeFromLeft (width);
    row.removeFromLeft (gap);
    return piece;
}

// Turns an opacity into the byte that withAlpha takes. The ends are cut off before the cast, which
// would otherwise wrap values outside 0 to 255; in between it rounds, so 0.055 gives 14.025 and
// thus 14.
juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}
} // namespace

//==============================================================================
void PrismKilnView::resized()
{
    // The fixed strips are cut from top and bottom first, and the two columns share the height
    // that remains, the view's height less 316. The left column with its title needs 412, so below
    // a height of 728 its lowest rows shrink first, starting with the sound label.
    auto content = getLocalBounds().reduced (18, 14);

    headerArea = content.removeFromTop (40);
    layoutHeader (headerArea.reduced (0, 5));
    content.removeFromTop (8);

    samplesRowArea = content.removeFromTop (24);
    layoutSamplesRow (samplesRowArea, content.removeFromTop (108));
    content.removeFromTop (12);

    auto playStrip = content.removeFromBottom (86);
    content.removeFromBottom (10);

    // The type buttons in layoutStyleColumn() step by distances that fit a width of 310; change
    // the two together.
    auto left = content.removeFromLeft (310);
    content.removeFromLeft (16);
    auto right = content;
    styleHeaderArea = left.removeFromTop (24);
    shapeHeaderArea = right.removeFromTop (24);

    layoutStyleColumn (left);
    layoutShapeColumn (right);
    layoutPlayStrip (playStrip);
}

// Works from right to left, so a wider control pushes those placed after it to the left. The name
// and subtitle are painted from the left edge of the same area.
void PrismKilnView::layoutHeader (juce::Rectangle<int> row)
{
    keyLockToggle.setBounds (takeRight (row, 124, 10));
    scaleBox.setBounds (takeRight (row, 128, 6));
    keyBox.setBounds (takeRight (row, 64));
    // paintHeader() draws this caption from 38 to 4 pixels left of the key box, inside this gap.
    row.removeFromRight (52); // the "KEY" caption
    syncToggle.setBounds (takeRight (row, 76, 8));
    bpmSlider.setBounds (takeRight (row, 110));
    // Slider and label share one place; pollTempo() shows one and hides the other, depending on
    // whether the host gives the tempo.
    bpmLabel.setBounds (bpmSlider.getBounds());
}

void PrismKilnView::layoutSamplesRow (juce::Rectangle<int> row, juce::Rectangle<int> slotRow)
{
    historyBar.setBounds (row.removeFromRight (214));
    const auto bar = historyBar.getBounds();
    // Chained leftwards from the history bar: 86 back and 76 wide leaves 10 between them, as 134
    // and 124 do for the slice button below.
    linkToggle.setBounds (bar.getX() - 86, bar.getY() - 2, 76, bar.getHeight() + 4);
    const auto link = linkToggle.getBounds();
    sliceButton.setBounds (link.getX() - 134, link.getY() + 1, 124, link.getHeight() - 2);

    constexpr int slotGap = 12;
    // Four slots have three gaps between them. A row of 1000 gives (1000 - 36) / 4 = 241; a
    // remainder of up to 3 pixels stays free at the right.
    const int slotWidth = (slotRow.getWidth() - 3 * slotGap) / 4;
    for (auto& slot : sampleSlots)
        slot->setBounds (takeLeft (slotRow, slotWidth, slotGap));
}

void PrismKilnView::layoutStyleColumn (juce::Rectangle<int> column)
{
    auto styleRow = column.removeFromTop (34);
    surpriseButton.setBounds (takeRight (styleRow, 112, 6));
    styleBox.setBounds (styleRow);
    column.removeFromTop (6);

    // Two rows of four melodic types over one row of the five drum types.
    auto typeBlock = column.removeFromTop (116);
    // At a width of 310 this is 295 / 4 = 73, and the step of 78 below adds a gap of 5. Button 6
    // lands in column 2 of the second row, at x + 156 and y + 39.
    const int melodicWidth = (typeBlock.getWidth() - 15) / 4;
    for (int j = 0; j < 8; ++j)
        typeButtons[j].setBounds (typeBlock.getX() + 78 * (j % 4), typeBlock.getY() + 39 * (j / 4), melodicWidth, 34);

    const auto drumRow = typeBlock.removeFromBottom (34);
    // 290 / 5 = 58, with a step of 63 again leaving 5; the fifth button ends at 4 * 63 + 58 = 310,
    // flush with the column.
    const int drumWidth = (drumRow.getWidth() - 20) / 5;
    for (int j = 8; j < numTypes; ++j)
        typeButtons[j].setBounds (drumRow.getX() + 63 * (j - 8), drumRow.getY(), drumWidth, 34);
    column.removeFromTop (4);

    auto knobRow = column.removeFromTop (108);
    energyKnob->setBounds (knobRow.removeFromLeft (knobRow.getWidth() / 2).reduced (6, 0));
    characterKnob->setBounds (knobRow.reduced (6, 0));
    column.removeFromTop (8);

    generateButton.setBounds (column.removeFromTop (52));
    column.removeFromTop (6);

    auto seedRow = column.removeFromTop (30);
    prevButton.setBounds (takeLeft (seedRow, 44, 6));
    nextButton.setBounds (takeRight (seedRow, 44, 6));
    // Gets what the two arrow buttons leave, so it must be placed after both.
    mutateButton.setBounds (seedRow);
    soundLabel.setBounds (column.removeFromTop (24));
}

void PrismKilnView::layoutShapeColumn (juce::Rectangle<int> column)
{
    // The panel covers the same area as the pad, wave display and main knobs, and is shown over
    // them by the Advanced button. Its bounds must be set before layoutAdvancedPanel(), which
    // reads them.
    advancedPanel.setBounds (column);
    layoutAdvancedPanel();

    // The pad takes the full column height; its width stops at 330 and never exceeds that height,
    // so it does not become wider than tall.
    const int padWidth = std::min ({ 330, column.getHeight(), column.getWidth() });
    blendPad.setBounds (takeLeft (column, padWidth, 16));
    waveDisplay.setBounds (column.removeFromTop (88));
    column.removeFromTop (8);

    // A grid of 5 x 2 cells; each knob is its cell less 2 left and right, 4 top and bottom.
    const int cellWidth = column.getWidth() / 5, cellHeight = column.getHeight() / 2;
    // Index 7 goes to column 7 % 5 = 2 and row 7 / 5 = 1. The grid has room for ten knobs; an
    // eleventh would start a third row below the column.
    for (int j = 0; j < (int) mainKnobs.size(); ++j)
        mainKnobs[(size_t) j]->setBounds (juce::Rectangle<int> (column.getX() + cellWidth * (j % 5), column.getY() + cellHeight * (j / 5),
                                                                cellWidth, cellHeight)
                                              .reduced (2, 4));
}

// Works in the panel's own coordinates, unlike the other layout helpers, which use the view's.
void PrismKilnView::layoutAdvancedPanel()
{
    auto inner = advancedPanel.getLocalBounds().reduced (14, 10);
    inner.removeFromTop (26); // the title
    // Cut before the grid is measured, so that the two knob rows divide only the height above the
    // combo boxes.
    auto comboRow = inner.removeFromBottom (36);

    const int columnWidth = inner.getWidth() / 7, rowHeight = inner.getHeight() / 2;
    for (int j = 0; j < (int) advancedKnobs.size(); ++j)
        advancedKnobs[(size_t) j]->setBounds (juce::Rectangle<int> (inner.getX() + columnWidth * (j % 7), inner.getY() + rowHeight * (j / 7),
                                                                    columnWidth, rowHeight)
                                                  .reduced (2, 5));

    rateLabel.setBounds (takeLeft (comboRow, 100, 8));
    rateBox.setBounds (takeLeft (comboRow, 120, 30).reduced (0, 3));
    fusionLabel.setBounds (takeLeft (comboRow, 100, 8));
    fusionBox.setBounds (takeLeft (comboRow, 120).reduced (0, 3));
}

void PrismKilnView::layoutPlayStrip (juce::Rectangle<int> strip)
{
    playRowArea = strip.removeFromTop (24);

    // A copy is cut up here, because paint() needs the whole row for the section title.
    auto playRow = playRowArea;
    chainToggle.setBounds (takeRight (playRow, 84, 10).expanded (0, 1));
    // Counts down because the row is filled from the right; memory 0, the letter A, thus ends up
    // leftmost.
    for (int j = numPatternMemories; --j >= 0;)
        patternButtons[j].setBounds (takeRight (playRow, 30, 4));
    patternsLabelArea = takeRight (playRow, 90);

    auto buttons = strip.reduced (0, 4);
    previewButton.setBounds (takeLeft (buttons, 150, 12));
    loopTile.setBounds (takeLeft (buttons, 210, 12));
    oneShotTile.setBounds (takeLeft (buttons, 210, 12));
    advancedButton.setBounds (takeRight (buttons, 120, 12));
    // The status text gets the width left between the tiles and the Advanced button.
    statusLabel.setBounds (buttons);
}

//==============================================================================
void PrismKilnView::paint (juce::Graphics& g)
{
    // Covers the whole view, so it has to come before the texts.
    paintBackground (g);
    paintHeader (g);

    drawSectionHeader (g, samplesRowArea, 1, "DROP IN 4 SAMPLES  (one-shots, loops, vocals, anything)");
    drawSectionHeader (g, styleHeaderArea, 2, "PICK A STYLE, SOUND + VIBE");
    drawSectionHeader (g, shapeHeaderArea, 3, "BLEND & SHAPE  (optional)");
    drawSectionHeader (g, playRowArea, 4, "PLAY IT, OR DRAG IT INTO ABLETON");

    g.setColour (juce::Colour (secondaryText));
    g.setFont (ui::makeFont (12.0f, juce::Font::bold));
    g.drawText ("PATTERNS", patternsLabelArea, juce::Justification::centredRight, true);
}

void PrismKilnView::paintBackground (juce::Graphics& g)
{
    // Made at the resolution the context draws at, so the blit maps pixel to pixel.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getLocalBounds();
    const auto deviceBounds = bounds * scale;

    // An empty view has nothing to draw, and its zero size would be a divisor in the final
    // transform.
    if (deviceBounds.isEmpty())
        return;

    // A new view size and a move to a display with another scale both show up as a new device
    // size. Before the first paint the cache is a null image with empty bounds, which also
    // differs.
    if (backgroundCache.getBounds() != deviceBounds.withZeroOrigin())
    {
        // Created without clearing, since fillAll paints over the content before anything is
        // blended onto it.
        backgroundCache = juce::Image (juce::Image::RGB, deviceBounds.getWidth(), deviceBounds.getHeight(), false);
        juce::Graphics cache (backgroundCache);
        // From here on the drawing uses the view's units, so the bevel is one unit wide at any
        // scale, which is two device pixels at a scale of 2.
        cache.addTransform (juce::AffineTransform::scale (scale));
        cache.fillAll (juce::Colour (background));

        cache.setTiledImageFill (sharedNoiseTexture(), 0, 0, noiseOpacity);
        cache.fillRect (bounds);

        // A one-pixel bevel: light above and left, shade below and right.
        const int w = getWidth(), h = getHeight();
        cache.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
        cache.fillRect (0, 0, w, 1);
        cache.fillRect (0, 0, 1, h);
        cache.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
        cache.fillRect (0, h - 1, w, 1);
        cache.fillRect (w - 1, 0, 1, h);
    }

    // Puts the resampling quality back afterwards, so the setting does not reach the texts painted
    // next.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Divides by the rounded image size, not by the scale, so the picture ends exactly at the
    // view's edges: 1001 wide at 1.25 gives 1251 device pixels, and 1001 / 1251 brings them back
    // to 1001.
    g.drawImageTransformed (backgroundCache, juce::AffineTransform::scale ((float) bounds.getWidth() / (float) deviceBounds.getWidth(),
                                                                         (float) bounds.getHeight() / (float) deviceBounds.getHeight()));
}

void PrismKilnView::paintHeader (juce::Graphics& g) const
{
    const auto nameFont = ui::makeFont (28.0f, juce::Font::bold);
    const auto area = headerArea.toFloat();
    const float w1 = nameFont.getStringWidthFloat ("OSTREL");
    const float w2 = nameFont.getStringWidthFloat ("PRISM WELD");
    // The two words are drawn apart for their colours, so the space between them is set by hand:
    // 0.26 * 28 = 7.28 pixels. The 4 extra pixels on each box are slack, so the text is not cut at
    // its measured width.
    const float gap = 0.26f * nameFont.getHeight();

    g.setFont (nameFont);
    g.setColour (juce::Colour (darkestText));
    g.drawText ("OSTREL", juce::Rectangle<float> (area.getX(), area.getY(), w1 + 4.0f, area.getHeight()),
                juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (accent));
    g.drawText ("PRISM WELD", juce::Rectangle<float> (area.getX() + w1 + gap, area.getY(), w2 + 4.0f, area.getHeight()),
                juce::Justification::centredLeft, false);

    // The subtitle starts after the whole name measured as one string, never wider than 200.
    const float offset = std::min (area.getWidth(), nameFont.getStringWidthFloat ("OSTREL PRISM WELD") + 18.0f);
    g.setColour (juce::Colour (secondaryText));
    g.setFont (ui::makeFont (12.0f));
    g.drawText ("4 samples in.  1 new sound out.",
                juce::Rectangle<float> (area.getX() + offset, area.getY(), std::min (area.getWidth() - offset, 200.0f), area.getHeight()),
                juce::Justification::centredLeft, true);

    g.setFont (ui::makeFont (12.0f, juce::Font::bold));
    // The captions follow the bounds set by layoutHeader(). BPM is drawn in both tempo modes, as
    // the label sits exactly where the slider does.
    for (const auto& [caption, control] : { std::pair<const char*, const juce::Component*> { "BPM", &bpmSlider },
                                            std::pair<const char*, const juce::Component*> { "KEY", &keyBox } })
    {
        const auto b = control->getBounds();
        g.drawText (caption, b.getX() - 38, b.getY(), 34, b.getHeight(), juce::Justification::centredRight, true);
    }
}

void PrismKilnView::drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> areaInt, int number, const juce::String& title)
{
    const auto area = areaInt.toFloat();
    // From a width of 20 upwards the badge starts at the left edge and the title 28 pixels in. In
    // a narrower area the badge keeps its size and is centred on it, and the title's width stops
    // at zero.
    const float badgeSpace = std::min (area.getWidth(), 20.0f);
    const juce::Rectangle<float> badge (area.getX() + (badgeSpace - 20.0f) / 2.0f, area.getY() + (area.getHeight() - 20.0f) / 2.0f,
                                        20.0f, 20.0f);

    ui::drawPill (g, badge, true, false, false, 10.0f);
    g.setColour (juce::Colour (darkestText));
    g.setFont (ui::makeFont (12.0f, juce::Font::bold));
    g.drawText (juce::String (number), badge, juce::Justification::centred, true);

    g.setColour (juce::Colour (secondaryText));
    g.setFont (ui::makeFont (13.0f, juce::Font::bold));
    g.drawText (title,
                juce::Rectangle<float> (area.getX() + badgeSpace + 8.0f, area.getY(),
                                        std::max (0.0f, area.getWidth() - badgeSpace - 8.0f), area.getHeight()),
                juce::Justification::centredLeft, true);
}

void PrismKilnView::AdvancedPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (panelColour));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 14.0f);
    g.setColour (juce::Colour (accent).withAlpha ((juce::uint8) 0x80));
    // A one-pixel line is centred on its path, so the half-pixel inset keeps it wholly inside the
    // panel and on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 14.0f, 1.0f);

    g.setColour (juce::Colour (secondaryText));
    g.setFont (ui::makeFont (13.0f, juce::Font::bold));
    // Lies within the 26 pixels layoutAdvancedPanel() keeps free below its margin of 10. A low
    // panel shrinks the title's height: 30 high leaves 10.
    g.drawText ("ADVANCED  -  fine-tune everything GENERATE set for you",
                juce::Rectangle<float> (16.0f, 10.0f, std::max (0.0f, w - 32.0f), std::min (20.0f, std::max (0.0f, h - 20.0f))),
                juce::Justification::centredLeft, true);
}

//==============================================================================
const juce::Image& PrismKilnView::sharedNoiseTexture()
{
    // One texture for every view of every instance in the process, made on the first paint.
    static const juce::Image texture = createNoiseTexture();
    return texture;
}

// Builds horizontal streaks: neighbours in a row are strongly related through a filter, while each
// row starts afresh with its own brightness offset. Positive values become faint white and the
// others faint black, so the tile lightens or darkens whatever colour lies under it.
juce::Image PrismKilnView::createNoiseTexture()
{
    juce::Image image (juce::Image::ARGB, noiseSize, noiseSize, true);
    juce::Random random (noiseSeed);
    float values[noiseSize];

    for (int y = 0; y < noiseSize; ++y)
    {
        // Shifts the entire row by between -0.45 and 0.45, which sets rows apart from each other.
        const float offset = (random.nextFloat() - 0.5f) * 0.9f;

        // A slowly wandering value per row; the first 256 steps only warm the filter up.
        float s = 0.0f;
        for (int k = 0; k < 2 * noiseSize; ++k)
        {
            // The weights 0.07 and 0.93 add up to 1, so s stays within -0.5 to 0.5. After 256
            // steps the starting zero weighs less than a millionth, so the left edge of the tile
            // is as lively as the rest.
            s = (random.nextFloat() - 0.5f) * 0.07f + 0.93f * s;
            if (k >= noiseSize)
                values[k - noiseSize] = s;
        }

        for (int x = 0; x < noiseSize; ++x)
        {
            // A value of 0.05 with an offset of 0.2 gives 6 * 0.05 + 0.2 = 0.5, hence white with
            // an alpha of 0.0275, or 7 of 255; -0.5 gives black with 9. The limit is needed
            // because 6 * 0.5 + 0.45 would reach 3.45.
            const float v = juce::jlimit (-1.0f, 1.0f, 6.0f * values[x] + offset);
            const auto colour = v > 0.0f ? juce::Colours::white.withAlpha (alphaByte (0.055f * v))
                                         : juce::Colours::black.withAlpha (alphaByte (-0.07f * v));
            image.setPixelAt (x, y, colour);
        }
    }

    return image;
}
