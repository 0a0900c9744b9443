/*
 * Turns mouse positions into two blend parameters and draws the pad from what those parameters and
 * the engine report. The pad stores no position: setFromMouse writes to the parameters, and the
 * next paint reads them back for the dot. paint computes one set of weights from the engine's live
 * blend and uses it for both the corner glows and the percentages, so the two agree. Badges and
 * position marks are drawn fresh over the cached field each time. Every gesture begun by a press
 * is ended through endGestures.
 */
#include "ui/XYPad.h"

#include "core/engine/SpectralWavetable.h"
#include "core/processor/PrismKilnAudioProcessor.h"
#include "ui/DrawingHelpers.h"
#include "ui/Palette.h"

#include <cmath>

namespace ui
{

namespace
{
constexpr juce::uint32 bodyColour = 0xffdee1e4;
constexpr juce::uint32 bodyEdgeColour = 0xffadb2b8;
constexpr juce::uint32 percentColour = 0xfff6f7f9;

constexpr float fieldCorner = 10.0f;
constexpr float badgeInset = 18.0f;   // badge centre, inside the field from its corner
constexpr float badgeSize = 20.0f;

// The lock lasts only for the copy, so a paint works on its own set of slots without holding it.
SampleSlots copySlots (PrismKilnAudioProcessor& processor)
{
    const auto lock = processor.lockMessageSide();
    return processor.slots;
}

// The lowest bit picks the column and the upper pair the bottom row: slot 0 is top left, 1 top
// right, 2 bottom left and 3 bottom right.
bool isLeftCorner (int slot) { return (slot & 1) == 0; }
bool isTopCorner (int slot)  { return slot < 2; }

// The field's corner that stands for the slot, in the corner order of computeBlendWeights.
juce::Point<float> cornerOf (juce::Rectangle<float> field, int slot)
{
    return { isLeftCorner (slot) ? field.getX() : field.getRight(),
             isTopCorner (slot) ? field.getY() : field.getBottom() };
}
} // namespace

// A parameter that is not found comes back as null, so each use checks for it. The processor owns
// the parameters and must outlive the pad, whose destructor may still end a gesture on them.
XYPad::XYPad (PrismKilnAudioProcessor& processorToUse)
    : processor (processorToUse),
      morphX (processorToUse.parameters.getParameter (ParameterIDs::morphX)),
      morphY (processorToUse.parameters.getParameter (ParameterIDs::morphY))
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setTooltip ("BLEND: drag the dot towards the samples you want more of. Double-click to centre.");
}

XYPad::~XYPad()
{
    endGestures();
}

juce::Rectangle<float> XYPad::getField() const
{
    return { inset, inset, juce::jmax ((float) getWidth() - 2.0f * inset, 0.0f),
             juce::jmax ((float) getHeight() - 2.0f * inset, 0.0f) };
}

// Maps 0 to 1 on each axis to pixels, the reverse of setFromMouse. In a pad 332 wide the field is
// 300, so x = 0.25 lands at 16 + 75 = 91.
juce::Point<float> XYPad::mapToField (float x, float y) const
{
    const auto field = getField();
    return { inset + field.getWidth() * x, inset + field.getHeight() * y };
}

void XYPad::mouseDown (const juce::MouseEvent& e)
{
    // A second press before the release must not begin the gestures again, since each begin is
    // matched by a single end.
    if (! gesturesOpen && morphX != nullptr && morphY != nullptr)
    {
        morphX->beginChangeGesture();
        morphY->beginChangeGesture();
        gesturesOpen = true;
    }

    // The press itself already moves the dot, and does so inside the gestures just opened.
    setFromMouse (e.position);
}

void XYPad::mouseDrag (const juce::MouseEvent& e)
{
    setFromMouse (e.position);
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    endGestures();
}

void XYPad::endGestures()
{
    if (! gesturesOpen)
        return;

    // Clearing the flag first means a later call, such as the destructor's after a release, does
    // nothing. The flag is set only when both parameters exist, so they need no null check here.
    gesturesOpen = false;
    morphX->endChangeGesture();
    morphY->endChangeGesture();
}

void XYPad::mouseDoubleClick (const juce::MouseEvent&)
{
    // Arrives after the second release, when the press's gestures have already ended.
    if (morphX != nullptr && morphY != nullptr)
    {
        // Overrides the position that the second press of the double-click has just written.
        morphX->setValueNotifyingHost (0.5f);
        morphY->setValueNotifyingHost (0.5f);
    }
}

void XYPad::setFromMouse (juce::Point<float> position)
{
    const auto field = getField();

    // An axis without extent has no position under the mouse: it keeps its value rather than
    // taking the NaN of 0 / 0.
    auto write = [] (juce::RangedAudioParameter* parameter, float offset, float extent)
    {
        if (parameter != nullptr && extent > 0.0f)
            parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, offset / extent));
    };

    // In a field 300 wide, a mouse at x 91 gives 75 / 300 = 0.25. At x 10 the offset is -6, which
    // is clamped to 0, so a drag beyond the edge stays on the edge.
    write (morphX, position.x - inset, field.getWidth());
    write (morphY, position.y - inset, field.getHeight());
    repaint();
}

void XYPad::paint (juce::Graphics& g)
{
    const auto slots = copySlots (processor);
    const juce::Point<float> live { processor.engine.liveBlendX.load(), processor.engine.liveBlendY.load() };
    float weights[4] = {};
    computeBlendWeights (slots, live.x, live.y, weights);

    const auto glows = glowsFor (slots, weights);
    fieldPictures.paint (g, getLocalBounds(), glows, [this, &glows] (juce::Graphics& fg) { paintField (fg, glows); });
    paintBadges (g, slots, weights);
    paintPositions (g, live);
}

// A weight of 0 glows at 0.15, 0.25 at about 0.29 and 1 at 0.7. An empty slot stays at 0.05, so
// even an unheard sample is brighter than no sample.
XYPad::Glows XYPad::glowsFor (const SampleSlots& slots, const float weights[4])
{
    Glows glows {};

    for (size_t i = 0; i < glows.size(); ++i)
        glows[i] = slots[i] != nullptr ? weights[i] * 0.55f + 0.15f : 0.05f;

    return glows;
}

void XYPad::paintField (juce::Graphics& g, const Glows& glows)
{
    groundPictures.paint (g, getLocalBounds(), 0, [this] (juce::Graphics& gg)
    {
        paintBody (gg);
        drawPanel (gg, getField(), fieldCorner);
    });

    paintGlowAndGrid (g, glows);
}

void XYPad::paintBody (juce::Graphics& g) const
{
    // The inset of 1.5 keeps both outlines inside the component, including the highlight that is
    // shifted by up to 0.8.
    juce::Path body;
    body.addRoundedRectangle (1.5f, 1.5f, juce::jmax ((float) getWidth() - 3.0f, 0.0f),
                              juce::jmax ((float) getHeight() - 3.0f, 0.0f), 5.0f);

    g.setColour (juce::Colour (bodyColour));
    g.fillPath (body);
    // A soft highlight: the outline once more, white and nudged down to the right.
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.strokePath (body, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.6f, 0.8f));
    // Drawn last, so the edge covers the highlight except where the shift lets it show.
    g.setColour (juce::Colour (bodyEdgeColour));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void XYPad::paintGlowAndGrid (juce::Graphics& g, const Glows& glows) const
{
    const auto field = getField();
    const auto o = field.getWidth(), u = field.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (field, fieldCorner);
    g.reduceClipRegion (clip);

    // A radial gradient needs a radius: a field without width has nothing to glow.
    if (o > 0.0f)
    {
        // The reach follows the width alone, so the glows are circles even in a field that is not
        // square.
        const auto radius = 0.85f * o;

        for (int i = 0; i < 4; ++i)
        {
            const auto colour = slotColour (i);
            const auto corner = cornerOf (field, i);
            // The distance between the two points is the radius of the gradient. It fades to the
            // same colour at zero opacity, so no other tint appears on the way. With a field 300
            // wide the radius is 255, and the top left glow is filled from x 16 to 273.
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (glows[(size_t) i]), corner, colour.withAlpha (0.0f),
                                                     corner.translated (radius, 0.0f), true));
            // Beyond its radius a glow adds nothing: only the square around its reach is
            // filled, with a margin of whole pixels where it is already fully transparent.
            g.fillRect (field.getIntersection (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (corner)
                                                   .expanded (2.0f).getSmallestIntegerContainer().toFloat()));
        }
    }

    g.setColour (juce::Colours::white.withAlpha (0.05f));

    // Three lines each way divide the field into quarters. Truncating puts each on a whole pixel,
    // so it stays sharp: a width of 301 gives 91.25 for the first, drawn at 91.
    for (int k = 1; k <= 3; ++k)
    {
        if (u > 0.0f)
            g.fillRect (juce::Rectangle<float> (std::trunc (inset + (float) k * o / 4.0f), inset, 1.0f, u));

        if (o > 0.0f)
            g.fillRect (juce::Rectangle<float> (inset, std::trunc (inset + (float) k * u / 4.0f), o, 1.0f));
    }
}

// Each percentage is rounded by itself, so the figures need not add up to 100: three weights of
// one third show 33% each.
void XYPad::paintBadges (juce::Graphics& g, const SampleSlots& slots, const float weights[4]) const
{
    const auto field = getField();
    g.setFont (makeFont (12.0f, juce::Font::bold));

    for (int i = 0; i < 4; ++i)
    {
        const auto left = isLeftCorner (i), top = isTopCorner (i);
        const auto corner = cornerOf (field, i);
        // These are the badge's top left, not its centre. From a left corner at x 16 the badge
        // starts at 24 and is centred at 34; from a right corner at 316 it starts at 288 and is
        // centred at 298.
        const auto cx = corner.x + (left ? badgeInset : -badgeInset) - badgeSize / 2.0f;
        const auto cy = corner.y + (top ? badgeInset : -badgeInset) - badgeSize / 2.0f;
        const juce::Rectangle<float> badge { cx, cy, badgeSize, badgeSize };
        const auto loaded = slots[(size_t) i] != nullptr;

        g.setColour (loaded ? slotColour (i) : slotColour (i).withAlpha (0.3f));
        g.fillEllipse (badge);
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (i + 1), badge, juce::Justification::centred, true);

        if (! loaded)
            continue;

        // The percentage stands toward the middle of the pad.
        const auto percent = juce::String ((int) std::lround (weights[i] * 100.0f)) + "%";
        // The text keeps 4 pixels from the badge on either side: it starts at cx + 24 after a
        // badge 20 wide, or ends at cx - 4 before one.
        const juce::Rectangle<float> box { left ? cx + 24.0f : cx - 40.0f, cy, 36.0f, 20.0f };
        g.setColour (juce::Colour (percentColour).withAlpha (0.9f));
        g.drawText (percent, box, left ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
    }
}

void XYPad::paintPositions (juce::Graphics& g, juce::Point<float> live) const
{
    // The dot shows the parameters' own 0 to 1 values, while the ring shows where the engine is
    // now. A missing parameter puts the dot in the middle of its axis.
    const auto set = mapToField (morphX != nullptr ? morphX->getValue() : 0.5f,
                                 morphY != nullptr ? morphY->getValue() : 0.5f);
    const auto played = mapToField (live.x, live.y);

    g.setColour (juce::Colour (palette::lightOutline).withAlpha (0.5f));
    // The line comes before the dot, which then covers its end.
    g.drawLine ({ set, played }, 1.5f);
    g.drawEllipse (played.x - 7.0f, played.y - 7.0f, 14.0f, 14.0f, 2.0f);

    // The halo: the smallest ring is the most opaque.
    for (int n = 3; n >= 1; --n)
    {
        // Diameters run 52, 42, 32 with opacities 0.07, 0.14, 0.21. These are filled discs, so the
        // largest goes first and the overlaps build up towards the centre.
        const auto d = 10.0f * (float) n + 22.0f;
        g.setColour (juce::Colour (palette::accent).withAlpha ((float) (4 - n) * 0.07f));
        g.fillEllipse (juce::Rectangle<float> (d, d).withCentre (set));
    }

    // The metal disc of 20 pixels goes over the halo and leaves a rim of 6 around the accent spot
    // of 8.
    const auto dot = juce::Rectangle<float> (20.0f, 20.0f).withCentre (set);
    g.setGradientFill (metalGradient (dot));
    g.fillEllipse (dot);
    g.setColour (juce::Colour (palette::accent));
    g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (set));
}

} // namespace ui
